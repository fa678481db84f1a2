// Pulay acceleration (direct inversion in the iterative subspace) of the SCF and its matrix
// helpers. Matrices are column-major slabs of TotalOrbitals rows by LocalOrbitals columns
// (element (r, c) at c * T + r); one node, so the slab is the whole square matrix.
#pragma once

// The subspace of one spin during one SCF run: up to five Fock matrices and their error
// matrices, used as a ring.
struct PulayState {
  double e[36] = {};  // 6 x 6, row-major: inner products of the error matrices and the border
  int slot = 0;       // 1-based slot of the newest pair
  int count = 0;      // stored pairs
  int restart = 1;    // 1: start the subspace afresh at the next call
};

// Stores F and its error matrix P F - F P in the next slot, returns in *err the mean square of
// the error matrix's independent elements, and replaces F by the combination of the stored Fock
// matrices that minimises the error. The first call after a restart, and a call whose bordered
// system is nearly singular (which restarts the next call), leave F unchanged. errStore and
// fockStore hold five slots each of T (T + 1) / 2 doubles: each matrix as its upper triangle,
// packed by columns (element (i, j), i <= j, at j (j + 1) / 2 + i), slot k from k T (T + 1) / 2;
// the extrapolated F is written to both triangles. The last argument is not read.
void PulayAccelerator(double *F, const double *P, double *errStore, double *fockStore, double *e, int *slot,
                      int *count, int *restart, double *err, int T);

// C := B A for T x T matrices in the column-major reading (T = TotalOrbitals). C may be B.
void MatrixProduct(const double *A, const double *B, double *C, int T);
// *out := half the sum over the slab of a * b plus half the sum over its diagonal: for symmetric
// or antisymmetric matrices the sum over one triangle with the diagonal.
void DotProduct(const double *a, const double *b, double *out);
// Inverts the N x N column-major matrix A in place by Gauss-Jordan elimination with complete
// pivoting and returns its determinant in *det; rowIndex and colIndex receive the pivots (N
// entries each, 1-based). A pivot below 1e-8 in magnitude stops with *det = 0 and A partly
// reduced.
void InvertMatrix(double *A, int N, double *det, int *rowIndex, int *colIndex);
