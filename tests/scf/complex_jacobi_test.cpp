// The Hermitian Jacobi diagonaliser against matrices of known spectrum U diag(values) U^H (U a
// random unitary), against the real symmetric eigensolver for a real matrix, on its edge cases
// and on hostile input; the rotation helper against complex arithmetic.
#include "semiempirical/scf/complex_jacobi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

using cd = std::complex<double>;
using CMatrix = std::vector<cd>;  // n x n, element (r, c) at r + c n

// Draws complex Gaussian entries and makes the columns orthonormal from left to right by
// Gram-Schmidt, so column k depends only on itself and the columns before it. A given seed yields
// the same matrix on each call.
CMatrix RandomUnitary(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist;
  CMatrix U(static_cast<size_t>(n) * n);
  for (cd &u : U) u = cd(dist(gen), dist(gen));
  for (int k = 0; k < n; ++k) {
    cd *x = &U[static_cast<size_t>(k) * n];
    // The second pass removes what rounding left of the earlier columns after the first. Without
    // it a nearly dependent column would spoil the unitarity that the 1e-12 checks on the spectrum
    // rest on.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < k; ++i) {
        const cd *v = &U[static_cast<size_t>(i) * n];
        cd d = 0;
        for (int r = 0; r < n; ++r) d += std::conj(v[r]) * x[r];
        for (int r = 0; r < n; ++r) x[r] -= d * v[r];
      }
    // std::norm is the squared modulus, so the column's length is the square root of this sum.
    double norm = 0;
    for (int r = 0; r < n; ++r) norm += std::norm(x[r]);
    for (int r = 0; r < n; ++r) x[r] /= std::sqrt(norm);
  }
  return U;
}

// Column k of U is the eigenvector belonging to values[k], so repeated entries in values give a
// truly degenerate matrix.
CMatrix WithSpectrum(const std::vector<double> &values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  const CMatrix U = RandomUnitary(n, seed);
  CMatrix M(static_cast<size_t>(n) * n, 0.0);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      for (int k = 0; k < n; ++k) M[r + c * n] += U[r + k * n] * values[k] * std::conj(U[c + k * n]);
  // Rounding can leave a tiny imaginary part on the diagonal. ToSlabs passes on only the real part
  // there, so dropping it keeps M the very matrix that was solved when Residuals multiplies by it.
  for (int r = 0; r < n; ++r) M[r + r * n] = M[r + r * n].real();
  return M;
}

// The slabs the diagonaliser reads for M: M(m, o), m < o, at o + m n; the entries above the
// slab diagonal are poisoned, since they must not be read.
void ToSlabs(const CMatrix &M, int n, std::vector<double> &AR, std::vector<double> &AI) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AR.assign(static_cast<size_t>(n) * n, nan);
  AI.assign(static_cast<size_t>(n) * n, nan);
  for (int m = 0; m < n; ++m) {
    AR[m + m * n] = M[m + m * n].real();
    AI[m + m * n] = 0.0;
    for (int o = m + 1; o < n; ++o) {
      // M(m, o) itself is stored, not its conjugate M(o, m). The conjugate matrix has the same
      // eigenvalues but conjugated vectors, so a mix-up would show in the residuals and not in the
      // spectrum.
      AR[o + m * n] = M[m + o * n].real();
      AI[o + m * n] = M[m + o * n].imag();
    }
  }
}

// Column m of VR + i VI is the vector of values[m]. The pairs come in no promised order, so
// callers must not sort values before using the vectors.
struct Solved {
  bool ok = false;
  std::vector<double> VR, VI, values;
};

Solved Solve(const CMatrix &M, int n) {
  std::vector<double> AR, AI;
  ToSlabs(M, n, AR, AI);
  Solved s;
  s.VR.assign(static_cast<size_t>(n) * n, 0.0);
  s.VI = s.VR;
  s.values.assign(static_cast<size_t>(n), 0.0);
  s.ok = ComplexJacobi(AR.data(), AI.data(), s.VR.data(), s.VI.data(), s.values.data(), n);
  return s;
}

// Largest |M v - lambda v| over the vectors and largest deviation of V^H V from the identity.
void Residuals(const CMatrix &M, int n, const Solved &s, double *eigen, double *ortho) {
  *eigen = *ortho = 0;
  const auto v = [&](int k, int m) { return cd(s.VR[k + m * n], s.VI[k + m * n]); };
  for (int m = 0; m < n; ++m) {
    for (int r = 0; r < n; ++r) {
      cd sum = 0;
      for (int k = 0; k < n; ++k) sum += M[r + k * n] * v(k, m);
      *eigen = std::max(*eigen, std::abs(sum - s.values[m] * v(r, m)));
    }
    // Runs over all pairs, m == o included, so it tests unit length as well as orthogonality.
    for (int o = 0; o < n; ++o) {
      cd d = 0;
      for (int k = 0; k < n; ++k) d += std::conj(v(k, m)) * v(k, o);
      *ortho = std::max(*ortho, std::abs(d - (m == o ? 1.0 : 0.0)));
    }
  }
}

