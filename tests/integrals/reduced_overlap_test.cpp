// Reduced overlap integrals: the general formula against quadrature, the closed forms against
// the general formula, and both R-derivative forms against differences.
#include <gtest/gtest.h>

#include <cmath>

#include "semiempirical/integrals/reduced_overlap.hpp"
#include "sp_test_support.hpp"

namespace {

// Sends the same exponents, quantum numbers and distance through independent routes and compares
// the results. ReducedOverlap_spd returns one integral and takes l and m raised by one;
// ReducedOverlap_sp takes atom slots instead and fills the entries of a 27-entry table that
// ReducedIndex(lA, lB, m) locates. The spdR and spR forms return the same values plus their
// derivatives with respect to R. Callers supply the arrays A and B to each of these calls.
TEST(ReducedOverlap, HydrogenMoleculeWorkedExample) {
  double A[20], B[20], table[27] = {}, dtable[27] = {};
  // x = zeta R = 1.2 * 1.4; the 1s-1s overlap is then 0.18637 * 3.6208 = 0.67482.
  const double x = 1.68;
  const double expected = std::exp(-x) * (1.0 + x + x * x / 3.0);
  ReducedOverlap_sp(1, 1.2, 0.0, 1.4, 1, 1.2, 0.0, table, A, B);
  EXPECT_NEAR(table[0], expected, 1e-12);
  EXPECT_NEAR(table[0], 0.674822895, 5e-9);  // 0.67482289...
  ReducedOverlap_spR(1, 1.2, 0.0, 1.4, 1, 1.2, 0.0, table, dtable, A, B);
  // The derivative is -zeta e^(-x) x (1 + x) / 3, or -1.2 * 0.18637 * 1.5008 = -0.33565.
  EXPECT_NEAR(dtable[0], -0.335652075, 5e-9);  // -0.33565207...
  // The three ones after the principal numbers mean l = 0, l = 0 and m = 0.
  EXPECT_NEAR(ReducedOverlap_spd(1, 1, 1, 1, 1, 1.2, 1.2, 1.4, A, B), expected, 1e-12);
  double S, dS;
  ReducedOverlap_spdR(1, 1, 1, 1, 1, 1.2, 1.2, 1.4, A, B, S, dS);
  EXPECT_NEAR(S, expected, 1e-12);
  EXPECT_NEAR(dS, -0.335652075, 5e-9);
}

// Exponents of the two functions and their distance, in units where z R has no dimension.
struct Geometry {
  double zA, zB, R;
};

// The general formula forms B at order 19, with 7 or 8 series terms for 1e-6 < |beta| <= 1:
// between |beta| = 0.3 and 1 that series is good to a few parts in a million only. The
// geometries keep |beta| = |zA - zB| R / 2 outside that window (0.24, 0, 2.09, 1.32, 1.54).
TEST(ReducedOverlap, GeneralFormulaMatchesQuadratureUpToN5WithDShells) {
  const Geometry geometries[] = {
      {1.3, 0.9, 1.2}, {1.5, 1.5, 1.7}, {2.2, 1.1, 3.8}, {0.8, 1.9, 2.4}, {2.6, 1.2, 2.2}};
  double A[20], B[20];
  int checked = 0;
  for (const Geometry &g : geometries)
    for (int nA = 1; nA <= 5; ++nA)
      for (int nB = 1; nB <= 5; ++nB)
        for (int lA = 0; lA < nA && lA <= 2; ++lA)
          for (int lB = 0; lB < nB && lB <= 2; ++lB)
            for (int m = 0; m <= std::min(lA, lB); ++m) {
              const double S = ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, g.zA, g.zB, g.R, A, B);
              const double Q = sptest::QuadratureOverlap(nA, lA, nB, lB, m, g.zA, g.zB, g.R);
              EXPECT_NEAR(S, Q, 1e-6) << nA << lA << " " << nB << lB << " m" << m << " R " << g.R;
              ++checked;
            }
  // The loops give 144 + 49 + 9 = 202 combinations for m = 0, 1, 2 in each geometry, 1010 in all;
  // the bound catches loops that stop covering them.
  EXPECT_GT(checked, 500);
}

// Slots, s and p exponents and distance; a p exponent is 0 where the atom has no p shell.
struct LightPair {
  int slotA, slotB;
  double zsA, zpA, zsB, zpB, R;
};

// Every |beta| of the general formula lies outside the window (0.3, 1] noted above, so the two
// routes differ only by the rounded constants of the closed forms.
TEST(ReducedOverlap, ClosedFormsEqualTheGeneralFormulaInBothSlotOrders) {
  const LightPair pairs[] = {
      {1, 1, 1.2, 0.0, 1.0, 0.0, 1.4},       {1, 6, 1.33, 0.0, 1.79, 1.6, 1.2},
      {8, 1, 2.70, 2.45, 1.33, 0.0, 1.8},    {1, 14, 1.3, 0.0, 1.32, 1.71, 5.0},
      {17, 2, 3.78, 2.04, 1.77, 0.0, 2.2},   {6, 8, 1.79, 1.79, 2.70, 2.70, 2.27},
      {9, 5, 2.85, 2.60, 1.51, 1.40, 2.6},   {7, 7, 2.26, 2.10, 2.26, 2.10, 2.07},
      {6, 16, 1.20, 1.10, 2.31, 2.01, 4.0},  {15, 3, 2.11, 1.79, 0.43, 0.76, 4.5},
      {17, 16, 3.78, 2.04, 2.31, 2.01, 2.2}, {13, 13, 1.44, 1.44, 1.44, 1.44, 5.1},
  };
  // Principal quantum number of the valence shell: slot 2 gives 1, slot 10 gives 2, slot 17 gives
  // 3.
  auto inmb = [](int slot) { return slot <= 2 ? 1 : slot <= 10 ? 2 : 3; };
  for (const LightPair &p : pairs) {
    double A[20], B[20], table[27] = {};
    ReducedOverlap_sp(p.slotA, p.zsA, p.zpA, p.R, p.slotB, p.zsB, p.zpB, table, A, B);
    const int nA = inmb(p.slotA), nB = inmb(p.slotB);
    // A shell with n = 1 has only s; the others are compared for s and p.
    for (int lA = 0; lA < std::min(nA, 2); ++lA)
      for (int lB = 0; lB < std::min(nB, 2); ++lB)
        for (int m = 0; m <= std::min(lA, lB); ++m) {
          const double zA = lA ? p.zpA : p.zsA, zB = lB ? p.zpB : p.zsB;
          const double S = ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, zA, zB, p.R, A, B);
          const double closed = table[ReducedIndex(lA, lB, m)];
          // The relative part follows the size of the integral; the 1e-12 carries entries close to
          // zero.
          EXPECT_NEAR(closed, S, 2e-7 * std::fabs(S) + 1e-12)
              << p.slotA << "-" << p.slotB << " (" << lA << lB << m << ")";
        }
  }
}

