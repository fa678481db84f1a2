// The pair drivers of pairs with d orbitals: block layout, copies, failure exits, attraction
// vectors, core-core energy, and the derivative driver against differences of the value driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "semiempirical/integrals/nddo_d_params.hpp"
#include "semiempirical/integrals/nddo_multipole_spd.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_spd_pair.hpp"
#include "semiempirical/integrals/nddo_spd_pair_local.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "spd_test_support.hpp"

namespace {

using spdtest::Atom;
// Runs the value driver NDDO2Cen2EleSPD and the derivative driver NddoD2C2EDerivative on atom
// pairs and checks what they write. RunPair and RunDeriv put marker values in the block buffers
// first, so untouched memory can be told from results. The value driver yields a packed block, the
// attraction vectors e1b and e2a and the core energy; the derivative tests take differences of the
// block while an atom moves. Both drivers can instead copy the reversed pair's block from the
// shared stores g, gx, gy and gz, which the tests that fill them clear again.
constexpr int kMndoD = 10;

// Chlorine treated as an sp atom (four orbitals): the same parameters without the d shell.
const AtomParams &SpChlorine() {
  // The static copy lives until the program ends, so the returned reference stays valid, and
  // chlorine's own record keeps its d shell.
  static AtomParams a = [] {
    AtomParams x = Atom(17).ap;
    x.natorb = 4;
    return x;
  }();
  return a;
}

// Code 4 selects the sp chlorine above and is not an atomic number; other codes go to Atom
// unchanged.
const AtomParams &P(int code) { return code == 4 ? SpChlorine() : Atom(code).ap; }

struct PairResult {
  // The largest block has 45 * 45 = 2025 values, which leaves at least one marker behind any
  // block.
  std::vector<double> block = std::vector<double>(2026, -99.0);
  // e1b and e2a start unset, so the driver has to write all 45 entries, including the zeros of
  // smaller atoms.
  double e1b[45], e2a[45], M[132], core = 0.0;
  int offset = 0;
};

// With reverse at -1 the pair is computed; an index such as 10 makes the driver copy the reversed
// pair's block from that position in g.
PairResult RunPair(const AtomParams &A, const AtomParams &B, const double *xa, const double *xb,
               int reverse = -1) {
  PairResult r;
  for (double &m : r.M) m = -5.0;
  NDDO2Cen2EleSPD(kMndoD, A, B, xa, xb, &r.offset, &r.core, r.e1b, r.e2a, r.block.data(), r.M,
                  reverse);
  return r;
}

// The separation (0.76, -1.14, 1.13) has no zero component, so the rotation mixes x, y and z.
const double kXa[3] = {0.31, -0.52, 0.77}, kXb[3] = {-0.45, 0.62, -0.36};

TEST(SpdPairDriver, BlockSizesAndAttraction) {
  struct Case {
    int a, b, n;
  } cases[] = {{17, 1, 45}, {1, 17, 45}, {17, 14, 2025}, {4, 14, 450}, {14, 4, 450}};
  for (const Case &c : cases) {
    const PairResult r = RunPair(P(c.a), P(c.b), kXa, kXb);
    EXPECT_EQ(r.offset, c.n) << c.a << "-" << c.b;
    EXPECT_EQ(r.block[c.n], -99.0);
    const int nA = NddoDistributions(P(c.a).natorb), nB = NddoDistributions(P(c.b).natorb);
    for (int i = 0; i < 45; ++i) {
      // Rows have stride nB, so block[i * nB] is distribution i of A against (s s) of B. Minus the
      // core charge of B times it is the attraction, and entries from nA on must be zero.
      EXPECT_EQ(r.e1b[i], i < nA ? -P(c.b).core * r.block[i * nB] : 0.0);
      EXPECT_EQ(r.e2a[i], i < nB ? -P(c.a).core * r.block[i] : 0.0);
    }
    // MNDO/d core-core of two atoms outside the N/O-H rule: Z_A Z_B (ss|ss) (1 + 2 exponentials).
    const double R = std::sqrt(std::pow(kXa[0] - kXb[0], 2) + std::pow(kXa[1] - kXb[1], 2) +
                               std::pow(kXa[2] - kXb[2], 2));
    const double e0 = P(c.a).core * P(c.b).core * r.block[0];
    const double f = std::exp(-P(c.a).kelvo[kAlpha] * R) + std::exp(-P(c.b).kelvo[kAlpha] * R);
    EXPECT_NEAR(r.core, e0 + std::fabs(e0 * f), 1e-10);
  }
}

TEST(SpdPairDriver, ReversedPairIsTheTranspose) {
  for (auto [a, b] : {std::pair{17, 1}, std::pair{17, 14}, std::pair{4, 14}}) {
    // Both orders are computed independently here and agree within rounding, whereas the copy made
    // below has to match exactly.
    const PairResult ab = RunPair(P(a), P(b), kXa, kXb), ba = RunPair(P(b), P(a), kXb, kXa);
    const int nA = NddoDistributions(P(a).natorb), nB = NddoDistributions(P(b).natorb);
    for (int i = 0; i < nA; ++i)
      for (int j = 0; j < nB; ++j)
        ASSERT_NEAR(ab.block[i * nB + j], ba.block[j * nA + i], 1e-11) << a << "-" << b;
    // The second visit copies the stored block of (B, A) transposed, without multipole work.
    g.assign(10 + ba.offset, 0.0);
    // Ten leading zeros place the block away from position 0, so a driver that ignored the index
    // would copy wrong values.
    for (int i = 0; i < ba.offset; ++i) g[10 + i] = ba.block[i];
    const PairResult copy = RunPair(P(a), P(b), kXa, kXb, 10);
    EXPECT_EQ(copy.offset, ab.offset);
    for (int i = 0; i < nA; ++i)
      for (int j = 0; j < nB; ++j) ASSERT_EQ(copy.block[i * nB + j], ba.block[j * nA + i]);
    for (int i = 0; i < 45; ++i) {
      EXPECT_NEAR(copy.e1b[i], ab.e1b[i], 1e-10);
      EXPECT_NEAR(copy.e2a[i], ab.e2a[i], 1e-10);
    }
    for (double m : copy.M) EXPECT_EQ(m, -5.0);
    EXPECT_NEAR(copy.core, ab.core, 1e-10);
  }
  g.clear();
}

TEST(SpdPairDriver, PairAlongZKeepsTheLocalBlock) {
  const double a[3] = {0.2, -0.1, 1.9}, b[3] = {0.2, -0.1, 0.1};  // B below A
  // The direction from B to A is +z, for which the rotation is the identity, so the driver must
  // return the unrotated block.
  const PairResult r = RunPair(P(17), P(14), a, b);
  // The local block: multipole interactions, the sp part from the sp scheme.
  double DA[5], DB[5], rA[8], rB[8], M[132], ri[22], rc[8];
  NddoDMultipoleLists(Atom(17).rec, DA, rA);
  NddoDMultipoleLists(Atom(14).rec, DB, rB);
  // The multipole routine takes the distance in bohr, 1.8 * 1.889725985 = 3.4015, while
  // NddoMulIntSp below is given 1.8 in angstrom.
  NddoMulIntSpd(2, 2, 1.8 * 1.889725985, DA, DB, rA, rB, M);
  std::vector<double> L(2025);
  Nddo2C2ELocInt(2, 2, M, L.data());
  NddoMulIntSp(P(17), P(14), 1.8, ri, rc);
  IntDdexPdex(ri, L.data());
  for (int i = 0; i < 2025; ++i) ASSERT_NEAR(r.block[i], L[i], 1e-12) << i;
  for (int j = 0; j < 132; ++j) EXPECT_NEAR(r.M[j], M[j], 1e-12);
}

TEST(SpdPairDriver, FailuresStoreAFullBlockOfZeros) {
  spdtest::TextCapture texts;
  const double a[3] = {1.0, 1.0, 1.0}, b[3] = {1.0 + 5e-4, 1.0, 1.0 + 5e-4};  // R2 = 5e-7
  PairResult r = RunPair(P(17), P(14), a, b);
  // A rejected pair still moves the offset on by its full block size.
  EXPECT_EQ(r.offset, 2025);
  for (int i = 0; i < 2025; ++i) ASSERT_EQ(r.block[i], 0.0);
  EXPECT_EQ(r.core, 0.0);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(r.e1b[i], 0.0);
  r = RunPair(P(1), P(17), a, b);
  EXPECT_EQ(r.offset, 45);
  EXPECT_TRUE(texts.Lines().empty());
  // Two s-only atoms: not a pair for this driver; the error text, the transfer warning and a
  // one-value zero block.
  r = RunPair(P(1), P(1), kXa, kXb);
  EXPECT_EQ(r.offset, 1);
  EXPECT_EQ(r.block[0], 0.0);
  EXPECT_EQ(r.block[1], -99.0);
  EXPECT_EQ(r.core, 0.0);
  EXPECT_EQ(texts.Lines(),
            (std::vector<std::string>{
                "Called a wrong routine to compute 2c 2e integrals.",
                "Error in transfering the 2c 2e integrals from local coordinates to molecular "
                "coordinates."}));
  // An orbital count the driver does not serve.
  AtomParams f = Atom(17).ap;
  f.natorb = 16;
  r = RunPair(f, P(14), kXa, kXb);
  // An unknown orbital count leaves a single zero, while the missing record below leaves 2025
  // zeros, because there both orbital counts are valid.
  EXPECT_EQ(r.offset, 1);
  EXPECT_EQ(r.block[0], 0.0);
  // An atom without its derived record.
  AtomParams bare = Atom(14).ap;
  bare.nddoD = nullptr;
  r = RunPair(P(17), bare, kXa, kXb);
  EXPECT_EQ(r.offset, 2025);
  for (int i = 0; i < 2025; ++i) ASSERT_EQ(r.block[i], 0.0);
  // Two sp atoms are served (with the error text) by their full 10 x 10 block.
  r = RunPair(P(4), P(4), kXa, kXb);
  EXPECT_EQ(r.offset, 100);
  EXPECT_NE(r.block[0], 0.0);
  EXPECT_EQ(texts.Lines().back(), "Called a wrong routine to compute 2c 2e integrals.");
}

TEST(SpdPairDriver, DebugLines) {
  spdtest::TextCapture texts(1);
  const PairResult r = RunPair(P(17), P(1), kXa, kXb);
  const std::vector<std::string> lines = texts.Lines();
  // The multipole values, the s and p part of the local block, the rotation, then the pair.
  auto at = std::find(lines.begin(), lines.end(),
                      "Coulomb and Exchange Integral Between Atoms  17 and   1:");
  ASSERT_NE(at, lines.end());
  char want[80];
  std::snprintf(want, sizeof want, "i = %4d  w = %15.7f", 44, r.block[44]);
  // The heading stands at position at, so value i follows at at + 1 + i and the last one, i = 44,
  // at at + 45.
  EXPECT_EQ(*(at + 45), want);
  EXPECT_EQ(*(at + 46), "Electron-Nuclear Interaction:");
  EXPECT_EQ(lines.end() - at, 1 + 45 + 1 + 45);
  char first[64];
  // The multipole trace counts from 1 and names M[0] as j = 1, unlike the block trace, which
  // starts at 0.
  std::snprintf(first, sizeof first, "j = %3d   ri = %15.7f", 1, r.M[0]);
  EXPECT_EQ(lines.front(), first);
  // The failure exit logs nothing.
  spdtest::TextCapture quiet(1);
  const double a[3] = {0, 0, 0};
  RunPair(P(17), P(1), a, a);
  EXPECT_TRUE(quiet.Lines().empty());
}

struct DerivResult {
  std::vector<double> w[3];
  double e1b[3][45], e2a[3][45];
  int count = 0;
};

// reuse plays the part that reverse has in RunPair, as a position in gx, gy and gz.
DerivResult RunDeriv(const AtomParams &A, const AtomParams &B, const double *xa, const double *xb,
                     int reuse = -1) {
  DerivResult d;
  for (auto &w : d.w) w.assign(2026, -99.0);
  NddoD2C2EDerivative(A, B, xa, xb, &d.count, d.e1b[0], d.e1b[1], d.e1b[2], d.e2a[0], d.e2a[1],
                      d.e2a[2], d.w[0].data(), d.w[1].data(), d.w[2].data(), reuse);
  return d;
}

class SpdPairDerivative : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SpdPairDerivative, MatchesCentralDifferencesOfTheBlock) {
  const auto [a, b] = GetParam();
  const DerivResult d = RunDeriv(P(a), P(b), kXa, kXb);
  const PairResult r0 = RunPair(P(a), P(b), kXa, kXb);
  ASSERT_EQ(d.count, r0.offset);
  EXPECT_EQ(d.w[0][d.count], -99.0);
  const double h = 1e-5;
  for (int k = 0; k < 3; ++k) {
    // The driver differentiates with respect to the coordinates of its first atom, so A moves here
    // while B stays.
    double xp[3] = {kXa[0], kXa[1], kXa[2]}, xm[3] = {kXa[0], kXa[1], kXa[2]};
    xp[k] += h;
    xm[k] -= h;
    const PairResult rp = RunPair(P(a), P(b), xp, kXb), rm = RunPair(P(a), P(b), xm, kXb);
    for (int i = 0; i < d.count; ++i) {
      const double fd = (rp.block[i] - rm.block[i]) / (2 * h);
      ASSERT_TRUE(spdtest::Near(d.w[k][i], fd, 1e-6))
          << a << "-" << b << " k=" << k << " entry " << i << ": " << d.w[k][i] << " vs " << fd;
    }
    for (int i = 0; i < 45; ++i) {
      ASSERT_TRUE(spdtest::Near(d.e1b[k][i], (rp.e1b[i] - rm.e1b[i]) / (2 * h), 1e-6)) << i;
      ASSERT_TRUE(spdtest::Near(d.e2a[k][i], (rp.e2a[i] - rm.e2a[i]) / (2 * h), 1e-6)) << i;
    }
    // Moving B instead of A gives the opposite derivative.
    double bp[3] = {kXb[0], kXb[1], kXb[2]}, bm[3] = {kXb[0], kXb[1], kXb[2]};
    bp[k] += h;
    bm[k] -= h;
    const PairResult sp = RunPair(P(a), P(b), kXa, bp), sm = RunPair(P(a), P(b), kXa, bm);
    // The block depends only on xa - xb, so moving B flips the sign. Only every seventh entry is
    // compared.
    for (int i = 0; i < d.count; i += 7)
      ASSERT_TRUE(spdtest::Near(-d.w[k][i], (sp.block[i] - sm.block[i]) / (2 * h), 1e-6));
  }
}
INSTANTIATE_TEST_SUITE_P(Pairs, SpdPairDerivative,
                         ::testing::Values(std::pair{17, 1}, std::pair{1, 17}, std::pair{17, 14},
                                           std::pair{4, 14}, std::pair{14, 4}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &i) {
                           return "Z" + std::to_string(i.param.first) + "_Z" + std::to_string(i.param.second);
                         });

