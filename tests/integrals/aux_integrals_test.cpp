// Auxiliary A and B integrals: values for every beta (no band loses digits), the derivative
// tables, and the handling of orders and arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "semiempirical/integrals/aux_integrals.hpp"
#include "slater_test_support.hpp"
#include "sp_test_support.hpp"

namespace {

using slatertest::LD;

// |beta| across every former band limit (1e-6, 0.5, 1, 2, 3) and across the integers where the
// upward recurrence hands over to the series and the downward recurrence.
const double kBetas[] = {0.0,  1e-300, 3e-7, 1e-6, 1.5e-6, 0.01, 0.2,  0.5,  0.5000001,
                         0.75, 1.0,    1.4,  2.0,  2.6,    3.0,  3.0000001, 4.0,  4.9999999,
                         5.0,  7.3,    11.5, 18.9, 19.0,   19.1, 25.0, 60.0};

// The order n varies because abint builds a table up to n, so the same B[k] must come out whether
// the table stops at 3 or at 19. Both signs of beta are run, since the sign decides whether the
// odd entries are negative or positive.
TEST(Abint, BAgreesWithTwoIndependentReferencesForEveryBeta) {
  for (double b : kBetas) {
    for (double beta : {b, -b}) {
      for (int n : {3, 8, 13, 19}) {
        double A[20], B[20];
        abint(A, B, 2.5, beta, n);
        LD Ax[22], Bx[22];
        slatertest::ExactAux(2.5L, beta, Ax, Bx);  // long double, long power series
        for (int k = 0; k <= n; ++k) {
          // A few units in the last place, odd k at tiny beta included.
          const double scale = std::fabs(static_cast<double>(Bx[k])) + 1e-300;
          // The 1e-300 floor keeps the tolerance above zero where the reference is exactly 0, as
          // for odd k at beta = 0.
          EXPECT_NEAR(B[k], static_cast<double>(Bx[k]), 2e-15 * scale)
              << "beta " << beta << " n " << n << " k " << k;
          if (std::fabs(beta) <= 20) {
            // 64-point Gauss-Legendre: exact to rounding, relative to the integral of |t^k| e^|beta t|.
            const double q = sptest::ReferenceB(k, beta);
            // For odd k and small beta the halves t < 0 and t > 0 nearly cancel, so the
            // quadrature's rounding follows the size of the integrand and not that of q. The
            // second term allows for this: at beta = 0, k = 1 it gives 2e-16 / 2 = 1e-16 although
            // q is about 0.
            EXPECT_NEAR(B[k], q, 1e-14 * std::fabs(q) + 2e-16 * std::exp(std::fabs(beta)) / (k + 1))
                << "beta " << beta << " k " << k;
          }
        }
        for (int k = n + 1; k < 20; ++k) EXPECT_EQ(B[k], 0.0);
      }
    }
  }
  // beta = 0: B_k = 2 / (k + 1) for even k, 0 for odd k, exactly.
  double A[20], B[20];
  abint(A, B, 1.0, 0.0, 19);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(B[k], k % 2 ? 0.0 : 2.0 / (k + 1)) << k;
}

// The first three entries follow A_0 = e^-alpha / alpha and A_k = (k A_(k-1) + e^-alpha) / alpha.
// With alpha = 2 the factor k / alpha is easy to follow by hand.
TEST(Abint, AAgreesWithItsFiniteSum) {
  double A[20], B[20];
  abint(A, B, 2.0, 0.0, 2);
  const double e = std::exp(-2.0);
  EXPECT_DOUBLE_EQ(A[0], e / 2.0);
  EXPECT_DOUBLE_EQ(A[1], (A[0] + e) / 2.0);
  EXPECT_DOUBLE_EQ(A[2], (2.0 * A[1] + e) / 2.0);
  // At alpha = 740, exp(-alpha) is a subnormal of about 4e-322, so the tolerance underflows to 0
  // and the match must be exact.
  for (double alpha : {2e-6, 0.003, 0.3, 2.0, 7.5, 30.0, 300.0, 740.0})
    for (int k = 0; k < 20; ++k) {
      abint(A, B, alpha, 1.0, 19);
      const double ref = sptest::ReferenceA(k, alpha);
      EXPECT_NEAR(A[k], ref, 2e-15 * ref) << alpha << " " << k;
    }
}

// Order 20 needs 21 entries, one more than the double tables hold. The 2e-18 bound lies below the
// resolution of a double, so the whole calculation must be carried in a wider long double.
TEST(Abint, ExtendedTablesAgreeWithTheReference) {
  for (double beta : {0.0, 1e-8, 0.4, -1.7, 3.2, -9.5, 19.5, 40.0}) {
    for (double alpha : {0.05, 1.3, 12.0, 90.0}) {
      long double A[21], B[21];
      abintExtended(A, B, alpha, beta, 20);
      LD Ax[22], Bx[22];
      slatertest::ExactAux(alpha, beta, Ax, Bx);
      for (int k = 0; k <= 20; ++k) {
        EXPECT_NEAR(static_cast<double>(A[k] / Ax[k] - 1), 0.0, 2e-18) << alpha << " " << k;
        // A ratio has no meaning where the reference vanishes (odd k at beta = 0), so there the
        // entry must be exactly 0.
        if (Bx[k] != 0)
          EXPECT_NEAR(static_cast<double>(B[k] / Bx[k] - 1), 0.0, 2e-18) << beta << " " << k;
        else
          EXPECT_EQ(B[k], 0.0L);
      }
    }
  }
}

// Orders -1 and 25 must both give the full table of order 19. The 99.0 fill would expose an entry
// that abint left unwritten.
TEST(Abint, OrderIsClampedAndEveryEntryRewritten) {
  double A[20], B[20], A2[20], B2[20], A3[20], B3[20];
  for (int k = 0; k < 20; ++k) A[k] = B[k] = 99.0;
  abint(A, B, 1.3, 0.3, -1);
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

// At beta = 1000 the integrals grow like e^1000, past the largest double (about e^709), and
// e^-1000 underflows. The expected result is a table of zeros, not infinities.
TEST(Abint, OutOfRangeArgumentsGiveZeroTables) {
  double A[20], B[20];
  abint(A, B, 1000.0, 1000.0, 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(A[k], 0.0);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(B[k], 0.0);
  // Alpha = 1e-6 gives zeros, while 2e-6 is still evaluated in the finite-sum test. For beta =
  // -1000 the true A and B are all positive, so a single sum is enough to check both tables.
  abint(A, B, 1e-6, -1000.0, 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(A[k] + B[k], 0.0);
  // A does not depend on beta, so a NaN beta clears B only and A keeps its values.
  abint(A, B, 2.0, std::nan(""), 5);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(B[k], 0.0);
  EXPECT_GT(A[0], 0.0);
}

// Replacing t by -t in the integral gives B_k(-beta) = (-1)^k B_k(beta). The comparison is bit for
// bit, so both signs must go through the same arithmetic.
TEST(Abint, NegativeBetaMirrorsTheTable) {
  for (double beta : {1e-7, 0.3, 0.9, 1.6, 2.4, 6.0, 14.5, 33.0}) {
    double A[20], Bp[20], Bm[20];
    abint(A, Bp, 1.0, beta, 19);
    abint(A, Bm, 1.0, -beta, 19);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(Bm[k], (k % 2 ? -1.0 : 1.0) * Bp[k]) << beta << " " << k;
  }
}

TEST(AbintR, ValuesEqualAbintAndDerivativesAreTheNextOrder) {
  // dA_k/dalpha = -A_(k+1) and dB_k/dbeta = -B_(k+1), against the references and differences.
  for (double beta : {0.0, 1e-7, 0.2, -0.8, 1.4, 2.7, 4.5, -12.5, 19.5, 30.0}) {
    for (int n : {3, 6, 12, 19}) {
      const double alpha = 2.3;
      double A[20], B[20], dA[20], dB[20], A0[20], B0[20];
      abintR(A, B, dA, dB, alpha, beta, n);
      abint(A0, B0, alpha, beta, n);
      for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(A[k], A0[k]);
        EXPECT_EQ(B[k], B0[k]);
      }
      // At n = 19 the last derivatives need A_20 and B_20, which the double tables cannot hold.
      // The 22-entry reference tables have room for them.
      LD Ax[22], Bx[22];
      slatertest::ExactAux(alpha, beta, Ax, Bx);
      const double h = 1e-5;
      double Ap[20], Bp[20], Am[20], Bm[20];
      // A depends on alpha alone and B on beta alone, so shifting both arguments together gives
      // both sets of differences from one pair of calls.
      abint(Ap, Bp, alpha + h, beta + h, n);
      abint(Am, Bm, alpha - h, beta - h, n);
      for (int k = 0; k <= n; ++k) {
        EXPECT_NEAR(dA[k], -static_cast<double>(Ax[k + 1]), 2e-15 * static_cast<double>(Ax[k + 1])) << k;
        EXPECT_NEAR(dB[k], -static_cast<double>(Bx[k + 1]), 2e-15 * std::fabs(static_cast<double>(Bx[k + 1])) + 1e-300)
            << beta << " " << n << " " << k;
        const double dAref = (Ap[k] - Am[k]) / (2 * h), dBref = (Bp[k] - Bm[k]) / (2 * h);
        EXPECT_NEAR(dA[k], dAref, 1e-7 * std::fabs(dAref)) << k;
        // At beta = 0 the derivative of B_k vanishes for even k, so a purely relative tolerance
        // would be 0. The 0.01 floor keeps it at 1e-9, above the rounding noise of a difference
        // divided by 2e-5.
        EXPECT_NEAR(dB[k], dBref, 1e-7 * std::max(std::fabs(dBref), 0.01)) << beta << " " << n << " " << k;
      }
      for (int k = n + 1; k < 20; ++k) EXPECT_EQ(dA[k] + dB[k], 0.0);
    }
  }
}

}  // namespace
