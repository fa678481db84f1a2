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

}  // namespace

void abint(double A[20], double B[20], double alpha, double beta, int n) {
  Clear(B);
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
      for (int k = 1; k <= n; ++k)
        B[k] = (k % 2 == 0) ? (k * B[k - 1] + s) / beta : (k * B[k - 1] - c) / beta;
      break;
    }
    case BMethod::Series: {
      A[0] = 1.0;
      for (int j = 1; j < terms; ++j) A[j] = A[j - 1] * -beta;
      for (int k = 0; k <= n; ++k) {
        double sum = 0.0;
        for (int j = k % 2; j < terms; j += 2) sum += A[j] / (com_fact[j] * (k + j + 1));
        B[k] = 2.0 * sum;
      }
      break;
    }
    case BMethod::Table:
      for (int k = 0; k <= n; k += 2) B[k] = b3[k / 2];
      break;
  }

  Clear(A);
  const double ax = std::fabs(alpha);
  if (ax > 1e-6 && ax < 1000.0) {
    const double e = std::exp(-alpha);
    A[0] = e / alpha;
    for (int k = 1; k <= n; ++k) A[k] = (k * A[k - 1] + e) / alpha;
  }
}

void abintR(double A[20], double B[20], double dA[20], double dB[20], double alpha, double beta,
            int n) {
  Clear(A);
  Clear(B);
  Clear(dA);
  Clear(dB);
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
      dB[0] = c / beta - s / (beta * beta);
      for (int k = 1; k <= n; ++k) {
        if (k % 2 == 0) {
          B[k] = (k * B[k - 1] + s) / beta;
          dB[k] = (k * dB[k - 1] + c - B[k]) / beta;
        } else {
          B[k] = (k * B[k - 1] - c) / beta;
          dB[k] = (k * dB[k - 1] - s - B[k]) / beta;
        }
      }
      break;
    }
    case BMethod::Series: {
      A[0] = 1.0;
      dA[0] = 0.0;
      for (int j = 1; j < terms; ++j) {
        A[j] = A[j - 1] * -beta;
        dA[j] = -j * A[j - 1];
      }
      for (int k = 0; k <= n; ++k) {
        double sum = 0.0, dsum = 0.0;
        for (int j = k % 2; j < terms; j += 2) {
          const double w = com_fact[j] * (k + j + 1);
          sum += A[j] / w;
          dsum += dA[j] / w;
        }
        B[k] = 2.0 * sum;
        dB[k] = 2.0 * dsum;
      }
      break;
    }
    case BMethod::Table:
      for (int k = 0; k <= n; k += 2) B[k] = b3[k / 2];
      break;
  }

  Clear(A);
  Clear(dA);
  const double ax = std::fabs(alpha);
  if (ax > 1e-6 && ax < 1000.0) {
    const double e = std::exp(-alpha);
    A[0] = e / alpha;
    dA[0] = A[0] * (-1.0 - alpha) / alpha;
    for (int k = 1; k <= n; ++k) {
      A[k] = (k * A[k - 1] + e) / alpha;
      dA[k] = (k * dA[k - 1] - e - A[k]) / alpha;
    }
  }
}
