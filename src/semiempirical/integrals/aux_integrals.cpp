#include "semiempirical/integrals/aux_integrals.hpp"

#include <cmath>
#include <limits>

namespace {

int ClampOrder(int n) { return (n < 0 || n > 19) ? 19 : n; }

void Clear(double *v) {
  for (int k = 0; k < 20; ++k) v[k] = 0.0;
}

// B_n by its power series (terms of one sign: nothing cancels).
template <class T>
T SeriesB(T beta, int n) {
  const T b2 = beta * beta;
  const T tiny = std::numeric_limits<T>::epsilon() / 16;
  T t = n % 2 == 0 ? T(1) : -beta;  // (-beta)^j / j!
  T sum = t / (n + n % 2 + 1);
  for (int j = n % 2 + 2;; j += 2) {
    t *= b2 / ((j - 1) * j);
    const T term = t / (n + j + 1);
    sum += term;
    if (std::fabs(term) <= tiny * std::fabs(sum)) break;
  }
  return 2 * sum;
}

// B_0..B_n (n at most 20) for |beta| < 1000, to a few units in the last place for every beta.
// With x = |beta|, s = e^beta - e^-beta and c = e^beta + e^-beta, integration by parts gives
//   beta B_k = k B_(k-1) + s (k even),   beta B_k = k B_(k-1) - c (k odd).
// Run upwards the recurrence damps an error by k / x per step, run downwards by x / k, so it
// goes up from B_0 while k <= x and down from B_n below that. B_n comes from the power series
//   B_n = 2 sum over j of the parity of n of (-beta)^j / (j! (n + j + 1)),
// whose terms all have one sign, so that it loses nothing to cancellation.
template <class T>
void FormB(T *B, T beta, int n) {
  const T x = std::fabs(beta);
  // s and c from one exponential; expm1 keeps s accurate as beta goes to 0.
  const T em = std::expm1(x);
  const T e = em + 1;
  const T s = std::copysign(em + em / e, beta);
  const T c = e + 1 / e;
  const int up = x >= n ? n : static_cast<int>(x);  // B_0..B_up upwards
  B[0] = beta == 0 ? T(2) : s / beta;
  for (int k = 1; k <= up; ++k) B[k] = (k * B[k - 1] + (k % 2 == 0 ? s : -c)) / beta;
  if (up == n) return;

  B[n] = SeriesB(beta, n);
  for (int k = n; k > up + 1; --k) B[k - 1] = (beta * B[k] + (k % 2 == 0 ? -s : c)) / k;
}

// A_0..A_n (n at most 20) for 1e-6 < |alpha| < 1000, by the upward recurrence
// alpha A_k = k A_(k-1) + e^-alpha, whose terms are all positive for positive alpha.
template <class T>
void FormA(T *A, T alpha, int n) {
  const T e = std::exp(-alpha);
  A[0] = e / alpha;
  for (int k = 1; k <= n; ++k) A[k] = (k * A[k - 1] + e) / alpha;
}

bool BInRange(long double beta) { return std::fabs(beta) < 1000.0; }  // false for NaN

bool AInRange(long double alpha) {
  const long double ax = std::fabs(alpha);
  return ax > 1e-6 && ax < 1000.0;
}

}  // namespace

void abint(double A[20], double B[20], double alpha, double beta, int n) {
  Clear(B);
  n = ClampOrder(n);
  if (BInRange(beta)) FormB(B, beta, n);
  Clear(A);
  if (AInRange(alpha)) FormA(A, alpha, n);
}

void abintR(double A[20], double B[20], double dA[20], double dB[20], double alpha, double beta,
            int n) {
  // dA_k/dalpha = -A_(k+1) and dB_k/dbeta = -B_(k+1): one order more than the tables hold.
  n = ClampOrder(n);
  // B_0..B_n exactly as abint forms them, then B_(n+1) upwards where that is stable.
  double a[21] = {}, b[21] = {};
  if (BInRange(beta)) {
    FormB(b, beta, n);
    const int k = n + 1;
    if (std::fabs(beta) >= k) {
      const double em = std::expm1(std::fabs(beta)), e = em + 1.0;
      const double s = std::copysign(em + em / e, beta), c = e + 1.0 / e;
      b[k] = (k * b[n] + (k % 2 == 0 ? s : -c)) / beta;
    } else {
      b[k] = SeriesB(beta, k);
    }
  }
  if (AInRange(alpha)) FormA(a, alpha, n + 1);
  Clear(A);
  Clear(B);
  Clear(dA);
  Clear(dB);
  for (int k = 0; k <= n; ++k) {
    A[k] = a[k];
    B[k] = b[k];
    dA[k] = -a[k + 1];
    dB[k] = -b[k + 1];
  }
}

void abintExtended(long double A[21], long double B[21], double alpha, double beta, int n) {
  n = (n < 0 || n > 20) ? 20 : n;
  for (int k = 0; k < 21; ++k) A[k] = B[k] = 0;
  if (BInRange(beta)) FormB<long double>(B, beta, n);
  if (AInRange(alpha)) FormA<long double>(A, alpha, n);
}
