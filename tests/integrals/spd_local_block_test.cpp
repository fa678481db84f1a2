// Local spd blocks from multipole interactions, the sp part, and the rotation of blocks and of
// their derivatives to the molecular frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "semiempirical/integrals/nddo_multipole_spd.hpp"
#include "semiempirical/integrals/nddo_spd_pair_local.hpp"
#include "semiempirical/integrals/rotation.hpp"
#include "spd_test_support.hpp"

namespace {

// Tests the steps that turn the 132 multipole values of an atom pair into two-electron integrals
// in the molecular frame. Nddo2C2ELocInt assembles a local block from the multipole values,
// IntDdexPdex then writes the 22 sp integrals into its 10 x 10 corner, and Tr2C2EIntLocMol rotates
// the block with the matrix from harmtr. Local blocks keep a row stride of 45 whatever the angular
// momenta, while rotated blocks are packed tight. A brute-force four-index sum checks the
// rotation, and central differences check its derivative.
constexpr double kSqrt3 = 1.7320508075688772;

std::vector<double> RandomValues(std::mt19937 &gen, int n) {
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<double> v(n);
  for (double &x : v) x = u(gen);
  return v;
}

// A distribution of orbitals i >= j has the packed index i (i + 1) / 2 + j, with s, x, y, z as 0
// to 3 and z2 as 4. So (z z) is 3 * 4 / 2 + 3 = 9 and (z2 z) is 4 * 5 / 2 + 3 = 13.
TEST(SpdLocalBlock, AssemblyExamples) {
  std::mt19937 gen(1);
  const std::vector<double> M = RandomValues(gen, 132);
  std::vector<double> L(2025);
  ASSERT_EQ(Nddo2C2ELocInt(2, 2, M.data(), L.data()), 1);
  // (z z) is q pp plus 4/3 Qzz pp on each atom, so the product has four terms, the last with 4/3 *
  // 4/3 = 16/9.
  EXPECT_NEAR(L[9 * 45 + 9], M[4] + 4.0 / 3 * M[16] + 4.0 / 3 * M[61] + 16.0 / 9 * M[75], 1e-14);
  // (x x), index 2, takes -2/3 Qzz where (z z) takes 4/3; with -2/3 for (y y) the three add to
  // zero.
  EXPECT_NEAR(L[13 * 45 + 2], 2.0 / kSqrt3 * (M[48] - 2.0 / 3 * M[57]), 1e-14);
  // (s s|s s), (x s|x s) and (xy xy|z2 s): q ss-q ss; ux sp-ux sp; q dd and Qzz dd against Qzz sd.
  EXPECT_EQ(L[0], M[0]);
  EXPECT_EQ(L[1 * 45 + 1], M[24]);
  EXPECT_NEAR(L[44 * 45 + 10], 2.0 / kSqrt3 * (M[20] - 4.0 / 3 * M[82]), 1e-14);
  // Distributions without multipole content have zero rows and columns.
  for (int d : {17, 22, 31, 39, 43})
    for (int k = 0; k < 45; ++k) {
      EXPECT_EQ(L[d * 45 + k], 0.0);
      EXPECT_EQ(L[k * 45 + d], 0.0);
    }
  // An sp atom against an s atom: a 10 x 1 corner and nothing else.
  ASSERT_EQ(Nddo2C2ELocInt(1, 0, M.data(), L.data()), 1);
  // L still holds the full block of the first call, so these zeros also show that the assembly
  // clears what it does not fill.
  for (int i = 0; i < 45; ++i)
    for (int j = 0; j < 45; ++j)
      if (i >= 10 || j >= 1) {
        EXPECT_EQ(L[i * 45 + j], 0.0) << i << " " << j;
      }
  EXPECT_NEAR(L[9 * 45], M[3] + 4.0 / 3 * M[60], 1e-14);
}

TEST(SpdLocalBlock, SpPartComesOnlyFromTheSpScheme) {
  // The multipole model leaves zero every sp entry that the 22 sp integrals do not cover.
  const spdtest::TestAtom &cl = spdtest::Atom(17), &si = spdtest::Atom(14);
  double DA[5], DB[5], rA[8], rB[8], M[132];
  NddoDMultipoleLists(cl.rec, DA, rA);
  NddoDMultipoleLists(si.rec, DB, rB);
  NddoMulIntSpd(2, 2, 4.0, DA, DB, rA, rB, M);
  std::vector<double> L(2025);
  // Must come before IntDdexPdex, because it writes the whole block and would wipe the sp
  // integrals.
  Nddo2C2ELocInt(2, 2, M, L.data());
  double ri[22];
  // The tags 100 to 121 show which integral lands in which entry. A multipole value left in the
  // corner would fail the zero check below if it is under 100.
  for (int k = 0; k < 22; ++k) ri[k] = 100.0 + k;
  IntDdexPdex(ri, L.data());
  std::set<double> seen;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      const double v = L[i * 45 + j];
      if (v >= 100.0)
        seen.insert(v);
      else
        EXPECT_NEAR(v, 0.0, 1e-13) << i << " " << j;
    }
  EXPECT_EQ(seen.size(), 22u);
  EXPECT_EQ(L[0], 100.0);
  // (x x|y y) and (y y|x x) share integral 20, while (y x|y x) holds integral 21.
  EXPECT_EQ(L[2 * 45 + 5], 120.0);
  EXPECT_EQ(L[5 * 45 + 2], 120.0);
  EXPECT_EQ(L[4 * 45 + 4], 121.0);
  EXPECT_EQ(L[8 * 45 + 3], 109.0);
}

