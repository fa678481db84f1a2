// Optimisations and dynamics through the real orlondo: AM1 optimisations of distorted water and
// formaldehyde against MOPAC 22's AM1 PRECISE optimisations from the same start (fixtures), with
// their intermediate reports; a constant-energy dynamics run, a Langevin run and a Monte Carlo
// run with their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

// Both coordinate lists follow the atom order of the .mop file, so atom i owns entries 3i to 3i+2
// in each of them. The comparisons index the program's result and the reference with the same atom
// numbers and rely on that shared order.
struct Reference {
  std::vector<int> z;
  std::vector<double> start, final;  // triples, Angstrom
  double heat = 0;
};

std::string FixtureDir() { return std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures"; }

// The start geometry of a .mop file and the final heat and coordinates of its .out file.
Reference ReadReference(const std::string &name) {
  const std::string stem = FixtureDir() + "/" + name;
  const mopac_output::Geometry g = mopac_output::ReadInput(stem + ".mop");
  Reference r;
  r.z = g.z;
  r.start = g.xyz;
  r.heat = mopac_output::Heat(stem + ".out");
  r.final = mopac_output::FinalCoordinates(stem + ".out", g.z.size());
  return r;
}

using mopac_output::AngleDegrees;
using mopac_output::Distance;

struct TaskRun {
  frontend::RunResult run;
  frontend::DecodedResults decoded;
};

// Writes the start geometry as an XYZ file, lets the front end build the AM1 job from it, runs the
// program on the job's script and decodes what came back. The tag names both fresh directories,
// one for the input and one for the run. The adjust argument is a plain function pointer, so a
// lambda passed for it cannot capture.
TaskRun RunTask(const Reference &ref, const std::string &task, void (*adjust)(ComputeInfoRecord &), const std::string &tag) {
  frontend::JobRequest req = RequestFor("AM1", WriteXyz(FreshDir(tag + "-xyz"), "start", ref.z, ref.start));
  req.task = task;
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  // This must stand between building the job and ScriptOf: the front end has filled the compute
  // record by now, so the test overrides just the fields it names, and a later change would not
  // reach the script.
  adjust(job.compute);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  o.timeoutSeconds = 240;
  frontend::PrepareRun(req, o);
  TaskRun r;
  r.run = frontend::Run(o, frontend::ScriptOf(job));
  r.decoded = frontend::DecodeResults(frontend::ContextOf(req), r.run);
  return r;
}

// The program ended normally without an error text and every message fitted a block.
::testing::AssertionResult Clean(const TaskRun &r) {
  // The checks go from the coarsest to the finest, so a run that ended badly is reported by its
  // ending and not by the decoding problems that may follow from it.
  if (!r.run.Exited(0)) return ::testing::AssertionFailure() << r.run.Ending();
  if (!r.run.Texts(MSG_ERROR).empty()) return ::testing::AssertionFailure() << r.run.Texts(MSG_ERROR).front();
  if (!r.decoded.problems.empty()) return ::testing::AssertionFailure() << r.decoded.problems.front();
  return ::testing::AssertionSuccess();
}

// The fixture name must start with the seven characters "motion_", because the test-name generator
// below cuts them off without looking.
struct OptCase {
  const char *fixture;
  int optimizer;
};

class MotionOptimisation : public ::testing::TestWithParam<OptCase> {};

TEST_P(MotionOptimisation, ReachesMopacGeometryAndHeatWithIntermediateReports) {
  const OptCase &c = GetParam();
  const Reference ref = ReadReference(c.fixture);
  ASSERT_EQ(ref.final.size(), ref.start.size());
  // The lambda has to convert to a function pointer and so cannot capture the case; a static local
  // can be used without capture. It is assigned separately because an initialiser would run for
  // the first parameter only.
  static int optimizer;
  optimizer = c.optimizer;
  const TaskRun r = RunTask(ref, "optimize", [](ComputeInfoRecord &ci) {
    ci.nOptimizer = optimizer;
    ci.rRmsGradientLimit = 0.01;
    ci.nMaxCycles = 500;
    // A report every second cycle is what the even-cycle check below relies on.
    ci.nRefreshCycles = 2;
  }, std::string("motion-opt-") + c.fixture);
  ASSERT_TRUE(Clean(r));

  const std::vector<const frontend::DecodedBlock *> answers = r.decoded.All("answers");
  // One intermediate report and the final one are the least that shows both kinds; the assertion
  // also protects back() from an empty list. The final report is left out of the even-cycle check,
  // as convergence may come on an odd cycle.
  ASSERT_GE(answers.size(), 2u);
  // Intermediate reports say the run goes on; the last says it finished and converged.
  for (size_t k = 0; k + 1 < answers.size(); ++k) {
    EXPECT_EQ(answers[k]->answers.fFinished, 0);
    EXPECT_EQ(answers[k]->answers.nCycle % 2, 0);
  }
  const ComResultsRecord &last = answers.back()->answers;
  EXPECT_EQ(last.fFinished, 1);
  EXPECT_EQ(last.fConverged, 1);
  EXPECT_NEAR(last.rHeatOfFormation, ref.heat, 0.05);

  const frontend::DecodedBlock *coords = r.decoded.Last("coordinates");
  ASSERT_NE(coords, nullptr);
  const std::vector<double> &x = coords->values;
  const int n = static_cast<int>(ref.z.size());
  // Distances and angles do not change when a molecule is shifted or turned, so the two programs
  // may place it differently in space.
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      EXPECT_NEAR(Distance(x, a, b), Distance(ref.final, a, b), 0.005) << a << "-" << b;
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      // Starting d after a takes each angle once, since a-b-d equals d-b-a: three angles for
      // water, twelve for formaldehyde.
      for (int d = a + 1; d < n; ++d) {
        if (b == a || b == d) continue;
        EXPECT_NEAR(AngleDegrees(x, a, b, d), AngleDegrees(ref.final, a, b, d), 0.5) << a << b << d;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Am1, MotionOptimisation,
                         ::testing::Values(OptCase{"motion_water_am1", 2}, OptCase{"motion_formaldehyde_am1", 2},
                                           OptCase{"motion_water_am1", 1}, OptCase{"motion_formaldehyde_am1", 0},
                                           OptCase{"motion_water_am1", 5}),
                         [](const ::testing::TestParamInfo<OptCase> &i) {
                           // "motion_water_am1" with optimizer 2 becomes "water_am1_kind2".
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // and underscores, so no pair of fixture and optimizer may be listed
                           // twice.
                           return std::string(i.param.fixture + 7) + "_kind" + std::to_string(i.param.optimizer);
                         });

TEST(MotionDynamics, ConstantEnergyRunConservesTheTotalEnergy) {
  const Reference ref = ReadReference("motion_water_am1");
  const TaskRun r = RunTask(ref, "dynamics", [](ComputeInfoRecord &ci) {
    // 0.05 / 0.0002 gives 250 steps; with a report every 25 steps and one at step 0 that makes the
    // 11 blocks expected below.
    ci.rRunTime = 0.05;
    ci.rStepSize = 0.0002;
    ci.rSimulationTemperature = ci.rStartTemperature = ci.rFinalTemperature = 300;
    // The total energy can be expected to stay constant only while no heat bath exchanges energy
    // with the molecule.
    ci.fBathCoupling = 0;
    ci.nRefreshCycles = 25;
  }, "motion-md");
  ASSERT_TRUE(Clean(r));
  const std::vector<const frontend::DecodedBlock *> answers = r.decoded.All("answers");
  ASSERT_EQ(answers.size(), 11u);  // steps 0, 25, ..., 250
  EXPECT_EQ(r.decoded.All("velocities").size(), 11u);
  const double e0 = answers.front()->answers.rTotalEnergy;
  for (const frontend::DecodedBlock *a : answers) {
    // Each report is compared with the first one and not with its neighbour, so a slow drift
    // cannot pass in small pieces.
    EXPECT_NEAR(a->answers.rTotalEnergy, e0, 0.1) << a->answers.rTime;
    EXPECT_NEAR(a->answers.rTotalEnergy, a->answers.rPotentialEnergy + a->answers.rKineticEnergy, 1e-9);
  }
  EXPECT_EQ(answers.back()->answers.fFinished, 1);
  EXPECT_NEAR(answers.back()->answers.rTime, 0.05, 1e-9);
  // The start geometry was distorted: kinetic energy comes and goes.
  EXPECT_GT(answers.back()->answers.rKineticEnergy, 0.0);
}

TEST(MotionDynamics, LangevinAndMonteCarloRunTheirCyclesAndReport) {
  const Reference ref = ReadReference("motion_formaldehyde_am1");
  const TaskRun l = RunTask(ref, "langevin", [](ComputeInfoRecord &ci) {
    ci.rRunTime = 0.01;
    ci.rStepSize = 0.0005;
    ci.rFrictionCoefficient = 20;
    ci.nRefreshCycles = 5;
  }, "motion-langevin");
  ASSERT_TRUE(Clean(l));
  const std::vector<const frontend::DecodedBlock *> la = l.decoded.All("answers");
  ASSERT_EQ(la.size(), 5u);  // steps 0, 5, 10, 15, 20
  EXPECT_EQ(la.back()->answers.fFinished, 1);
  EXPECT_NEAR(la.back()->answers.rTime, 0.01, 1e-9);
  EXPECT_GT(la.back()->answers.rTemperature, 0.0);

  const TaskRun m = RunTask(ref, "monte-carlo", [](ComputeInfoRecord &ci) {
    // In a Monte Carlo job this field counts sweeps, not time: 4 sweeps reported every 2 give
    // three blocks, and rTime ends at exactly 4.
    ci.rRunTime = 4;
    ci.rHeatTime = ci.rCoolTime = 0;
    ci.rStepSize = 0.02;
    ci.nRefreshCycles = 2;
    ci.nRandomSeed = 2024;
  }, "motion-mc");
  ASSERT_TRUE(Clean(m));
  const std::vector<const frontend::DecodedBlock *> ma = m.decoded.All("answers");
  ASSERT_EQ(ma.size(), 3u);  // sweeps 0, 2, 4
  const ComResultsRecord &end = ma.back()->answers;
  EXPECT_EQ(end.fFinished, 1);
  EXPECT_DOUBLE_EQ(end.rTime, 4.0);
  EXPECT_GT(end.rAcceptanceRatio, 0.0);
  EXPECT_LE(end.rAcceptanceRatio, 1.0);
  // The report gives the seed as it stands after the run, so it must have moved on from the 2024
  // that the job sent.
  EXPECT_NE(end.rRandomSeed, 2024.0);
  EXPECT_NEAR(end.rTotalEnergy, end.rPotentialEnergy + end.rKineticEnergy, 1e-9);
}

}  // namespace
