// Steepest descent, Fletcher-Reeves, Polak-Ribiere and conjugate directions on model potentials:
// convergence to the minimum, the counters and flags, and the ends of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>

#include "lib/util/error.hpp"
#include "motion/motion_model.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/optimisers.hpp"
#include "frame/scratch_dir.hpp"

namespace motion_test {
namespace {

enum Kind { kSteepest, kFletcher, kPolak, kPowell };
const char *const kKindNames[] = {"SteepestDescent", "FletcherReeves", "PolakRibiere", "Powell"};

int RunOptimiser(Kind kind, double limit, int cycles) {
  switch (kind) {
    case kSteepest:
      return SteepestDescent(limit, cycles);
    case kFletcher:
      FletcherReeves(limit, cycles);
      break;
    case kPolak:
      PolakRibiere(limit, cycles);
      break;
    case kPowell:
      return ConjugateDirection(limit, cycles);
  }
  return ComResults.nCycle;
}

class Optimisers : public MotionModel, public ::testing::WithParamInterface<Kind> {};

TEST_P(Optimisers, ReachTheMinimumOfAnAnisotropicWellAndFinishWithAFinalCalculation) {
  Build(3, 1);
  const std::vector<double> capping(datom.begin() + 6, datom.end());
  ModelScf();
  const double limit = GetParam() == kPowell ? 1e-7 : 0.01;
  const int cycles = GetParam() == kSteepest ? 2000 : 200;
  RunOptimiser(GetParam(), limit, cycles);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_EQ(FinalOutput, 1);
  EXPECT_LT(Distance(), GetParam() == kPowell ? 2e-3 : 1e-3);
  EXPECT_LT(ComResults.nCycle, cycles);
  EXPECT_GT(ComResults.nCycle, 0);
  // The capping atom never moves.
  EXPECT_EQ(std::vector<double>(datom.begin() + 6, datom.end()), capping);
  // The last calculation was at the final geometry.
  EXPECT_DOUBLE_EQ(et, ModelEnergy(datom));
}

TEST_P(Optimisers, CycleLimitEndsUnconvergedWithoutAFinalCalculation) {
  Build(4);
  ModelScf();
  // Powell's tolerance is on the energy change of a sweep: 0 never passes.
  const double limit = GetParam() == kPowell ? 0.0 : 1e-9;
  const int result = RunOptimiser(GetParam(), limit, 2);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(FinalOutput, 0);
  EXPECT_EQ(ComResults.nCycle, 2);
  EXPECT_EQ(result, 2);

  Build(4);
  ModelScf();
  const int calls = gModel.calls;
  EXPECT_EQ(RunOptimiser(GetParam(), 1e-9, 0), 0);
  EXPECT_EQ(gModel.calls, calls);
  EXPECT_EQ(ComResults.fConverged, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Optimisers, ::testing::Values(kSteepest, kFletcher, kPolak, kPowell),
                         [](const ::testing::TestParamInfo<Kind> &i) { return std::string(kKindNames[i.param]); });

TEST_F(MotionModel, AConvergedStartMakesOnlyTheFinalCalculation) {
  for (Kind kind : {kSteepest, kFletcher, kPolak}) {
    Build(3);
    datom = gModel.centre;
    ModelScf();
    RunOptimiser(kind, 0.1, 50);
    EXPECT_EQ(gModel.calls, 2) << kind;
    EXPECT_EQ(ComResults.fConverged, 1);
    EXPECT_EQ(ComResults.nCycle, kind == kSteepest ? 1 : 0);
    EXPECT_EQ(ComResults.nPoints, 1);
  }
}

TEST_F(MotionModel, SteepestDescentStopsWhenEveryStepRaisesTheEnergy) {
  Build(2);
  // An energy that rises at every call halves the step until it falls below 1e-6.
  gModel.energy = [](const std::vector<double> &x) { return 10.0 * gModel.calls + x[0]; };
  ModelScf();
  const int result = SteepestDescent(0.001, 1000);
  // s starts at 0.002 |g| = 0.002 and halves: 0.002 / 2^11 < 1e-6 after cycle 11.
  EXPECT_EQ(result, 11);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(ComResults.nPoints, 11);
}

TEST_F(MotionModel, ConjugateGradientsCountEveryEnergyEvaluation) {
  for (Kind kind : {kFletcher, kPolak}) {
    Build(3);
    ModelScf();
    const int before = gModel.calls;
    RunOptimiser(kind, 0.01, 100);
    // nPoints counts the driver's start calculation and every trial point, not the final one.
    EXPECT_EQ(ComResults.nPoints, gModel.calls - before) << kind;
  }
}

TEST_F(MotionModel, RefreshPeriodZeroReportsNothingDuringTheRun) {
  EXPECT_FALSE(ReportDue(5, 0));
  EXPECT_FALSE(ReportDue(5, -2));
  EXPECT_TRUE(ReportDue(6, 3));
  EXPECT_FALSE(ReportDue(7, 3));
  Build(2);
  ComputeInfo.nRefreshCycles = 0;
  ModelScf();
  SteepestDescent(0.01, 3);
  EXPECT_EQ(ComResults.nCycle, 3);
}

// Surfaces on which a line search can run away: a slope without a bottom, and the same slope
// on which the evaluation fails (not a number) beyond x = 3 of the first atom. Every run must
// end, unconverged, with a warning, at a finite geometry no farther than the bound, with the
// energy and gradient of that geometry as the last evaluation.
class RunawaySurfaces : public MotionModel, public ::testing::WithParamInterface<std::tuple<Kind, bool>> {
 protected:
  void SetUp() override {
    ResetErrorState();
    InstallTextSeam();
    outputfile = testing_support::ScratchFile();
  }
  void TearDown() override {
    if (outputfile) std::fclose(outputfile);
    outputfile = nullptr;
    MotionModel::TearDown();
  }
  std::string Texts() {
    std::fflush(outputfile);
    std::rewind(outputfile);
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, outputfile)) > 0) text.append(buf, got);
    return text;
  }
};

