// Orbital rotations to a stationary point of a model energy with a known landscape: one doubly
// occupied orbital of two, turned by theta from the first basis function, with the energy
// E = -k (P11 - P22)^2 = -k cos^2(2 theta). Its stationary points are theta = 0 and pi/2 (minima,
// E = -k) and pi/4 (a maximum along the one rotation, E = 0). The Newton steps must go to the
// nearest of them, the maximum included, where a descent would leave it; the descent goes to a
// minimum, however flat the way there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "semiempirical/scf/orbital_descent.hpp"

namespace {

constexpr double kDepth = 0.05;  // k, hartree

// E(P) with its Fock matrix (dE/dP = 2 F): F11 = -k D, F22 = k D, D = P11 - P22.
double ModelEnergyOfDepth(double k, const double *P, double *F) {
  const double D = P[0] - P[3];
  F[0] = -k * D, F[3] = k * D, F[1] = F[2] = 0.0;
  return -k * D * D;
}
double ModelEnergy(const double *P, double *F) { return ModelEnergyOfDepth(kDepth, P, F); }

// The orbitals turned by theta, column-major.
std::vector<double> Turned(double theta) {
  return {std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta)};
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
  std::vector<double> C = Turned(c.start);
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
        StationaryCase{"beyond_the_reach", M_PI / 4 + 0.05, 1e-4, false, 0.0},
        // 5e-4 rad from the maximum, 5e-8 hartree below it: the first step lands on it (within
        // 16/3 (5e-4)^3 rad), within a reach of 1e-6 and beyond one of 1e-8.
        StationaryCase{"one_step_within_the_reach", M_PI / 4 + 5e-4, 1e-6, true, 0.0},
        StationaryCase{"one_step_beyond_the_reach", M_PI / 4 + 5e-4, 1e-8, false, 0.0}),
    [](const ::testing::TestParamInfo<StationaryCase> &i) { return std::string(i.param.name); });

// A landscape so flat (k = 1e-6 hartree) that from theta = 0.3 the energy still to gain, some
// 2e-11 hartree on the quadratic model, is already below the tolerance, while the orbitals lie
// 0.3 rad from the minimum and the derivative is 1.9e-6 hartree per radian: as near a degenerate
// level, only the derivative shows that the orbitals have not settled. The descent goes on to
// theta = 0, where the derivative 8 k theta is below 1e-9.
TEST(DescendOrbitalsTest, SettlesTheOrbitalsWhereTheEnergyNoLongerShowsTheWay) {
  constexpr double k = 1e-6, tolerance = 1e-9;
  std::vector<double> C = Turned(0.3);
  const std::vector<double> w = {1.0, 0.0};
  double P[4], F[4];
  const auto energy = [](const double *Pm, double *Fm) { return ModelEnergyOfDepth(k, Pm, Fm); };
  const DescentOutcome out = DescendOrbitals(C.data(), w, 2, P, F, 200, tolerance, 1.0, 1.0, energy);
  EXPECT_TRUE(out.converged);
  EXPECT_LE(out.evaluations, 200);
  const double theta = std::atan2(C[1], C[0]);
  EXPECT_LT(std::fabs(theta), 1e-9 / (8 * k)) << "theta " << theta;
  EXPECT_NEAR(out.E, -k, 1e-12);
  EXPECT_NEAR(P[0] - P[3], 1.0, 1e-7);
  EXPECT_NEAR(C[0] * C[2] + C[1] * C[3], 0.0, 1e-12);
}

// From theta = pi/4 - 0.05 (E = -k sin^2(0.1) = -5e-4 hartree) the way down to the minimum at
// theta = 0 (E = -k) falls by 0.0495 hartree: within a reach of 0.1 it converges there; with a reach
// of 1e-3 it stops, unconverged, once the energy has fallen by more than that.
TEST(DescendOrbitalsTest, StopsUnconvergedBeyondTheReach) {
  const std::vector<double> w = {1.0, 0.0};
  const double E0 = -kDepth * std::pow(std::sin(0.1), 2);
  for (const double reach : {0.1, 1e-3}) {
    SCOPED_TRACE(reach);
    std::vector<double> C = Turned(M_PI / 4 - 0.05);
    double P[4], F[4];
    const DescentOutcome out = DescendOrbitals(C.data(), w, 2, P, F, 200, 1e-12, 1.0, reach, ModelEnergy);
    if (reach > 0.05) {
      EXPECT_TRUE(out.converged);
      EXPECT_NEAR(out.E, -kDepth, 1e-12);
      EXPECT_NEAR(P[0] - P[3], 1.0, 1e-7);
    } else {
      EXPECT_FALSE(out.converged);
      EXPECT_LT(out.E, E0 - reach);
    }
  }
}

}  // namespace