TEST(ComplexJacobi, KnownSpectra) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-5.0, 5.0);
  std::vector<double> forty(40);
  for (double &x : forty) x = dist(gen);
  // Overwrites the last ten values, pairing entry 0 with 30 up to 9 with 39.
  for (int k = 0; k < 10; ++k) forty[30 + k] = forty[k];  // ten degenerate pairs
  struct Case {
    std::vector<double> values;
    double scale;
  };
  // The last two cases expose any cutoff that is absolute and not relative to the matrix: at 1e-25
  // the largest eigenvalue is 3e-25 and the allowed error 3e-37.
  const Case cases[] = {
      {{3.5}, 1},
      {{1, 1}, 1},
      {{-2, 0.5, 7}, 1},
      {{1, 1, 1, -3, 2}, 1},
      {{0, 0, 0, 0, 1e-3, -1e-3}, 1},
      {{-0.9, -0.5, -0.45, 0.1, 0.2, 0.2, 0.3, 0.8, 1.1, 1.1, 1.1, 1.5, 2.0, 2.5, 3.0, 3.0, 4.0}, 1},
      {forty, 1},
      {{1, -2, 3, 3}, 1e-25},
      {{1, -2, 3, 3}, 1e+30},
  };
  unsigned seed = 11;
  for (const Case &c : cases) {
    const int n = static_cast<int>(c.values.size());
    SCOPED_TRACE(testing::Message() << "n = " << n << " scale " << c.scale);
    std::vector<double> values = c.values;
    for (double &x : values) x *= c.scale;
    const CMatrix M = WithSpectrum(values, seed++);
    const Solved s = Solve(M, n);
    ASSERT_TRUE(s.ok);
    double norm = 0;
    for (double x : values) norm = std::max(norm, std::fabs(x));
    // Sorts copies, because Residuals still needs s.values in step with the vectors.
    std::vector<double> got = s.values, want = values;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (int k = 0; k < n; ++k) EXPECT_NEAR(got[k], want[k], 1e-12 * norm) << k;
    double eigen, ortho;
    Residuals(M, n, s, &eigen, &ortho);
    // The bound is strict, so a spectrum of zeros would fail even with a perfect solution; each
    // case needs a nonzero value.
    EXPECT_LT(eigen, 1e-12 * norm);
    EXPECT_LT(ortho, 1e-12);
  }
}

TEST(ComplexJacobi, RealSymmetricAgreesWithTheRealEigensolver) {
  const int n = 12;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> A(n * n);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) A[r + c * n] = A[c + r * n] = dist(gen);
  CMatrix M(A.begin(), A.end());
  const Solved s = Solve(M, n);
  ASSERT_TRUE(s.ok);
  // Real input must bring in no phase at all. The dot products below rely on this, as they use VR
  // alone.
  for (double x : s.VI) EXPECT_EQ(x, 0.0);

  std::vector<double> work = A, V(n * n), E(n);
  diagonal(work.data(), V.data(), E.data(), n, 1);
  ResetJobArrays();
  // Ascending order of the Jacobi pairs; each vector equals the real solver's up to its sign.
  std::vector<int> order(n);
  // Sorts positions, not values, so that each eigenvalue can still be traced to its column.
  for (int k = 0; k < n; ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return s.values[a] < s.values[b]; });
  for (int k = 0; k < n; ++k) {
    const int m = order[k];
    EXPECT_NEAR(s.values[m], E[k], 1e-13);
    double dot = 0;
    for (int r = 0; r < n; ++r) dot += s.VR[r + m * n] * V[r + k * n];
    // Two unit vectors have a dot product of modulus 1 only when they are parallel. This needs
    // distinct eigenvalues, since within a degenerate pair the two solvers could choose different
    // bases.
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12) << k;
  }
}