// Brute-force four-index transformation: (IJ|KL) = sum T[i][I] T[j][J] T[k][K] T[l][L] (ij|kl).
std::vector<double> FourIndex(const double T[81], int lA, int lB, const std::vector<double> &L) {
  const int nA = lA == 0 ? 1 : lA == 1 ? 4 : 9, nB = lB == 0 ? 1 : lB == 1 ? 4 : 9;
  const int dA = nA * (nA + 1) / 2, dB = nB * (nB + 1) / 2;
  // L stores i >= j only, so both orders map to one index: D(1, 3) = D(3, 1) = 3 * 4 / 2 + 1 = 7.
  auto D = [](int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; };
  std::vector<double> out(dA * dB, 0.0);
  for (int I = 0; I < nA; ++I)
    for (int J = 0; J <= I; ++J)
      for (int K = 0; K < nB; ++K)
        for (int Lm = 0; Lm <= K; ++Lm) {
          double s = 0.0;
          // The local indices run over full ranges, not packed ones, so a product with i != j
          // enters once for each order, as the transformation needs.
          for (int i = 0; i < nA; ++i)
            for (int j = 0; j < nA; ++j)
              for (int k = 0; k < nB; ++k)
                for (int l = 0; l < nB; ++l)
                  s += T[i * 9 + I] * T[j * 9 + J] * T[k * 9 + K] * T[l * 9 + Lm] *
                       L[D(i, j) * 45 + D(k, l)];
          // The result has stride dB instead of 45: for (1, 2) it holds 10 * 45 = 450 values.
          out[D(I, J) * dB + D(K, Lm)] = s;
        }
  return out;
}

std::vector<double> RandomBlock(std::mt19937 &gen, int lA, int lB) {
  const int dA = kNddoDistCount[lA], dB = kNddoDistCount[lB];
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  // Entries outside the dA x dB corner stay zero, and the stride is 45 even for small blocks.
  std::vector<double> L(2025, 0.0);
  for (int i = 0; i < dA; ++i)
    for (int j = 0; j < dB; ++j) L[i * 45 + j] = u(gen);
  return L;
}

