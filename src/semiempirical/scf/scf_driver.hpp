// The SCF of the semi-empirical back ends: one complete self-consistent-field run at the
// current working geometry, closed by the open-shell correction or CI, the symmetry labels of
// the last SCF of a task, the gradient and the results.
#pragma once
#include <vector>

#include "semiempirical/integrals/overlap.hpp"

// Runs one SCF for the job's method family (NDDO with MINDO/3, CNDO/INDO, ZINDO); a method code
// outside the families returns at once. Returns 0.
int scfiter();
// The end of an SCF run that both the real and the complex drivers share: the converged flag and
// the warning when the energy did not converge, CI or the half-electron correction, the symmetry
// labels and the orbital log. The gradient and the results follow in the caller.
void EndScfRun(bool fEnergyConverged, double diff, bool closedShell, double E, double Ecore, int T);

// *energy := 0.5 * sum over the slab of P (H + F). The T argument is not read.
void FormLocalEnergy(const double *H, const double *F, const double *P, double *energy, int T);
// *dst := *src.
void FormTotalNuclearEnergy(const double *src, double *dst);

// Returns the SCF's own per-job state (scratch, node atom list) to its state at process start.
void ResetScfDriverState();

// The task's atoms as the overlap code reads them, filled into atoms (which must outlive the
// result), and the job's overlap system over them, with T orbitals in all.
OverlapSystem TaskOverlapSystem(std::vector<OverlapAtom> &atoms, int T);
