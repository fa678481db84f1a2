// The eigensolver for real symmetric matrices of the semi-empirical back ends and its helpers.
//
// Matrices are n x n, column-major (element (i, j), 0-based, at j * n + i). `diagonal` reads only
// the triangle i <= j and destroys the matrix; it returns every eigenvalue in ascending order in
// E and the orthonormal eigenvectors as the columns of V (vector k at V[k * n .. k * n + n - 1]).
// Householder reduction to tridiagonal form, shifted QR for the eigenvalues, inverse iteration
// for each vector, back-transformation, orthogonalisation within clusters of eigenvalues closer
// than 0.05, normalisation. It runs on the job's work vectors w0 to w4, which it enlarges when
// they are shorter than n.
#pragma once

// mode 1 solves; any other mode leaves V and E untouched. Returns 0.
int diagonal(double *A, double *V, double *E, int n, int mode);
// The single-node step between diagonal and HouseHolder.
void SerialDiagonal(double *A, double *V, double *E, int n);
// The solver itself (see above).
void HouseHolder(double *A, double *V, double *E, int n);

// Gives each set of eigenvectors whose eigenvalues (ascending in E) lie within `tolerance` of
// the next one a fixed orientation within their span: fixed vectors without a pattern among their
// components (each `pattern` its own), projected onto the span and orthonormalised in turn. The
// solver's own vectors for an exactly degenerate eigenvalue are any orthonormal
// basis of the span, chosen by rounding; where a partly filled level is degenerate, which of them
// are occupied sets the state the cycles from there reach.
void OrientDegenerateVectors(double *V, const double *E, int n, double tolerance, int pattern);

// One Jacobi rotation of the vector pair a, b (n entries) with their images Aa, Ab under a
// symmetric matrix, chosen to annihilate the coupling h = Aa . b. Returns h before the rotation;
// nothing changes when |h| < 1e-8 (or h is not a number).
double interact(double *a, double *b, double *Aa, double *Ab, int n);

// Sorts the first *N eigenvalues of E ascending, carrying the columns of V (T entries each).
// The fourth argument is not read.
void bcasteigens(const int *N, double *V, double *E, const double *unused, int T);

// Sets map to the identity and sorts E ascending (exchange sort), carrying X, Y and map along.
void sorteign(double *E, double *X, double *Y, int *map, int count);
