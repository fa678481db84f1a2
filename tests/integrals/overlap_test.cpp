// The overlap matrix: diatomic blocks, their frame, the double-zeta merge, the ZINDO weights,
// and the invariance of the matrix under a rigid rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/integrals/reduced_overlap.hpp"
#include "overlap_test_support.hpp"

namespace {

using overlaptest::Eigenvalues;
using overlaptest::Job;
using overlaptest::kBohr;

TEST(OverlapMatrix, HydrogenPairWorkedExampleInBothUnitsAndTheCutOff) {
  const double x = 1.68, expected = std::exp(-x) * (1.0 + x + x * x / 3.0);
  Job cndo;
  cndo.method = 1;  // coordinates in bohr
  cndo.Add(1, 1, 1, {1.2, 0, 0}, {0, 0, 0});
  cndo.Add(1, 1, 1, {1.2, 0, 0}, {0.0, 0.84, -1.12});  // 1.4 bohr apart
  std::vector<double> s = cndo.Overlap();
  EXPECT_DOUBLE_EQ(s[0], 1.0);
  EXPECT_DOUBLE_EQ(s[3], 1.0);
  EXPECT_NEAR(s[1], expected, 1e-12);
  EXPECT_EQ(s[1], s[2]);

  Job nddo;
  nddo.method = 4;  // coordinates in angstrom
  nddo.Add(1, 1, 1, {1.2, 0, 0}, {0, 0, 0});
  nddo.Add(1, 1, 1, {1.2, 0, 0}, {0.0, 0.84 / kBohr, -1.12 / kBohr});
  EXPECT_NEAR(nddo.Overlap()[1], s[1], 1e-12);

  cndo.xyz[1] = {0.0, 0.0, 100.0};
  EXPECT_EQ(cndo.Overlap()[1], 0.0);
  cndo.xyz[1] = {0.0, 0.0, 0.0009};  // coincident: zero block, diagonal 1
  s = cndo.Overlap();
  EXPECT_EQ(s[1], 0.0);
  EXPECT_EQ(s[3], 1.0);
}

TEST(OverlapMatrix, PairOnTheZAxisHasTheReducedIntegralsInPlace) {
  for (double side : {1.0, -1.0}) {
    Job job;
    job.method = 1;
    job.Add(6, 4, 2, {1.6, 1.45, 0}, {0, 0, 0});         // A
    job.Add(8, 4, 2, {2.2, 2.0, 0}, {0, 0, 2.3 * side});  // B above or below A
    const std::vector<double> s = job.Overlap();
    double A[20], B[20], red[27] = {};
    ReducedOverlap_sp(6, 1.6, 1.45, 2.3, 8, 2.2, 2.0, red, A, B);
    const int T = 8;
    auto el = [&](int a, int b) { return s[a * T + 4 + b]; };  // A's orbital a, B's orbital b
    const double Ssig = red[ReducedIndex(1, 1, 0)], Spi = red[ReducedIndex(1, 1, 1)];
    EXPECT_NEAR(el(1, 1), Spi, 1e-14);
    EXPECT_NEAR(el(2, 2), Spi, 1e-14);
    EXPECT_NEAR(el(3, 3), -Ssig, 1e-14);
    EXPECT_NEAR(el(1, 2), 0.0, 1e-14);
    EXPECT_NEAR(el(1, 3), 0.0, 1e-14);
    // A's s with B's pz: -S(s, p sigma) with B above A, + below.
    EXPECT_NEAR(el(0, 3), -side * red[ReducedIndex(0, 1, 0)], 1e-14);
    EXPECT_NEAR(el(3, 0), side * red[ReducedIndex(1, 0, 0)], 1e-14);
    EXPECT_NEAR(el(0, 0), red[0], 1e-14);
    for (int i = 0; i < T; ++i)
      for (int j = 0; j < T; ++j) EXPECT_EQ(s[i * T + j], s[j * T + i]);
  }
}

TEST(OverlapMatrix, EigenvaluesSurviveARigidRotation) {
  // s, p and d atoms, light and heavy, closed forms and the general formula.
  Job job;
  job.method = 10;
  job.Add(6, 4, 2, {1.79, 1.79, 0}, {0.1, 0.2, -0.3});
  job.Add(1, 1, 1, {1.33, 0, 0}, {1.1, 0.5, 0.4});
  job.Add(16, 9, 3, {2.31, 2.01, 1.3}, {-1.2, 1.1, 0.6});
  job.Add(26, 9, 4, {1.6, 1.2, 2.4}, {0.4, -1.6, 1.0});
  job.Add(17, 4, 3, {3.78, 2.04, 0}, {-0.9, -0.8, -1.4});
  job.Add(8, 4, 2, {2.70, 2.70, 0}, {1.5, -0.4, -1.3});
  const int T = job.total;
  const std::vector<double> e0 = Eigenvalues(job.Overlap(), T);
  std::mt19937 rng(7);
  std::normal_distribution<double> nd;
  for (int trial = 0; trial < 3; ++trial) {
    double q[4], norm = 0.0;
    for (double &v : q) {
      v = nd(rng);
      norm += v * v;
    }
    for (double &v : q) v /= std::sqrt(norm);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double Rm[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    Job rotated = job;
    for (size_t i = 0; i < job.xyz.size(); ++i)
      for (int r = 0; r < 3; ++r) {
        rotated.xyz[i][r] = 0.0;
        for (int c = 0; c < 3; ++c) rotated.xyz[i][r] += Rm[r][c] * job.xyz[i][c];
      }
    const std::vector<double> e1 = Eigenvalues(rotated.Overlap(), T);
    for (int i = 0; i < T; ++i) EXPECT_NEAR(e1[i], e0[i], 1e-10) << trial << " " << i;
  }
  EXPECT_GT(e0.back() - e0.front(), 0.5);  // a real spread, not a unit matrix
}

TEST(OverlapMatrix, SmallDExponentIsRaisedTo0Point3) {
  Job a, b;
  for (Job *j : {&a, &b}) {
    j->method = 10;
    j->Add(16, 9, 3, {2.3, 2.0, j == &a ? 0.2 : 0.3}, {0, 0, 0});
    j->Add(6, 4, 2, {1.79, 1.79, 0}, {0.4, 0.9, 1.1});
  }
  const std::vector<double> sa = a.Overlap(), sb = b.Overlap();
  for (size_t k = 0; k < sa.size(); ++k) EXPECT_EQ(sa[k], sb[k]);
  EXPECT_NE(sa[4 * 13 + 9], 0.0);  // a d-p element is there
}

TEST(OverlapMatrix, DoubleZetaDFunctionsCombineTheirTwoExponents) {
  // ZINDO/S: two double-zeta d atoms and an sp atom; each d element is the coefficient-weighted
  // sum of single-zeta blocks.
  struct Dz {
    int slot;
    std::array<double, 3> zeta;
    double z2, c1, c2;
    std::array<double, 3> at;
  };
  const Dz d1 = {26, {1.9, 1.4, 5.35}, 1.8, 0.5366, 0.6678, {0, 0, 0}};
  const Dz d2 = {28, {2.0, 1.5, 5.75}, 2.0, 0.5683, 0.6292, {1.3, -2.2, 1.7}};
  auto run = [&](int which1, int which2) {
    // which: 0 double zeta, 1 first exponent alone, 2 second exponent alone
    Job j;
    j.method = 9;
    auto add = [&](const Dz &d, int which) {
      if (which == 0)
        j.Add(d.slot, 9, 4, d.zeta, d.at, d.z2, d.c1, d.c2);
      else
        j.Add(d.slot, 9, 4, {d.zeta[0], d.zeta[1], which == 1 ? d.zeta[2] : d.z2}, d.at);
    };
    add(d1, which1);
    add(d2, which2);
    j.Add(8, 4, 2, {2.27, 2.27, 0}, {-1.9, 0.8, -0.6});
    return j.Overlap();
  };
  const std::vector<double> s = run(0, 0), s11 = run(1, 1), s12 = run(1, 2), s21 = run(2, 1),
                            s22 = run(2, 2);
  const int T = 22;
  for (int i = 0; i < 9; ++i)      // atom 1
    for (int j = 9; j < 22; ++j) {  // atoms 2 and 3
      const bool dA = i >= 4, dB = j >= 9 && j < 18 && j - 9 >= 4;
      double want;
      if (dA && dB)
        want = d1.c1 * d2.c1 * s11[i * T + j] + d1.c1 * d2.c2 * s12[i * T + j] +
               d1.c2 * d2.c1 * s21[i * T + j] + d1.c2 * d2.c2 * s22[i * T + j];
      else if (dA)
        want = d1.c1 * s11[i * T + j] + d1.c2 * s21[i * T + j];
      else if (dB)
        want = d2.c1 * s11[i * T + j] + d2.c2 * s12[i * T + j];
      else
        want = s11[i * T + j];
      EXPECT_NEAR(s[i * T + j], want, 1e-13) << i << " " << j;
      EXPECT_EQ(s[i * T + j], s[j * T + i]);
    }
}

TEST(OverlapMatrix, ZindoWeightsScaleSigmaAndPiOfThePPBlocks) {
  auto run = [](double ws, double wp, std::array<double, 3> at) {
    Job j;
    j.method = 9;
    j.ws = ws;
    j.wp = wp;
    j.Add(6, 4, 2, {1.6, 1.6, 0}, {0, 0, 0});
    j.Add(7, 4, 2, {1.9, 1.9, 0}, at);
    return j.Overlap();
  };
  // Along x: px-px is the sigma overlap, py-py and pz-pz the pi overlaps.
  const std::vector<double> plain = run(1.0, 1.0, {2.4, 0, 0}), w = run(2.0, 0.5, {2.4, 0, 0});
  auto el = [](const std::vector<double> &s, int a, int b) { return s[a * 8 + 4 + b]; };
  EXPECT_NEAR(el(w, 1, 1), 2.0 * el(plain, 1, 1), 1e-14);
  EXPECT_NEAR(el(w, 2, 2), 0.5 * el(plain, 2, 2), 1e-14);
  EXPECT_NEAR(el(w, 3, 3), 0.5 * el(plain, 3, 3), 1e-14);
  EXPECT_EQ(el(w, 0, 1), el(plain, 0, 1));
  EXPECT_EQ(el(w, 1, 0), el(plain, 1, 0));
  // Any direction: the sigma and pi parts of the block scale the same way.
  const std::array<double, 3> at = {1.1, -1.7, 1.3};
  const std::vector<double> p2 = run(1.0, 1.0, at), w2 = run(2.0, 0.5, at), one = run(1.0, 1.0, at);
  const double len = std::sqrt(1.1 * 1.1 + 1.7 * 1.7 + 1.3 * 1.3);
  const double e[3] = {1.1 / len, -1.7 / len, 1.3 / len};
  double sig = 0.0;  // e^T P e: the sigma overlap
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) sig += e[i] * el(p2, 1 + i, 1 + k) * e[k];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const double sigPart = sig * e[i] * e[k];
      const double piPart = el(p2, 1 + i, 1 + k) - sigPart;
      EXPECT_NEAR(el(w2, 1 + i, 1 + k), 2.0 * sigPart + 0.5 * piPart, 1e-14);
    }
  for (size_t k = 0; k < p2.size(); ++k) EXPECT_EQ(p2[k], one[k]);
}

