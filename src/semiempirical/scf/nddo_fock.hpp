// The Fock matrix of one spin: the copy of the core Hamiltonian that starts every family's
// build, and the two-electron terms of the NDDO family and MINDO/3 (two-centre terms from the
// integral store, one-centre terms of atoms without d orbitals). Values in eV.
//
// Slabs are column-major, T rows by L columns, element (r, c) at c * T + r; one node, L = T.
#pragma once
#include <cstdint>
#include <vector>

#include "semiempirical/frame/params.hpp"

// True when the integral store holds a two-centre block for the atoms at 1-based task
// positions u and R: two different atoms with orbitals that do not coincide (R^2 > 1e-6).
bool NddoPairHasBlock(int u, int R);

// F := H, plus on the first two cycles of the first SCF of a task a symmetric alternating
// perturbation of 1e-8 (extended Hueckel, code 0), 1e-6 (CNDO, INDO) or 1e-7 (ZINDO); the
// NDDO family and MINDO/3 get a plain copy. cycle counts from 1.
void CoreHToFock(const double *H, double *F, int cycle);

// Adds the two-centre exchange and Coulomb terms of the total density ptot and the spin density
// P (the one whose Fock matrix F is) from the integral store, and makes F symmetric.
void FormMyTwoFock(double *F, const double *ptot, const double *P, const double *g, const int32_t *indexg);

// Adds the one-centre two-electron terms of the node's atoms without d orbitals from the total
// density, the density P of F's spin and the other spin's density Q. The T argument is not read.
void FormMyOneFock(double *F, const double *ptot, const double *P, const double *Q, int T);

// Releases the per-job atom table of the two-centre terms.
void ResetNddoFockState();

// The node's atoms in task order as the one-centre terms of atoms with d orbitals read them
// (filled by PrepareNodeAtoms at the start of every SCF run).
inline std::vector<AtomParams> nodeAtomParams;
void PrepareNodeAtoms();
// The one-centre terms of atoms with d orbitals (adds nothing when the job has none).
void AddDOneCentreFock(double *F, const double *ptot, const double *P);
