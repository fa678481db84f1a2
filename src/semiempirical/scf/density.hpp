// The density matrices of an SCF run: starting densities, the density of one spin from its
// orbitals, the total density and the per-atom s/p and d populations of the NDDO family.
//
// Slabs are column-major, T = TotalOrbitals rows by LocalOrbitals columns, element (r, c) at
// c * T + r; local column c holds orbital indexa - 1 + c (0-based). In a restricted run pa holds
// the total density right after FormDensity and half of it after FormTotalDensity.
#pragma once

// On the first run of a task (NumScfIter < 1) the starting densities and unit coefficients by
// family and by restricted or unrestricted run; on every run the history: old1 := current spin
// density, old2 := 0. The last argument is not read.
// The density history of the extrapolation restarted from the densities in hand: paold1 := pa,
// paold2 := 0 (and the same for beta in unrestricted runs); nothing for other nHFMethod values.
void ResetDensityHistory(const double *pa, const double *pb, double *paold1, double *paold2, double *pbold1,
                         double *pbold2);
void InitializeDensity(double *ptot, double *pa, double *pb, double *ca, double *cb, double *paold1,
                       double *paold2, double *pbold1, double *pbold2, int T);

// The density P of one spin from the orbitals C (orbital k in column k) with energies
// `energies`: the nDouble lowest levels doubly and the levels up to nOcc singly occupied,
// selected by energy window (a level with the energy of a window bound is occupied too). NDDO
// runs with more than half the levels occupied form it from the empty levels. Also copies the
// energies into `sorted` and into the orbital results at offset (0 alpha, T beta) with the
// identity order. The T argument is not read.
void FormDensity(const double *energies, double *sorted, const double *C, double *P, int T, int nOcc, int nDouble,
                 int offset);

// Restricted: ptot := pa, pa := pa / 2; unrestricted: ptot := pa + pb. NDDO family: the atom
// populations from ptot. The T argument is not read.
void FormTotalDensity(double *ptot, double *pa, double *pb, int T);

// spCharge and dCharge of every task atom from the diagonal of the total density.
void FormAtomPopulations(const double *ptot);
