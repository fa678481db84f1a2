#include "semiempirical/scf/eigensolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using Matrix = std::vector<double>;  // column-major n x n

// A random orthogonal matrix (Gram-Schmidt of random columns).
Matrix RandomOrthogonal(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Matrix Q(n * n);
  for (double &q : Q) q = dist(gen);
  for (int k = 0; k < n; ++k) {
    double *x = &Q[k * n];
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < k; ++i) {
        const double *v = &Q[i * n];
        double d = 0;
        for (int r = 0; r < n; ++r) d += x[r] * v[r];
        for (int r = 0; r < n; ++r) x[r] -= d * v[r];
      }
    double norm = 0;
    for (int r = 0; r < n; ++r) norm += x[r] * x[r];
    for (int r = 0; r < n; ++r) x[r] /= std::sqrt(norm);
  }
  return Q;
}

// Q diag(values) Q^T.
Matrix WithSpectrum(const std::vector<double> &values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  const Matrix Q = RandomOrthogonal(n, seed);
  Matrix A(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) A[j * n + i] += Q[k * n + i] * values[k] * Q[k * n + j];
  return A;
}

// Checks A v = e v for every computed pair and the orthonormality of V, to tol.
void ExpectEigenpairs(const Matrix &A, const Matrix &V, const Matrix &E, double tol) {
  const int n = static_cast<int>(E.size());
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < n; ++i) {
      double av = 0;
      for (int j = 0; j < n; ++j) av += A[j * n + i] * V[k * n + j];
      EXPECT_NEAR(av, E[k] * V[k * n + i], tol) << "vector " << k << " row " << i;
    }
    for (int l = 0; l <= k; ++l) {
      double d = 0;
      for (int r = 0; r < n; ++r) d += V[k * n + r] * V[l * n + r];
      EXPECT_NEAR(d, k == l ? 1.0 : 0.0, tol) << "vectors " << k << ", " << l;
    }
  }
}

// Checks eigenvalues (sorted expected values), A v = e v and orthonormality of V to `relative`
// times the largest eigenvalue magnitude (at least 1). An exactly vanishing pivot of the inverse
// iteration is replaced by 1e-8 of the matrix scale, which limits the vectors to about that.
void ExpectEigenSystem(const Matrix &A, const std::vector<double> &expected, double relative) {
  const int n = static_cast<int>(expected.size());
  double scale = 1.0;
  for (double e : expected) scale = std::max(scale, std::fabs(e));
  const double tol = relative * scale;
  Matrix work = A, V(n * n), E(n);
  diagonal(work.data(), V.data(), E.data(), n, 1);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(E[k], expected[k], tol) << "eigenvalue " << k;
  ExpectEigenpairs(A, V, E, tol);
}

TEST(Diagonal, KnownSpectra) {
  struct Case {
    std::vector<double> values;  // ascending
    unsigned seed;
  };
  const Case cases[] = {
      {{-3.5, 1.25}, 1},                                  // n = 2: no reduction
      {{-2.0, 0.5, 7.0}, 2},                              // n = 3: one reflection
      {{-30.1, -12.2, -11.9, -3.0, 0.4, 2.2, 5.5, 9.0}, 3},
      {{-1.0, -1.0, -1.0, 2.0, 2.0, 4.0}, 4},             // degenerate eigenvalues
      {{-5.0, -4.99, -4.98, 0.0, 0.0, 1.0, 1.03, 8.0, 8.0, 8.0, 12.0}, 5},  // clusters within 0.05
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.values.size());
    ExpectEigenSystem(WithSpectrum(c.values, c.seed), c.values, 1e-7);
  }
}

TEST(Diagonal, LargerRandomMatrix) {
  std::vector<double> values;
  for (int k = 0; k < 60; ++k) values.push_back(-20.0 + 0.7 * k + 0.001 * (k % 7));
  ExpectEigenSystem(WithSpectrum(values, 11), values, 1e-7);
}

// Large enough for several panels of the reduction, several blocks of the back-transformation
// and several batches of eight eigenvectors, with exactly degenerate triples inside batches.
TEST(Diagonal, ManyPanelsBlocksAndBatches) {
  std::vector<double> values;
  for (int k = 0; k < 150; ++k) values.push_back(-30.0 + 0.4 * (k / 3) + (k % 3 == 0 && k % 2 ? 0.01 : 0.0));
  std::sort(values.begin(), values.end());
  ExpectEigenSystem(WithSpectrum(values, 17), values, 1e-7);
}

