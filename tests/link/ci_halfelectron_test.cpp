// The half-electron correction of restricted open-shell single points through the real
// programs: the methyl radical as a restricted doublet against MOPAC 22's half-electron heats of
// formation, and the PELMO edition's RM1-type level against the NDO edition's RM1.
#include <gtest/gtest.h>

#include <string>

#include "link/support.hpp"
#include "scf/reference_support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac";

JobOutcome RunDoublet(const std::string &method) {
  frontend::JobRequest req = RequestFor(method, kFixtures + "/geom/methyl_radical.xyz");
  req.multiplicity = 2;
  req.uhf = false;
  return RunRequest(req, "ci-half");
}

double Sum(const std::vector<double> &v) {
  double t = 0;
  for (double x : v) t += x;
  return t;
}

}  // namespace

// Our constants are MOPAC 22's CODATA ones for MNDO, AM1, PM3 and RM1; MNDO/d runs with its own
// constants in MOPAC, whose rows are the same under both labels.
TEST(HalfElectron, MethylRadicalAgainstMopac) {
  const auto rows = scf_test::Mopac22Rows(kFixtures + "/reference.tsv");
  int compared = 0;
  for (const char *method : {"MNDO", "AM1", "PM3", "RM1", "MNDOD"}) {
    SCOPED_TRACE(method);
    const JobOutcome o = RunDoublet(method);
    ASSERT_EQ(o.answers.fConverged, 1) << o.ending;
    EXPECT_NEAR(Sum(o.spins), 1.0, 1e-6);
    for (const scf_test::ReferenceRow &row : rows) {
      if (row.molecule != "methyl_radical" || row.method != method || row.constants != "codata" ||
          row.shell != "half-electron")
        continue;
      EXPECT_NEAR(o.answers.rHeatOfFormation, row.hof, 0.1);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 5);
}

TEST(HalfElectron, PelmoEditionAgreesWithTheNdoEdition) {
  const JobOutcome pelmo = RunDoublet("PELMO3");
  const JobOutcome ndo = RunDoublet("RM1");
  ASSERT_EQ(pelmo.answers.fConverged, 1) << pelmo.ending;
  ASSERT_EQ(ndo.answers.fConverged, 1) << ndo.ending;
  EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
  EXPECT_NEAR(pelmo.answers.rHeatOfFormation, ndo.answers.rHeatOfFormation, 1e-6);
}
