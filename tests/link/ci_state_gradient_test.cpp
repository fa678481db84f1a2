// Jobs whose energy is a CI state's, through a real link: the gradient each sends is the
// derivative of the total energy it reports (central differences of fourth order over 0.0005 and
// 0.001 A, within 0.0015 kcal/(mol A): strained bonds of the ZDO methods curve the energy too
// much for second-order differences at this tolerance) for singles and microstate CI, after a closed-shell or a half-electron SCF, in
// every method family; and the spin densities of an open shell with CI are those of the CI state
// (against MOPAC 22's ESR listing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "link/gradient_jobs.hpp"
#include "link/mopac_output.hpp"

using namespace testing_support;

namespace {

constexpr Differences kDifferences{0.0005, true, 0.0015};  // A, fourth order, kcal/(mol A)

struct Case {
  const char *method;
  int ci;
  int multiplicity;
  int occupied, virtuals;
  const char *molecule;
  std::vector<Atom> atoms;
  std::vector<int> coordinates;  // atom * 3 + axis
  double field = 0;              // a uniform field along the wire's axis 2, atomic units
};

// Distorted geometries (A), with those of gradient_jobs.hpp: no component vanishes by symmetry
// and no active space ends inside a set of degenerate orbitals. The ZDO methods' C=O bond is
// longer: at the NDDO geometry INDO's gradient is 365 kcal/(mol A).
const std::vector<Atom> kFormaldehydeZdo = {
    {6, 0.02, -0.01, 0.03}, {8, 1.29, 0.05, -0.02}, {1, -0.55, 0.95, 0.08}, {1, -0.50, -0.97, -0.11}};
const std::vector<Atom> kMethyl = {{6, 0, 0, 0.05}, {1, 1.10, 0, 0}, {1, -0.50, 0.98, 0}, {1, -0.56, -0.90, 0.15}};
const std::vector<Atom> kSulfurDioxide = {{16, 0, 0, 0}, {8, 1.45, 0.05, 0.02}, {8, -0.45, 1.38, -0.05}};

// A case's job and molecule.
JobSettings SettingsOf(const Case &c) {
  JobSettings s;
  s.method = c.method;
  s.ci = c.ci;
  s.occupied = c.occupied, s.virtuals = c.virtuals;
  s.field = c.field;
  s.fieldAxis = 2;
  s.tag = "cigradient";
  return s;
}
Molecule MoleculeOf(const Case &c) { return {c.molecule, c.atoms, c.multiplicity, c.coordinates}; }

std::string Name(const ::testing::TestParamInfo<Case> &info) {
  std::string n = std::string(info.param.method) + "_" + info.param.molecule + "_" +
                  (info.param.ci == frontend::kCISingles ? "singles" : "microstates") +
                  (info.param.field != 0 ? "_field" : "");
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return n;
}

class CIStateGradient : public ::testing::TestWithParam<Case> {};

TEST_P(CIStateGradient, IsTheDerivativeOfTheReportedEnergy) {
  ExpectGradientOfReportedEnergy(SettingsOf(GetParam()), MoleculeOf(GetParam()), kDifferences);
}

constexpr int S = frontend::kCISingles, M = frontend::kCIMicrostates;

INSTANTIATE_TEST_SUITE_P(
    FamiliesKindsReferences, CIStateGradient,
    ::testing::Values(
        Case{"AM1", M, 1, 2, 2, "formaldehyde", kFormaldehydeAtoms, {0, 2, 4, 7, 11}},
        Case{"AM1", S, 2, 2, 2, "methyl", kMethyl, {2, 3, 7, 11}},
        Case{"AM1", M, 2, 2, 1, "hydroxymethyl", kHydroxymethylAtoms, {0, 3, 7, 14}},
        Case{"MNDO", S, 3, 2, 2, "CH2 triplet", kMethyleneAtoms, {0, 4, 8}},
        Case{"PM3", M, 3, 2, 2, "CH2 triplet", kMethyleneAtoms, {1, 3, 7}},
        Case{"RM1", M, 1, 2, 2, "formaldehyde", kFormaldehydeAtoms, {2, 3, 10}},
        Case{"MNDOD", M, 1, 2, 2, "SO2", kSulfurDioxide, {0, 3, 7, 8}},
        Case{"MINDO3", M, 2, 2, 2, "methyl", kMethyl, {2, 3, 10}},
        Case{"PELMO3", S, 2, 2, 2, "methyl", kMethyl, {1, 5, 9}},
        Case{"CNDO", M, 2, 2, 2, "methyl", kMethyl, {2, 3, 10}},
        Case{"INDO", S, 2, 2, 2, "hydroxymethyl", kHydroxymethylAtoms, {0, 4, 9}},
        Case{"ZINDO1", M, 1, 2, 2, "formaldehyde", kFormaldehydeZdo, {2, 3, 7}},
        Case{"ZINDOS", M, 2, 2, 2, "methyl", kMethyl, {2, 3, 10}},
        Case{"ZINDOS", S, 3, 2, 2, "CH2 triplet", kMethyleneAtoms, {0, 4, 8}},
        Case{"PELMO1", S, 2, 2, 2, "methyl", kMethyl, {1, 5, 9}},
        Case{"PELMO2", M, 1, 2, 2, "formaldehyde", kFormaldehydeZdo, {0, 5, 9}},
        // In a field the CI density's core energies move with the atoms too.
        Case{"AM1", M, 2, 2, 2, "methyl", kMethyl, {2, 3, 11}, 0.02},
        Case{"INDO", S, 2, 2, 2, "hydroxymethyl", kHydroxymethylAtoms, {2, 5, 9}, 0.02}),
    Name);

// The spin density of the methyl radical after a microstate CI of 3 orbitals, 1 of them doubly
// occupied, is the CI state's (alpha minus beta of its one-particle density), not zero.
// Reference: MOPAC 22, `AM1 DOUBLET C.I.=(3,1) ESR 1SCF` at the geometry below, state 1 (its
// listing sums the spin of each orbital's diagonal only, which here differs by about 5e-4):
// C 0.999530, H 0.000156, 0.000156, 0.000157.
TEST(CIStateSpinDensity, MethylRadicalAgainstMopac) {
  const std::vector<Atom> methyl = {
      {6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.935307, 0}, {1, -0.54, -0.935307, 0.1}};
  const double mopac[] = {0.999530, 0.000156, 0.000156, 0.000157};
  for (int ci : {M, S}) {
    SCOPED_TRACE(ci == M ? "microstates" : "singles");
    const Case c{"AM1", ci, 2, 2, 1, "methyl", methyl, {}};
    const JobOutcome r = RunGradientJob(SettingsOf(c), MoleculeOf(c), methyl);
    ASSERT_TRUE(r.ok) << r.ending;
    ASSERT_EQ(r.spins.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.spins[k], mopac[k], 1e-3) << "atom " << k + 1;
    // One unpaired electron.
    EXPECT_NEAR(std::accumulate(r.spins.begin(), r.spins.end(), 0.0), 1.0, 1e-10);
  }
}

// A job that follows CI root 2 of formaldehyde (the n-pi* singlet, above the n-pi* triplet of
// root 1) reports that root: its heat at the start geometry is MOPAC 22's for the same state
// (`AM1 CIS C.I.=4 ROOT=2 SINGLET 1SCF`, fixtures/README-ci-root.md; our constants differ a little
// from MOPAC's), and the gradient it sends is the derivative of that energy at a distorted
// geometry.
TEST(CIStateGradientFollowedRoot, ReportsTheRootsHeatAndItsDerivative) {
  JobSettings s("AM1", S);
  s.ciRoot = 2;
  s.tag = "ciroot";
  const std::string fixture = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/ci_root/root2_formaldehyde_am1_1scf";
  const mopac_output::Geometry g = mopac_output::ReadInput(fixture + ".mop");
  std::vector<Atom> start;
  for (int a = 0; a < g.Atoms(); ++a) start.push_back({g.z[a], g.xyz[3 * a], g.xyz[3 * a + 1], g.xyz[3 * a + 2]});
  const Molecule m{"formaldehyde", start, 1, {}};
  const JobOutcome r = RunGradientJob(s, m, start);
  ASSERT_TRUE(r.ok) << r.ending;
  EXPECT_NEAR(r.answers.rHeatOfFormation, mopac_output::Heat(fixture + ".out"), 0.02);
  // The ground state lies 67 kcal/mol lower: the heat is not the SCF reference's.
  JobSettings ground = s;
  ground.ciRoot = -1;
  const JobOutcome g0 = RunGradientJob(ground, m, start);
  ASSERT_TRUE(g0.ok) << g0.ending;
  EXPECT_GT(r.answers.rHeatOfFormation - g0.answers.rHeatOfFormation, 60.0);
  ExpectGradientOfReportedEnergy(s, {"formaldehyde", kFormaldehydeAtoms, 1, {0, 2, 4, 7, 11}}, kDifferences);
}

// A job that follows a CI root reports that root's net charges and dipole moment, from its CI
// density (the orbitals outside the active space keep the SCF's occupations), as MOPAC 22 lists
// them after `AM1 CIS C.I.=4 ROOT=n SINGLET 1SCF` at formaldehyde's start geometry
// (fixtures/README-ci-root.md): root 2, the n-pi* singlet (MOPAC's second singlet, 1.840 D), and
// root 5, the B2 singlet (its third, 2.251 D pointing the other way); the SCF's own dipole there is
// 2.236 D. MOPAC prints the dipole to 0.001 D, and its constants differ a little from ours.
TEST(CIStateFollowedRoot, ReportsTheRootsChargesAndDipoleAsMopacDoes) {
  const std::string fixtures = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/ci_root/";
  const mopac_output::Geometry g = mopac_output::ReadInput(fixtures + "root2_formaldehyde_am1_1scf.mop");
  std::vector<Atom> start;
  for (int a = 0; a < g.Atoms(); ++a) start.push_back({g.z[a], g.xyz[3 * a], g.xyz[3 * a + 1], g.xyz[3 * a + 2]});
  const struct {
    int root;
    const char *fixture;
  } cases[] = {{2, "root2_formaldehyde_am1_1scf.out"}, {5, "root3_formaldehyde_am1_1scf.out"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fixture);
    JobSettings s("AM1", S);
    s.ciRoot = c.root;
    s.tag = "cirootdipole";
    const JobOutcome r = RunGradientJob(s, {"formaldehyde", start, 1, {}}, start);
    ASSERT_TRUE(r.ok) << r.ending;
    EXPECT_NEAR(r.answers.rHeatOfFormation, mopac_output::Heat(fixtures + c.fixture), 0.02);
    const std::vector<double> dipole = mopac_output::Dipole(fixtures + c.fixture);
    ASSERT_EQ(dipole.size(), 4u);
    EXPECT_NEAR(r.answers.rDipoleX, dipole[0], 0.001);
    EXPECT_NEAR(r.answers.rDipoleY, dipole[1], 0.001);
    EXPECT_NEAR(r.answers.rDipoleZ, dipole[2], 0.001);
    EXPECT_NEAR(r.answers.rDipoleTotal, dipole[3], 0.001);
    const std::vector<double> charges = mopac_output::NetCharges(fixtures + c.fixture, 4);
    ASSERT_EQ(charges.size(), 4u);
    ASSERT_EQ(r.charges.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.charges[k], charges[k], 1e-4) << "atom " << k + 1;
  }
}

// A window that ends inside a degenerate set: the CI energy depends on which orbitals of the set
// the SCF took, so the gradient holds that choice (no displaced runs, which would land on other
// choices) and the job says so. Benzene at D6h, AM1 singles over 4 + 4 orbitals, whose 4
// occupied and 4 unoccupied orbitals each end inside a degenerate pair. The gradient is finite,
// exerts no net force or torque, keeps the molecule's symmetry, and no displaced run is made (a debug job lists them); a job
// that keeps the displaced route (the energy-window criterion) lists them, as a control.
frontend::RunResult RunDebug(const frontend::JobRequest &req, frontend::SemiJob job, const std::string &tag) {
  job.debugWord = frontend::DebugWord(1, 0, 0);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  o.timeoutSeconds = 300;
  frontend::PrepareRun(req, o);
  return frontend::Run(o, frontend::ScriptOf(job));
}

bool ListsDisplacedRuns(const frontend::RunResult &r) {
  for (const std::string &t : r.Texts(MSG_DEBUG))
    if (t.find("displaced SCF runs") != std::string::npos) return true;
  return false;
}

TEST(CIStateGradientDegenerateWindow, HoldsTheSetWithAWarningAndNoDisplacedRuns) {
  frontend::JobRequest req = RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/data/examples/benzene.xyz");
  req.ciMethod = S;
  req.ciOccupied = req.ciVirtual = 4;
  const frontend::RunResult r = RunDebug(req, frontend::SemiJobOf(req), "cidegenerate");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const std::vector<std::string> warnings = r.Texts(MSG_WARNING);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "The CI's active orbitals end inside a degenerate set of orbitals: the state's energy depends "
                      "on which orbitals of the set are taken, and its gradient holds that choice fixed. Choose a "
                      "window that holds the whole set."),
            warnings.end());
  EXPECT_FALSE(ListsDisplacedRuns(r));
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *answers = d.Last("answers");
  const frontend::DecodedBlock *g = d.Last("gradients");
  ASSERT_TRUE(answers && g);
  EXPECT_EQ(answers->answers.fConverged, 1);
  const std::vector<frontend::InputAtom> &atoms = req.molecule.atoms;
  ASSERT_EQ(g->values.size(), 3 * atoms.size());
  double force[3] = {0, 0, 0}, torque[3] = {0, 0, 0}, largest = 0;
  for (size_t k = 0; k < atoms.size(); ++k) {
    const double *f = &g->values[3 * k];
    const double r3[3] = {atoms[k].x, atoms[k].y, atoms[k].z_};
    for (int a = 0; a < 3; ++a) {
      ASSERT_TRUE(std::isfinite(f[a]));
      force[a] += f[a];
      largest = std::max(largest, std::fabs(f[a]));
    }
    torque[0] += r3[1] * f[2] - r3[2] * f[1];
    torque[1] += r3[2] * f[0] - r3[0] * f[2];
    torque[2] += r3[0] * f[1] - r3[1] * f[0];
    std::printf("[ table ] atom %2zu gradient %12.6f %12.6f %12.6f\n", k + 1, f[0], f[1], f[2]);
  }
  EXPECT_GT(largest, 1.0);  // benzene's AM1 gradient at this geometry is not small
  // D6h: every atom's gradient points along its radius, the same for the atoms of one element
  // (the file's ring is hexagonal to 1.5e-5 A, which moves the gradient by about 5e-4).
  for (size_t k = 0; k < atoms.size(); ++k) {
    const double *f = &g->values[3 * k], *first = &g->values[atoms[k].z == 6 ? 0 : 18];
    const double x = atoms[k].x, y = atoms[k].y, radius = std::hypot(x, y);
    EXPECT_NEAR((x * f[1] - y * f[0]) / radius, 0.0, 0.003) << "atom " << k + 1;
    EXPECT_NEAR(f[2], 0.0, 1e-6) << "atom " << k + 1;
    EXPECT_NEAR(std::hypot(f[0], f[1]), std::hypot(first[0], first[1]), 0.003) << "atom " << k + 1;
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(force[a], 0.0, 0.01) << "axis " << a;
    EXPECT_NEAR(torque[a], 0.0, 0.01) << "axis " << a;
  }

  // The control: an energy window at an orbital energy difference keeps the displaced route
  // (water's AM1 orbitals 2 and 5, -18.281227 and 4.417264 eV, lie 22.698491 eV apart).
  frontend::JobRequest control = RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/data/examples/water.xyz");
  control.ciMethod = S;
  frontend::SemiJob job = frontend::SemiJobOf(control);
  job.quantum.nCIOrbitalCriterion = 0;
  job.quantum.rCIMaxExcitation = 22.7;
  const frontend::RunResult c = RunDebug(control, job, "cidisplaced");
  ASSERT_TRUE(c.Exited(0) && c.Texts(MSG_ERROR).empty()) << c.Ending();
  EXPECT_TRUE(ListsDisplacedRuns(c));
}

