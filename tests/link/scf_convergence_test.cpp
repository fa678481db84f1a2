// SCF convergence of whole single points through the programs, with orlorun's settings
// (convergence 1e-5 kcal/mol, its default cycle limit, Pulay acceleration, no level shift) and with Pulay
// acceleration and the level shift each switched on and off. Every run must converge to the
// energy of a tightly converged run by another route (Pulay, 1e-9 kcal/mol) within 1e-4
// kcal/mol. Before the density extrapolation took the sign of the density's oscillation, the
// CNDO/2, INDO and ZINDO/S runs without Pulay acceleration fell into lasting cycles (caffeine
// 3 kcal/mol too high, chromyl chloride 13 kcal/mol) and level-shifted runs stopped early
// (acetonitrile). Unrestricted runs of closed shells whose restricted solution is stable must end
// on the restricted energy with no spin left (before: ZINDO/S drifted off with the level shift,
// AM1 caffeine ended 63 kcal/mol too high with Pulay acceleration); where it is unstable they
// must find the lower solution, as MOPAC 22 does (geometries and numbers in
// tests/scf/fixtures/convergence, README.md there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/";

std::string Geometry(const std::string &name) {
  return kFixtures + (name == "acetonitrile" || name == "benzene" ? "mopac/geom/" : "convergence/") + name + ".xyz";
}

struct Settings {
  int accelerator;      // fAccelerator
  int levelShiftStart;  // as sent: 0 is off, 1 shifts from cycle 2
};
constexpr Settings kSettings[] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};  // the first is orlorun's

struct Outcome {
  bool ok = false;
  int converged = 0;
  double total = 0, heat = 0;  // kcal/mol
  double maxSpin = 0;          // largest total spin of an atom
  std::string ending;
};

Outcome Run(const std::string &method, const std::string &molecule, bool uhf, Settings settings,
            double convergence = 1e-5, int cycles = frontend::kDefaultScfCycles) {
  frontend::JobRequest req = RequestFor(method, Geometry(molecule));
  req.uhf = uhf;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = convergence;
  job.quantum.nIterations = cycles;
  job.quantum.fAccelerator = settings.accelerator;
  job.quantum.nLevelShiftStart = settings.levelShiftStart;
  const JobOutcome r = RunJob(req, job, "scfconv");
  Outcome out;
  out.ok = r.ok;
  out.ending = r.ending;
  out.converged = r.answers.fConverged;
  out.total = r.answers.rTotalEnergy;
  out.heat = r.answers.rHeatOfFormation;
  for (double s : r.spins) out.maxSpin = std::max(out.maxSpin, std::fabs(s));
  return out;
}

// The tightly converged energy of a case by Pulay acceleration alone.
Outcome Reference(const std::string &method, const std::string &molecule, bool uhf) {
  const Outcome r = Run(method, molecule, uhf, kSettings[0], 1e-9, 500);
  EXPECT_TRUE(r.ok && r.converged) << method << " " << molecule << ": " << r.ending;
  return r;
}

// Every route ends on the reference energy (and, unrestricted, with the reference's spin).
void ExpectEveryRouteConverges(const std::string &method, const std::string &molecule, bool uhf, double reference,
                               double spin) {
  for (const Settings &s : kSettings) {
    SCOPED_TRACE(::testing::Message() << method << " " << molecule << (uhf ? " UHF" : " RHF") << " Pulay "
                                      << s.accelerator << " level shift " << s.levelShiftStart);
    const Outcome r = Run(method, molecule, uhf, s);
    ASSERT_TRUE(r.ok) << r.ending;
    EXPECT_EQ(r.converged, 1);
    EXPECT_NEAR(r.total, reference, 1e-4);
    if (uhf) {
      EXPECT_NEAR(r.maxSpin, spin, 1e-3);
    }
  }
}