// A pair along the z axis moves in every direction: x and y derivatives of the block are those
// of the block of the pair moved off the axis (steps beyond harmtr's axial tolerance).
TEST(SpdPairDerivativeDriver, AlongTheAxisMatchesDifferencesOfTheBlock) {
  // A stands above B for s = 1 and below it for s = -1, so both directions along the axis are
  // covered.
  for (double s : {1.0, -1.0}) {
    const double a[3] = {0.3, 0.4, 0.5 + s * 1.7}, b[3] = {0.3, 0.4, 0.5};
    const DerivResult d = RunDeriv(P(17), P(14), a, b);
    ASSERT_EQ(d.count, 2025);
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double h = 1e-3;
      double f[4][2025];
      // At h = 1e-3 a two-point difference would err in the order of h^2 = 1e-6, as large as the
      // tolerance; the four-point formula errs in the order of h^4 = 1e-12.
      const double steps[4] = {-2 * h, -h, h, 2 * h};
      for (int t = 0; t < 4; ++t) {
        double at[3] = {a[0], a[1], a[2]};
        at[k] += steps[t];
        const PairResult r = RunPair(P(17), P(14), at, b);
        for (int i = 0; i < 2025; ++i) f[t][i] = r.block[i];
      }
      for (int i = 0; i < 2025; ++i) {
        // For f = x the sum is -2h + 8h + 8h - 2h = 12h, which the divisor turns into the slope 1.
        const double fd = (f[0][i] - 8.0 * f[1][i] + 8.0 * f[2][i] - f[3][i]) / (12.0 * h);
        largest = std::max(largest, std::fabs(d.w[k][i]));
        ASSERT_TRUE(spdtest::Near(d.w[k][i], fd, 1e-6)) << s << " k=" << k << " i=" << i;
      }
    }
    // Rules out a pass in which both sides are zero throughout.
    EXPECT_GT(largest, 0.1);
  }
}

