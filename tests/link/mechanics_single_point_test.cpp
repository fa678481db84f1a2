// Single points of the six MM2 reference molecules through orlovarmex over the link: the
// answers message term by term against Tinker's MM2 energies, the gradient block against
// Tinker's analytic gradients, the batch export file, the gradient log and the applied field.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "frontend/mm2_typing.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/wire.hpp"
#include "support.hpp"

namespace {

using namespace testing_support;

// Energies by term (kcal/mol) of the six molecules, the model rows beside Tinker 'analyze'
// with MM2 parameters (ring tables on, quartic stretch off); they agree with Tinker to 3e-6 except
// the water stretch-bend (Tinker has no HO-O-HO coupling: +0.00018323 here) and the bond-dipole
// energy of 1,2-dichloroethane (prefactor 9.592 here, 9.5952 in Tinker: 2.96934941 there).
struct Reference {
  const char *molecule;
  double total, stretch, bend, stretchBend, torsion, vdw, electrostatic;
};
constexpr Reference kReference[] = {
    {"n-butane", 2.80767575, 0.50541830, 0.26289258, 0.03618586, 0.00887524, 1.99430378, 0},
    {"cyclohexane", 7.77027587, 0.78029495, 0.28973281, 0.04395905, 2.20044207, 4.45584700, 0},
    {"acetone", -0.02413984, 0.34801255, 0.02673496, -0.00072771, -1.10099984, 0.70284019, 0},
    {"water", 0.14844331, 0.14825657, 0.00000351, 0.00018323, 0, 0, 0},
    {"1,2-dichloroethane", 5.90342552, 0.24412188, 0.27791657, -0.01968959, 0.50256564, 1.93015594, 2.96835508},
    {"cyclobutane", 32.48108115, 1.33218580, 22.08825722, -0.99820897, 7.51970055, 2.53914655, 0},
};
// Tinker's bond-dipole energy of 1,2-dichloroethane ('analyze', same settings).
constexpr double kTinkerDichloroethaneDipole = 2.96934941;

// Tinker 'testgrad MOL.xyz -k mm2-terms.key Y Y 0.00001' (Tinker 26.2, MM2 parameters, the
// settings above): analytic gradient (kcal/(mol A)) of every atom at the reference geometry.
struct TinkerGradient {
  const char *molecule;
  std::vector<std::array<double, 3>> g;
};
const TinkerGradient kTinkerGradients[] = {
    {"n-butane",
     {{-9.26409337, -0.54402248, -0.00000000}, {1.90035683, -6.28916670, 0.00000000}, {-1.90035683, 6.28916670, 0.00000000},
      {9.26409337, 0.54402248, -0.00000000},   {4.30379303, 9.28439972, 0.00000000},  {4.18856106, -4.35351960, 7.92402286},
      {4.18856106, -4.35351960, -7.92402286},  {-4.30379303, -9.28439972, 0.00000000}, {-4.18856106, 4.35351960, 7.92402286},
      {-4.18856106, 4.35351960, -7.92402286},  {-2.40762808, 3.89928492, -6.28603698}, {-2.40762808, 3.89928492, 6.28603698},
      {2.40762808, -3.89928492, -6.28603698},  {2.40762808, -3.89928492, 6.28603698}}},
    {"cyclohexane",
     {{8.18660734, -0.00000000, 6.09698915},   {4.09250729, 7.08967590, -6.09692705},  {-4.09250729, 7.08967590, 6.09692705},
      {-8.18660734, -0.00000000, -6.09698915}, {-4.09250729, -7.08967590, 6.09692705}, {4.09250729, -7.08967590, -6.09692705},
      {-11.28110651, 0.00000000, 3.17412430},  {-0.91344964, 0.00000000, -11.19254654}, {-0.45669107, -0.79111321, 11.19255984},
      {-5.64047754, -9.76964158, -3.17404720}, {5.64047754, -9.76964158, 3.17404720},  {0.45669107, -0.79111321, -11.19255984},
      {0.91344964, -0.00000000, 11.19254654},  {11.28110651, 0.00000000, -3.17412430}, {5.64047754, 9.76964158, 3.17404720},
      {0.45669107, 0.79111321, -11.19255984},  {-0.45669107, 0.79111321, 11.19255984}, {-5.64047754, 9.76964158, -3.17404720}}},
    {"acetone",
     {{-0.00000000, -2.89265015, -0.00000000}, {-0.00000000, -0.94683799, 0.00000000}, {5.84683799, -3.96713185, -0.00000000},
      {-5.84683799, -3.96713185, 0.00000000},  {-8.66859138, -4.53939240, 0.00000000}, {-0.98875524, 5.21313416, -7.68092924},
      {-0.98875524, 5.21313416, 7.68092924},   {8.66859138, -4.53939240, -0.00000000}, {0.98875524, 5.21313416, 7.68092924},
      {0.98875524, 5.21313416, -7.68092924}}},
    {"water", {{0.00000000, -11.72006078, 0.00000000}, {7.60535681, 5.86003039, 0.00000000}, {-7.60535681, 5.86003039, 0.00000000}}},
    {"1,2-dichloroethane",
     {{-2.71015931, -2.45064692, -0.65866445}, {2.71024945, -1.52883013, -2.02517814}, {7.50884824, -4.05022178, 1.12530153},
      {-7.50893706, -0.47396244, -4.17706506}, {5.44045354, 1.79238216, 9.24490131},   {6.46096426, 3.50196090, -7.92278636},
      {-5.44049589, 9.24329497, -1.80132942},  {-6.46092322, -6.03397678, 6.21482059}}},
    {"cyclobutane",
     {{1.21121050, 0.00000000, 18.04903117},   {0.00000000, 1.21121050, -18.04903117}, {-1.21121050, 0.00000000, 18.04903117},
      {0.00000000, -1.21121050, -18.04903117}, {-6.77925921, 0.00000000, 8.67318820},  {2.51735727, 0.00000000, -12.31942648},
      {-0.00000000, 2.51735727, 12.31942648},  {-0.00000000, -6.77925921, -8.67318820}, {6.77925921, 0.00000000, 8.67318820},
      {-2.51735727, 0.00000000, -12.31942648}, {-0.00000000, -2.51735727, 12.31942648}, {0.00000000, 6.77925921, -8.67318820}}},
};

const std::vector<std::array<double, 3>> &TinkerGradientOf(const std::string &molecule) {
  for (const TinkerGradient &t : kTinkerGradients)
    if (molecule == t.molecule) return t.g;
  throw std::runtime_error("no Tinker gradient of " + molecule);
}

// The reference molecule of that title from the project's TINKER typed fixture file, as a
// single-point request.
frontend::JobRequest ReferenceRequest(const std::string &title) {
  std::istringstream in(ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt"));
  std::string line, block;
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = "single-point";
  const auto take = [&] {
    if (block.empty()) return false;
    frontend::InputMolecule m = frontend::ParseTinkerXyz(block, title);
    block.clear();
    if (m.title != title) return false;
    req.molecule = m;
    return true;
  };
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) continue;
    if (line.rfind("---", 0) == 0) {
      if (take()) return req;
    } else {
      block += line + "\n";
    }
  }
  if (take()) return req;
  throw std::runtime_error("no reference molecule " + title);
}

