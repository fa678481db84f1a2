// Masses, dipole, inertia report (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
double GetScaledInvMass(int32_t) { return 1; }
double GetMass(int32_t) { return 1; }
void CalcMolecularDipole() {}
void ixyz() {}
void hdiag(double *, double *) {}
}  // namespace mech