TEST(SpdTransform, EqualsTheFourIndexTransformation) {
  std::mt19937 gen(7);
  const std::pair<int, int> cases[] = {{0, 2}, {2, 0}, {1, 2}, {2, 1}, {2, 2}, {1, 1}, {0, 1}};
  for (auto [lA, lB] : cases) {
    for (int trial = 0; trial < 4; ++trial) {
      double u[3], T[81];
      spdtest::RandomUnit(gen, u);
      harmtr(u, T, std::max(lA, lB));
      const std::vector<double> L = RandomBlock(gen, lA, lB);
      const std::vector<double> want = FourIndex(T, lA, lB, L);
      // One value more than the largest block of 45 * 45 = 2025, so there is always a marker
      // behind the result.
      std::vector<double> out(2026, -7.0);
      int count = -1;
      ASSERT_EQ(Tr2C2EIntLocMol(T, lA, lB, &count, L.data(), out.data()), 1);
      ASSERT_EQ(count, static_cast<int>(want.size()));
      for (int i = 0; i < count; ++i)
        ASSERT_NEAR(out[i], want[i], 1e-12) << lA << lB << " entry " << i;
      EXPECT_EQ(out[count], -7.0) << lA << lB;  // nothing beyond the block
    }
  }
}

TEST(SpdTransform, AxisAlongZKeepsTheLocalBlock) {
  std::mt19937 gen(8);
  const double z[3] = {0.0, 0.0, 1.0};
  double T[81];
  harmtr(z, T, 2);
  const std::vector<double> L = RandomBlock(gen, 2, 1);
  std::vector<double> out(2025);
  int count = 0;
  ASSERT_EQ(Tr2C2EIntLocMol(T, 2, 1, &count, L.data(), out.data()), 1);
  ASSERT_EQ(count, 450);
  // The comparison is exact: along z the rotation may not even add rounding, and only the row
  // stride changes from 45 to 10.
  for (int i = 0; i < 45; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(out[i * 10 + j], L[i * 45 + j]);
}

TEST(SpdTransform, RefusedAngularMomenta) {
  double T[81];
  const double z[3] = {0.0, 0.0, 1.0};
  harmtr(z, T, 2);
  std::vector<double> L(2025, 1.0), out(4, -3.0);
  // The -3 and the 17 must survive, since a refused pair returns 0 and leaves the output and the
  // count alone.
  int count = 17;
  EXPECT_EQ(Tr2C2EIntLocMol(T, 0, 0, &count, L.data(), out.data()), 0);
  EXPECT_EQ(Tr2C2EIntLocMol(T, 3, 1, &count, L.data(), out.data()), 0);
  EXPECT_EQ(Tr2C2EIntLocMol(T, 2, -1, &count, L.data(), out.data()), 0);
  EXPECT_EQ(count, 17);
  for (double v : out) EXPECT_EQ(v, -3.0);
  double w[3][4];
  EXPECT_EQ(Tr2C2EDevaIntLocMol(T, T, T, T, 0, 0, &count, L.data(), L.data(), L.data(), L.data(),
                                w[0], w[1], w[2]),
            0);
  EXPECT_EQ(count, 17);
}

// The derivative transformation against central differences of the value transformation, for a
// local block that depends on the distance (L = L0 + |p| L1) and the rotation of the pair vector.
TEST(SpdTransform, DerivativeMatchesCentralDifferences) {
  std::mt19937 gen(9);
  const std::pair<int, int> cases[] = {{0, 2}, {2, 0}, {1, 2}, {2, 1}, {2, 2}};
  const double h = 1e-6;
  for (auto [lA, lB] : cases) {
    const std::vector<double> L0 = RandomBlock(gen, lA, lB), L1 = RandomBlock(gen, lA, lB);
    double u[3];
    spdtest::RandomUnit(gen, u);
    const double p[3] = {1.7 * u[0], 1.7 * u[1], 1.7 * u[2]};
    // Rotation and local block are both rebuilt at the moved vector, so the difference contains
    // both parts of the product rule.
    auto block = [&](const double *q, std::vector<double> &W) {
      const double R = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      const double d[3] = {q[0] / R, q[1] / R, q[2] / R};
      double T[81];
      harmtr(d, T, 2);
      std::vector<double> L(2025);
      for (int i = 0; i < 2025; ++i) L[i] = L0[i] + R * L1[i];
      int count = 0;
      W.assign(2025, 0.0);
      Tr2C2EIntLocMol(T, lA, lB, &count, L.data(), W.data());
      return count;
    };
    const double R = 1.7;
    double T[81], Tk[3][81];
    // dharmtr takes the pair vector itself together with its length, whereas harmtr above is given
    // a unit vector.
    dharmtr(p, R, T, Tk[0], Tk[1], Tk[2], 2);
    std::vector<double> L(2025), Lk[3];
    for (int i = 0; i < 2025; ++i) L[i] = L0[i] + R * L1[i];
    for (int k = 0; k < 3; ++k) {
      Lk[k].resize(2025);
      // The local block depends on p only through its length, and dR/dp_k = p_k / R.
      for (int i = 0; i < 2025; ++i) Lk[k][i] = L1[i] * p[k] / R;
    }
    std::vector<double> w[3];
    for (auto &x : w) x.assign(2025, 0.0);
    int count = 0;
    ASSERT_EQ(Tr2C2EDevaIntLocMol(T, Tk[0], Tk[1], Tk[2], lA, lB, &count, L.data(), Lk[0].data(),
                                  Lk[1].data(), Lk[2].data(), w[0].data(), w[1].data(),
                                  w[2].data()),
              1);
    for (int k = 0; k < 3; ++k) {
      double qp[3] = {p[0], p[1], p[2]}, qm[3] = {p[0], p[1], p[2]};
      qp[k] += h;
      qm[k] -= h;
      std::vector<double> Wp, Wm;
      ASSERT_EQ(block(qp, Wp), count);
      block(qm, Wm);
      for (int i = 0; i < count; ++i) {
        const double fd = (Wp[i] - Wm[i]) / (2 * h);
        ASSERT_TRUE(spdtest::Near(w[k][i], fd, 1e-6, 10.0))
            << lA << lB << " k=" << k << " entry " << i << ": " << w[k][i] << " vs " << fd;
      }
    }
  }
}

}  // namespace