// What an interactive single point sent: the answers message and the gradient block right
// after it, decoded; the messages after the hello must be exactly these.
struct SinglePoint {
  frontend::RunResult run;
  ComResultsRecord answers;
  std::vector<double> gradient;  // x, y, z per atom
};

SinglePoint RunSinglePoint(const frontend::Mm2Job &job, const std::string &tag) {
  SinglePoint sp;
  sp.run = RunIn(FreshDir(tag), "orlovarmex", frontend::Mm2ScriptOf(job), {"0", "0", "1"}, 120);
  const std::vector<const frontend::Message *> data = sp.run.OfType(MSG_DATA);
  EXPECT_TRUE(sp.run.Exited(0)) << sp.run.Ending();
  EXPECT_TRUE(sp.run.Texts(MSG_ERROR).empty());
  const size_t n = job.atoms.size();
  if (data.size() != 3 || data[1]->body.size() != COM_RESULTS_BYTES || data[2]->body.size() != 24 * n) {
    ADD_FAILURE() << "expected the hello, the answers and one gradient message; got " << data.size() << " data messages";
    return sp;
  }
  DecodeRecord(kComResultsWire, data[1]->body.data(), &sp.answers, job.foreign);
  sp.gradient.resize(3 * n);
  DecodeDoubles(data[2]->body.data(), 3 * n, sp.gradient.data(), job.foreign);
  return sp;
}

