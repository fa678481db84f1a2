// The methyl radical as a restricted open-shell quartet (three electrons in three orbitals) in
// every NDDO family, against MOPAC 22's QUARTET OPEN(3,3) heats. The half-electron SCF has
// several self-consistent solutions here, 5 to 36 kcal/mol apart, and one of them sits a few
// hundredths of an Angstrom from the others' geometries: a heat that agrees with MOPAC's at
// every geometry of the table, including two that differ by 0.001 A in one bond, is the lowest
// solution at each. The fixtures and the commands that made them: fixtures/methyl_quartet,
// fixtures/README-methyl-quartet.md.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

// MOPAC 22's constants differ slightly from ours (MNDO/d's too in these runs): the heats of
// MOPAC's solution agree within 0.05 kcal/mol; another solution is at least 4 kcal/mol away (1 at
// the displaced geometries).
constexpr double kHeatTolerance = 0.05;

struct QuartetCase {
  const char *method;  // our name
  const char *stem;    // fixture prefix
};

// Our heat of the quartet at the geometry of the MOPAC input stem.mop against that of stem.out.
void ExpectMopacHeat(const char *method, const std::string &stem) {
  const mopac_output::Geometry g = mopac_output::ReadInput(stem + ".mop");
  const double mopac = mopac_output::Heat(stem + ".out");
  ASSERT_EQ(g.Atoms(), 4);
  ASSERT_TRUE(std::isfinite(mopac));

  const frontend::JobRequest req = mopac_output::RequestOn(method, g, 4);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-8;
  const JobOutcome o = RunJob(req, job, "methyl-quartet");
  ASSERT_TRUE(o.ok) << o.ending;
  EXPECT_EQ(o.answers.fConverged, 1);
  EXPECT_NEAR(o.answers.rHeatOfFormation, mopac, kHeatTolerance);
}

class MethylQuartet : public ::testing::TestWithParam<QuartetCase> {};

void PrintTo(const QuartetCase &c, std::ostream *os) { *os << c.method; }

TEST_P(MethylQuartet, HeatsAreMopacsAtEveryGeometry) {
  const QuartetCase &c = GetParam();
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/methyl_quartet/";
  for (const char *geometry : {"planar_100", "planar_110", "pyramidal_105", "stretched_110", "stretched_110_more"}) {
    SCOPED_TRACE(geometry);
    ExpectMopacHeat(c.method, dir + c.stem + "_" + geometry);
  }
}

// Geometries a little off the symmetric ones where the first SCF settles more than 1 kcal/mol
// above the lowest solution, and the trial that reaches the lowest passes within 0.15 (RM1) to
// 0.36 (MNDO) electrons of the first solution's density on its way: a search that took such a
// trial for one returning to the solution in hand would keep the higher heat.
TEST(MethylQuartetDisplaced, TrialsPassingNearTheFirstSolutionReachTheLowest) {
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/methyl_quartet/";
  for (const QuartetCase &c : {QuartetCase{"RM1", "rm1"}, QuartetCase{"PM3", "pm3"}, QuartetCase{"AM1", "am1"},
                               QuartetCase{"MNDO", "mndo"}}) {
    SCOPED_TRACE(c.method);
    ExpectMopacHeat(c.method, dir + c.stem + "_displaced");
  }
}

// Random geometries (C-H 1.00 to 1.20 A, pyramidalised) where the first SCF swings about a
// solution until its cycle limit, and SCF runs from all 210 occupations of its orbitals settle
// 0.8 to 3.2 kcal/mol above MOPAC's heat, or not at all: the lowest is the solution the swinging
// run is settled on.
TEST(MethylQuartetRandom, FirstRunsStoppedByTheCycleLimitSettleOnTheLowest) {
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/methyl_quartet/";
  for (const auto &[method, stem] : {std::pair{"AM1", "am1_random_6"}, std::pair{"PM3", "pm3_random_31"},
                                     std::pair{"AM1", "am1_random_35"}, std::pair{"AM1", "am1_random_39"}}) {
    SCOPED_TRACE(stem);
    ExpectMopacHeat(method, dir + stem);
  }
}

// The planar radical with one hydrogen moved 0.001, 0.005 and 0.01 A away from another,
// perpendicular to the third C-H bond: the degenerate level that the doubly and singly occupied
// orbitals share at D3h splits, and the solution whose orbitals lie the lower way round (2.1
// kcal/mol below the other in AM1 at 0.01 A) is reached only from the pair turned most of the way
// into each other.
TEST(MethylQuartetMoved, SplitLevelJustOffTheSymmetricGeometryTakesTheLowerBranch) {
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/methyl_quartet/";
  for (const char *stem : {"am1", "pm3", "rm1"})
    for (const char *moved : {"_moved_1", "_moved_5", "_moved_10"}) {
      const std::string name = std::string(stem) + moved;
      SCOPED_TRACE(name);
      ExpectMopacHeat(stem[0] == 'a' ? "AM1" : stem[0] == 'p' ? "PM3" : "RM1", dir + name);
    }
}

INSTANTIATE_TEST_SUITE_P(NddoFamilies, MethylQuartet,
                         ::testing::Values(QuartetCase{"MNDO", "mndo"}, QuartetCase{"AM1", "am1"},
                                           QuartetCase{"PM3", "pm3"}, QuartetCase{"RM1", "rm1"},
                                           QuartetCase{"MNDOD", "mndod"}),
                         [](const ::testing::TestParamInfo<QuartetCase> &i) { return std::string(i.param.stem); });

}  // namespace
