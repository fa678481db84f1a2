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
