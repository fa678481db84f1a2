// PELMO/3 through orlopelmo with the project's RM1-type rows against the same molecules through
// orlondo's RM1 and against MOPAC 22's RM1.
#include <gtest/gtest.h>

#include <cmath>

#include "link/support.hpp"
#include "scf/reference_support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac";

JobOutcome RunMethod(const std::string &method, const std::string &molecule) {
  return RunRequest(RequestFor(method, kFixtures + "/geom/" + molecule + ".xyz"), "pelmo3");
}

}  // namespace

TEST(Pelmo3, SameEnergyAsRm1OfTheNdoEditionAndMopacsRm1) {
  const auto rows = scf_test::Mopac22Rows(kFixtures + "/reference.tsv");
  int compared = 0;
  for (const char *molecule : {"water", "methane", "ammonia", "formaldehyde", "fluoromethane", "methanol",
                               "acetonitrile", "hydrogen_sulfide", "chloromethane", "phosphine", "bromomethane",
                               "formic_acid"}) {
    SCOPED_TRACE(molecule);
    const JobOutcome pelmo = RunMethod("PELMO3", molecule);
    const JobOutcome ndo = RunMethod("RM1", molecule);
    ASSERT_EQ(pelmo.answers.fConverged, 1) << pelmo.ending;
    ASSERT_EQ(ndo.answers.fConverged, 1) << ndo.ending;
    // One model, one set of rows: the energies agree; the dipoles differ a little because the
    // two editions' hybrid dipole constants differ.
    EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
    EXPECT_NEAR(pelmo.answers.rHeatOfFormation, ndo.answers.rHeatOfFormation, 1e-6);
    EXPECT_NEAR(pelmo.answers.rDipoleTotal, ndo.answers.rDipoleTotal, 0.005);
    ASSERT_EQ(pelmo.charges.size(), ndo.charges.size());
    for (size_t i = 0; i < pelmo.charges.size(); ++i) EXPECT_NEAR(pelmo.charges[i], ndo.charges[i], 1e-8);

    for (const scf_test::ReferenceRow &row : rows) {
      if (row.molecule != molecule || row.method != "RM1" || row.constants != "codata") continue;
      EXPECT_NEAR(pelmo.answers.rHeatOfFormation, row.hof, 0.1);
      EXPECT_NEAR(pelmo.answers.rDipoleTotal, row.dipole, 0.02);
      ASSERT_EQ(pelmo.charges.size(), row.charges.size());
      for (size_t i = 0; i < row.charges.size(); ++i) EXPECT_NEAR(pelmo.charges[i], row.charges[i], 0.002);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 12);
}
