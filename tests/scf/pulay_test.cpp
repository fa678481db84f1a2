#include "semiempirical/scf/pulay.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "scf_fixture.hpp"

namespace {

class Pulay : public OrbitalJob {};

TEST_F(Pulay, InvertMatrixCases) {
  {
    double A[4] = {2, 0, 0, 4}, det = 0;
    int r[2], c[2];
    InvertMatrix(A, 2, &det, r, c);
    EXPECT_DOUBLE_EQ(det, 8.0);
    EXPECT_DOUBLE_EQ(A[0], 0.5);
    EXPECT_DOUBLE_EQ(A[3], 0.25);
    EXPECT_EQ(A[1], 0.0);
  }
  {
    // A general matrix with pivoting: A^-1 A = I and the determinant with its sign.
    const double M[9] = {1, 4, 7, 2, 5, 8, 3, 6, 10};  // column-major, det = -3
    double A[9], det = 0;
    int r[3], c[3];
    std::copy(M, M + 9, A);
    InvertMatrix(A, 3, &det, r, c);
    EXPECT_NEAR(det, -3.0, 1e-12);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += A[k * 3 + i] * M[j * 3 + k];
        EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-12);
      }
  }
  {
    double A[4] = {1e-9, 0, 0, 5e-9}, det = 1;
    int r[2], c[2];
    InvertMatrix(A, 2, &det, r, c);
    EXPECT_EQ(det, 0.0);
  }
}

// Fock matrices that differ only in their off-diagonal element x: with P = diag(1, 0) the error
// matrix is [[0, x], [-x, 0]], so two pairs with x = 0.2 and -0.1 combine to x = 0 with
// coefficients 1/3 and 2/3.
TEST_F(Pulay, ExtrapolatesToZeroError) {
  SetOrbitals(2);
  std::vector<double> fock(5 * 4), err(5 * 4);
  PulayState st;
  const double P[4] = {1, 0, 0, 0};
  double F1[4] = {-3.0, 0.2, 0.2, 1.0};
  double e = 0;
  PulayAccelerator(F1, P, err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, 2);
  EXPECT_EQ(F1[1], 0.2);  // first call stores only
  EXPECT_DOUBLE_EQ(e, 0.2 * 0.2);
  EXPECT_EQ(st.count, 1);

  double F2[4] = {-6.0, -0.1, -0.1, 4.0};
  PulayAccelerator(F2, P, err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, 2);
  EXPECT_DOUBLE_EQ(e, 0.1 * 0.1);
  EXPECT_NEAR(F2[1], 0.0, 1e-15);
  EXPECT_NEAR(F2[2], 0.0, 1e-15);
  EXPECT_NEAR(F2[0], (-3.0 + 2 * -6.0) / 3, 1e-14);
  EXPECT_NEAR(F2[3], (1.0 + 2 * 4.0) / 3, 1e-14);
  EXPECT_EQ(st.restart, 0);
}

TEST_F(Pulay, RingKeepsFiveAndSingularSubspaceRestarts) {
  // Four orbitals and a general density: the error matrices of unrelated Fock matrices are
  // independent, so the subspace never becomes singular.
  const int T = 6;
  SetOrbitals(T);
  const size_t N = T * T;
  // Exactly five packed triangles each: a wrong stride or slot runs off the end under the sanitizers.
  std::vector<double> fock(5 * T * (T + 1) / 2), err(5 * T * (T + 1) / 2);
  double P[N];
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int j = 0; j < T; ++j)
    for (int i = 0; i <= j; ++i) P[j * T + i] = P[i * T + j] = dist(gen);
  PulayState st;
  double e = 0;
  const int slots[] = {1, 2, 3, 4, 5, 1};
  const int counts[] = {1, 2, 3, 4, 5, 5};
  double firstOfSixth = 0;
  for (int call = 0; call < 6; ++call) {
    double F[N];
    for (int j = 0; j < T; ++j)
      for (int i = 0; i <= j; ++i) F[j * T + i] = F[i * T + j] = dist(gen);
    if (call == 5) firstOfSixth = F[1];
    PulayAccelerator(F, P, err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, T);
    EXPECT_EQ(st.slot, slots[call]);
    EXPECT_EQ(st.count, counts[call]);
    EXPECT_EQ(st.restart, 0);
  }
  EXPECT_EQ(fock[1], firstOfSixth);  // the sixth pair overwrote slot 1

  // Two identical matrices: the bordered system is singular, F stays, the next call restarts.
  SetOrbitals(2);
  const double Q[4] = {1, 0, 0, 0};
  PulayState s2;
  double F[4] = {-1.0, 0.3, 0.3, 2.0}, G[4] = {-1.0, 0.3, 0.3, 2.0};
  PulayAccelerator(F, Q, err.data(), fock.data(), s2.e, &s2.slot, &s2.count, &s2.restart, &e, 2);
  PulayAccelerator(G, Q, err.data(), fock.data(), s2.e, &s2.slot, &s2.count, &s2.restart, &e, 2);
  EXPECT_EQ(G[1], 0.3);
  EXPECT_EQ(s2.restart, 1);
}