TEST(OverlapMatrix, BlockFrameAndReorderOfDFunctions) {
  // Direction (0.6, 0.8, 0): z' = (0.6, 0.8, 0), x' = (0, 0, -1), y' = (-0.8, 0.6, 0).
  const double A[3] = {0, 0, 0}, B[3] = {0.6, 0.8, 0.0};
  double T[75];
  OverlapTransformMatrix(A, B, 1.0, 3, 2, T);
  auto t = [&](int c, int K, int l) { return T[15 * c + 3 * K + l]; };
  EXPECT_NEAR(t(2, 3, 1), 0.6, 1e-15);
  EXPECT_NEAR(t(2, 1, 1), 0.8, 1e-15);
  EXPECT_NEAR(t(3, 2, 1), -1.0, 1e-15);
  EXPECT_NEAR(t(1, 3, 1), -0.8, 1e-15);
  EXPECT_NEAR(t(1, 1, 1), 0.6, 1e-15);
  EXPECT_NEAR(t(2, 2, 2), -0.5, 1e-15);  // d z'2 on z2
  OverlapTransformMatrix(A, B, 1.0, 2, 2, T);
  for (int c = 0; c < 5; ++c)
    for (int K = 0; K < 5; ++K) EXPECT_EQ(t(c, K, 2), 0.0);  // no d entries below n = 3

  double block[81];
  for (int b = 0; b < 9; ++b)
    for (int a = 0; a < 9; ++a) block[9 * b + a] = 10 * a + b;
  ReorderDiatomicOverlap(block);
  const int order[9] = {0, 1, 2, 3, 6, 5, 7, 4, 8};
  for (int b = 0; b < 9; ++b)
    for (int a = 0; a < 9; ++a) EXPECT_EQ(block[9 * b + a], 10 * order[a] + order[b]);
}

}  // namespace