TEST(SpdPairDerivativeDriver, ReuseGivesTheNegatedTranspose) {
  // These are derivatives by the coordinates of atom 14, the first of this pair. The pair (4, 14)
  // needs those by its other atom, which are the negative, with rows and columns exchanged.
  const DerivResult ba = RunDeriv(P(14), P(4), kXb, kXa);
  gx.assign(3 + ba.count, 0.0);
  gy.assign(3 + ba.count, 0.0);
  gz.assign(3 + ba.count, 0.0);
  for (int i = 0; i < ba.count; ++i) {
    gx[3 + i] = ba.w[0][i];
    gy[3 + i] = ba.w[1][i];
    gz[3 + i] = ba.w[2][i];
  }
  const DerivResult copy = RunDeriv(P(4), P(14), kXa, kXb, 3);
  const DerivResult ab = RunDeriv(P(4), P(14), kXa, kXb);
  ASSERT_EQ(copy.count, 450);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 45; ++j) {
        // Entry (i, j) of the 10 x 45 block comes from (j, i) of the 45 x 10 block: i = 2 and j =
        // 5 read position 5 * 10 + 2 = 52.
        ASSERT_EQ(copy.w[k][i * 45 + j], -ba.w[k][j * 10 + i]);
        ASSERT_NEAR(copy.w[k][i * 45 + j], ab.w[k][i * 45 + j], 1e-10);
      }
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 45; ++i) {
      EXPECT_NEAR(copy.e1b[k][i], ab.e1b[k][i], 1e-10);
      EXPECT_NEAR(copy.e2a[k][i], ab.e2a[k][i], 1e-10);
    }
  gx.clear(), gy.clear(), gz.clear();
}

