// The step schedule, Verlet and Langevin dynamics and Monte Carlo on model potentials.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/util/error.hpp"
#include "motion/motion_model.hpp"
#include "semiempirical/motion/dynamics.hpp"

namespace motion_test {
namespace {

struct ScheduleCase {
  double h, heat, run, cool, tStart, tSim, tFinal, step;
  StepSchedule expected;
};

TEST(SetSteps, PhasesAndIncrementPeriods) {
  const ScheduleCase cases[] = {
      {0.001, 0, 0.1, 0, 300, 300, 300, 10, {0, 100, 0, 100, 100, 0, 0}},
      {0.001, 1.0, 0, 0, 0, 300, 300, 30, {1000, 0, 0, 1000, 1000, 100, 0}},
      {0.001, 0.5, 0.2, 0.3, 300, 300, 100, 20, {500, 200, 300, 1000, 700, 0, 30}},
      {1.0, 1.05, 1.15, 0, 300, 300, 300, 10, {1, 2, 0, 3, 3, 0, 0}},
      {0.001, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const ScheduleCase &c : cases) {
    ComputeInfo = ComputeInfoRecord{};
    ComputeInfo.nCalType = 2;
    ComputeInfo.rStepSize = c.h;
    ComputeInfo.rHeatTime = c.heat;
    ComputeInfo.rRunTime = c.run;
    ComputeInfo.rCoolTime = c.cool;
    ComputeInfo.rStartTemperature = c.tStart;
    ComputeInfo.rSimulationTemperature = c.tSim;
    ComputeInfo.rFinalTemperature = c.tFinal;
    ComputeInfo.rTemperatureStep = c.step;
    StepSchedule s;
    SetSteps(s);
    const StepSchedule &e = c.expected;
    EXPECT_EQ(s.nHeat, e.nHeat);
    EXPECT_EQ(s.nRun, e.nRun);
    EXPECT_EQ(s.nCool, e.nCool);
    EXPECT_EQ(s.nTotal, e.nTotal);
    EXPECT_EQ(s.nHeatRun, e.nHeatRun);
    EXPECT_EQ(s.nUpPeriod, e.nUpPeriod);
    EXPECT_EQ(s.nDownPeriod, e.nDownPeriod);
  }
  // Monte Carlo reads its times as sweep counts.
  ComputeInfo.nCalType = 8;
  ComputeInfo.rStepSize = 0.3;
  ComputeInfo.rRunTime = 5;
  StepSchedule s;
  SetSteps(s);
  EXPECT_EQ(s.nRun, 5);
  // A heating increment too large for the heating time is fatal.
  ComputeInfo = ComputeInfoRecord{};
  ComputeInfo.rStepSize = 0.001;
  ComputeInfo.rHeatTime = 0.001;
  ComputeInfo.rSimulationTemperature = 300;
  ComputeInfo.rTemperatureStep = 0.01;
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [] {
    StepSchedule t;
    SetSteps(t);
  }));
  EXPECT_EQ(ErrorID(), kEmdHeatingTooShort);
}

class Dynamics : public MotionModel {
 protected:
  void Settings(double run, double temperature) {
    ComputeInfo.rStepSize = 0.0005;
    ComputeInfo.rRunTime = run;
    ComputeInfo.rStartTemperature = ComputeInfo.rSimulationTemperature = ComputeInfo.rFinalTemperature =
        temperature;
    ComputeInfo.rTemperatureStep = 10;
    ComputeInfo.nRandomSeed = 150889;
    ComputeInfo.nRefreshCycles = 0;
  }
};

TEST_F(Dynamics, VerletConservesTheTotalEnergyOfAnIsolatedSystem) {
  Build(4);
  // Pairwise springs only: no external force, so the momentum stays zero.
  gModel.energy = [](const std::vector<double> &x) {
    double e = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        double r2 = 0;
        for (int c = 0; c < 3; ++c) r2 += (x[3 * a + c] - x[3 * b + c]) * (x[3 * a + c] - x[3 * b + c]);
        e += 150.0 * (std::sqrt(r2) - 1.5) * (std::sqrt(r2) - 1.5);
      }
    return e;
  };
  Settings(0.2, 300);
  ComputeInfo.nRefreshCycles = 40;
  const int before = gModel.calls;
  Verlet();
  EXPECT_EQ(gModel.calls - before, 401);
  EXPECT_EQ(ComResults.fFinished, 1);
  EXPECT_EQ(FinalOutput, 1);
  EXPECT_NEAR(ComResults.rTime, 0.2, 1e-12);
  EXPECT_GT(ComResults.rTemperature, 1.0);
  EXPECT_NEAR(ComResults.rTotalEnergy, ComResults.rPotentialEnergy + ComResults.rKineticEnergy, 1e-9);
}

