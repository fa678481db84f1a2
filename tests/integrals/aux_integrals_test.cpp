// Auxiliary A and B integrals: values, the band that forms B, and the derivative tables.
#include <gtest/gtest.h>

#include <cmath>

#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/aux_integrals.hpp"
#include "sp_test_support.hpp"

namespace {

// B_k by the recurrence and by the M-term series, written independently of the code under test.
void RecurrenceB(double beta, int n, double *B) {
  const double e = std::exp(beta), ei = 1.0 / e, c = e + ei, s = e - ei;
  B[0] = s / beta;
  for (int k = 1; k <= n; ++k) B[k] = k % 2 ? (k * B[k - 1] - c) / beta : (k * B[k - 1] + s) / beta;
}
void SeriesB(double beta, int n, int M, double *B) {
  double p[20];
  p[0] = 1.0;
  for (int j = 1; j < M; ++j) p[j] = p[j - 1] * -beta;
  for (int k = 0; k <= n; ++k) {
    double s = 0.0;
    for (int j = k % 2; j < M; j += 2) s += p[j] / (com_fact[j] * (k + j + 1));
    B[k] = 2.0 * s;
  }
}

enum Method { kRecurrence, kSeries, kTable };

struct Band {
  double beta;
  int n;
  Method method;
  int terms;
};

TEST(Abint, EachBandFormsBByItsOwnMethod) {
  const Band bands[] = {
      {1e-6, 19, kTable, 0},       {1.5e-6, 19, kSeries, 7},   {0.5, 3, kSeries, 7},
      {0.5, 19, kSeries, 7},       {0.75, 5, kRecurrence, 0},  {0.75, 6, kSeries, 8},
      {1.0, 5, kRecurrence, 0},    {1.5, 7, kRecurrence, 0},   {1.5, 8, kSeries, 13},
      {3.0, 10, kRecurrence, 0},   {3.0, 11, kSeries, 16},     {3.0000001, 19, kRecurrence, 0},
      {-0.75, 6, kSeries, 8},      {-2.5, 12, kSeries, 16},    {-4.0, 19, kRecurrence, 0},
  };
  for (const Band &b : bands) {
    double A[20], B[20], ref[20] = {};
    abint(A, B, 2.0, b.beta, b.n);
    if (b.method == kRecurrence) RecurrenceB(b.beta, b.n, ref);
    if (b.method == kSeries) SeriesB(b.beta, b.n, b.terms, ref);
    if (b.method == kTable)
      for (int k = 0; k <= b.n; k += 2) ref[k] = 2.0 / (k + 1);
    for (int k = 0; k < 20; ++k) {
      const double want = k <= b.n ? ref[k] : 0.0;
      EXPECT_NEAR(B[k], want, 1e-11 * std::fabs(want)) << "beta " << b.beta << " n " << b.n << " k " << k;
    }
  }
}

TEST(Abint, ValuesAgreeWithQuadratureInEveryBand) {
  for (double beta : {0.0, 3e-7, 0.2, -0.45, 0.8, 1.7, -2.6, 5.0, 12.0}) {
    for (int n : {4, 8, 12}) {
      double A[20], B[20];
      abint(A, B, 3.5, beta, n);
      for (int k = 0; k <= n; ++k) {
        const double ref = sptest::ReferenceB(k, beta);
        // The short series and the b3 table are accurate to a few parts in a million.
        EXPECT_NEAR(B[k], ref, 5e-6 * std::max(std::fabs(ref), 0.05)) << beta << " " << n << " " << k;
      }
    }
  }
  double A[20], B[20];
  abint(A, B, 2.0, 0.0, 2);
  const double e = std::exp(-2.0);
  EXPECT_DOUBLE_EQ(A[0], e / 2.0);
  EXPECT_DOUBLE_EQ(A[1], (A[0] + e) / 2.0);
  EXPECT_DOUBLE_EQ(A[2], (2.0 * A[1] + e) / 2.0);
  for (double alpha : {0.3, 2.0, 7.5, 30.0})
    for (int k = 0; k < 12; ++k) {
      abint(A, B, alpha, 1.0, 19);
      const double ref = sptest::ReferenceA(k, alpha);
      EXPECT_NEAR(A[k], ref, 1e-12 * ref) << alpha << " " << k;
    }
}

TEST(Abint, OrderIsClampedAndEveryEntryRewritten) {
  double A[20], B[20], A2[20], B2[20], A3[20], B3[20];
  for (int k = 0; k < 20; ++k) A[k] = B[k] = 99.0;
  abint(A, B, 1.3, 0.3, -1);  // series band: A serves as scratch first
  abint(A2, B2, 1.3, 0.3, 25);
  abint(A3, B3, 1.3, 0.3, 19);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(A[k], A3[k]);
    EXPECT_EQ(B[k], B3[k]);
    EXPECT_EQ(A2[k], A3[k]);
    EXPECT_EQ(B2[k], B3[k]);
  }
  for (int k = 0; k < 20; ++k) A[k] = B[k] = 99.0;
  abint(A, B, 1.3, 0.3, 4);
  for (int k = 5; k < 20; ++k) {
    EXPECT_EQ(A[k], 0.0);
    EXPECT_EQ(B[k], 0.0);
  }
}