TEST(Diagonal, OneByOneAndDiagonalMatrices) {
  double a = 3.25, v = 0, e = 0;
  diagonal(&a, &v, &e, 1, 1);
  EXPECT_EQ(e, 3.25);
  EXPECT_EQ(v, 1.0);

  // Distinct diagonal entries: sorted eigenvalues and unit vectors.
  Matrix A = {4.0, 0, 0, 0, -1.0, 0, 0, 0, 2.0};
  Matrix V(9), E(3);
  diagonal(A.data(), V.data(), E.data(), 3, 1);
  EXPECT_DOUBLE_EQ(E[0], -1.0);
  EXPECT_DOUBLE_EQ(E[1], 2.0);
  EXPECT_DOUBLE_EQ(E[2], 4.0);
  EXPECT_NEAR(std::fabs(V[0 * 3 + 1]), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(V[1 * 3 + 2]), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(V[2 * 3 + 0]), 1.0, 1e-12);
}

TEST(Diagonal, ExactlyDegenerateBlocksGiveOrthonormalVectors) {
  // A zero matrix, and diagonal matrices with a block of equal entries (an isolated atom's p or
  // d shell): the start vectors of inverse iteration alone would be linearly dependent.
  for (int n : {4, 5, 9, 16}) {
    SCOPED_TRACE(n);
    std::vector<double> zero(n, 0.0);
    ExpectEigenSystem(Matrix(n * n, 0.0), zero, 1e-12);
    std::vector<double> values(n, 2.0);
    values[0] = 1.0;
    Matrix A(n * n, 0.0);
    for (int i = 0; i < n; ++i) A[i * n + i] = values[i];
    ExpectEigenSystem(A, values, 1e-12);
  }
}

TEST(Diagonal, NearlyDiagonalDegenerateBlockGivesOrthonormalVectors) {
  // The converged alpha Fock matrix of a chlorine atom (hartree): a triply degenerate p block
  // whose off-diagonal elements are rounding noise of 1e-16 and below. The third p vector once
  // came out with norm 0.2, and the density built from it lost most of an electron.
  const Matrix A = {-0x1.0e4f1ca5c12b2p+0, -0x1.0cbd27d27cf77p-70, -0x1.d64b05b05ab1p-72, 0x1.2e54cccccc966p-71,
                    -0x1.0cbd27d27cf77p-70, -0x1.2a3751c80d324p-1, 0x1.0cbd27d27cf77p-55, -0x1.0cbd27d27cf77p-53,
                    -0x1.d64b05b05ab1p-72, 0x1.0cbd27d27cf77p-55, -0x1.2a3751c80d324p-1, -0x1.718416c16bd44p-54,
                    0x1.2e54cccccc966p-71, -0x1.0cbd27d27cf77p-53, -0x1.718416c16bd44p-54, -0x1.2a3751c80d324p-1};
  const double s = -0x1.0e4f1ca5c12b2p+0, p = -0x1.2a3751c80d324p-1;
  ExpectEigenSystem(A, {s, p, p, p}, 1e-12);
  // The same block with couplings of 1e-14 .. 1e-10, above the rounding level.
  for (double c : {1e-14, 1e-12, 1e-10}) {
    SCOPED_TRACE(c);
    Matrix B = {s, 0, 0, 0, 0, p, c, -2 * c, 0, c, p, 0.5 * c, 0, -2 * c, 0.5 * c, p};
    Matrix work = B, V(16), E(4);
    diagonal(work.data(), V.data(), E.data(), 4, 1);
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l <= k; ++l) {
        double dot = 0;
        for (int r = 0; r < 4; ++r) dot += V[k * 4 + r] * V[l * 4 + r];
        EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-10) << "vectors " << k << ", " << l;
      }
  }
}

