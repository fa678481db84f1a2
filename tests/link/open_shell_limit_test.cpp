// Which half-electron solution a restricted open shell reports must not depend on the SCF limit.
//
// AX3 quartets (fixtures/open_shell_limit, fixtures/README-open-shell-limit.md): at the default
// limit and at 1e-10 kcal/mol the heats agree, and neither lies more than 0.1 kcal/mol above
// MOPAC 22's `1SCF QUARTET OPEN(3,3)` (ours may lie below: a symmetry-broken solution MOPAC does
// not reach). The rows are those where the two limits gave different converged solutions, 0.5 to
// 6.3 kcal/mol apart (the cycles at each limit, and the trials of the solution search from
// them, took different paths), one of them 2.8 above MOPAC's. Near a symmetric point of a ring,
// the two limits reach one solution too.
#include <gtest/gtest.h>

#include <array>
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

// The heats of formation of req at the default limit and at 1e-10 kcal/mol, each converged (NaN
// where a job fails).
std::array<double, 2> ConvergedHeats(const frontend::JobRequest &req) {
  std::array<double, 2> heats = {std::nan(""), std::nan("")};
  for (int tight = 0; tight < 2; ++tight) {
    SCOPED_TRACE(tight ? "1e-10" : "default limit");
    frontend::SemiJob job = frontend::SemiJobOf(req);
    if (tight) job.quantum.rConvergence = 1e-10;
    const JobOutcome o = RunJob(req, job, "open-shell-limit", 600);
    EXPECT_TRUE(o.ok) << o.ending;
    EXPECT_EQ(o.answers.fConverged, 1);
    if (o.ok) heats[tight] = o.answers.rHeatOfFormation;
    EXPECT_TRUE(std::isfinite(heats[tight]));
  }
  return heats;
}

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
  const std::array<double, 2> heats = ConvergedHeats(req);
  for (double heat : heats) EXPECT_LE(heat, mopac + kAboveMopac);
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

// The benzene cation, C-C 1.40 A, C-H 1.08 A, carbons first, its second carbon moved 1e-3 A
// along x off D6h. Its state is continued from the symmetric point's, where orientations of the
// partly filled level 7e-8 eV apart reach states here 0.075 kcal/mol apart (MINDO/3: the higher
// was reported at the default limit, the lower at 1e-7 and tighter).
TEST(OpenShellLimit, NearASymmetricRingTheDefaultAndTheTightestLimitReportOneSolution) {
  mopac_output::Geometry g;
  for (int z : {6, 1})
    for (int k = 0; k < 6; ++k) {
      const double a = M_PI * k / 3, r = z == 6 ? 1.40 : 2.48;
      g.z.push_back(z);
      g.xyz.insert(g.xyz.end(), {r * std::cos(a) + (z == 6 && k == 1 ? 1e-3 : 0.0), r * std::sin(a), 0.0});
    }
  frontend::JobRequest req = mopac_output::RequestOn("MINDO3", g, 2);
  req.charge = 1;
  const std::array<double, 2> heats = ConvergedHeats(req);
  EXPECT_NEAR(heats[1], heats[0], kSameHeat);
}

}  // namespace
