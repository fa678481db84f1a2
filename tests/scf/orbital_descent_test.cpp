// Orbital rotations to a stationary point of a model energy with a known landscape: one doubly
// occupied orbital of two, turned by theta from the first basis function, with the energy
// E = -k (P11 - P22)^2 = -k cos^2(2 theta). Its stationary points are theta = 0 and pi/2 (minima,
// E = -k) and pi/4 (a maximum along the one rotation, E = 0). The Newton steps must go to the
// nearest of them, the maximum included, where a descent would leave it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "semiempirical/scf/orbital_descent.hpp"

namespace {

constexpr double kDepth = 0.05;  // k, hartree

// E(P) with its Fock matrix (dE/dP = 2 F): F11 = -k D, F22 = k D, D = P11 - P22.
double ModelEnergy(const double *P, double *F) {
  const double D = P[0] - P[3];
  F[0] = -kDepth * D, F[3] = kDepth * D, F[1] = F[2] = 0.0;
  return -kDepth * D * D;
}

struct StationaryCase {
  const char *name;
  double start;     // theta, radian
  double reach;     // hartree
  bool converged;   // expected
  double D;         // expected P11 - P22 at the end: cos(2 theta) of the stationary point
};

class ConvergeOrbitalsTest : public ::testing::TestWithParam<StationaryCase> {};

TEST_P(ConvergeOrbitalsTest, ReachesTheNearestStationaryPoint) {
  const StationaryCase &c = GetParam();
  const double t = c.start;
  std::vector<double> C = {std::cos(t), std::sin(t), -std::sin(t), std::cos(t)};  // column-major
  const std::vector<double> w = {1.0, 0.0};
  double P[4], F[4];
  const DescentOutcome out = ConvergeOrbitals(C.data(), w, 2, P, F, 200, 1.0, c.reach, ModelEnergy);
  EXPECT_EQ(out.converged, c.converged);
  EXPECT_LE(out.evaluations, 200);
  if (!c.converged) return;
  const double D = C[0] * C[0] - C[1] * C[1];
  EXPECT_NEAR(D, c.D, 1e-7);
  EXPECT_NEAR(out.E, -kDepth * c.D * c.D, 1e-12);
  // The orbitals stay orthonormal.
  EXPECT_NEAR(C[0] * C[0] + C[1] * C[1], 1.0, 1e-12);
  EXPECT_NEAR(C[0] * C[2] + C[1] * C[3], 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    TwoOrbitals, ConvergeOrbitalsTest,
    ::testing::Values(
        // Beside the maximum: to the maximum, E rising by k sin^2(0.1) = 5e-4 hartree.
        StationaryCase{"above_the_maximum", M_PI / 4 + 0.05, 1.0, true, 0.0},
        StationaryCase{"below_the_maximum", M_PI / 4 - 0.08, 1.0, true, 0.0},
        // Beside a minimum: to it.
        StationaryCase{"beside_a_minimum", 0.06, 1.0, true, 1.0},
        // The maximum lies 5e-4 hartree above the start: beyond a reach of 1e-4, not converged.
        StationaryCase{"beyond_the_reach", M_PI / 4 + 0.05, 1e-4, false, 0.0}),
    [](const ::testing::TestParamInfo<StationaryCase> &i) { return std::string(i.param.name); });

}  // namespace
