// Charge and bond-dipole electrostatics (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void charge(double *e) { *e = 0; }
void dcharge(int32_t) {}
double *EnergyDipole(double *e, int32_t) { *e = 0; return nullptr; }
void EDDipole(int32_t, int32_t) {}
}  // namespace mech
