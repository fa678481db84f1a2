// Which half-electron solution a restricted open shell reports must not depend on the SCF limit.
//
// AX3 quartets (fixtures/open_shell_limit, fixtures/README-open-shell-limit.md): at the default
// limit and at 1e-10 kcal/mol the heats agree, and neither lies more than 0.1 kcal/mol above
// MOPAC 22's `1SCF QUARTET OPEN(3,3)` (ours may lie below: a symmetry-broken solution MOPAC does
// not reach). The rows are those where the two limits gave different converged solutions, 0.5 to
// 6.3 kcal/mol apart (the cycles at each limit, and the trials of the solution search from
// them, took different paths), one of them 2.8 above MOPAC's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

// MOPAC 22's newer constants move its heats by a few 0.01 kcal/mol.
constexpr double kAboveMopac = 0.1;
// The same solution converged to 1e-5 and to 1e-10 kcal/mol: its heat moves by up to 0.003
// (the half-electron correction is first order in the density); another solution is 0.5 away.
constexpr double kSameHeat = 0.01;

struct LimitCase {
  const char *method;
  const char *stem;  // fixture prefix
  int charge;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.method << " " << c.stem; }

class OpenShellLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OpenShellLimit, TheDefaultAndTheTightestLimitReportOneSolutionAtMostMopacs) {
  const LimitCase &c = GetParam();
  const std::string stem = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/open_shell_limit/" + c.stem;
  const mopac_output::Geometry g = mopac_output::ReadInput(stem + ".mop");
  const double mopac = mopac_output::Heat(stem + ".out");
  ASSERT_EQ(g.Atoms(), 4);
  ASSERT_TRUE(std::isfinite(mopac));
  frontend::JobRequest req = mopac_output::RequestOn(c.method, g, 4);
  req.charge = c.charge;
  double heats[2] = {0, 0};
  for (int tight = 0; tight < 2; ++tight) {
    SCOPED_TRACE(tight ? "1e-10" : "default limit");
    frontend::SemiJob job = frontend::SemiJobOf(req);
    if (tight) job.quantum.rConvergence = 1e-10;
    const JobOutcome o = RunJob(req, job, "open-shell-limit", 600);
    ASSERT_TRUE(o.ok) << o.ending;
    EXPECT_EQ(o.answers.fConverged, 1);
    heats[tight] = o.answers.rHeatOfFormation;
    ASSERT_TRUE(std::isfinite(heats[tight]));
    EXPECT_LE(heats[tight], mopac + kAboveMopac);
  }
  EXPECT_NEAR(heats[1], heats[0], kSameHeat);
}

INSTANTIATE_TEST_SUITE_P(Quartets, OpenShellLimit,
                         ::testing::Values(LimitCase{"PM3", "bh3m_16_pm3", -1}, LimitCase{"PM3", "bh3m_7_pm3", -1},
                                           LimitCase{"MNDO", "cf3_12_mndo", 0}, LimitCase{"MNDO", "cf3_16_mndo", 0},
                                           LimitCase{"AM1", "cf3_19_am1", 0}, LimitCase{"MNDO/d", "cf3_8_mndod", 0},
                                           LimitCase{"PM3", "cf3_c3v_dz_pm3", 0}, LimitCase{"AM1", "sih3_16_am1", 0},
                                           // The solution chosen at the default limit was a point the
                                           // cycles pass on their way to another (5.9 and 0.1 kcal/mol
                                           // above it), reported only at the default limit.
                                           LimitCase{"MNDO", "cf3_6_mndo", 0}, LimitCase{"MNDO/d", "cf3_6_mndod", 0},
                                           LimitCase{"MNDO/d", "cf3_9_mndod", 0},
                                           // The solution search stopped 0.46 to 0.73 kcal/mol above
                                           // MOPAC's: the lowest is two exchanges from the first.
                                           LimitCase{"AM1", "sih3_3_am1", 0}, LimitCase{"AM1", "sih3_21_am1", 0},
                                           LimitCase{"PM3", "cf3_11_pm3", 0}),
                         [](const ::testing::TestParamInfo<LimitCase> &i) { return std::string(i.param.stem); });

}  // namespace
