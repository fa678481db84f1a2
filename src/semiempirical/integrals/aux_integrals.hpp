// Auxiliary integrals of two-centre Slater-orbital integrals in prolate spheroidal coordinates:
//   A_k(alpha) = integral from 1 to infinity of t^k exp(-alpha t) dt,
//   B_k(beta)  = integral from -1 to 1 of t^k exp(-beta t) dt.
// The tables hold exactly 20 doubles (k = 0 to 19); every call rewrites all 20 entries and
// leaves those above n at 0. A (and dA) serve as scratch while B is formed, so the arrays must
// be distinct.
#pragma once

// A[k] = A_k(alpha), B[k] = B_k(beta) for k = 0..n; n outside 0..19 is taken as 19.
// A is 0 unless 1e-6 < |alpha| < 1000; B is 0 unless |beta| < 1000.
void abint(double A[20], double B[20], double alpha, double beta, int n);

// As abint, with dA[k] = dA_k/dalpha and dB[k] = dB_k/dbeta. For |beta| <= 1e-6, where B comes
// from its values at beta = 0, dB is 0 for every k.
void abintR(double A[20], double B[20], double dA[20], double dB[20], double alpha, double beta,
            int n);
