#include "semiempirical/scf/dense_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "semiempirical/scf/eigensolver.hpp"

namespace {

std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &x : v) x = dist(gen);
  return v;
}

bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The largest of |a_i - b_i| / scale_i.
double WorstRelative(const std::vector<double> &a, const std::vector<double> &b, const std::vector<double> &scale) {
  double worst = a.size() == b.size() ? 0.0 : 1e300;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]) / scale[i]);
  return worst;
}

const VectorUnit kUnits[] = {VectorUnit::Baseline, VectorUnit::Avx2, VectorUnit::Avx512};

// Runs f once under every vector unit the processor has, restoring the unit afterwards.
template <class F>
void ForEachUnit(F f) {
  const VectorUnit before = UseVectorUnit(VectorUnit::Baseline);
  for (VectorUnit u : kUnits) {
    UseVectorUnit(u);
    if (ActiveVectorUnit() != u) continue;
    SCOPED_TRACE(static_cast<int>(u));
    f();
  }
  UseVectorUnit(before);
}

}  // namespace

// Every element is the plain loop's sum, whatever the blocking (blocks of 256 rows and inner
// indices), the triangle, the operand layout and the vector unit: its bits, and to within the
// roundings of its terms in a build that fuses multiply and add (ORLO_FUSED_KERNELS); the
// unfused product gives the plain loop's bits on every unit in every build.
TEST(Products, ThePlainLoopsSums) {
  struct Case {
    int m, n, k;
    Part part;
    bool overwrite, aTransposed, bTransposed;
  };
  const Case cases[] = {
      {1, 1, 1, Part::All, true, false, false},       {7, 5, 3, Part::All, false, false, false},
      {300, 45, 530, Part::All, true, true, false},   {61, 290, 260, Part::All, false, false, true},
      {270, 270, 40, Part::Upper, true, false, true}, {33, 70, 513, Part::Upper, false, true, true},
      {270, 270, 40, Part::Lower, false, false, true}, {70, 33, 300, Part::Lower, true, true, false},
      {20, 20, 0, Part::Upper, true, false, false},    {50, 77, 300, Part::All, false, true, false},
      {64, 64, 270, Part::Lower, true, false, false},  {40, 100, 9, Part::Upper, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << "x" << c.k << " part " << static_cast<int>(c.part));
    const std::vector<double> A = Random(static_cast<size_t>(c.m) * c.k, 1), B = Random(static_cast<size_t>(c.k) * c.n, 2),
                              C0 = Random(static_cast<size_t>(c.m) * c.n, 3);
    const StridedMatrix a = c.aTransposed ? StridedMatrix{A.data(), c.k, 1} : StridedMatrix{A.data(), 1, c.m};
    const StridedMatrix b = c.bTransposed ? StridedMatrix{B.data(), c.n, 1} : StridedMatrix{B.data(), 1, c.k};
    std::vector<double> expected = C0, scale(C0.size(), 1e-300);
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i) {
        if ((c.part == Part::Upper && i > j) || (c.part == Part::Lower && i < j)) continue;
        double s = c.overwrite ? 0.0 : C0[j * c.m + i];
        double size = std::fabs(s);
        for (int p = 0; p < c.k; ++p) {
          const double t = a.p[i * a.row + p * a.col] * b.p[p * b.row + j * b.col];
          s += t;
          size += std::fabs(t);
        }
        expected[j * c.m + i] = s;
        scale[j * c.m + i] = std::max(size, 1e-300);
      }
    ForEachUnit([&] {
      std::vector<double> C = C0;
      MultiplyAdd(c.m, c.n, c.k, a, b, C.data(), c.m, c.part, c.overwrite);
      EXPECT_LT(WorstRelative(C, expected, scale), 1e-14);
#ifndef ORLO_FUSED_KERNELS
      EXPECT_TRUE(SameBits(C, expected));  // built without fusing: the plain loop's bits
#endif
      C = C0;
      MultiplyAddUnfused(c.m, c.n, c.k, a, b, C.data(), c.m, c.part, c.overwrite);
      EXPECT_TRUE(SameBits(C, expected));
    });
  }
}

// The kernels whose sums run in lanes (the reduction's matrix-vector products, the eigenvector
// iterations, the rotations) give the plain loops' results on every vector unit, the rotations
// to within roundings (they fuse multiply and add); the eigensolver, unfused throughout, gives
// the same bits on every unit, checked on a matrix large enough for several panels, blocks and
// batches, with clusters, and its eigenvectors are orthonormal.
TEST(Products, EveryVectorUnitAgrees) {
  const int n = 203;
  std::vector<double> S = Random(static_cast<size_t>(n) * n, 4);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) S[i * n + j] = S[j * n + i];
  for (int i = 0; i < n; ++i) S[i * n + i] = 0.5 * (i / 8);  // near-degenerate groups
  const std::vector<double> x = Random(n, 5), list0 = Random(4 * 50, 6);
  std::vector<double> list = list0;
  for (size_t r = 0; r < 50; ++r) {  // rotations between columns 0..9 and 10..19
    list[4 * r] = static_cast<double>(r % 10);
    list[4 * r + 1] = static_cast<double>(10 + r % 10);
  }
  // The rotations and the product by plain loops.
  std::vector<double> rotated = S, product(n, 0.0);
  for (size_t r = 0; r < 50; ++r) {
    const int m = static_cast<int>(list[4 * r]), k = static_cast<int>(list[4 * r + 1]);
    for (int i = 0; i < n; ++i) {
      const double u = rotated[m * n + i], v = rotated[k * n + i];
      rotated[m * n + i] = list[4 * r + 2] * u + list[4 * r + 3] * v;
      rotated[k * n + i] = list[4 * r + 2] * v - list[4 * r + 3] * u;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) product[i] += S[j * n + i] * x[j];

  std::vector<double> firstE, firstV, firstY;
  ForEachUnit([&] {
    std::vector<double> y(n), A = S, V(static_cast<size_t>(n) * n), E(n), R = S;
    SymmetricLowerTimesVector(n, S.data(), n, x.data(), y.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i], product[i], 1e-12);
    ApplyRotations(R.data(), n, n, list.data(), 50);
    for (size_t i = 0; i < R.size(); ++i) EXPECT_NEAR(R[i], rotated[i], 1e-13);
    HouseHolder(A.data(), V.data(), E.data(), n);
    if (firstE.empty()) firstE = E, firstV = V, firstY = y;
    EXPECT_TRUE(SameBits(E, firstE));
    EXPECT_TRUE(SameBits(V, firstV));
    EXPECT_TRUE(SameBits(y, firstY));
    double worst = 0.0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b <= a; ++b)
        worst = std::max(worst, std::fabs(Dot(V.data() + a * n, V.data() + b * n, n) - (a == b ? 1.0 : 0.0)));
    EXPECT_LT(worst, 1e-10);
  });
  EXPECT_FALSE(firstE.empty());
}
