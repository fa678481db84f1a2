// The half-electron correction of restricted open-shell single points through the real
// programs: the methyl radical as a restricted doublet against MOPAC 22's half-electron heats of
// formation, and the PELMO edition's RM1-type level against the NDO edition's RM1.
#include <gtest/gtest.h>

#include <string>

#include "frontend/results_decode.hpp"
#include "frontend/run_environment.hpp"
#include "link/support.hpp"
#include "scf/reference_support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac";

struct Outcome {
  ComResultsRecord answers;
  std::vector<double> spins;
  std::string ending;
};

Outcome RunDoublet(const std::string &method) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.multiplicity = 2;
  req.uhf = false;
  req.molecule = frontend::ReadXyz(kFixtures + "/geom/methyl_radical.xyz");
  frontend::FindBonds(req.molecule);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir("ci-half");
  frontend::PrepareRun(req, o);
  frontend::RunResult r = frontend::Run(o, frontend::BuildJob(req));
  Outcome out;
  out.ending = r.Ending();
  if (!r.Exited(0) || !r.Texts(MSG_ERROR).empty()) {
    out.ending += r.Texts(MSG_ERROR).empty() ? "" : ": " + r.Texts(MSG_ERROR).front();
    return out;
  }
  frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  if (const frontend::DecodedBlock *a = d.Last("answers")) out.answers = a->answers;
  if (const frontend::DecodedBlock *s = d.Last("spins")) out.spins = s->totals;
  return out;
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
    const Outcome o = RunDoublet(method);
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
  const Outcome pelmo = RunDoublet("PELMO3");
  const Outcome ndo = RunDoublet("RM1");
  ASSERT_EQ(pelmo.answers.fConverged, 1) << pelmo.ending;
  ASSERT_EQ(ndo.answers.fConverged, 1) << ndo.ending;
  EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
  EXPECT_NEAR(pelmo.answers.rHeatOfFormation, ndo.answers.rHeatOfFormation, 1e-6);
}