// The total energy at the end of runs of growing length from the same start and velocities.
TEST_F(Dynamics, VerletDriftIsSmall) {
  std::vector<double> totals;
  for (double run : {0.01, 0.05, 0.1}) {
    Build(3);
    Settings(run, 200);
    Verlet();
    totals.push_back(ComResults.rTotalEnergy);
  }
  for (double t : totals) EXPECT_NEAR(t, totals.front(), 0.02 * std::fabs(totals.front()) + 0.05);
}

TEST_F(Dynamics, TinyStepEndsTheRunAfterItsMessage) {
  Build(2);
  Settings(0.1, 300);
  ComputeInfo.rStepSize = 1e-8;
  Verlet();
  Langevin();
  EXPECT_EQ(gModel.calls, 0);
}

TEST_F(Dynamics, LangevinWithoutFrictionIsVelocityVerlet) {
  Build(3);
  Settings(0.05, 300);
  ComputeInfo.rFrictionCoefficient = 0;
  const std::vector<double> start = datom;
  Langevin();
  const double e0 = ComResults.rTotalEnergy;
  EXPECT_EQ(ComResults.fFinished, 1);
  EXPECT_EQ(gModel.calls, 101);
  // The same run twice gives the same trajectory: no random number enters after the start.
  const std::vector<double> end = datom;
  Build(3);
  Settings(0.05, 300);
  Langevin();
  EXPECT_EQ(datom, end);
  EXPECT_NEAR(ComResults.rTotalEnergy, e0, 1e-12);
  // Velocity Verlet conserves the energy of the start too.
  Build(3);
  Settings(0.0, 300);
  ComputeInfo.rRunTime = 0.0005;
  Langevin();
  EXPECT_NEAR(ComResults.rTotalEnergy, e0, 0.02 * std::fabs(e0) + 0.05);
  EXPECT_NE(end, start);
}

// The closed forms evaluated with 50 digits (Python mpmath, mp.dps = 50):
//   e1 = exp(-x); e2 = exp(-2x); f1 = (1-e1)/x; f2 = (1-f1)/x; b = (2-(3-4 e1+e2)/x)/x; a2 = 1-e2
TEST(LangevinFactors, AgreeWithHighPrecisionClosedFormsAcrossTheSeriesEdge) {
  struct Row {
    double x, f1, f2, b, a2;
  };
  const Row rows[] = {
      {1e-12, 0.9999999999995, 0.49999999999983333333, 6.6666666666616571774e-13, 1.999999999998e-12},
      {1e-8, 0.99999999500000001667, 0.4999999983333333375, 6.6666666166666669e-9, 1.9999999800000001333e-8},
      {1e-4, 0.99995000166662500083, 0.49998333374999166681, 0.000066661666899991666913, 0.00019998000133326666933},
      {0.01, 0.99501662508319464261, 0.49833749168053573906, 0.006616899169120748098, 0.019801326693244697779},
      {0.3, 0.86393926439427377978, 0.45353578535242073408, 0.16068051814272257377, 0.45118836390597356737},
      {0.4999, 0.78697476332994783661, 0.42613570048020036686, 0.23294212284217332357, 0.63204697558224403606},
      {0.5, 0.78693868057473315279, 0.42612263885053369442, 0.23297279071636549128, 0.6321205588285576784},
      {0.5001, 0.78690260012154694479, 0.42610957784133784284, 0.23300345360462447191, 0.63219412735969362484},
      {2, 0.43233235838169365405, 0.28383382080915317297, 0.38075637351442914682, 0.98168436111126581971},
      {30, 0.033333333333330214126, 0.032222222222222326196, 0.063333333333333749228, 1.0},
  };
  for (const Row &r : rows) {
    const StochasticFactors c = LangevinFactors(r.x);
    EXPECT_NEAR(c.f1, r.f1, 1e-14 * r.f1) << r.x;
    EXPECT_NEAR(c.f2, r.f2, 1e-14 * r.f2) << r.x;
    EXPECT_NEAR(c.b, r.b, 1e-13 * r.b) << r.x;
    EXPECT_NEAR(c.a2, r.a2, 1e-14 * r.a2) << r.x;
    EXPECT_NEAR(c.a1, r.f1 * r.x, 1e-14 * r.f1 * r.x) << r.x;
  }
}

