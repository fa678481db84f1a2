// Two convergence aids of the SCF: density damping and extrapolation, and pseudo-
// diagonalisation by one sweep of occupied-empty rotations. Slabs are column-major, T =
// TotalOrbitals rows by LocalOrbitals columns (one node: the whole square matrix).
#pragma once
#include <cstddef>

// The smallest rotation angle SerialPseudo applies: 10 * sqrt(2^-57), the machine epsilon of
// the 64-bit-mantissa arithmetic in which it was first derived.
inline constexpr double bigeps = 2.634178031930877e-08;

// Measures in *dmax the largest change of a diagonal element of the new density P against the
// previous one (old1), limits each diagonal step to 0.05 after the third counted cycle, clamps
// the diagonal to [0, 2], and every third call (count divisible by 3) extrapolates the whole
// slab along its last step, forward when the last two steps of the diagonal point the same way
// and backward (toward the middle) when they oscillate. old1 (T x L) and old2 (the diagonal
// before that, L entries) are the history; P and old1 both end as the density returned. The
// last argument is not read.
void SpeedConvergence(double *P, double *old1, double *old2, int count, double *dmax, int T);

// One sweep of 2 x 2 rotations of the coefficient columns C (orbital k in column k, T x T)
// between the nOcc occupied and the empty orbitals, each annihilating their element of the
// Fock matrix F in the orbital basis, with the orbital energies eps on the diagonal. fockov
// (nOcc * (T - nOcc)) is scratch; fockvo (T) is not needed by the blocked products.
void SerialPseudo(const double *F, double *C, const double *eps, double *fockov, double *fockvo, int nOcc);

// The size (Frobenius norm) of the spin density Pa - Pb of an unrestricted run (T x L slabs).
double SpinNorm(const double *Pa, const double *Pb);

// Sets the spin densities Pa and Pb around the total density Ptot (Pa + Pb = Ptot stays). With
// seed set: each half the total plus and minus a small spin density on the diagonal, spread
// over [-scale, scale] in a fixed scrambled pattern. Without: the present spin density Pa - Pb
// scaled so that its largest element is `scale`; scale 0 makes the spins equal.
void SetSpinDensity(double *Pa, double *Pb, const double *Ptot, double scale, int seed);

// The density flags of an SCF cycle from the largest changes of the alpha and beta densities
// (dPb 0 for a restricted run): acceleration starts once both changes are below 0.1 and the
// density is ready (and then stays on), the density counts as converged below 0.001, as tight
// below 0.1 when ready, and becomes ready below a third of 0.1.
void UpdateDensityFlags(double dPa, double dPb, int *fAccelerate, int *fDensityConverged, int *fDensityTight,
                        int *fDensityReady);

// The bound on the largest change of a spin-density element in the cycle that ends a converged
// SCF run with the energy limit `limit` (kcal/mol): 10 sqrt(limit), at most 0.2. The energy
// tests measure the density before the cycle's diagonalisation only; a diagonalisation gone
// wrong, or cycles swinging between two densities of one energy, pass them but not this. The
// bound grows with the square root of the limit (the energy is stationary in the density),
// loose enough that a converging run meets it with room to spare.
double EndingDensityChangeBound(double limit);

// The largest of scale * |now[k] - before[k]| over the n elements; HUGE_VAL when one of them is
// not a finite number.
double LargestChange(const double *now, const double *before, std::size_t n, double scale = 1.0);
