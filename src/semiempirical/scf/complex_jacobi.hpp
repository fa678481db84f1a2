// Eigenvalues and eigenvectors of a complex Hermitian matrix by cyclic Jacobi sweeps with
// complex plane rotations, for the SCF in a magnetic field.
//
// The matrix is held as two real n x n slabs AR (real part) and AI (imaginary part), position
// p + q * n. The matrix diagonalised is M with M(m, o) = AR[o + m n] + i AI[o + m n] for m < o
// (the slab entries below the diagonal), M(o, m) = conj(M(m, o)) and the real diagonal
// M(m, m) = AR[m + m n]. The slab entries above the diagonal are neither read nor written; the
// lower triangle and diagonal are destroyed. That is, for a slab holding a Hermitian matrix S
// with S(r, c) at r + c n, M is conj(S): the vectors of S are the conjugates of the vectors
// returned.
#pragma once

// out = c x + (s1 + i s2) y for x = xr + i xi, y = yr + i yi; a part of magnitude below 1e-20
// is stored as exactly 0.
void transff(double c, double s1, double s2, double xr, double xi, double yr, double yi, double *outr,
             double *outi);

// The largest order accepted.
inline constexpr int kComplexJacobiMaxOrder = 46340;

// Fills VR, VI (n x n) with the unit eigenvectors of M (vector m in column m: component k at
// VR[k + m n] + i VI[k + m n]) and eigenvalues (n) with its eigenvalues, unsorted (eigenvalue m
// belongs to vector m). Returns false, with the outputs undefined, for n outside 0 to
// kComplexJacobiMaxOrder, a missing array, an entry that is not a finite number, or when the
// sweeps do not bring the off-diagonal part below 1e-20 of the diagonal within the sweep limit
// (10 sweeps for n <= 15, 12 to 63, 14 to 255, 16 to 1023, 18 above). The matrix is scaled by a
// power of two for the sweeps, so the result does not depend on the magnitude of its entries.
bool ComplexJacobi(double *AR, double *AI, double *VR, double *VI, double *eigenvalues, int n);
