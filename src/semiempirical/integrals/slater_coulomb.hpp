// Two-centre Coulomb integral J(R) between the densities of two normalised Slater s orbitals,
// rho(t) = (2 zeta)^(2n+1) / ((2n)! 4 pi) t^(2n-2) e^(-2 zeta t), and its gradient; atomic units
// (R in bohr, exponents in 1/bohr, J in hartree).
//
// One member per ordered pair of principal quantum numbers nA <= nB, named sNAsNA sNBsNB: the
// density with the smaller number sits on the first centre A with exponent zta, the other on B
// with ztb. (xab, yab, zab) is the vector from A to B and r its length, which the member does not
// recompute. The five arrays belong to the caller and need no initialisation.
//   dir 0: res[0] = J(r).
//   dir 1: res[1..3] = dJ/dR (xab, yab, zab) / r, the gradient of J with respect to the position
//          of B (zeros when r is exactly 0).
//   any other dir stores nothing.
// The other entries of res keep the auxiliary integrals A_k of abint (A_0 in res[0] after dir 1);
// B, powA, powB and AB are scratch afterwards. The value and the gradient come from one of three exact forms of
// the integral, chosen by alpha = (zta + ztb) R and t = |zta - ztb| / (zta + ztb) where it keeps
// its digits: the closed form in the auxiliary integrals (slater_coulomb_tables.hpp, in double or
// extended precision), its expansion about R = 0 or its exponential form
// (slater_coulomb_series.hpp). J and dJ/dR are accurate to 1e-12 relative (mostly 1e-14) for
// exponent ratios up to 6 at every R, R = 0 included (J is then the one-centre integral);
// beyond a ratio of about 6 dJ/dR loses digits. A caller whose shells come in the other order
// passes the exponents exchanged and the vector reversed (or negates res[1..3]).
//
// The members share the work array ab (slater_work.hpp) and the debug buffer: not re-entrant.
// They allocate nothing.
#pragma once

using SlaterCoulombMember = void(double xab, double yab, double zab, double r, double zta,
                                 double ztb, int dir, double res[20], double B[20],
                                 double powA[20], double powB[20], double AB[400]);

SlaterCoulombMember s11s11, s11s22, s11s33, s11s44, s11s55;
SlaterCoulombMember s22s22, s22s33, s22s44, s22s55;
SlaterCoulombMember s33s33, s33s44, s33s55;
SlaterCoulombMember s44s44, s44s55;
SlaterCoulombMember s55s55;

// The member of the pair (nA, nB) with 1 <= nA <= nB <= 5; nullptr for any other pair.
SlaterCoulombMember *SlaterCoulombMemberFor(int nA, int nB);

// powA[k] = alpha^k and powB[k] = beta^k for k = 0..n; AB[20 i + k] = A[i] B[k] for i, k = 0..n;
// clears ab[k][i] for i, k = 0..n. n at most 19.
void aTbValue(int n, double alpha, double beta, const double *A, const double *B, double *powA,
              double *powB, double *AB);

// *sum = the sum of alpha^i beta^j ab[j][i] over i + j < M (i outer, j inner), each term formed in
// extended precision and added into a double; clears every cell it reads. M at most 20.
void fValue(int M, const double *powA, const double *powB, double *sum);

// Stores a member's result: dir 0 puts J into res[0]; dir 1 puts dJ times the unit vector
// (xab, yab, zab) / r into res[1..3] (zeros when r is exactly 0); any other dir stores nothing.
// With debug set, the stored numbers go to DebugPrint as "a[k] = %lf" lines.
void coulombintegral(double xab, double yab, double zab, double r, double J, double dJ,
                     double res[20], int dir);