TEST(Diagonal, EqualEigenvaluesInBlocksCoupledAtTheRoundingLevel) {
  // A converged closed-shell Fock matrix (hartree) of acetylene exactly on the z axis, one
  // hydrogen stretched along it: orbitals H s, C s px py pz, C s px py pz, H s. The pi levels
  // come in equal pairs; the reduction to tridiagonal form leaves the two copies of the bonding
  // level in blocks coupled by 7e-9 and by 7e-16. The second vector of the pair once came out
  // as 0.97 of a sigma orbital, with a density that lost half of each p electron.
  const double upper[] = {
      -0x1.04f73f4a86f2ap-2, -0x1.c35559aec985fp-2, -0x1.154ef64f04c04p-29, 0x1.154ef659932adp-29,
      0x1.c07218f7e02dcp-2,  -0x1.9d3994a856938p-5, -0x1.ccaf0838a1920p-32, 0x1.ccaf08736419bp-32,
      0x1.021c1e6eeaeb8p-4,  -0x1.85066b95364b9p-7,  // row 1
      -0x1.0d0f2761df96dp-1, 0x1.c665068315bcbp-29,  -0x1.c66508a6a0fd1p-29, 0x1.7a5a2003f41ddp-7,
      -0x1.ff58636eda037p-2, 0x1.93acda1b78bfcp-30,  -0x1.93acdac5b166bp-30, 0x1.e3945e3bdcc7fp-2,
      -0x1.9b7a37ccf8e08p-5,  // row 2
      -0x1.7b2c765a2396bp-3, -0x1.73664213e862ap-44, 0x1.f9ecf43073f4ap-30,  -0x1.42e9a7161a850p-30,
      -0x1.d8cfddd2f8f9bp-2, 0x1.185e08b313120p-32,  -0x1.65100bd195ec0p-32, 0x1.822e3234e59a1p-34,  // row 3
      -0x1.7b2c765a2396cp-3, -0x1.f9ecf7e5db388p-30, 0x1.42e9a63dc2bb2p-30,  -0x1.185e06150cac2p-32,
      -0x1.d8cfddd2f8f9bp-2, 0x1.65101bb571f8dp-32,  -0x1.822e16aa80872p-34,  // row 4
      -0x1.660f360e3eb3ep-3, -0x1.e3a22f7f40395p-2,  -0x1.872cd732369dep-31, 0x1.872cd5be835b3p-31,
      0x1.351013b4dc7efp-2,  -0x1.00feee9732559p-4,  // row 5
      -0x1.0d1aef437bf62p-1, -0x1.7c5f82436d712p-29, 0x1.7c5f8336b7171p-29,  -0x1.7a4e644cec554p-7,
      -0x1.c26126246419bp-2,  // row 6
      -0x1.7b15669a91ed7p-3, 0x1.73eacca8fcdf9p-44,  0x1.59b028631db27p-29,  0x1.984fb9026ac4ap-30,  // row 7
      -0x1.7b15669a91ed7p-3, -0x1.59b026f516108p-29, -0x1.984fb6213c8b8p-30,  // row 8
      -0x1.65dba72ead069p-3, -0x1.bfeb2f413384cp-2,  // row 9
      -0x1.05060f8da97acp-2};
  const int n = 10;
  Matrix A(n * n);
  int next = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) A[j * n + i] = A[i * n + j] = upper[next++];
  Matrix work = A, V(n * n), E(n);
  diagonal(work.data(), V.data(), E.data(), n, 1);
  ExpectEigenpairs(A, V, E, 1e-7);  // the solver's limit, as for the known spectra above
  // The five lowest orbitals doubly occupied: the bonding pi pair spans the px and the py
  // orbitals of the two carbons (its coupling to the sigma orbitals, 1e-9, moves populations by
  // 1e-18), so two electrons are in each set of px and py orbitals.
  for (const auto &set : {std::pair{2, 6}, std::pair{3, 7}}) {
    double population = 0;
    for (int k = 0; k < 5; ++k)
      for (int p : {set.first, set.second}) population += 2 * V[k * n + p] * V[k * n + p];
    EXPECT_NEAR(population, 2.0, 1e-6) << "orbitals " << set.first << ", " << set.second;
  }
}

