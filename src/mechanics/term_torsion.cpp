// Torsion term (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void eomga(double *e) { *e = 0; }
void domga(int32_t) {}
}  // namespace mech
