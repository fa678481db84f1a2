// Level shift of the SCF: the empty (and, in restricted open-shell runs, the singly occupied)
// levels of the Fock matrix are moved during the early cycles, adapted each cycle from the
// orbital-energy gap and the energy trend. Shifts are in eV.
#pragma once

// Memories of the adaptation that persist for the life of the process (zero at its start; a
// new job does not reset them).
inline double otshift = 0.0;  // the trial term of the previous adaptation
inline double oshifta = 0.0;  // the shifts saved for the density-converged phase
inline double oshiftb = 0.0;

// Shift off (nLevelShiftStart < 0): every output 0. On: shifts 1, trial term -4.44, bound 20.
void StartShiftValues(double *shifta, double *shiftb, double *tshift, double *maxsht, int *fShiftOn);

// Adapts the shifts at the start of cycle h from the orbital-energy gaps of the last cycle
// (seigena, seigenb) and the energies E (cycle h - 1) and Eolder (cycle h - 2); may clear
// *fDensityTight and *fAccelerate. After convergence or past the cycle limit both shifts are 0.
void ChangeShiftValues(double *shifta, double *shiftb, double *tshift, double *maxsht, double E, double Eolder,
                       int h, int *fDensityTight, int fDensityConverged, int fEnergyConverged, int *fAccelerate);

// Applies the shift to the Fock matrix F (F + shift P, minus shift on the diagonal) built from
// the spin density P with nOcc occupied levels, and to the orbital-energy arrays from the
// highest occupied level up.
void ShiftVirtualOrbitals(double *sorted, double *energies, double *F, const double *P, double shift, int nOcc,
                          int h);

// The gap between the lowest empty and the highest occupied of the T ascending levels e with
// nOcc occupied; 0 when there is no occupied or no empty level.
double FrontierGap(const double *e, int nOcc, int T);
