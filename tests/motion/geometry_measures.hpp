// Measures of a geometry held as x, y, z triples per atom, for checking where a search ended.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace geometry_measures {

inline double Distance(const std::vector<double> &x, int a, int b) {
  double s = 0;
  for (int c = 0; c < 3; ++c) s += (x[3 * a + c] - x[3 * b + c]) * (x[3 * a + c] - x[3 * b + c]);
  return std::sqrt(s);
}

// Angle a-b-c at b, radians.
inline double Angle(const std::vector<double> &x, int a, int b, int c) {
  double dot = 0;
  for (int k = 0; k < 3; ++k) dot += (x[3 * a + k] - x[3 * b + k]) * (x[3 * c + k] - x[3 * b + k]);
  return std::acos(std::clamp(dot / (Distance(x, a, b) * Distance(x, c, b)), -1.0, 1.0));
}

// Distance of atom 0 from the plane of atoms 1, 2 and 3.
inline double Pyramidality(const std::vector<double> &x) {
  double u[3], v[3], n[3];
  for (int c = 0; c < 3; ++c) u[c] = x[6 + c] - x[3 + c], v[c] = x[9 + c] - x[3 + c];
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double h = 0;
  for (int c = 0; c < 3; ++c) h += n[c] * (x[c] - x[3 + c]) / len;
  return std::fabs(h);
}

}  // namespace geometry_measures
