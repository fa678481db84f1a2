/*
 * Stateless scalar helpers, so calls may come in any order.
 */
#include "lib/util/numeric.hpp"

double powi(double x, int n) {
  if (x == 0.0) return 0.0;
  long m = n;  // long: -INT_MIN must not overflow
  if (m < 0) {
    x = 1.0 / x;
    m = -m;
  }
  double result = (m & 1) ? x : 1.0;
  // For n = 5 (binary 101) result goes from x to x * x^4.
  while ((m >>= 1) != 0) {
    x *= x;
    if (m & 1) result *= x;
  }
  return result;
}

int nRound(double x) { return x >= 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5); }

void bcasteig(double value, double *dest) { *dest = value; }
