// Core-core repulsion of an NDDO atom pair (eV), shared by the pair drivers of sp and spd atoms.
//
// The element slot decides only what truly depends on the element (the nitrogen/oxygen rule, the
// boron Gaussian sets, the MINDO/3 pair record); every value of an atom's own parameter rows is
// read through its AtomParams.
#pragma once

#include "semiempirical/frame/params.hpp"

// Boron Gaussians in four partner sets of three terms: 12 K (set 1 terms 1-3, set 2 terms 1-3,
// ...), then 12 L, then 12 M in the same order.
inline constexpr double com_boron[36] = {
    0.182613, 0.118587, -0.07328, 0.412253, -0.149917, 0.0, 0.261751, 0.050275, 0.0,
    0.359244, 0.074729, 0.0,      6.0,      6.0,       5.0, 10.0,     6.0,      0.0,
    8.0,      5.0,      0.0,      9.0,      9.0,       0.0, 0.727592, 1.466639, 1.570975,
    0.832586, 1.18622,  0.0,      1.063995, 1.936492,  0.0, 0.819351, 1.574414, 0.0};

// Boron set (1 to 4) for a partner slot: hydrogen 2, carbon 3, F/Cl/Br/I 4, any other 1.
int BoronGaussianSet(int partnerSlot);

// Whether the method adds Gaussian core-core terms (AM1-type and PM3: 5 and 7; the NDO edition
// adds 6), and whether boron takes its partner's set (5; the NDO edition adds 6).
bool UsesCoreGaussians(int method);
bool UsesBoronSets(int method);

// The ten Gaussian terms (heights K, widths L, centres M) that atom X contributes to its pair
// with the partner slot: its AM1Param row, except that a boron atom under UsesBoronSets takes its
// first three terms from the partner's boron set. False when X has no Gaussian row.
bool CoreGaussians(int method, const AtomParams &X, int partnerSlot, double K[10], double L[10],
                   double M[10]);

// Multipole form (every NDDO method but MINDO/3): Z_A Z_B gss corrected by the exponentials of
// alpha (times R for N and O partnered with a slot sum of 8 or 9) and, for UsesCoreGaussians,
// the Gaussian terms. R in angstrom, gss the pair's (ss|ss) in eV.
double NddoCoreCore(int method, const AtomParams &A, const AtomParams &B, double R, double gss);

// MINDO/3 pair record {alpha, beta} of two slots (MINDO3Param), or none when the record number
// exceeds 22154 or the table does not hold it.
const double *Mindo3PairRecord(int slotA, int slotB);

// MINDO/3 form: Z_A Z_B gamma + |Z_A Z_B (14.399651703941002 / R - gamma) f| with the pair's
// exponential factor f. R in angstrom, gamma in eV.
double Mindo3CoreCore(const AtomParams &A, const AtomParams &B, double R, double gamma);
