// Checks shared by the torsion and restraint tests: random distortions of the molecule and the
// 3x3 block of one atom against central differences of its first derivatives.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "mechanics/term_fixture.hpp"

namespace mech_test::derivative_checks {

// Coordinate c (0 x, 1 y, 2 z) of the 0-based atom i, by reference.
inline double &Position(int i, int c) {
  auto &v = c == 0 ? mech::e_molinfo.x : c == 1 ? mech::e_molinfo.y : mech::e_molinfo.z;
  return v[static_cast<size_t>(i)];
}

inline double First(const mech::AtomDeriv &d, int c) { return c == 0 ? d.dx : c == 1 ? d.dy : d.dz; }
inline double Second(const mech::AtomDeriv &d, int a, int b) {
  const double m[9] = {d.dxx, d.dxy, d.dxz, d.dxy, d.dyy, d.dyz, d.dxz, d.dyz, d.dzz};
  return m[3 * a + b];
}

// Moves every atom by a random displacement of up to `size` Angstrom per component.
inline void Distort(unsigned seed, double size) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-size, size);
  for (int i = 0; i < mech::e_molinfo.natoms; ++i)
    for (int c = 0; c < 3; ++c) Position(i, c) += u(gen);
}

// Column c of the block d of atom i against central differences (step 1e-5 A) of the first
// derivatives that derivatives(i) returns.
inline void CheckBlockColumn(const std::function<mech::AtomDeriv(int)> &derivatives, const mech::AtomDeriv &d, int i,
                             int c, const std::string &what) {
  double &q = Position(i, c);
  const double q0 = q, h = 1e-5;
  q = q0 + h;
  const mech::AtomDeriv dp = derivatives(i);
  q = q0 - h;
  const mech::AtomDeriv dm = derivatives(i);
  q = q0;
  for (int b = 0; b < 3; ++b) {
    const double col = (First(dp, b) - First(dm, b)) / (2 * h);
    EXPECT_NEAR(Second(d, b, c), col, 1e-6 * std::max(1.0, std::fabs(col))) << what << " atom " << i + 1 << " block "
                                                                             << b << c;
  }
}

}  // namespace mech_test::derivative_checks