namespace {

TEST(SpdTransform, DebugLines) {
  spdtest::TextCapture texts(1);
  std::mt19937 gen(12);
  double u[3], T[81];
  spdtest::RandomUnit(gen, u);
  harmtr(u, T, 2);
  const std::vector<double> L = RandomBlock(gen, 2, 0);
  std::vector<double> out(45);
  // This starting value reappears as kr in the trace line searched for below.
  int count = 3;
  ASSERT_EQ(Tr2C2EIntLocMol(T, 2, 0, &count, L.data(), out.data()), 1);
  const std::vector<std::string> lines = texts.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Got in Tr2C2EIntLocMol.");
  EXPECT_EQ(lines[1], "Transformation Matrix.");
  auto find = [&](const std::string &s) { return std::find(lines.begin(), lines.end(), s); };
  const auto head = find("lij =    2    0  kr =    3");
  const auto tail = find("lij =   2   0  ILR1 =   8   0  k1 =  45  45");
  ASSERT_NE(head, lines.end());
  ASSERT_NE(tail, lines.end());
  EXPECT_EQ(tail - head, 1 + 45);  // the local block, one line per value
  EXPECT_EQ(*(tail + 1), "2c2e integrals.");
  char last[64];
  // The trace counts from 1, so the last value, out[44], is printed as pair 45, 1.
  std::snprintf(last, sizeof last, "ij = %3d %3d  a = %15.7f", 45, 1, out[44]);
  EXPECT_EQ(lines.back(), last);
  EXPECT_EQ(lines.end() - tail, 2 + 45);
}

}  // namespace