// The job of the references: bond dipoles, pairs of dipoles that share an atom left out.
frontend::Mm2Job ReferenceJob(const frontend::JobRequest &req) {
  frontend::Mm2Job job = frontend::Mm2JobOf(req);
  job.mechanics.nElectrostatics = 0;
  return job;
}

SinglePoint RunMolecule(const std::string &molecule, const std::string &tag) {
  return RunSinglePoint(ReferenceJob(ReferenceRequest(molecule)), tag);
}

// Acetone's molecular dipole from MM2's bond moments (C=O 2.60 D from C to O along +y, the two
// C4-C3 bonds 0.30 D each toward the carbonyl carbon, C-H none): 2.6 + 2 * 0.3 * 0.793462 /
// 1.51 along y, by hand.
constexpr double kAcetoneDipole = 2.6 + 2 * 0.3 * 0.793462 / 1.51;

void ExpectTerms(const ComResultsRecord &a, const Reference &r, double tol) {
  EXPECT_NEAR(a.rStretchEnergy, r.stretch, tol);
  EXPECT_NEAR(a.rBendEnergy, r.bend, tol);
  EXPECT_NEAR(a.rStretchBendEnergy, r.stretchBend, tol);
  EXPECT_NEAR(a.rTorsionEnergy, r.torsion, tol);
  EXPECT_NEAR(a.rVdwEnergy, r.vdw, tol);
  EXPECT_NEAR(a.rElectrostaticEnergy, r.electrostatic, tol);
  EXPECT_NEAR(a.rTotalEnergy, r.total, tol);
}

void ExpectGradient(const std::vector<double> &g, const std::vector<std::array<double, 3>> &want, double tol) {
  ASSERT_EQ(g.size(), 3 * want.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[3 * i + c], want[i][c], tol) << "atom " << i + 1 << " axis " << c;
}

}  // namespace

TEST(MechanicsSinglePoint, AnswersAndGradientOfTheSixMoleculesAreTinkers) {
  for (const Reference &r : kReference) {
    SCOPED_TRACE(r.molecule);
    const SinglePoint sp = RunMolecule(r.molecule, "mm-sp");
    const ComResultsRecord &a = sp.answers;
    ExpectTerms(a, r, 1e-5);
    EXPECT_EQ(a.rPotentialEnergy, a.rTotalEnergy);
    EXPECT_EQ(a.rKineticEnergy, 0.0);
    EXPECT_EQ(a.fFinished, 1);
    if (std::string(r.molecule) == "acetone") {
      EXPECT_NEAR(a.rDipoleTotal, kAcetoneDipole, 1e-6);
      EXPECT_NEAR(a.rDipoleY, -kAcetoneDipole, 1e-6);  // components sign-reversed
      EXPECT_NEAR(a.rDipoleX, 0, 1e-12);
    }
    // The r.m.s. gradient of the block sent, every atom free.
    double sum = 0;
    for (double v : sp.gradient) sum += v * v;
    ASSERT_FALSE(sp.gradient.empty());
    EXPECT_NEAR(a.rRmsGradient, std::sqrt(sum / static_cast<double>(sp.gradient.size())), 1e-9);

    const std::string m = r.molecule;
    if (m == "water" || m == "1,2-dichloroethane") continue;  // models differ by design: below
    ExpectGradient(sp.gradient, TinkerGradientOf(m), 1e-4);
  }
}

TEST(MechanicsSinglePoint, DichloroethaneMatchesTinkerOnceTheDipolePrefactorsAreAligned) {
  // The bond-dipole energy, and with it its gradient, is 9.592/9.5952 of Tinker's. The gradient
  // without the electrostatic term plus the dipole part scaled by Tinker's energy ratio is
  // Tinker's gradient.
  frontend::Mm2Job job = ReferenceJob(ReferenceRequest("1,2-dichloroethane"));
  const SinglePoint on = RunSinglePoint(job, "mm-dce");
  job.compute.nTermFlags &= ~0x10;
  const SinglePoint off = RunSinglePoint(job, "mm-dce-off");
  EXPECT_EQ(off.answers.rElectrostaticEnergy, 0.0);
  ASSERT_EQ(on.gradient.size(), off.gradient.size());
  const double ratio = kTinkerDichloroethaneDipole / on.answers.rElectrostaticEnergy;
  EXPECT_NEAR(ratio, 9.5952 / 9.592, 2e-5);
  std::vector<double> aligned(on.gradient.size());
  double dipolePart = 0;
  for (size_t k = 0; k < aligned.size(); ++k) {
    aligned[k] = off.gradient[k] + (on.gradient[k] - off.gradient[k]) * ratio;
    dipolePart = std::max(dipolePart, std::fabs(on.gradient[k] - off.gradient[k]));
  }
  EXPECT_GT(dipolePart, 0.5);  // the dipole term really acts on the atoms
  ExpectGradient(aligned, TinkerGradientOf("1,2-dichloroethane"), 1e-4);
}

