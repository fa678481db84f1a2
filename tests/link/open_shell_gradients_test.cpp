// Whole jobs of radicals and triplets as restricted open shells (half-electron), and jobs whose
// energy is a CI state's: the gradient each job sends is the derivative of the total energy it
// reports, by central differences of that energy over 0.0005 A, for every method family of both
// editions. The half-electron and CI corrections are not stationary in the orbitals, so a
// gradient formed from the SCF densities alone misses them by up to 15 kcal/(mol A).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;
constexpr double kStep = 0.0005;      // A
// The gradient against the differences: the 0.0015 kcal/(mol A) this system claims, with a
// margin. A forward difference of the correction in place of the central one misses by more.
constexpr double kTolerance = 0.002;  // kcal/(mol A)
// A gradient reported during a search against a single point at the coordinates reported with
// it: the search's SCFs converge to the job's limit (1e-5 kcal/mol), not to 1e-10.
constexpr double kReportTolerance = 0.05;  // kcal/(mol A)

struct Atom {
  int z;
  double x, y, zz;
};

struct Molecule {
  const char *name;
  std::vector<Atom> atoms;
  int multiplicity;
  // Coordinates checked (atom * 3 + axis); empty: every one.
  std::vector<int> coordinates;
};

// Distorted geometries (A), so that no component vanishes by symmetry.
const Molecule kHydroxymethyl{"hydroxymethyl",
                              {{6, 0, 0, 0}, {8, 1.36, 0, 0}, {1, 1.68, 0.9, 0.2}, {1, -0.54, 0.93, 0.1},
                               {1, -0.54, -0.93, -0.15}},
                              2,
                              {}};
const Molecule kMethyl{"methyl",
                       {{6, 0.01, 0.02, 0.05}, {1, 1.08, 0, 0}, {1, -0.55, 0.93, 0.02}, {1, -0.52, -0.95, -0.04}},
                       2,
                       {}};
const Molecule kNitrogenDioxide{"NO2", {{7, 0, 0, 0}, {8, 1.2, 0.02, 0.01}, {8, -0.55, 1.06, 0.02}}, 2, {}};
const Molecule kMethylene{"CH2 triplet", {{6, 0, 0, 0}, {1, 1.09, 0.02, 0.01}, {1, -0.38, 1.01, -0.02}}, 3, {}};
const Molecule kOxygen{"O2 triplet", {{8, 0, 0, 0}, {8, 1.22, 0.03, 0.01}}, 3, {}};
const Molecule kAllyl{"allyl",
                      {{6, 0, 0, 0}, {6, 1.39, 0.02, 0.01}, {6, 2.1, 1.22, -0.02}, {1, -0.55, -0.94, 0.02},
                       {1, -0.56, 0.93, -0.03}, {1, 1.95, -0.93, 0.04}, {1, 3.18, 1.2, 0.01}, {1, 1.58, 2.17, 0.03}},
                      2,
                      {0, 1, 2, 4, 14, 22}};
// A tertiary alkyl radical with an ethoxymethyl arm, C7H15O (23 atoms), unpaired at the second carbon.
const Molecule kLargeRadical{"C7H15O radical",
                             {{6, 0.00, 0.00, 0.00},   {6, 1.50, 0.02, 0.01},    {6, 2.25, 1.30, 0.03},
                              {6, 2.24, -1.28, -0.05}, {6, 3.76, 1.25, 0.10},    {8, 4.30, 2.55, 0.12},
                              {6, 5.72, 2.60, 0.20},   {6, 6.20, 4.03, 0.25},    {1, -0.38, 1.03, 0.02},
                              {1, -0.38, -0.52, 0.89}, {1, -0.37, -0.50, -0.90}, {1, 1.95, 1.88, 0.91},
                              {1, 1.98, 1.90, -0.84},  {1, 1.70, -2.22, 0.02},   {1, 2.92, -1.30, 0.80},
                              {1, 2.85, -1.32, -0.95}, {1, 4.10, 0.70, 0.99},    {1, 4.07, 0.69, -0.78},
                              {1, 6.08, 2.06, 1.09},   {1, 6.11, 2.08, -0.68},   {1, 7.30, 4.05, 0.31},
                              {1, 5.85, 4.55, 1.14},   {1, 5.90, 4.58, -0.63}},
                             2,
                             {3, 4, 5, 17}};

// ZINDO/1 has no published parameters: as in the other whole-job tests it runs on the ZINDO/S
// values, with a p exponent on hydrogen.
bool Zindo1(const std::string &method) { return method == "ZINDO1"; }