TEST(Abint, OutOfRangeArgumentsGiveZeroTables) {
  double A[20], B[20];
  abint(A, B, 1000.0, 1000.0, 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(A[k], 0.0);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(B[k], 0.0);
  abint(A, B, 1e-6, -1000.0, 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(A[k] + B[k], 0.0);
  abint(A, B, 2.0, std::nan(""), 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(B[k], 0.0);
  EXPECT_GT(A[0], 0.0);
}

TEST(Abint, NegativeBetaMirrorsTheTable) {
  for (double beta : {0.3, 0.9, 1.6, 2.4, 6.0}) {
    double A[20], Bp[20], Bm[20];
    abint(A, Bp, 1.0, beta, 19);
    abint(A, Bm, 1.0, -beta, 19);
    for (int k = 0; k < 20; ++k)
      EXPECT_NEAR(Bm[k], (k % 2 ? -1.0 : 1.0) * Bp[k], 1e-12 * std::fabs(Bp[k]) + 1e-15) << beta << " " << k;
  }
}

TEST(AbintR, ValuesEqualAbintAndDerivativesMatchDifferences) {
  // Within a band, dB is the derivative of the B that abint forms (series included); the
  // differences stay inside each band.
  for (double beta : {0.0, 0.2, -0.8, 1.4, 2.7, 4.5}) {
    for (int n : {3, 6, 12}) {
      const double alpha = 2.3;
      double A[20], B[20], dA[20], dB[20], A0[20], B0[20];
      abintR(A, B, dA, dB, alpha, beta, n);
      abint(A0, B0, alpha, beta, n);
      for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(A[k], A0[k]);
        EXPECT_EQ(B[k], B0[k]);
      }
      const double h = 1e-5;
      double Ap[20], Bp[20], Am[20], Bm[20];
      abint(Ap, Bp, alpha + h, beta + h, n);
      abint(Am, Bm, alpha - h, beta - h, n);
      for (int k = 0; k <= n; ++k) {
        const double dAref = (Ap[k] - Am[k]) / (2 * h);
        EXPECT_NEAR(dA[k], dAref, 1e-8 * std::fabs(dAref)) << k;
        if (beta == 0.0) {
          EXPECT_EQ(dB[k], 0.0);  // the table band carries no derivative
          continue;
        }
        const double dBref = (Bp[k] - Bm[k]) / (2 * h);
        EXPECT_NEAR(dB[k], dBref, 1e-7 * std::max(std::fabs(dBref), 0.05)) << beta << " " << n << " " << k;
      }
    }
  }
}

}  // namespace