// The stretch-bend coupling of water's H-O-H angle that MM2 here has and Tinker has not: class 1
// (0.12 mdyn/rad), MM2's HO-O bond (r0 0.942 A) and HO-O-HO angle (theta0 104.5 degrees):
// E = 2.51118 * 0.12 * (theta - theta0, degrees) * (dr1 + dr2). xyz: O, H, H.
double WaterStretchBend(const std::array<double, 9> &xyz) {
  double r[2], u[2][3];
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 3; ++c) u[k][c] = xyz[3 * (k + 1) + c] - xyz[c];
    r[k] = std::sqrt(u[k][0] * u[k][0] + u[k][1] * u[k][1] + u[k][2] * u[k][2]);
  }
  const double cosine = (u[0][0] * u[1][0] + u[0][1] * u[1][1] + u[0][2] * u[1][2]) / (r[0] * r[1]);
  const double theta = std::acos(cosine) * 180 / M_PI;
  return 2.51118 * 0.12 * (theta - 104.5) * (r[0] - 0.942 + r[1] - 0.942);
}

TEST(MechanicsSinglePoint, WaterGradientIsTinkersPlusTheStretchBendTinkerLeavesOut) {
  // Tinker has no stretch-bend for HO-O-HO; the MM2 model here couples it with class 1. Its
  // energy, by hand, is the 0.00018323 kcal/mol by which the two disagree; its gradient (central
  // differences of the hand formula) added to Tinker's is the gradient orlovarmex sends. The
  // gradient is also the central difference of the total energy orlovarmex reports.
  const frontend::JobRequest req = ReferenceRequest("water");
  const SinglePoint sp = RunMolecule("water", "mm-water");
  std::array<double, 9> xyz;
  for (size_t i = 0; i < 3; ++i) {
    const frontend::InputAtom &a = req.molecule.atoms[i];
    xyz[3 * i] = a.x, xyz[3 * i + 1] = a.y, xyz[3 * i + 2] = a.z_;
  }
  EXPECT_NEAR(WaterStretchBend(xyz), 0.00018323, 2e-8);
  const double h = 1e-5;
  double largest = 0;
  for (size_t i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) {
      std::array<double, 9> plus = xyz, minus = xyz;
      plus[3 * i + c] += 1e-6, minus[3 * i + c] -= 1e-6;
      const double sb = (WaterStretchBend(plus) - WaterStretchBend(minus)) / 2e-6;
      largest = std::max(largest, std::fabs(sb));
      EXPECT_NEAR(sp.gradient[3 * i + c], TinkerGradientOf("water")[i][c] + sb, 1e-4) << "atom " << i + 1 << " axis " << c;

      double e[2];
      for (int s = 0; s < 2; ++s) {
        frontend::JobRequest moved = req;
        double &q = c == 0 ? moved.molecule.atoms[i].x : c == 1 ? moved.molecule.atoms[i].y : moved.molecule.atoms[i].z_;
        q += s == 0 ? h : -h;
        e[s] = RunSinglePoint(ReferenceJob(moved), "mm-water-fd").answers.rTotalEnergy;
      }
      EXPECT_NEAR(sp.gradient[3 * i + c], (e[0] - e[1]) / (2 * h), 1e-6) << "atom " << i + 1 << " axis " << c;
    }
  EXPECT_GT(largest, 0.1);  // small in energy, not in the gradient
}

