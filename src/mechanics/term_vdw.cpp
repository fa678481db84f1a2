// Van der Waals term and cut-offs (placeholder until built).
#include "mechanics/terms.hpp"
namespace mech {
void evdw(double *vdw, double *vdw14) { *vdw = 0; *vdw14 = 0; }
void nonbond(int32_t, double) {}
void NonbondGradient(double *) {}
bool CutoffFactor(double, double *s) { *s = 1; return true; }
}  // namespace mech
