// Energy and derivative assembly (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void ToDerivativeUnits() {}
void ToFileUnits() {}
void SingleEnergy() {}
void EDVal() {}
void total(int32_t) {}
void AtomDVal(int32_t) {}
}  // namespace mech
