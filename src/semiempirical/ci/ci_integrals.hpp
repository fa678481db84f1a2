// Two-electron integrals over molecular orbitals, (pq|rs) = sum p_mu q_nu r_lam s_sig (mu nu|lam sig),
// from the atomic-orbital integrals the SCF leaves, one transform per method family, and the
// cache through which the configuration interaction reads them.
//
// Molecular-orbital vectors hold TotalOrbitals coefficients indexed by the 0-based basis orbital.
// Integrals are in the method's energy unit: eV for the NDDO family and MINDO/3, hartree for
// CNDO and INDO.
#pragma once
#include <cstdint>
#include <vector>

// The NDDO family and MINDO/3: the two-centre blocks of the store g (through indexg) and each
// atom's one-centre integrals (Gss, Gsp, Gpp, Gp2, Hsp; the MNDO/d set for atoms with d
// orbitals). Writes (pq|rs) into *out; returns 1, the count of values summed over the nodes.
int MyCIIntegrals(const double *p, const double *q, const double *r, const double *s, const double *g,
                  double *out);

// The half-transformed one-centre integrals of the atom at 1-based task position `position`
// (an atom with d orbitals): ab[i][j] = sum_kl (ij|kl) r_k s_l over the atom's n orbitals, in the
// top-left n x n block of the shared work array ab (slater_work.hpp).
void NddoDCIOneCenterIntegral(int position, const double *r, const double *s);

// The Slater-Condon G1 and F2 that CNDO's one-centre integrals over p orbitals take (hartree):
// not 0, so that they differ from F0 by terms in it, as INDO's do by its own G1 and F2.
inline constexpr double kCndoSlaterCondon = 0.00001;

// CNDO and INDO: g is the gamma matrix, row (mu - icolbegin + 1) of n columns for each orbital
// mu of the node. Writes (pq|rs) into *out; returns 1.
int CIIntegrals(const double *p, const double *q, const double *r, const double *s, const double *g, double *out,
                int n);

// The cache of the integrals over the m active orbitals of a CI run. The CI driver sets
// MO1..MO4 to m, m^2, m^3, m^4, sizes CIijkl to MO4 entries and fills it with
// kCINotComputed; (ij|kl) (active indices, 0-based) sits at i + j MO1 + k MO2 + l MO3.
inline constexpr double kCINotComputed = 100.0;
inline int32_t MO1 = 0, MO2 = 0, MO3 = 0, MO4 = 0;
inline std::vector<double> CIijkl;

// Makes sure the cache holds (ac|bd), (ab|cd) and (ad|bc) and every entry equal to them by
// permutational symmetry. a..d are active indices, C the active vectors one after another
// (TotalOrbitals each), g the integral store of the method family.
void CICoulExchg(int a, int b, int c, int d, const double *C, const double *g);

// Puts the transforms into the SCF's table of seams (the half-electron correction calls them
// through it, and so does the cache).
void InstallCIIntegrals();

inline void ResetCIIntegralState() {
  MO1 = MO2 = MO3 = MO4 = 0;
  CIijkl = {};
}