bool GammaFamily(const std::string &m) {
  return m == "CNDO" || m == "INDO" || m == "ZINDO1" || m == "ZINDOS" || m == "PELMO1" || m == "PELMO2";
}

struct Setting {
  std::string method;
  int ci = frontend::kCINone;
  int occupied = 2, virtuals = 2;
};

JobOutcome RunOn(const Setting &s, const Molecule &m, const std::vector<Atom> &atoms) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(Zindo1(s.method) ? "ZINDOS" : s.method);
  req.multiplicity = m.multiplicity;
  req.ciMethod = s.ci;
  if (s.ci != frontend::kCINone) req.ciOccupied = s.occupied, req.ciVirtual = s.virtuals;
  for (const Atom &a : atoms) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-10;
  if (Zindo1(s.method)) {
    job.methodWord = job.blockCode = job.task.method = 8;
    job.tables.zindo[0 * 32 + 1] = 1.2;
  }
  return RunJob(req, job, "openshell");
}

// The largest deviation (kcal/(mol A)) of the job's gradient from central differences of its
// total energy, every checked coordinate within kTolerance.
double ExpectGradientOfReportedEnergy(const Setting &s, const Molecule &m) {
  SCOPED_TRACE(s.method + " " + m.name);
  const JobOutcome base = RunOn(s, m, m.atoms);
  EXPECT_TRUE(base.ok) << base.ending;
  if (!base.ok) return NAN;
  EXPECT_EQ(base.answers.fConverged, 1);
  EXPECT_GE(base.gradients.size(), 3 * m.atoms.size());
  if (base.gradients.size() < 3 * m.atoms.size()) return NAN;
  const double perAngstrom = GammaFamily(s.method) ? kBohrPerAngstrom : 1.0;
  std::vector<int> coordinates = m.coordinates;
  if (coordinates.empty())
    for (int q = 0; q < 3 * static_cast<int>(m.atoms.size()); ++q) coordinates.push_back(q);
  double worst = 0;
  for (int q : coordinates) {
    const auto energyAt = [&](double shift) {
      std::vector<Atom> moved = m.atoms;
      Atom &a = moved[static_cast<size_t>(q / 3)];
      (q % 3 == 0 ? a.x : q % 3 == 1 ? a.y : a.zz) += shift;
      const JobOutcome r = RunOn(s, m, moved);
      EXPECT_TRUE(r.ok) << r.ending;
      return r.answers.rTotalEnergy;
    };
    const double differences = (energyAt(kStep) - energyAt(-kStep)) / (2 * kStep);
    const double analytic = base.gradients[static_cast<size_t>(q)] * perAngstrom;
    EXPECT_NEAR(analytic, differences, kTolerance) << "atom " << q / 3 + 1 << " axis " << q % 3;
    worst = std::max(worst, std::fabs(analytic - differences));
  }
  std::printf("[ table ] %-7s %-16s %-10s largest deviation %.5f kcal/(mol A)\n", s.method.c_str(), m.name,
              s.ci == frontend::kCISingles ? "singles" : s.ci == frontend::kCIMicrostates ? "microstates" : "-", worst);
  return worst;
}

class OpenShellGradient : public ::testing::TestWithParam<const char *> {};

