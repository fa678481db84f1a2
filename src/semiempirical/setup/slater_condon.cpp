/*
 * Evaluates closed-form radial integrals over Slater functions and solves two charge-separation
 * equations for their additive term. rrrr is the general integral; rkn fixes its exponents at 1,
 * and Zetaspd divides by rkn results to get exponents. rhoA1 and rhoA2 first try FixedPoint, whose
 * 0 means failure because a real root is positive, and then fall back on FallingRoot. Nothing is
 * stored between calls.
 */
#include "semiempirical/setup/slater_condon.hpp"

#include <cmath>

#include "semiempirical/frame/params.hpp"

namespace {

// x^n for n >= 0 by repeated multiplication.
double IntPow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// Root of f(x) = target for a function falling monotonically from +inf (x -> 0) to 0 (x -> inf),
// by bisection on a bracket grown from the start value.
template <class F>
double FallingRoot(F f, double target, double start) {
  // A start of 0 could never grow by doubling, so it is replaced by 1.
  double lo = start > 0.0 && std::isfinite(start) ? start : 1.0;
  double hi = lo;
  // lo moves to where f is above target and hi to where it is below. The negated comparisons treat
  // NaN as not yet bracketed, and the check after the loops then returns 0.
  for (int i = 0; i < 2000 && !(f(lo) > target); ++i) lo *= 0.5;
  for (int i = 0; i < 2000 && !(f(hi) < target); ++i) hi *= 2.0;
  if (!(f(lo) > target) || !(f(hi) < target)) return 0.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    // The midpoint has met an end: no double is left between them.
    if (mid <= lo || mid >= hi) break;
    if (f(mid) > target) lo = mid;
    else hi = mid;
  }
  return 0.5 * (lo + hi);
}

// The fixed-point iteration: x' = step(x) until two values differ by less than 1e-10; 0 when the
// 1001st update has not settled it or a value leaves the positive reals.
template <class Step>
double FixedPoint(Step step, double x) {
  for (int i = 0; i < 1001; ++i) {
    const double next = step(x);
    if (!std::isfinite(next) || next <= 0.0) return 0.0;
    if (std::fabs(x - next) < 1e-10) return next;
    x = next;
  }
  return 0.0;
}

}  // namespace

double Factorial(int j) {
  if (j < 0) return 0.0;
  if (j <= 24) return com_fact[j];
  double f = com_fact[24];
  for (int i = 25; i <= j; ++i) f *= i;
  return f;
}

// Needs k below both n1 + n3 and n2 + n4. For four 1s orbitals of exponent 1 and k = 0, norm is 16
// and value goes 0.0625, 0.01953125, 0.0390625, which gives 0.625.
double rrrr(int k, int n1, int, double z1, int n2, int, double z2, int n3, int, double z3, int n4, int,
            double z4) {
  const int a = n1 + n3;
  const int b = n2 + n4;
  const int s = a + b;
  const double alpha = z1 + z3;
  const double beta = z2 + z4;
  const double sum = alpha + beta;
  const double norm = std::pow(2.0 * z1, n1 + 0.5) * std::pow(2.0 * z2, n2 + 0.5) * std::pow(2.0 * z3, n3 + 0.5) *
                      std::pow(2.0 * z4, n4 + 0.5) /
                      std::sqrt(Factorial(2 * n1) * Factorial(2 * n2) * Factorial(2 * n3) * Factorial(2 * n4));
  auto J = [&](int i) { return Factorial(s - i) / (IntPow(alpha, i) * IntPow(sum, s + 1 - i)); };
  double value = Factorial(a + k) * Factorial(b - k - 1) / (IntPow(alpha, a + k + 1) * IntPow(beta, b - k));
  double t = 0.0;
  for (int i = 1; i <= a + k + 1; ++i) t += J(i) / Factorial(a + k + 1 - i);
  value -= Factorial(a + k) * t;
  t = 0.0;
  for (int i = 1; i <= a - k; ++i) t += J(i) / Factorial(a - k - i);
  value += Factorial(a - k - 1) * t;
  return norm * value;
}

double rkn(int n, int k) { return rrrr(k, n, 0, 1.0, n, 0, 1.0, n, 0, 1.0, n, 0, 1.0); }

// R^k grows in proportion to a common exponent, so dividing by its value at exponent 1 yields the
// exponent: Gss 0.75 with ns 1 gives 0.75 / 0.625 = 1.2.
void Zetaspd(int ns, int np, int nd, double Gss, double Gpp, double Gdd, double *zs, double *zp, double *zd) {
  *zs = Gss / rkn(ns, 0);
  *zp = Gpp / (rkn(np, 0) + 4.0 / 25.0 * rkn(np, 2));
  *zd = Gdd / (rkn(nd, 0) + 4.0 / 49.0 * rkn(nd, 2) + 36.0 / 441.0 * rkn(nd, 4));
}

double Amnl(int n1, int n2, int l, double z1, double z2) {
  return std::pow(2.0 * z1, n1 + 0.5) * std::pow(2.0 * z2, n2 + 0.5) * Factorial(n1 + n2 + l) /
         (std::sqrt(Factorial(2 * n1) * Factorial(2 * n2)) * IntPow(z1 + z2, n1 + n2 + l + 1));
}

double rhoA1(double D, double G) {
  if (!(G > 0.0) || !(D > 0.0)) return 0.0;
  const double D2 = D * D;
  // The start is the root in the limit of rho much larger than D, where the right-hand side tends
  // to D^2 / (2 rho^3): D = 1 and G = 0.125 give 1.
  const double x0 = 0.5 * std::pow(D2 / G, 0.33333333333);
  double x = FixedPoint([&](double v) { return 1.0 / (4.0 * G + 1.0 / std::sqrt(v * v + D2)); }, x0);
  if (x > 0.0) return x;
  auto f = [&](double v) { return 1.0 / v - 1.0 / std::sqrt(v * v + D2); };
  return FallingRoot(f, 4.0 * G, x0);
}

double rhoA2(double D, double G) {
  if (!(G > 0.0) || !(D > 0.0)) return 0.0;
  const double D2 = D * D;
  const double x0 = G < 0.0001 ? 0.0 : 0.5 * std::pow(3.0 * D2 / G, 0.2);
  double x = FixedPoint(
      [&](double v) { return 1.0 / (8.0 * G + 2.0 / std::sqrt(v * v + D2) - 1.0 / std::sqrt(v * v + 2.0 * D2)); }, x0);
  if (x > 0.0) return x;
  auto f = [&](double v) { return 1.0 / v - 2.0 / std::sqrt(v * v + D2) + 1.0 / std::sqrt(v * v + 2.0 * D2); };
  // The bracket grows by factors of 2 and needs a positive start, so D stands in when x0 is 0.
  return FallingRoot(f, 8.0 * G, x0 > 0.0 ? x0 : D);
}
