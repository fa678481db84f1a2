// AX3 radicals as restricted open-shell quartets near C3v, against MOPAC 22's QUARTET OPEN(3,3)
// heats: among the half-electron solutions the one reported is no higher than the one MOPAC 22
// reaches (it may be lower: a solution that breaks the symmetry, which MOPAC 22 does not reach).
// At these geometries the trials that lead to the lowest solution start far above the first
// one and fall from there; a search that dropped them reported 10.2 (SiH3) and 0.2 (CF3) kcal/mol
// above MOPAC 22. The fixtures and the commands that made them: fixtures/ax3_quartet,
// fixtures/README-ax3-quartet.md.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

// MOPAC 22's constants differ slightly from ours: its solution agrees within a few 0.01 kcal/mol.
constexpr double kAboveMopac = 0.1;

TEST(Ax3Quartet, HeatIsNoHigherThanMopacsAtTheDefaultLimit) {
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/ax3_quartet/";
  for (const char *stem : {"am1_sih3", "am1_cf3"}) {
    SCOPED_TRACE(stem);
    const mopac_output::Geometry g = mopac_output::ReadInput(dir + stem + ".mop");
    const double mopac = mopac_output::Heat(dir + stem + ".out");
    ASSERT_EQ(g.Atoms(), 4);
    ASSERT_TRUE(std::isfinite(mopac));
    const frontend::JobRequest req = mopac_output::RequestOn("AM1", g, 4);
    const JobOutcome o = RunJob(req, frontend::SemiJobOf(req), "ax3-quartet");
    ASSERT_TRUE(o.ok) << o.ending;
    EXPECT_EQ(o.answers.fConverged, 1);
    EXPECT_LE(o.answers.rHeatOfFormation, mopac + kAboveMopac);
  }
}

}  // namespace
