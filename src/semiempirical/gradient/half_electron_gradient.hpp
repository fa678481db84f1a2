// The analytic gradient of the half-electron correction of a restricted open shell: its
// derivative at fixed orbitals (exchange-type integrals of the singly occupied orbitals) and
// the response of the orbitals through one Z-vector solve.
#pragma once

namespace half_electron_gradient {
// After the SCF has converged and before its closing steps: solves the orbital response of the
// job's correction and keeps what the gradient needs. False when the response equations did not
// converge. A correction without a derivative (the next-lowest singlet with its two singly
// occupied orbitals at one energy) stops the job.
bool SolveHalfElectronResponse();
// After the SCF gradient: adds the correction's derivative to `gradient`.
void AddHalfElectronGradient(double *ptot);
}  // namespace half_electron_gradient

// Puts the two functions above into the SCF's table of seams.
void InstallHalfElectronGradient();
