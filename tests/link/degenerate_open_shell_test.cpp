// A radical whose singly occupied orbital is one of a degenerate pair: the methoxy doublet at its
// C3v geometry, restricted (half-electron). Its SCF breaks the symmetry (the pair splits by 4.4
// eV, one orbital doubly, the other singly occupied) and converges there, as MOPAC 22's does.
// States of other orientations of the broken symmetry lie within about 0.001 kcal/mol, and the
// SCF runs at displaced geometries behind the gradient of the half-electron correction glide
// towards them: those runs must start from the state in hand and (NDDO) go without Pulay
// acceleration, which carries them along. Started from the guess, as in the first SCF of a job they were, they
// settled on other orientations, and the gradient was far off (AM1 RMS 16.05 against MOPAC's
// 14.37 kcal/(mol A)); with Pulay acceleration they went far enough for a net force (MNDO 0.06
// kcal/(mol A)). That they do not converge to 1e-10 kcal/mol is said as such: the
// SCF at the geometry converged, and no warning sends a person to more SCF cycles.
// MOPAC 22's numbers: tests/scf/fixtures/convergence/mopac-methoxy.tsv (README.md there).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/report.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/convergence/";

struct MopacRow {
  double heat = 0;
  std::vector<double> gradient;
};

MopacRow Mopac(const std::string &method) {
  std::ifstream f(kFixtures + "mopac-methoxy.tsv");
  std::string line, name;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    MopacRow row;
    if (!(in >> name >> row.heat) || name != method) continue;
    for (double g; in >> g;) row.gradient.push_back(g);
    return row;
  }
  ADD_FAILURE() << "no MOPAC row for " << method;
  return {};
}

class MethoxyDoublet : public ::testing::TestWithParam<const char *> {};

TEST_P(MethoxyDoublet, ConvergesOnMopacsStateWithItsGradient) {
  const std::string method = GetParam();
  frontend::JobRequest req = RequestFor(method, kFixtures + "methoxy.xyz");
  req.multiplicity = 2;
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir("methoxy");
  o.timeoutSeconds = 600;
  frontend::PrepareRun(req, o);
  const frontend::RunResult r = frontend::Run(o, frontend::ScriptOf(frontend::SemiJobOf(req)));
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *answers = d.Last("answers");
  const frontend::DecodedBlock *gradients = d.Last("gradients");
  ASSERT_TRUE(answers && gradients);

  const MopacRow mopac = Mopac(method);
  EXPECT_NEAR(answers->answers.rHeatOfFormation, mopac.heat, 0.05);
  ASSERT_EQ(gradients->values.size(), mopac.gradient.size());
  for (size_t k = 0; k < mopac.gradient.size(); ++k)
    EXPECT_NEAR(gradients->values[k], mopac.gradient[k], 0.1) << "atom " << k / 3 + 1 << " axis " << k % 3;

  // The SCF at the geometry converged: no warning may say otherwise, and one that names the
  // displaced runs must not send a person to more cycles alone.
  for (const std::string &w : frontend::ResultWarnings(req, r)) {
    EXPECT_EQ(w.find("the SCF did not converge"), std::string::npos) << w;
    if (w.find("displaced") != std::string::npos) {
      EXPECT_NE(w.find("--uhf"), std::string::npos) << w;
    }
  }
  const std::string report = frontend::ReportText(req, r);
  EXPECT_EQ(report.find("THE SCF DID NOT CONVERGE"), std::string::npos);
  EXPECT_NE(report.find("SCF                 : converged"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Nddo, MethoxyDoublet, ::testing::Values("AM1", "PM3", "MNDO"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
