#include "semiempirical/integrals/aux_integrals.hpp"

#include <cmath>

#include "semiempirical/frame/params.hpp"

namespace {

// B_k(0) = 2 / (k + 1) for even k = 0, 2, ..., 18, to 12 significant digits.
constexpr double b3[10] = {2.0,            0.666666666667, 0.4,            0.285714285714,
                           0.222222222222, 0.181818181818, 0.153846153846, 0.133333333333,
                           0.117647058824, 0.105263157895};

enum class BMethod { None, Recurrence, Series, Table };

// The method that forms B for |beta| = x and order n, and the number of series terms.
BMethod ChooseB(double x, int n, int &terms) {
  terms = 0;
  if (!(x < 1000.0)) return BMethod::None;
  if (x > 3.0) return BMethod::Recurrence;
  if (x > 2.0) {
    if (n <= 10) return BMethod::Recurrence;
    terms = 16;
  } else if (x > 1.0) {
    if (n <= 7) return BMethod::Recurrence;
    terms = 13;
  } else if (x > 0.5) {
    if (n <= 5) return BMethod::Recurrence;
    terms = 8;
  } else if (x > 1e-6) {
    terms = 7;
  } else {
    return BMethod::Table;
  }
  return BMethod::Series;
}

int ClampOrder(int n) { return (n < 0 || n > 19) ? 19 : n; }

void Clear(double *v) {
  for (int k = 0; k < 20; ++k) v[k] = 0.0;
}

// Both routines: the derivative tables dA, dB are formed when Deriv is set.
template <bool Deriv>
void Tables(double *A, double *B, double *dA, double *dB, double alpha, double beta, int n) {
  Clear(B);
  if (Deriv) Clear(dB);
  n = ClampOrder(n);
  int terms = 0;
  switch (ChooseB(std::fabs(beta), n, terms)) {
    case BMethod::None:
      break;
    case BMethod::Recurrence: {
      const double e = std::exp(beta);
      const double ei = 1.0 / e;
      const double c = e + ei;
      const double s = e - ei;
      B[0] = s / beta;
      if (Deriv) dB[0] = c / beta - s / (beta * beta);
      for (int k = 1; k <= n; ++k) {
        const bool even = k % 2 == 0;
        B[k] = even ? (k * B[k - 1] + s) / beta : (k * B[k - 1] - c) / beta;
        if (Deriv) dB[k] = even ? (k * dB[k - 1] + c - B[k]) / beta : (k * dB[k - 1] - s - B[k]) / beta;
      }
      break;
    }
    case BMethod::Series: {
      // (-beta)^j in A and its derivative in dA, both scratch until A is formed below.
      A[0] = 1.0;
      if (Deriv) dA[0] = 0.0;
      for (int j = 1; j < terms; ++j) {
        A[j] = A[j - 1] * -beta;
        if (Deriv) dA[j] = -j * A[j - 1];
      }
      for (int k = 0; k <= n; ++k) {
        double sum = 0.0, dsum = 0.0;
        for (int j = k % 2; j < terms; j += 2) {
          const double w = com_fact[j] * (k + j + 1);
          sum += A[j] / w;
          if (Deriv) dsum += dA[j] / w;
        }
        B[k] = 2.0 * sum;
        if (Deriv) dB[k] = 2.0 * dsum;
      }
      break;
    }
    case BMethod::Table:
      for (int k = 0; k <= n; k += 2) B[k] = b3[k / 2];
      break;
  }

  Clear(A);
  if (Deriv) Clear(dA);
  const double ax = std::fabs(alpha);
  if (ax > 1e-6 && ax < 1000.0) {
    const double e = std::exp(-alpha);
    A[0] = e / alpha;
    if (Deriv) dA[0] = A[0] * (-1.0 - alpha) / alpha;
    for (int k = 1; k <= n; ++k) {
      A[k] = (k * A[k - 1] + e) / alpha;
      if (Deriv) dA[k] = (k * dA[k - 1] - e - A[k]) / alpha;
    }
  }
}

}  // namespace

void abint(double A[20], double B[20], double alpha, double beta, int n) {
  Tables<false>(A, B, nullptr, nullptr, alpha, beta, n);
}

void abintR(double A[20], double B[20], double dA[20], double dB[20], double alpha, double beta,
            int n) {
  Tables<true>(A, B, dA, dB, alpha, beta, n);
}
