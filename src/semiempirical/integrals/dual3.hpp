// A number that carries its derivatives with respect to three variables (forward-mode
// differentiation), for closed-form expressions whose gradient is wanted along with the value.
#pragma once
#include <cmath>

struct Dual3 {
  double v = 0.0;
  double d[3] = {0.0, 0.0, 0.0};
  Dual3() = default;
  Dual3(double value) : v(value) {}                      // a constant
  Dual3(double value, int k) : v(value) { d[k] = 1.0; }  // the k-th independent variable
};
inline Dual3 operator+(const Dual3 &a, const Dual3 &b) {
  Dual3 r(a.v + b.v);
  for (int k = 0; k < 3; ++k) r.d[k] = a.d[k] + b.d[k];
  return r;
}
inline Dual3 operator-(const Dual3 &a, const Dual3 &b) {
  Dual3 r(a.v - b.v);
  for (int k = 0; k < 3; ++k) r.d[k] = a.d[k] - b.d[k];
  return r;
}
inline Dual3 operator-(const Dual3 &a) {
  Dual3 r(-a.v);
  for (int k = 0; k < 3; ++k) r.d[k] = -a.d[k];
  return r;
}
inline Dual3 operator*(const Dual3 &a, const Dual3 &b) {
  Dual3 r(a.v * b.v);
  for (int k = 0; k < 3; ++k) r.d[k] = a.d[k] * b.v + a.v * b.d[k];
  return r;
}
inline Dual3 operator/(const Dual3 &a, const Dual3 &b) {
  Dual3 r(a.v / b.v);
  for (int k = 0; k < 3; ++k) r.d[k] = (a.d[k] - r.v * b.d[k]) / b.v;
  return r;
}
inline Dual3 sqrt(const Dual3 &a) {
  Dual3 r(std::sqrt(a.v));
  for (int k = 0; k < 3; ++k) r.d[k] = a.d[k] / (2.0 * r.v);
  return r;
}