TEST(ComplexJacobi, EdgeCases) {
  // Diagonal: no rotation, unit vectors, the diagonal itself.
  CMatrix D(9, 0.0);
  D[0] = 2, D[4] = -1, D[8] = 5;
  Solved s = Solve(D, 3);
  ASSERT_TRUE(s.ok);
  // Exact and in input order: the solver does not sort its eigenvalues.
  EXPECT_EQ(s.values, (std::vector<double>{2, -1, 5}));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.VR[r + 3 * c], r == c ? 1.0 : 0.0);
  // Zero matrix and a single entry.
  s = Solve(CMatrix(16, 0.0), 4);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.values, std::vector<double>(4, 0.0));
  s = Solve(CMatrix{-3.25}, 1);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.values[0], -3.25);
  EXPECT_EQ(s.VR[0], 1.0);
  // A degenerate diagonal pair coupled by i: eigenvalues 1 +- 1.
  s = Solve(CMatrix{1.0, cd(0, -1), cd(0, 1), 1.0}, 2);
  ASSERT_TRUE(s.ok);
  std::sort(s.values.begin(), s.values.end());
  // By columns, M(0, 1) = i and M(1, 0) = -i: the trace is 2 and the determinant 1 - i(-i) = 0,
  // hence 0 and 2.
  EXPECT_NEAR(s.values[0], 0.0, 1e-15);
  EXPECT_NEAR(s.values[1], 2.0, 1e-15);
  // Coupling but an all-zero diagonal except the last entry.
  s = Solve(CMatrix{0.0, 1e-3, 0.0, 1e-3, 0.0, 0.0, 0.0, 0.0, 1.0}, 3);
  ASSERT_TRUE(s.ok);
  std::sort(s.values.begin(), s.values.end());
  // The leading block has eigenvalues +-1e-3; 1e-18 asks for full relative accuracy beside an
  // entry of 1.
  EXPECT_NEAR(s.values[0], -1e-3, 1e-18);
  EXPECT_NEAR(s.values[1], 1e-3, 1e-18);
  // Order 0 succeeds without touching the pointers.
  EXPECT_TRUE(ComplexJacobi(nullptr, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(ComplexJacobi, RefusesHostileInput) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> AR(4, 1.0), AI(4, 0.0), VR(4), VI(4), E(2);
  EXPECT_FALSE(ComplexJacobi(AR.data(), AI.data(), VR.data(), VI.data(), E.data(), -1));
  // The buffers hold only 2 x 2 entries, so the order must be refused before any element is read.
  EXPECT_FALSE(ComplexJacobi(AR.data(), AI.data(), VR.data(), VI.data(), E.data(), kComplexJacobiMaxOrder + 1));
  EXPECT_FALSE(ComplexJacobi(AR.data(), nullptr, VR.data(), VI.data(), E.data(), 2));
  struct Poison {
    int index;  // 1: below the diagonal (read); 3: diagonal
    bool imaginary;
    double value;
  };
  for (const Poison &p : {Poison{1, false, nan}, Poison{1, true, inf}, Poison{3, false, -inf}}) {
    // Fresh arrays each time, so a single bad entry is the sole reason for refusal.
    std::vector<double> ar(4, 1.0), ai(4, 0.0);
    (p.imaginary ? ai : ar)[p.index] = p.value;
    EXPECT_FALSE(ComplexJacobi(ar.data(), ai.data(), VR.data(), VI.data(), E.data(), 2)) << p.index;
  }
}

TEST(ComplexJacobi, TransffIsOneComplexRotationTerm) {
  struct Case {
    double c, s1, s2;
    cd x, y;
  };
  // In the first case 0.36 + 0.2304 + 0.4096 = 1, a proper rotation; it gives -1.16 - 0.48i.
  const Case cases[] = {{0.6, 0.48, 0.64, cd(1, 2), cd(-3, 0.5)},
                        {1.0, 0.0, 0.0, cd(-0.25, 4), cd(7, 7)},
                        {0.8, -0.6, 0.0, cd(3, 0), cd(4, 1e-30)}};
  for (const Case &k : cases) {
    double r, i;
    transff(k.c, k.s1, k.s2, k.x.real(), k.x.imag(), k.y.real(), k.y.imag(), &r, &i);
    const cd want = k.c * k.x + cd(k.s1, k.s2) * k.y;
    // A tolerance of 1e-15 cannot tell a flushed value from 1e-30, so the exact check follows
    // separately.
    EXPECT_NEAR(r, std::fabs(want.real()) < 1e-20 ? 0.0 : want.real(), 1e-15);
    EXPECT_NEAR(i, std::fabs(want.imag()) < 1e-20 ? 0.0 : want.imag(), 1e-15);
  }
  // 0.8 * 3 - 0.6 * 4 cancels to 0; 0.8 * 0 - 0.6 * 1e-30 is flushed to exactly 0.
  double r, i;
  transff(0.8, -0.6, 0.0, 3.0, 0.0, 4.0, 1e-30, &r, &i);
  EXPECT_EQ(i, 0.0);
  // Rounding may leave a residue near 1e-16, too large to be flushed, so this is a bound and not
  // an equality.
  EXPECT_LT(std::fabs(r), 1e-15);
}

}  // namespace
