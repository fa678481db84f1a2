// Fock matrices of CNDO (PELMO/1) and INDO (PELMO/2), their first-cycle guess, and the opposite
// perturbation of the alpha and beta Fock matrices that lets an unrestricted run with equal
// alpha and beta counts leave the restricted solution. Hartree; matrices are T x T (one node
// holds every orbital), element (a, b) at a * T + b, T = TotalOrbitals.
#pragma once

// F holds the (perturbed) core Hamiltonian on entry: exchange -P gamma on every element, the
// INDO one-centre exchange corrections, and the Coulomb sum of ptot's diagonal over gamma.
void FormFock(double *F, const double *ptot, const double *P, const double *gamma);
// INDO one-centre exchange corrections of the s and p orbitals of atoms from lithium on.
void indofix(double *F, const double *ptot, const double *P);
// The diagonal of the first Fock matrix of a task: hdiag with +1e-7, +1e-7, -1e-7, -1e-7, ...
// on the first SCF run, hdiag itself on later runs.
void GuessFock(const double *hdiag, double *F);
// Unrestricted runs with equal alpha and beta counts, first cycle of a task's first run: +-1e-5
// alternating on the alpha diagonal, the opposite on the beta diagonal.
void PerturbFockAB(double *Falpha, double *Fbeta, int cycle);

// Puts the CNDO/INDO/ZINDO integrals, core Hamiltonians and Fock matrices, the ZINDO
// molecular-orbital integrals and the classical point charges of the NDDO family and MINDO/3
// into the SCF's table of seams.
void InstallGammaFamily();