struct Case {
  const char *method, *molecule;
};
// Main-group molecules with CNDO/2, INDO and AM1, transition-metal oxides with ZINDO/S.
constexpr Case kCases[] = {{"CNDO", "acetonitrile"}, {"INDO", "acetonitrile"}, {"CNDO", "caffeine"},
                           {"INDO", "caffeine"},     {"AM1", "caffeine"},     {"ZINDOS", "ruo4"},
                           {"ZINDOS", "cro2cl2"}};

TEST(ScfConvergence, RestrictedRunsWithAndWithoutTheAids) {
  for (const Case &c : kCases)
    ExpectEveryRouteConverges(c.method, c.molecule, false, Reference(c.method, c.molecule, false).total, 0.0);
}

TEST(ScfConvergence, UnrestrictedClosedShellsEndOnTheRestrictedEnergy) {
  for (const Case &c : kCases)
    ExpectEveryRouteConverges(c.method, c.molecule, true, Reference(c.method, c.molecule, false).total, 0.0);
}

// MOPAC 22's restricted and unrestricted heats of formation of a molecule.
std::pair<double, double> MopacHeats(const std::string &molecule) {
  std::ifstream f(kFixtures + "convergence/mopac-uhf.tsv");
  std::string line, name, method;
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream in(line);
    double rhf = 0, uhf = 0;
    if (in >> name >> method >> rhf >> uhf && name == molecule) return {rhf, uhf};
  }
  ADD_FAILURE() << "no MOPAC row for " << molecule;
  return {0, 0};
}

// H2 at 2.5 A: the unrestricted singlet breaks the spin symmetry (one electron on each atom)
// and lies 70.65 kcal/mol below the restricted one, as in MOPAC 22 (within the 0.01 kcal/mol
// its newer constants make); every route finds it. Caffeine's unrestricted singlet is its
// restricted one in MOPAC 22 as here.
TEST(ScfConvergence, UnrestrictedSingletsAgainstMopac) {
  for (const char *molecule : {"h2_stretched", "caffeine"}) {
    SCOPED_TRACE(molecule);
    const Outcome rhf = Reference("AM1", molecule, false);
    const Outcome uhf = Reference("AM1", molecule, true);
    const auto mopac = MopacHeats(molecule);
    EXPECT_NEAR(uhf.heat - rhf.heat, mopac.second - mopac.first, 0.01);
    ExpectEveryRouteConverges("AM1", molecule, true, uhf.total, uhf.maxSpin);
  }
}

// Benzene and chlorobenzene have a weak triplet instability: their unrestricted singlets lie
// 0.0106 and 0.0574 kcal/mol below the restricted ones in MOPAC 22. The spin density that lowers
// them grows slowly along a nearly flat direction: orlorun's route (Pulay acceleration) needs
// about 240 cycles, within its default limit; without Pulay acceleration the runs need more
// cycles and end on the same energy.
TEST(ScfConvergence, WeakTripletInstabilitiesAgainstMopac) {
  for (const char *molecule : {"benzene", "chlorobenzene"}) {
    SCOPED_TRACE(molecule);
    const Outcome rhf = ::Run("AM1", molecule, false, kSettings[0]);
    const Outcome uhf = ::Run("AM1", molecule, true, kSettings[0]);
    ASSERT_TRUE(rhf.ok && uhf.ok) << rhf.ending << uhf.ending;
    EXPECT_EQ(rhf.converged, 1);
    EXPECT_EQ(uhf.converged, 1);
    const auto mopac = MopacHeats(molecule);
    EXPECT_NEAR(uhf.heat - rhf.heat, mopac.second - mopac.first, 0.001);
    EXPECT_GT(uhf.maxSpin, 0.1);
    for (const Settings &s : kSettings) {
      SCOPED_TRACE(::testing::Message() << "Pulay " << s.accelerator << " level shift " << s.levelShiftStart);
      const Outcome r = ::Run("AM1", molecule, true, s, 1e-5, 5000);
      ASSERT_TRUE(r.ok) << r.ending;
      EXPECT_EQ(r.converged, 1);
      EXPECT_NEAR(r.total, uhf.total, 1e-4);
    }
  }
}

}  // namespace