TEST(SpdPairDerivativeDriver, SkippedPairsStoreZeroBlocks) {
  spdtest::TextCapture texts;
  // 9.9e-4 squared is 9.801e-7, just under the limit.
  const double a[3] = {1.0, 1.0, 1.0}, b[3] = {1.0, 1.0 + 9.9e-4, 1.0};  // R2 just below 1e-6
  DerivResult d = RunDeriv(P(17), P(1), a, b);
  EXPECT_EQ(d.count, 45);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 45; ++i) {
      EXPECT_EQ(d.w[k][i], 0.0);
      EXPECT_EQ(d.e1b[k][i], 0.0);
      EXPECT_EQ(d.e2a[k][i], 0.0);
    }
    EXPECT_EQ(d.w[k][45], -99.0);
  }
  const double c[3] = {1.0, 1.0 + 1e-3, 1.0};  // exactly 1e-6 (to rounding): computed
  d = RunDeriv(P(17), P(1), a, c);
  // Only the count is checked, since rounding may put R2 on either side of the limit, and 45
  // values are stored in both cases.
  EXPECT_EQ(d.count, 45);
  // Two s-only atoms yield one zero value, as they do with the value driver.
  d = RunDeriv(P(1), P(1), kXa, kXb);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.w[2][0], 0.0);
}

}  // namespace