// As the friction vanishes the stochastic step becomes the velocity-Verlet step: the damping,
// the noise and the difference of the two gradient weights all go to zero smoothly.
TEST_F(Dynamics, LangevinWithVanishingFrictionApproachesVelocityVerlet) {
  Build(3);
  Settings(0.05, 300);
  ComputeInfo.rFrictionCoefficient = 0;
  Langevin();
  const std::vector<double> verlet = datom;
  const double e0 = ComResults.rTotalEnergy;
  for (double gamma : {1e-3, 1e-6, 1e-9, 1e-13}) {
    Build(3);
    Settings(0.05, 300);
    ComputeInfo.rFrictionCoefficient = gamma;
    ASSERT_TRUE(RunInErrorFrame("test", __LINE__, [] { Langevin(); })) << "gamma " << gamma;
    // The noise moves an atom by about sqrt(2 gamma kT/m) t^(3/2) (0.07 sqrt(gamma) A here), the
    // damping by gamma t v.
    double worst = 0;
    for (size_t q = 0; q < datom.size(); ++q)
      if (!(std::fabs(datom[q] - verlet[q]) <= worst)) worst = std::fabs(datom[q] - verlet[q]);  // NaN sticks
    EXPECT_LT(worst, 0.5 * std::sqrt(gamma) + 1e-12) << "gamma " << gamma;
    EXPECT_NEAR(ComResults.rTotalEnergy, e0, std::sqrt(gamma) * std::fabs(e0) + 1e-9) << "gamma " << gamma;
  }
}

TEST_F(Dynamics, LangevinWithFrictionHoldsTheBathTemperature) {
  Build(8);
  Settings(0.5, 300);
  ComputeInfo.rFrictionCoefficient = 50;
  ComputeInfo.nRefreshCycles = 1;
  // Friction of 50/ps over 0.5 ps without the random force would leave the atoms near 0 K.
  Langevin();
  EXPECT_EQ(ComResults.fFinished, 1);
  EXPECT_GT(ComResults.rTemperature, 30.0);
  EXPECT_LT(ComResults.rTemperature, 1500.0);
}

TEST_F(Dynamics, MonteCarloAtZeroKelvinAcceptsOnlyDownhillMoves) {
  Build(3);
  ComputeInfo.nCalType = 8;
  ComputeInfo.rStepSize = 0.05;
  ComputeInfo.rRunTime = 30;
  ComputeInfo.nRandomSeed = 99;
  ComputeInfo.nRefreshCycles = 7;
  ModelScf();
  const double start = et;
  MonteCarlo();
  EXPECT_EQ(nAccept + nReject, 90);
  EXPECT_GT(nAccept, 0);
  EXPECT_GT(nReject, 0);
  EXPECT_LT(et, start);
  EXPECT_EQ(ComResults.fFinished, 1);
  EXPECT_DOUBLE_EQ(ComResults.rTime, 30.0);
  EXPECT_NEAR(ComResults.rAcceptanceRatio, double(nAccept) / 90, 1e-12);
  // The seed reported is the generator state that the run advanced.
  EXPECT_EQ(ComResults.rRandomSeed, static_cast<double>(ComputeInfo.nRandomSeed));
  EXPECT_NE(ComputeInfo.nRandomSeed, 99);
  // The energy reported is that of the geometry that stands.
  EXPECT_DOUBLE_EQ(ComResults.rPotentialEnergy, ModelEnergy(datom));
  EXPECT_DOUBLE_EQ(et, ModelEnergy(datom));
}

TEST_F(Dynamics, MonteCarloThatRejectsEverythingReportsTheStart) {
  Build(2);
  datom = gModel.centre;  // at the minimum every move is uphill
  ComputeInfo.nCalType = 8;
  ComputeInfo.rStepSize = 0.2;
  ComputeInfo.rRunTime = 4;
  ComputeInfo.nRefreshCycles = 3;
  MonteCarlo();
  EXPECT_EQ(nAccept, 0);
  EXPECT_EQ(ComResults.rAcceptanceRatio, 0.0);
  EXPECT_EQ(datom, gModel.centre);
  EXPECT_NEAR(ComResults.rPotentialEnergy, 0.0, 1e-12);
  EXPECT_NEAR(et, 0.0, 1e-12);
}

}  // namespace
}  // namespace motion_test
