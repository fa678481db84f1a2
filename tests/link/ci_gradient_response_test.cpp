// The orbital response behind a CI state's analytic gradient, through a real link, on cases
// where one of its parts carries much of the gradient: the gradient sent is the derivative of the
// total energy reported (central differences over 0.0005 A). A window whose lower edge cuts a
// degenerate pair holds the pair's orbitals (a warning, no failure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "link/gradient_jobs.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kStep = 0.0005;  // A

// Benzene with every coordinate moved by 0.03 A times a fixed pattern in [-1, 1]: no orbital
// pair is degenerate, though the pairs of the hexagon stay close in energy.
std::vector<Atom> NoisyBenzene() {
  std::vector<Atom> atoms;
  for (int k = 0; k < 12; ++k) {
    const double angle = M_PI / 3 * (k % 6), radius = k < 6 ? 1.395 : 2.482;
    Atom a{k < 6 ? 6 : 1, radius * std::cos(angle), radius * std::sin(angle), 0.0};
    a.x += 0.03 * std::sin(1.3 * k + 0.2);
    a.y += 0.03 * std::sin(2.1 * k + 0.7);
    a.zz += 0.03 * std::sin(0.9 * k + 1.1);
    atoms.push_back(a);
  }
  return atoms;
}

const std::vector<Atom> kFormaldehyde = {
    {6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.08}, {1, -0.50, -0.97, -0.11}};

struct Case {
  const char *name;
  int ci;
  int occupied, virtuals;
  int multiplicity;
  double field;      // a uniform field along axis 0 (the C=O bond), atomic units
  std::vector<Atom> atoms;
  std::vector<int> coordinates;  // atom * 3 + axis
  double tolerance;              // kcal/(mol A)
};

frontend::JobRequest RequestOf(const Case &c, const std::vector<Atom> &atoms) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.ciMethod = c.ci;
  req.multiplicity = c.multiplicity;
  req.fieldStrength = c.field;
  req.fieldAxis = 0;
  req.ciOccupied = c.occupied, req.ciVirtual = c.virtuals;
  SetAtoms(req, atoms);
  return req;
}

JobOutcome RunOn(const Case &c, const std::vector<Atom> &atoms) {
  const frontend::JobRequest req = RequestOf(c, atoms);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-10;
  return RunJob(req, job, "ciresponse", 300);
}

std::string Name(const ::testing::TestParamInfo<Case> &info) { return info.param.name; }

class CIResponseGradient : public ::testing::TestWithParam<Case> {};

TEST_P(CIResponseGradient, IsTheDerivativeOfTheReportedEnergy) {
  const Case &c = GetParam();
  const JobOutcome base = RunOn(c, c.atoms);
  ASSERT_TRUE(base.ok) << base.ending;
  ASSERT_EQ(base.answers.fConverged, 1);
  ASSERT_GE(base.gradients.size(), 3 * c.atoms.size());
  for (int q : c.coordinates) {
    const auto energyAt = [&](double shift) {
      const JobOutcome r = RunOn(c, Moved(c.atoms, q, shift));
      EXPECT_TRUE(r.ok && r.answers.fConverged == 1) << r.ending;
      return r.answers.rTotalEnergy;
    };
    const double differences = (energyAt(kStep) - energyAt(-kStep)) / (2 * kStep);
    const double analytic = base.gradients[static_cast<size_t>(q)];
    EXPECT_NEAR(analytic, differences, c.tolerance) << "atom " << q / 3 + 1 << " axis " << q % 3;
    std::printf("[ table ] %-28s coordinate %2d analytic %12.6f differences %12.6f\n", c.name, q, analytic, differences);
  }
}

constexpr int S = frontend::kCISingles, M = frontend::kCIMicrostates;

INSTANTIATE_TEST_SUITE_P(
    Cases, CIResponseGradient,
    ::testing::Values(
        // Near-degenerate pairs inside each occupation block of the active space: their turns
        // within the block carry much of the response.
        // One coordinate a case, so the costly CI runs of the two checks go side by side.
        Case{"NoisyBenzeneMicrostatesC1x", M, 4, 4, 1, 0.0, NoisyBenzene(), {0}, 0.003},
        Case{"NoisyBenzeneMicrostatesC2y", M, 4, 4, 1, 0.0, NoisyBenzene(), {4}, 0.003},
        // The triplet, whose CI density differs much from the half-electron SCF's, in a strong
        // field along the C=O bond: the field moves the core energy of that difference and of the
        // response's density with the atoms.
        Case{"TripletFormaldehydeInAField", S, 2, 2, 3, 0.05, kFormaldehyde, {0, 3, 6, 10}, 0.003}),
    Name);

// Benzene at D6h, the lowest state of AM1 microstates over 1 + 2 orbitals: the single occupied
// orbital is one of the highest occupied pair, whose partner lies just below the window, and the
// state's energy depends on which of the two the window took. The response holds the pair as the
// SCF chose it, with the warning, instead of failing on their equal energies; the gradient sent
// is finite and exerts no net force.
TEST(CIResponseGradientCut, AWindowThatCutsAPairBelowItHoldsThePair) {
  frontend::JobRequest req = RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/data/examples/benzene.xyz");
  req.ciMethod = M;
  req.ciOccupied = 1;
  req.ciVirtual = 2;
  const frontend::SemiJob job = frontend::SemiJobOf(req);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir("cicutbelow");
  o.timeoutSeconds = 300;
  frontend::PrepareRun(req, o);
  const frontend::RunResult r = frontend::Run(o, frontend::ScriptOf(job));
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const std::vector<std::string> warnings = r.Texts(MSG_WARNING);
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string &w) {
    return w.find("The CI's active orbitals end inside a degenerate set of orbitals") == 0;
  })) << (warnings.empty() ? std::string("no warning") : warnings.front());
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *answers = d.Last("answers");
  const frontend::DecodedBlock *g = d.Last("gradients");
  ASSERT_TRUE(answers && g);
  EXPECT_EQ(answers->answers.fConverged, 1);
  ASSERT_EQ(g->values.size(), 3 * req.molecule.atoms.size());
  double force[3] = {0, 0, 0}, largest = 0;
  for (size_t k = 0; k < g->values.size(); ++k) {
    ASSERT_TRUE(std::isfinite(g->values[k]));
    force[k % 3] += g->values[k];
    largest = std::max(largest, std::fabs(g->values[k]));
  }
  EXPECT_GT(largest, 1.0);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(force[a], 0.0, 0.01) << "axis " << a;
}

}  // namespace
