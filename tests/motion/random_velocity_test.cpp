// The shared random generator, the normal deviates, the Maxwell-Boltzmann start velocities and
// the temperature of a velocity set.
#include <gtest/gtest.h>

#include <cmath>

#include "motion/motion_model.hpp"
#include "semiempirical/motion/dynamics.hpp"

namespace motion_test {
namespace {

std::vector<double> Draws(int32_t seed, int n, int32_t *after = nullptr) {
  int32_t reset = 1;
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(RandomUniform(&seed, &reset));
  if (after) *after = seed;
  return out;
}

TEST(RandomUniform, FirstDrawsOfKnownSeedsAndTheirEquivalents) {
  ResetRandomState();
  int32_t after = 0;
  const std::vector<double> a = Draws(150889, 5, &after);
  const double expected[] = {0.48037813802037743, 0.05077133153601064, 0.08631910647386296, 0.047673400791288824,
                             0.987133503728861};
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(a[k], expected[k]) << k;
  EXPECT_EQ(after, 400491);
  // Seed 0 behaves as 150889, and s as s + 150889.
  EXPECT_EQ(Draws(0, 5), a);
  const std::vector<double> b = Draws(12345, 5);
  EXPECT_DOUBLE_EQ(b[0], 0.29325443786982247);
  EXPECT_DOUBLE_EQ(b[4], 0.7655600294107349);
  EXPECT_EQ(Draws(12345 + 150889, 5), b);
}

TEST(RandomUniform, OneTableSharedByEveryCallerAndUniformInTheUnitInterval) {
  ResetRandomState();
  int32_t seedA = 777, resetA = 1, seedB = 999, resetB = 0;
  RandomUniform(&seedA, &resetA);
  // B never reseeds: it reads the table that A filled.
  const double fromB = RandomUniform(&seedB, &resetB);
  ResetRandomState();
  int32_t seedC = 777, resetC = 1;
  RandomUniform(&seedC, &resetC);
  int32_t seedD = 999, resetD = 0;
  EXPECT_DOUBLE_EQ(RandomUniform(&seedD, &resetD), fromB);

  double sum = 0, lo = 1, hi = 0;
  int32_t seed = 4242, reset = 1;
  for (int k = 0; k < 20000; ++k) {
    const double u = RandomUniform(&seed, &reset);
    sum += u;
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  EXPECT_GE(lo, 0.0);
  EXPECT_LT(hi, 1.0);
}

TEST(Gauss, WidthZeroConsumesTwelveDrawsAndPairsCorrelateAsAsked) {
  ResetRandomState();
  int32_t seed = 31, reset = 1, after = 0;
  EXPECT_EQ(Gauss(0.0, &seed, &reset), 0.0);
  Draws(31, 12, &after);
  EXPECT_EQ(seed, after);

  int32_t s1 = 5, r1 = 1;
  double x = 0, y = 0;
  Gauss2(2.0, 3.0, 1.0, &x, &y, &s1, &r1);
  EXPECT_NEAR(y, 1.5 * x, 1e-12);

  double sxx = 0, syy = 0, sxy = 0;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    Gauss2(2.0, 0.5, 0.6, &x, &y, &s1, &r1);
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  EXPECT_NEAR(std::sqrt(sxx / n), 2.0, 0.05);
  EXPECT_NEAR(std::sqrt(syy / n), 0.5, 0.0125);
  EXPECT_NEAR(sxy / std::sqrt(sxx * syy), 0.6, 0.02);
}

class Velocities : public MotionModel {};

TEST_F(Velocities, MaxwellBoltzmannSetHasNoMomentumAndTheTemperatureOfItsWidth) {
  Build(60);
  const VelocityPacket pk = TaskVelocityPacket();
  std::vector<double> v(3 * 60);
  AssignVelocity(pk, v.data(), 300.0, 150889);
  double p[3] = {0, 0, 0};
  for (int a = 0; a < 60; ++a)
    for (int c = 0; c < 3; ++c) p[c] += 12.0 * v[3 * a + c];
  for (double x : p) EXPECT_NEAR(x, 0.0, 1e-9);
  // 177 degrees of freedom sampled: within a few per cent of 300 K.
  EXPECT_NEAR(CalcTemperature(pk, v.data()), 300.0, 45.0);
  // The temperature is 2 K / (3 N R) of the velocities.
  double twiceKinetic = 0;
  for (double x : v) twiceKinetic += x * x * 12.0 / 418.4;
  EXPECT_NEAR(CalcTemperature(pk, v.data()), twiceKinetic / (60 * 0.005961575047801146), 1e-9);
  EXPECT_NEAR(KineticEnergyOf(CalcTemperature(pk, v.data())), 0.5 * twiceKinetic, 1e-6);

  ScaleVelocity(pk, v.data(), 2.0);
  EXPECT_NEAR(CalcTemperature(pk, v.data()), 4 * twiceKinetic / (60 * 0.005961575047801146), 1e-9);

  AssignVelocity(pk, v.data(), 0.0, 7);
  for (double x : v) EXPECT_EQ(x, 0.0);
}

TEST_F(Velocities, CappingAtomsDrawNothingAndTheKineticEnergyCountsTheMovingAtoms) {
  Build(5, 2);
  const VelocityPacket pk = TaskVelocityPacket();
  std::vector<double> v(15);
  AssignVelocity(pk, v.data(), 500.0, 11);
  // The capping atoms end with -Vcm, the same for both.
  for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(v[9 + c], v[12 + c]);
  double p[3] = {0, 0, 0};
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) p[c] += 12.0 * v[3 * a + c];
  for (double x : p) EXPECT_NEAR(x, 0.0, 1e-9);
  // Whatever natoms holds, the kinetic energy reported is that of FreeAtoms at T.
  natoms = 50;
  EXPECT_NEAR(KineticEnergyOf(300.0), 5 * 1.5 * 0.00831441 / 4.184 * 300.0, 1e-12);
}

}  // namespace
}  // namespace motion_test