// The energy-window criterion: a window whose width lies away from every orbital energy
// difference chooses the same orbitals and configurations along a small step, and its CI
// state's gradient is analytic (no displaced runs) and the derivative of the reported energy;
// a window at a difference keeps the displaced route. Two states whose energy is not the SCF's:
// - formaldehyde (distorted), AM1, CI root 2: orbitals 4 to 10 at -16.144786, -14.704781,
//   -10.755824, 0.879219, 3.155355, 4.121702 and 6.097753 eV. 16.5 eV takes 2 occupied and 3
//   empty orbitals and leaves out the excitation 5 -> 8 (17.86 eV) among them; the nearest
//   difference, 16.85 eV, is 0.35 away. At 17.0 eV the excitation 4 -> 7 (17.024 eV) is at the edge.
// - the methyl radical (distorted), AM1, the CI's lowest doublet: orbitals 1 to 7 at -27.034123,
//   -13.944772, -13.621330, -4.226992 (singly occupied), 4.616329, 4.949149 and 5.207291 eV.
//   12 eV takes orbitals 2 to 7 and leaves out the excitations from 2 and 3 into 5 to 7 (18.2 to
//   19.2 eV); the nearest difference, 9.72 eV, is 2.3 away. At 9.4 eV the excitation 4 -> 7
//   (9.434 eV) is at the edge.
// - the hydroxymethyl radical (distorted), INDO, whose energies are in hartree, the CI's lowest
//   doublet: orbitals 3 to 11 at -23.758850, -19.655501, -18.447684, -15.763174, -2.732569 (singly
//   occupied), 6.505765, 7.946894, 10.589794 and 11.785306 eV. 18 eV takes orbitals 4 to 11 and
//   leaves out the excitations from 4 to 6 into 8 to 11 (24.9 to 31.4 eV); the nearest
//   difference, 16.92 eV, is 1.08 away. At 13.0 eV the excitation 6 -> 7 (13.031 eV) is at the edge.
TEST(CIStateGradientWindow, AnalyticAwayFromTheEdgeAndDisplacedAtIt) {
  const struct {
    const char *method;
    Molecule molecule;
    int root;
    double clear, edge;  // eV
  } cases[] = {{"AM1", {"formaldehyde", kFormaldehydeAtoms, 1, {0, 2, 4, 7, 11}}, 2, 16.5, 17.0},
               {"AM1", {"methyl", kMethyl, 2, {2, 3, 7, 11}}, -1, 12.0, 9.4},
               {"INDO", {"hydroxymethyl", kHydroxymethylAtoms, 2, {0, 4, 9}}, -1, 18.0, 13.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.molecule.name);
    JobSettings s(c.method, S);
    s.window = c.clear;
    s.ciRoot = c.root;
    s.tag = "ciwindow";
    ExpectGradientOfReportedEnergy(s, c.molecule, kDifferences);
    for (const double width : {c.clear, c.edge}) {
      SCOPED_TRACE(width);
      frontend::JobRequest req;
      req.method = frontend::FindMethod(c.method);
      req.ciMethod = S;
      req.multiplicity = c.molecule.multiplicity;
      SetAtoms(req, c.molecule.atoms);
      frontend::SemiJob job = frontend::SemiJobOf(req);
      job.quantum.nCIOrbitalCriterion = 0;
      job.quantum.rCIMaxExcitation = width;
      const frontend::RunResult r = RunDebug(req, job, "ciwindowroute");
      ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
      EXPECT_EQ(ListsDisplacedRuns(r), width == c.edge);
    }
  }
}

}  // namespace