TEST(Diagonal, DegenerateLevelsTakeOneOrientationWhateverTheRounding) {
  // A matrix with a triply and a doubly degenerate eigenvalue, and the same matrix with noise at
  // the rounding level: the solver returns other bases of the degenerate spans; oriented (by two
  // patterns of fixed vectors), the vectors agree to the noise, and remain orthonormal
  // eigenvectors.
  const std::vector<double> values = {-3.0, 1.0, 1.0, 1.0, 2.0, 5.0, 5.0, 7.0};
  const int n = static_cast<int>(values.size());
  const Matrix A = WithSpectrum(values, 7);
  for (int pattern : {1, 3}) {
    SCOPED_TRACE(pattern);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<Matrix> oriented;
    bool differed = false;
    Matrix first;
    for (int trial = 0; trial < 4; ++trial) {
      Matrix B = A;
      if (trial > 0)
        for (int i = 0; i < n; ++i)
          for (int j = i; j < n; ++j) B[j * n + i] = B[i * n + j] = A[i * n + j] * (1.0 + 4e-16 * dist(gen));
      Matrix work = B, V(n * n), E(n);
      diagonal(work.data(), V.data(), E.data(), n, 1);
      if (trial == 0) first = V;
      for (int k = 0; k < n * n && !differed; ++k) differed = std::fabs(V[k] - first[k]) > 1e-6;
      OrientDegenerateVectors(V.data(), E.data(), n, 1e-10, pattern);
      ExpectEigenpairs(B, V, E, 1e-10);
      oriented.push_back(V);
    }
    ASSERT_TRUE(differed) << "the noise should turn the solver's degenerate vectors";
    for (size_t t = 1; t < oriented.size(); ++t)
      for (int k = 0; k < n; ++k) {
        // Sign of a vector aside (the orientation fixes the span's basis, the solver each sign).
        double dot = 0;
        for (int r = 0; r < n; ++r) dot += oriented[0][k * n + r] * oriented[t][k * n + r];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << "trial " << t << " vector " << k;
      }
  }
}

TEST(Diagonal, ReadsOnlyTheUpperTriangle) {
  // The lower triangle holds garbage: the result is that of the symmetric upper triangle.
  Matrix sym = WithSpectrum({-1.0, 0.5, 3.0, 6.0}, 7);
  Matrix A = sym;
  for (int j = 0; j < 4; ++j)
    for (int i = j + 1; i < 4; ++i) A[j * 4 + i] = 1e3 * (i + j);
  Matrix V(16), E(4);
  diagonal(A.data(), V.data(), E.data(), 4, 1);
  EXPECT_NEAR(E[0], -1.0, 1e-10);
  EXPECT_NEAR(E[3], 6.0, 1e-10);
}

TEST(Diagonal, OtherModesLeaveResultsUntouched) {
  Matrix A = {1.0, 2.0, 2.0, 1.0}, V(4, 7.0), E(2, 7.0);
  diagonal(A.data(), V.data(), E.data(), 2, 0);
  EXPECT_EQ(V, Matrix(4, 7.0));
  EXPECT_EQ(E, Matrix(2, 7.0));
}

TEST(Interact, RotatesAboveTheThresholdOnly) {
  // Matrix [[1, h], [h, 3]] on the unit vectors.
  for (double h : {1e-8, 0.5, 0.999e-8}) {
    double a[2] = {1, 0}, b[2] = {0, 1}, Aa[2] = {1, h}, Ab[2] = {h, 3};
    const double r = interact(a, b, Aa, Ab, 2);
    EXPECT_EQ(r, h);
    if (h < 1e-8) {
      EXPECT_EQ(a[0], 1.0);
      EXPECT_EQ(Aa[1], h);
    } else {
      // The rotated pair is decoupled: Aa . b = 0.
      EXPECT_NEAR(Aa[0] * b[0] + Aa[1] * b[1], 0.0, 1e-15);
      EXPECT_NEAR(a[0] * a[0] + a[1] * a[1], 1.0, 1e-15);
    }
  }
}

TEST(Sorting, EigenpairsAndCompanions) {
  double E[3] = {2.0, -1.0, 0.5};
  double V[6] = {1, 2, 3, 4, 5, 6};
  const int n = 3;
  bcasteigens(&n, V, E, nullptr, 2);
  EXPECT_EQ(E[0], -1.0);
  EXPECT_EQ(E[2], 2.0);
  EXPECT_EQ(V[0], 3.0);
  EXPECT_EQ(V[1], 4.0);
  EXPECT_EQ(V[4], 1.0);

  double e[4] = {3, 1, 2, 0}, x[4] = {30, 10, 20, 0}, y[4] = {-3, -1, -2, 0};
  int map[4];
  sorteign(e, x, y, map, 4);
  const int want[4] = {3, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i], i);
    EXPECT_EQ(x[i], 10 * i);
    EXPECT_EQ(y[i], -i);
    EXPECT_EQ(map[i], want[i]);
  }
}

}  // namespace