TEST(ReducedOverlap, ClosedFormsWriteOnlyLightPairsAndOnlyTheirEntries) {
  double A[20], B[20], table[27];
  // 7 is a marker no overlap can equal, so an untouched entry is recognisable.
  for (double &v : table) v = 7.0;
  // Slot 19 lies outside the closed forms, and the table must come back as it was.
  ReducedOverlap_sp(19, 1.0, 1.0, 2.0, 1, 1.0, 1.0, table, A, B);
  for (double v : table) EXPECT_EQ(v, 7.0);
  ReducedOverlap_sp(1, 1.2, 0.0, 2.0, 6, 1.6, 1.6, table, A, B);
  for (int k = 0; k < 27; ++k)
    if (k != ReducedIndex(0, 0, 0) && k != ReducedIndex(0, 1, 0)) {
      EXPECT_EQ(table[k], 7.0) << k;
    }
  // With the heavier atom first, its p shell is A's: the s-p sigma entry moves to (1, 0).
  ReducedOverlap_sp(6, 1.6, 1.6, 2.0, 1, 1.2, 0.0, table, A, B);
  // This entry still held 7 after the previous call, as the loop above has just shown, so a change
  // can only come from the swapped order.
  EXPECT_NE(table[ReducedIndex(1, 0, 0)], 7.0);
}

TEST(ReducedOverlap, DerivativeFormsMatchCentralDifferences) {
  double A[20], B[20];
  const double h = 1e-5;
  const Geometry geometries[] = {{1.3, 0.9, 2.1}, {1.5, 1.5, 1.7}, {0.8, 1.9, 3.3}};
  for (const Geometry &g : geometries)
    for (int nA = 1; nA <= 5; ++nA)
      for (int nB = 1; nB <= 4; ++nB)
        for (int lA = 0; lA < nA && lA <= 2; ++lA)
          for (int lB = 0; lB < nB && lB <= 2; ++lB)
            for (int m = 0; m <= std::min(lA, lB); ++m) {
              double S, dS;
              ReducedOverlap_spdR(nA, nB, lA + 1, lB + 1, m + 1, g.zA, g.zB, g.R, A, B, S, dS);
              const double plus = ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, g.zA, g.zB, g.R + h, A, B);
              const double minus = ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, g.zA, g.zB, g.R - h, A, B);
              EXPECT_NEAR(S, ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, g.zA, g.zB, g.R, A, B), 1e-15);
              // The floor of 1e-2 turns the tolerance into an absolute 1e-8 for small derivatives,
              // where a relative test would measure only rounding in the difference.
              EXPECT_NEAR(dS, (plus - minus) / (2 * h), 1e-6 * std::max(std::fabs(dS), 1e-2))
                  << nA << lA << " " << nB << lB << " m" << m;
            }
  const LightPair pairs[] = {{1, 6, 1.33, 0.0, 1.79, 1.6, 2.05}, {8, 6, 2.7, 2.45, 1.79, 1.6, 2.3},
                             {17, 1, 3.78, 2.04, 1.33, 0.0, 2.6}, {14, 9, 1.32, 1.71, 2.85, 2.6, 3.0},
                             {16, 16, 2.31, 2.01, 2.31, 2.01, 3.6}};
  for (const LightPair &p : pairs) {
    // Zeroed tables let the loop run over all 27 entries, since those that stay unwritten agree as
    // 0.
    double t[27] = {}, dt[27] = {}, tp[27] = {}, tm[27] = {}, t0[27] = {};
    ReducedOverlap_spR(p.slotA, p.zsA, p.zpA, p.R, p.slotB, p.zsB, p.zpB, t, dt, A, B);
    ReducedOverlap_sp(p.slotA, p.zsA, p.zpA, p.R, p.slotB, p.zsB, p.zpB, t0, A, B);
    ReducedOverlap_sp(p.slotA, p.zsA, p.zpA, p.R + h, p.slotB, p.zsB, p.zpB, tp, A, B);
    ReducedOverlap_sp(p.slotA, p.zsA, p.zpA, p.R - h, p.slotB, p.zsB, p.zpB, tm, A, B);
    for (int k = 0; k < 27; ++k) {
      // Exact equality: the derivative form must produce identical values, and in the same
      // entries.
      EXPECT_EQ(t[k], t0[k]) << k;
      EXPECT_NEAR(dt[k], (tp[k] - tm[k]) / (2 * h), 1e-6 * std::max(std::fabs(dt[k]), 1e-2))
          << p.slotA << "-" << p.slotB << " entry " << k;
    }
  }
}

}  // namespace