// A size of several column panels with general symmetric matrices: the error measure is the mean
// square of the commutator's independent elements, and the second call's Fock matrix is the
// combination whose commutator has the least norm (the 2 x 2 DIIS solved by hand), all from
// plain loops over full matrices.
TEST_F(Pulay, MatchesPlainCommutatorsAndTheLeastErrorCombination) {
  const int T = 401;
  SetOrbitals(T);
  const size_t N = static_cast<size_t>(T) * T;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  const auto symmetric = [&] {
    std::vector<double> M(N);
    for (int j = 0; j < T; ++j)
      for (int i = 0; i <= j; ++i) M[j * T + i] = M[i * T + j] = dist(gen);
    return M;
  };
  const std::vector<double> P = symmetric(), F1 = symmetric(), F2 = symmetric();
  // The commutator P F - F P over full matrices, and the inner product over one triangle.
  const auto commutator = [&](const std::vector<double> &F) {
    std::vector<double> E(N, 0.0);
    for (int j = 0; j < T; ++j)
      for (int i = 0; i < T; ++i) {
        double v = 0.0;
        for (int k = 0; k < T; ++k) v += P[k * T + i] * F[j * T + k] - F[k * T + i] * P[j * T + k];
        E[j * T + i] = v;
      }
    return E;
  };
  const std::vector<double> E1 = commutator(F1), E2 = commutator(F2);
  const auto dot = [&](const std::vector<double> &a, const std::vector<double> &b) {
    double v = 0.0;
    for (int j = 0; j < T; ++j)
      for (int i = 0; i < j; ++i) v += a[j * T + i] * b[j * T + i];
    return v;
  };
  const double pairs = T * (T - 1) / 2.0;
  const double b11 = dot(E1, E1), b12 = dot(E1, E2), b22 = dot(E2, E2);

  // Exactly five packed triangles each: a wrong stride or slot runs off the end under the sanitizers.
  std::vector<double> fock(5 * T * (T + 1) / 2), err(5 * T * (T + 1) / 2);
  PulayState st;
  double e = 0;
  std::vector<double> F = F1;
  PulayAccelerator(F.data(), P.data(), err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, T);
  EXPECT_NEAR(e, b11 / pairs, 1e-12 * b11 / pairs);
  F = F2;
  PulayAccelerator(F.data(), P.data(), err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, T);
  EXPECT_NEAR(e, b22 / pairs, 1e-12 * b22 / pairs);
  // Least |c1 E1 + c2 E2| with c1 + c2 = 1.
  const double c1 = (b22 - b12) / (b11 - 2 * b12 + b22), c2 = 1.0 - c1;
  double worst = 0.0;
  for (size_t k = 0; k < N; ++k) worst = std::max(worst, std::fabs(F[k] - (c1 * F1[k] + c2 * F2[k])));
  EXPECT_LT(worst, 1e-10);
}

TEST_F(Pulay, OneOrbitalGivesNotANumber) {
  SetOrbitals(1);
  std::vector<double> fock(5), err(5);
  PulayState st;
  double F = -2.0, P = 1.0, e = 0;
  PulayAccelerator(&F, &P, err.data(), fock.data(), st.e, &st.slot, &st.count, &st.restart, &e, 1);
  EXPECT_TRUE(std::isnan(e));
  EXPECT_FALSE(e < 0.1);
}

TEST_F(Pulay, ProductAndDot) {
  SetOrbitals(2);
  const double A[4] = {1, 2, 3, 4}, B[4] = {5, 6, 7, 8};
  double C[4];
  MatrixProduct(A, B, C, 2);
  // C = B A in the column-major reading: B = [[5,7],[6,8]], A = [[1,3],[2,4]].
  EXPECT_EQ(C[0], 19.0);
  EXPECT_EQ(C[1], 22.0);
  EXPECT_EQ(C[2], 43.0);
  EXPECT_EQ(C[3], 50.0);
  double D[4] = {5, 6, 7, 8};
  MatrixProduct(A, D, D, 2);  // C may be B
  EXPECT_EQ(D[3], 50.0);
  double out = 0;
  DotProduct(A, B, &out);
  EXPECT_DOUBLE_EQ(out, 0.5 * (5 + 12 + 21 + 32 + 5 + 32));
}

}  // namespace