double RunawayEnergy(const std::vector<double> &x, bool failing) {
  if (gModel.calls > 5000) throw std::runtime_error("the optimiser does not stop");
  if (failing && x[0] > 3.0) return std::nan("");
  double e = 0;
  for (double q : x) e -= 5.0 * q;
  return e;
}

TEST_P(RunawaySurfaces, StopWithAWarningAtAFiniteGeometry) {
  const auto [kind, failing] = GetParam();
  Build(2);
  gModel.energy = [failing = failing](const std::vector<double> &x) { return RunawayEnergy(x, failing); };
  const std::vector<double> start = datom;
  ModelScf();
  RunOptimiser(kind, 0.01, 1000);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(FinalOutput, 0);
  double far = 0;
  for (size_t q = 0; q < datom.size(); ++q) {
    ASSERT_TRUE(std::isfinite(datom[q])) << q;
    far = std::max(far, std::fabs(datom[q] - start[q]));
  }
  // A line search moves no coordinate more than 100 A; steepest descent stops once its step has
  // grown beyond 100 A, after a path of at most 100 (1 + 1/1.2 + 1/1.2^2 + ...) = 600 A.
  EXPECT_LE(far, (kind == kSteepest ? 600.0 : 100.0) + 1e-9);
  if (failing) {
    EXPECT_LE(datom[0], 3.0);
  }
  ASSERT_TRUE(std::isfinite(et));
  EXPECT_DOUBLE_EQ(et, ModelEnergy(datom));
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(gradient[q], -5.0, 1e-6) << q;
  EXPECT_NE(Texts().find(failing ? "not a finite number" : "unbounded below"), std::string::npos) << Texts();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunawaySurfaces,
                         ::testing::Combine(::testing::Values(kSteepest, kFletcher, kPolak), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, bool>> &i) {
                           return std::string(kKindNames[std::get<0>(i.param)]) +
                                  (std::get<1>(i.param) ? "_NonFinite" : "_Unbounded");
                         });

TEST_F(MotionModel, NewPositionSkipsCappingAtomsInBothLayouts) {
  Build(4, 0);
  atom[1].unselected = -1;
  const std::vector<double> start = datom;
  const double packed[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 9, 9, 9};
  NewPosition(packed, 0.5, 1);
  EXPECT_DOUBLE_EQ(datom[0] - start[0], 0.5);
  EXPECT_DOUBLE_EQ(datom[3] - start[3], 0.0);
  EXPECT_DOUBLE_EQ(datom[6] - start[6], 1.0);
  EXPECT_DOUBLE_EQ(datom[9] - start[9], 1.5);
  datom = start;
  NewPosition(packed, 0.5, 0);
  EXPECT_DOUBLE_EQ(datom[3] - start[3], 0.0);
  EXPECT_DOUBLE_EQ(datom[6] - start[6], 1.5);
  EXPECT_DOUBLE_EQ(datom[9] - start[9], 4.5);
}

TEST_F(MotionModel, NewminFindsTheVertexOfAParabolaAndKeepsDegenerateComponents) {
  Build(1);
  gModel.energy = [](const std::vector<double> &x) { return 3.0 * (x[0] - 0.7) * (x[0] - 0.7); };
  lambda = 0.5;
  double p[3] = {0.0, 0.2, 0.3}, energy = 0, step = 0;
  const double xi[3] = {1.0, 0.0, 0.0};
  newmin(p, xi, 3, &energy, &step);
  EXPECT_NEAR(p[0], 0.7, 1e-9);
  EXPECT_NEAR(energy, 0.0, 1e-12);
  EXPECT_NEAR(step, 0.7, 1e-9);
  EXPECT_EQ(p[1], 0.2);
  EXPECT_EQ(p[2], 0.3);
}

}  // namespace
}  // namespace motion_test

namespace motion_test {
namespace {

// With a CI root followed, the SCF's CI reports that root's energy (the link tests check it
// against MOPAC): the optimiser minimises the energy as the SCF reports it, adding nothing, and
// refuses a root beyond the CI's states.
TEST_F(MotionModel, ConjugateDirectionsMinimiseTheEnergyOfTheCIRootAsked) {
  Build(1);
  gModel.energy = [](const std::vector<double> &x) { return 3.0 * (x[0] - 0.7) * (x[0] - 0.7) + 5.0; };
  QuantumInfo.nOptimizedState = 2;
  QuantumInfo.nOptimizedCIRoot = 1;
  NumConfig = 3;
  CIEigenv = {-1.0, -0.5, 0.25};  // eV for AM1
  lambda = 0.5;
  double p[3] = {0.0, 0.2, 0.3}, energy = 0, step = 0;
  const double xi[3] = {1.0, 0.0, 0.0};
  newmin(p, xi, 3, &energy, &step);
  EXPECT_NEAR(p[0], 0.7, 1e-9);
  EXPECT_NEAR(energy, 5.0, 1e-9);
  EXPECT_NEAR(ConjDirEnergy, 5.0 - AtomTotalEnergy, 1e-9);

  QuantumInfo.nOptimizedCIRoot = 3;
  ModelScf();
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [] { ConjugateDirection(0.001, 5); }));
  EXPECT_EQ(ErrorID(), kEmdCIRootTooHigh);
  QuantumInfo = QuantumInfoRecord{};
  CIEigenv = {};
  NumConfig = 0;
}

}  // namespace
}  // namespace motion_test