TEST(MechanicsSinglePoint, BatchModeWritesTheExportFileAndSendsNoResults) {
  for (const Reference &r : kReference) {
    SCOPED_TRACE(r.molecule);
    const std::string dir = FreshDir("mm-sp-batch");
    frontend::JobRequest req = ReferenceRequest(r.molecule);
    req.batchDir = dir;
    req.batchIndex = 2;
    const frontend::RunResult run = RunIn(FreshDir("mm-sp-batchrun"), "orlovarmex", frontend::Mm2ScriptOf(ReferenceJob(req)));
    EXPECT_TRUE(run.Exited(0)) << run.Ending();
    EXPECT_EQ(run.messages.size(), 1u);  // the hello alone
    const std::string text = ReadFile(frontend::BatchExportPath(dir, 2));
    EXPECT_EQ(text.rfind("[Quenvale begin]\n[total-energy]\n", 0), 0u) << text;
    const std::vector<double> total = frontend::ExportSection(text, "[total-energy]");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_NEAR(total[0], r.total, 1.5e-6);  // "%lf"
    const std::vector<double> dipole = frontend::ExportSection(text, "[dipole-moment]");
    const std::vector<double> components = frontend::ExportSection(text, "[dipole-moment-components]");
    ASSERT_EQ(dipole.size(), 1u);
    ASSERT_EQ(components.size(), 3u);
    EXPECT_NEAR(std::hypot(components[0], components[1], components[2]), dipole[0], 2e-6);
    if (std::string(r.molecule) == "acetone") {
      EXPECT_NEAR(dipole[0], kAcetoneDipole, 1e-6);
      EXPECT_NEAR(components[1], -kAcetoneDipole, 1e-6);
    }
    EXPECT_TRUE(frontend::ExportSection(text, "[coordinates]").empty());
    EXPECT_EQ(text.substr(text.size() - 15), "[Quenvale end]\n");
  }
}

TEST(MechanicsSinglePoint, TheGradientLogListsWhatTheGradientBlockHolds) {
  frontend::Mm2Job job = ReferenceJob(ReferenceRequest("acetone"));
  job.mechanics.PrintLevel = 4;
  const SinglePoint sp = RunSinglePoint(job, "mm-sp-log");
  const std::vector<std::string> log = sp.run.Texts(MSG_LOG);
  size_t at = 0;
  while (at < log.size() && log[at].rfind("Gradient vector for energy = ", 0) != 0) ++at;
  ASSERT_LT(at + 10, log.size());
  double energy = 0, rms = 0;
  ASSERT_EQ(std::sscanf(log[at].c_str(), "Gradient vector for energy = %lg r.m.s. grad = %lg", &energy, &rms), 2);
  EXPECT_NE(log[at].find("\natom\tdx\tdy\tdz"), std::string::npos);
  EXPECT_NEAR(energy, sp.answers.rTotalEnergy, 1e-5);
  EXPECT_NEAR(rms, sp.answers.rRmsGradient, 1e-5 * rms);
  for (size_t i = 0; i < 10; ++i) {
    int number = 0;
    double g[3];
    ASSERT_EQ(std::sscanf(log[at + 1 + i].c_str(), "%d\t%lg\t%lg\t%lg", &number, &g[0], &g[1], &g[2]), 4);
    EXPECT_EQ(number, static_cast<int>(i + 1));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], sp.gradient[3 * i + c], 1e-5 * std::max(1.0, std::fabs(g[c])));
  }
}

TEST(MechanicsSinglePoint, TheFieldPushesChargedAtomsAlongItsAxisOnly) {
  // Water with charges; the field on the wire's axis 2 (y), 0.005 atomic units: each atom's
  // y gradient gains q * 0.005 * 627.509551577 / 0.52917725 = q * 5.929105527278431, by hand.
  frontend::Mm2Job job = ReferenceJob(ReferenceRequest("water"));
  job.mechanics.nElectrostatics = 2;
  const double q[3] = {-0.82, 0.41, 0.41};
  for (size_t i = 0; i < 3; ++i) job.atoms[i].charge = q[i];
  const SinglePoint plain = RunSinglePoint(job, "mm-field0");
  job.compute.fApplyField = 1;
  job.compute.rFieldStrength = 0.005;
  job.compute.nFieldAxis = 2;
  const SinglePoint field = RunSinglePoint(job, "mm-field");
  EXPECT_EQ(field.answers.rTotalEnergy, plain.answers.rTotalEnergy);
  ASSERT_EQ(field.gradient.size(), 9u);
  for (size_t i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(field.gradient[3 * i + c] - plain.gradient[3 * i + c], c == 1 ? q[i] * 5.929105527278431 : 0.0, 1e-12);
  // The dipole from the charges: 0.82 * 0.585882 e A along +y, components sign-reversed.
  const double D = 0.82 * 0.585882 / 0.5291771 * 2.5418;
  EXPECT_NEAR(field.answers.rDipoleTotal, D, 1e-9);
  EXPECT_NEAR(field.answers.rDipoleY, -D, 1e-9);
}
