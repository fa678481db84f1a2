#include "semiempirical/scf/dense_kernels.hpp"

#include <gtest/gtest.h>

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

// Every element sums its products in the plain loop's order, whatever the blocking (blocks of
// 256 rows and inner indices), the triangle, the operand layout and the vector unit.
TEST(Products, TheSameBitsAsThePlainLoop) {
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
    std::vector<double> expected = C0;
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i) {
        if ((c.part == Part::Upper && i > j) || (c.part == Part::Lower && i < j)) continue;
        double s = c.overwrite ? 0.0 : C0[j * c.m + i];
        for (int p = 0; p < c.k; ++p) s += a.p[i * a.row + p * a.col] * b.p[p * b.row + j * b.col];
        expected[j * c.m + i] = s;
      }
    ForEachUnit([&] {
      std::vector<double> C = C0;
      MultiplyAdd(c.m, c.n, c.k, a, b, C.data(), c.m, c.part, c.overwrite);
      EXPECT_TRUE(SameBits(C, expected));
    });
  }
}

// The kernels whose sums run in lanes (the reduction's matrix-vector products, the eigenvector
// iterations, the rotations) give the same bits on every vector unit; the eigensolver is
// checked on a matrix large enough for several panels, blocks and batches, with a cluster.
TEST(Products, EveryVectorUnitGivesTheSameBits) {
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

  std::vector<std::vector<double>> results;
  ForEachUnit([&] {
    std::vector<double> y(n), A = S, V(static_cast<size_t>(n) * n), E(n), R = S;
    SymmetricLowerTimesVector(n, S.data(), n, x.data(), y.data());
    HouseHolder(A.data(), V.data(), E.data(), n);
    ApplyRotations(R.data(), n, n, list.data(), 50);
    std::vector<double> all = y;
    all.insert(all.end(), V.begin(), V.end());
    all.insert(all.end(), E.begin(), E.end());
    all.insert(all.end(), R.begin(), R.end());
    results.push_back(all);
  });
  ASSERT_FALSE(results.empty());
  for (size_t u = 1; u < results.size(); ++u) EXPECT_TRUE(SameBits(results[u], results[0])) << "unit " << u;

  // And the matrix-vector product is the product.
  std::vector<double> y(n);
  SymmetricLowerTimesVector(n, S.data(), n, x.data(), y.data());
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += S[j * n + i] * x[j];
    EXPECT_NEAR(y[i], s, 1e-12);
  }
}
