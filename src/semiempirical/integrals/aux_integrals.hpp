// Auxiliary integrals of two-centre Slater-orbital integrals in prolate spheroidal coordinates:
//   A_k(alpha) = integral from 1 to infinity of t^k exp(-alpha t) dt,
//   B_k(beta)  = integral from -1 to 1 of t^k exp(-beta t) dt.
// The tables hold exactly 20 doubles (k = 0 to 19); every call rewrites all 20 entries and
// leaves those above n at 0. Every entry is accurate to a few units in the last place, for every
// beta (a stable recurrence in the direction that damps errors, and a power series whose terms
// do not cancel).
#pragma once

// A[k] = A_k(alpha), B[k] = B_k(beta) for k = 0..n; n outside 0..19 is taken as 19.
// A is 0 unless 1e-6 < |alpha| < 1000; B is 0 unless |beta| < 1000. The arrays must be distinct.
void abint(double A[20], double B[20], double alpha, double beta, int n);

// As abint, with dA[k] = dA_k/dalpha = -A_(k+1) and dB[k] = dB_k/dbeta = -B_(k+1).
void abintR(double A[20], double B[20], double dA[20], double dB[20], double alpha, double beta,
            int n);

// As abint in long double, for k = 0..n with n at most 20 (n outside 0..20 is taken as 20): the
// tables of the Slater s-density Coulomb integrals, whose closed forms cancel strongly.
void abintExtended(long double A[21], long double B[21], double alpha, double beta, int n);
