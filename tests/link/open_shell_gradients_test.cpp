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

#include "link/gradient_jobs.hpp"

using namespace testing_support;

namespace {

// Central differences over 0.0005 A. The gradient against them: the 0.0015 kcal/(mol A) this
// system claims, with a margin. A forward difference of the correction in place of the central
// one misses by more.
constexpr Differences kDifferences{0.0005, false, 0.002};
// A gradient reported during a search against a single point at the coordinates reported with
// it: the search's SCFs converge to the job's limit (1e-5 kcal/mol), not to 1e-10.
constexpr double kReportTolerance = 0.05;  // kcal/(mol A)

// Distorted geometries (A), so that no component vanishes by symmetry.
const Molecule kHydroxymethyl{"hydroxymethyl", kHydroxymethylAtoms, 2, {}};
const Molecule kMethyl{"methyl", kMethylRadicalAtoms, 2, {}};
const Molecule kNitrogenDioxide{"NO2", {{7, 0, 0, 0}, {8, 1.2, 0.02, 0.01}, {8, -0.55, 1.06, 0.02}}, 2, {}};
const Molecule kMethylene{"CH2 triplet", kMethyleneAtoms, 3, {}};
const Molecule kOxygen{"O2 triplet", {{8, 0, 0, 0}, {8, 1.22, 0.03, 0.01}}, 3, {}};
const Molecule kAllyl{"allyl", kAllylAtoms, 2, {0, 1, 2, 4, 14, 22}};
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

// The job's gradient against central differences of its total energy.
void ExpectGradientOfReportedEnergy(const JobSettings &s, const Molecule &m) {
  testing_support::ExpectGradientOfReportedEnergy(s, m, kDifferences);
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
  const Molecule formaldehyde{"formaldehyde", kFormaldehydeAtoms, 1, {}};
  const struct {
    JobSettings setting;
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
  SetAtoms(req, m.atoms);
  adjust(req);
  TimedRun out;
  const JobOutcome r = RunJob(req, frontend::SemiJobOf(req), "energyonly", 600, &out.decoded);
  out.ok = r.ok;
  out.ending = r.ending;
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
    const JobOutcome single = RunGradientJob({"AM1"}, m, at);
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
