// Stretch, bend, stretch-bend and out-of-plane terms (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void estr(double *e) { *e = 0; }
void ebend(double *bend, double *stretchBend, int32_t) { *bend = 0; *stretchBend = 0; }
void drang(int32_t) {}
double angs(double, double, double, double, double, double, double, double) { return 0; }
}  // namespace mech
