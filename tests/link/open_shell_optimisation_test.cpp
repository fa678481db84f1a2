// Restricted open-shell (half-electron) minimisations of triplet CH2, NO2 and triplet O2 with
// AM1, PM3 and MNDO against MOPAC 22's OPEN(n,m) PRECISE GNORM=0.01 from the same start, and the
// vibrations of NO2 against MOPAC's FORCE. As in the closed-shell comparisons, the heats are
// compared after removing the constant offset of MOPAC 22's newer constants (our heat minus
// MOPAC's at MOPAC's optimised geometry). The fixtures and the commands that made them:
// fixtures/open_shell, fixtures/README-open-shell.md.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

// The 0.0003 kcal/mol this system claims, with a margin (the largest difference is 0.00021, MNDO
// triplet CH2). The heat at a minimum moves only to second order with an error of the gradient:
// a forward difference of the correction still ends within this (the gradient test and the
// balance check of the sent gradient catch that slip).
constexpr double kHeatTolerance = 0.0005;  // kcal/mol, after removing the offset

std::string FixturePath(const std::string &name) {
  return std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/open_shell/" + name;
}

using mopac_output::Geometry;

struct OpenShellCase {
  const char *molecule;  // fixture stem
  const char *method;
  int multiplicity;
};

// One orlondo job on geometry g as a restricted open shell; `adjust` sets the task.
JobOutcome RunOn(const OpenShellCase &c, const Geometry &g, const std::function<void(frontend::SemiJob &)> &adjust,
                 frontend::DecodedResults *decoded = nullptr, const std::string &task = "single-point") {
  frontend::JobRequest req = mopac_output::RequestOn(c.method, g, c.multiplicity);
  req.task = task;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-8;
  job.compute.nRefreshCycles = 100000;
  adjust(job);
  return RunJob(req, job, "openshell-opt", 240, decoded);
}

std::string Stem(const OpenShellCase &c) {
  std::string m = c.method;
  for (char &ch : m) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return std::string(c.molecule) + "_" + m;
}

class OpenShellMinimisation : public ::testing::TestWithParam<OpenShellCase> {};

void PrintTo(const OpenShellCase &c, std::ostream *os) { *os << c.molecule << " " << c.method; }

// Eigenvector following from MOPAC's start ends at MOPAC's minimum within 0.0005 kcal/mol. The
// gradient of the SCF densities alone left these 0.05 to 1.4 kcal/mol above it.
TEST_P(OpenShellMinimisation, ReachesMopacMinimum) {
  const OpenShellCase &c = GetParam();
  const std::string stem = Stem(c);
  const Geometry start = mopac_output::ReadInput(FixturePath("opt_" + stem + ".mop"));
  const Geometry atMinimum = mopac_output::ReadInput(FixturePath("sp_" + stem + ".mop"));
  const double mopacMinimum = mopac_output::Heat(FixturePath("opt_" + stem + ".out"));
  const double mopacSinglePoint = mopac_output::Heat(FixturePath("sp_" + stem + ".out"));
  ASSERT_TRUE(std::isfinite(mopacMinimum) && std::isfinite(mopacSinglePoint));

  const JobOutcome sp = RunOn(c, atMinimum, [](frontend::SemiJob &job) { job.compute.nCalType = 0; });
  ASSERT_TRUE(sp.ok) << sp.ending;
  const double offset = sp.answers.rHeatOfFormation - mopacSinglePoint;
  EXPECT_LT(std::fabs(offset), 0.05);

  const JobOutcome opt = RunOn(c, start, [](frontend::SemiJob &job) {
    job.compute.nCalType = 1;
    job.compute.nOptimizer = 4;
    job.compute.nMaxCycles = 200;
    job.compute.rRmsGradientLimit = 0.01;
  });
  ASSERT_TRUE(opt.ok) << opt.ending;
  EXPECT_EQ(opt.answers.fConverged, 1);
  const double difference = opt.answers.rHeatOfFormation - offset - mopacMinimum;
  EXPECT_NEAR(difference, 0.0, kHeatTolerance);
  std::printf("[ table ] %-12s %-5s MOPAC %10.5f  ours %10.5f  offset %8.5f  difference %8.5f  points %d\n",
              c.molecule, c.method, mopacMinimum, opt.answers.rHeatOfFormation, offset, difference,
              opt.answers.nPoints);
}

INSTANTIATE_TEST_SUITE_P(
    TripletsAndDoublets, OpenShellMinimisation,
    ::testing::Values(OpenShellCase{"ch2_triplet", "AM1", 3}, OpenShellCase{"ch2_triplet", "PM3", 3},
                      OpenShellCase{"ch2_triplet", "MNDO", 3}, OpenShellCase{"no2", "AM1", 2},
                      OpenShellCase{"no2", "PM3", 2}, OpenShellCase{"no2", "MNDO", 2},
                      OpenShellCase{"o2_triplet", "AM1", 3}, OpenShellCase{"o2_triplet", "PM3", 3},
                      OpenShellCase{"o2_triplet", "MNDO", 3}),
    [](const ::testing::TestParamInfo<OpenShellCase> &i) { return Stem(i.param); });

// The three frequencies of NO2 at MOPAC's minimum within 1 % of MOPAC's FORCE.
TEST(OpenShellVibrations, NitrogenDioxideMatchesMopacForce) {
  const struct {
    const char *method;
    double frequencies[3];  // MOPAC 22 FORCE, cm-1
  } cases[] = {{"AM1", {693.20, 1769.44, 2284.28}}, {"MNDO", {676.05, 1830.02, 2287.98}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const OpenShellCase oc{"no2", c.method, 2};
    const Geometry g = mopac_output::ReadInput(FixturePath("force_" + Stem(oc) + ".mop"));
    frontend::DecodedResults d;
    const JobOutcome r = RunOn(oc, g, [](frontend::SemiJob &job) { job.quantum.fRecalculate = 1; }, &d, "vibrations");
    ASSERT_TRUE(r.ok) << r.ending;
    const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
    ASSERT_NE(ir, nullptr);
    ASSERT_EQ(ir->modes.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const double ours = ir->modes[static_cast<size_t>(k)].rFrequency;
      EXPECT_NEAR(ours / c.frequencies[k], 1.0, 0.01) << k;
      std::printf("[ table ] NO2 %-4s mode %d  MOPAC %8.2f  ours %8.2f  (%+.2f %%)\n", c.method, k + 1,
                  c.frequencies[k], ours, 100.0 * (ours / c.frequencies[k] - 1.0));
    }
  }
}

}  // namespace