// Every radical and triplet of the table with the family's method. The CNDO/2 (and PELMO/1, the
// same model) SCF of the distorted NO2 doublet does not converge, and ZINDO/S NO2 lies on a
// surface that collapses (its cores repel by gamma): those two pairs are left out.
TEST_P(OpenShellGradient, IsTheDerivativeOfTheReportedEnergy) {
  const std::string method = GetParam();
  const bool noNitrogenDioxide = method == "CNDO" || method == "PELMO1" || method == "ZINDOS" || method == "ZINDO1";
  for (const Molecule *m : {&kHydroxymethyl, &kMethyl, &kNitrogenDioxide, &kMethylene, &kOxygen, &kAllyl}) {
    if (m == &kNitrogenDioxide && noNitrogenDioxide) continue;
    ExpectGradientOfReportedEnergy({method}, *m);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, OpenShellGradient,
                         ::testing::Values("MNDO", "AM1", "PM3", "RM1", "MNDOD", "MINDO3", "CNDO", "INDO", "ZINDO1",
                                           "ZINDOS", "PELMO1", "PELMO2", "PELMO3"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// A 23-atom radical, with one method of each kind of integrals.
TEST(OpenShellGradientLarge, IsTheDerivativeOfTheReportedEnergy) {
  for (const char *method : {"AM1", "INDO"}) ExpectGradientOfReportedEnergy({method}, kLargeRadical);
}

// Jobs whose energy is the lowest CI state's: singles and microstate CI from open shells and
// from a closed shell.
TEST(CIGradient, IsTheDerivativeOfTheReportedEnergy) {
  const Molecule formaldehyde{"formaldehyde",
                              {{6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.08},
                               {1, -0.50, -0.97, -0.11}},
                              1,
                              {}};
  const struct {
    Setting setting;
    const Molecule *molecule;
  } cases[] = {
      {{"AM1", frontend::kCISingles}, &kNitrogenDioxide},
      {{"PM3", frontend::kCIMicrostates}, &kMethylene},
      {{"MNDO", frontend::kCISingles}, &formaldehyde},
      {{"MINDO3", frontend::kCIMicrostates}, &formaldehyde},
      {{"INDO", frontend::kCIMicrostates}, &kHydroxymethyl},
      {{"ZINDOS", frontend::kCISingles}, &formaldehyde},
      {{"PELMO2", frontend::kCISingles}, &kMethyl},
  };
  for (const auto &c : cases) ExpectGradientOfReportedEnergy(c.setting, *c.molecule);
}

}  // namespace

namespace {

// A whole AM1 job on a radical (restricted open shell, or unrestricted for comparison) and its
// decoded results.
struct TimedRun {
  frontend::DecodedResults decoded;
  bool ok = false;
  std::string ending;
};

TimedRun RunTimed(const Molecule &m, const std::string &task, bool uhf,
                  const std::function<void(frontend::JobRequest &)> &adjust) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.multiplicity = 2;
  req.uhf = uhf;
  req.task = task;
  req.refresh = 1;
  for (const Atom &a : m.atoms) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
  adjust(req);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir("energyonly");
  o.timeoutSeconds = 600;
  frontend::PrepareRun(req, o);
  const frontend::RunResult r = frontend::Run(o, frontend::ScriptOf(job));
  TimedRun out;
  out.ending = r.Ending();
  out.ok = r.Exited(0) && r.Texts(MSG_ERROR).empty();
  if (out.ok) out.decoded = frontend::DecodeResults(frontend::ContextOf(req), r);
  return out;
}

// Every gradient the run reported is the gradient of a single point at the coordinates it
// reported with it (itself checked against differences above); returns the reports compared.
size_t ExpectReportedGradientsComplete(const Molecule &m, const TimedRun &run) {
  size_t compared = 0;
  const frontend::DecodedBlock *coordinates = nullptr;
  for (const frontend::DecodedBlock &b : run.decoded.blocks) {
    if (b.kind == "coordinates") coordinates = &b;
    if (b.kind != "gradients" || !coordinates) continue;
    std::vector<Atom> at = m.atoms;
    for (size_t k = 0; k < at.size(); ++k)
      at[k].x = coordinates->values[3 * k], at[k].y = coordinates->values[3 * k + 1],
      at[k].zz = coordinates->values[3 * k + 2];
    const JobOutcome single = RunOn({"AM1"}, m, at);
    EXPECT_TRUE(single.ok) << single.ending;
    if (!single.ok || single.gradients.size() != b.values.size()) continue;
    for (size_t q = 0; q < b.values.size(); ++q)
      EXPECT_NEAR(b.values[q], single.gradients[q], kReportTolerance) << "report " << compared << " coordinate " << q;
    ++compared;
  }
  return compared;
}

}  // namespace

// The searches that read only energies (conjugate directions, Monte Carlo trials) leave the
// correction's derivative out of their trial energies, and every gradient their reports send is
// still that of the energy reported. Both spins' runs must finish.
TEST(EnergyOnlySearches, SkipTheCorrectionGradientButReportItWhole) {
  const struct {
    const char *what;
    std::string task;
    std::function<void(frontend::JobRequest &)> adjust;
  } cases[] = {
      {"conjugate directions, stopped after one sweep", "optimize",
       [](frontend::JobRequest &r) {
         r.optimizer = frontend::kOptimizerConjugateDirections;
         r.maxCycles = 1;
       }},
      {"Monte Carlo, one sweep", "monte-carlo", [](frontend::JobRequest &r) { r.sweeps = 1; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const TimedRun restricted = RunTimed(kLargeRadical, c.task, false, c.adjust);
    const TimedRun unrestricted = RunTimed(kLargeRadical, c.task, true, c.adjust);
    ASSERT_TRUE(restricted.ok) << restricted.ending;
    ASSERT_TRUE(unrestricted.ok) << unrestricted.ending;
    EXPECT_GE(ExpectReportedGradientsComplete(kLargeRadical, restricted), 2u);
  }
}
