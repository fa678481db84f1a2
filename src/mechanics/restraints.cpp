// Restraints (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void EDRestraint() {}
void AtomDRestraint(int32_t) {}
}  // namespace mech
