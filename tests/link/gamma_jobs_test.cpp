// Whole CNDO, INDO, ZINDO/1, ZINDO/S, PELMO/1 and PELMO/2 jobs through the programs: analytic
// gradients against central differences of the total energy (also with classical point charges
// around the quantum region, for every method family), the two editions on the same model, and
// the PELMO isolated-atom energies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "link/gradient_jobs.hpp"

using namespace testing_support;

namespace {

// A distorted formaldehyde (Angstrom), and a water dimer whose second molecule can become a ring
// of point charges.
const Molecule kFormaldehyde{"formaldehyde", kFormaldehydeAtoms, 1, {}};
const Molecule kFormaldehydeTriplet{"formaldehyde triplet", kFormaldehydeAtoms, 3, {}};
const Molecule kWater{"water", {{8, 0, 0, 0}, {1, 0.97, 0.05, 0.02}, {1, -0.22, 0.93, -0.04}}, 1, {}};
const std::vector<Atom> kSecondWater = {{8, 2.95, 0.10, 0.15}, {1, 3.30, 0.92, -0.25}, {1, 3.35, -0.70, -0.20}};

// A job converged to 1e-9 kcal/mol; with `charges`, the second water is their point charges.
JobSettings Settings(const std::string &method, const std::vector<double> &charges = {}, bool uhf = false) {
  JobSettings s;
  s.method = method;
  s.uhf = uhf;
  s.convergence = 1e-9;
  if (!charges.empty()) s.chargeSites = kSecondWater, s.charges = charges;
  s.tag = "gamma";
  return s;
}

JobOutcome RunGamma(const std::string &method, const std::vector<Atom> &atoms, const std::vector<double> &charges = {},
                    int multiplicity = 1, bool uhf = false) {
  return RunGradientJob(Settings(method, charges, uhf), {"", atoms, multiplicity, {}}, atoms);
}

// The gradient of the quantum atoms against central differences of the total energy (kcal/mol)
// over 2e-4 A in their coordinates, within `tolerance` kcal/mol per unit of length the job
// reports (the gamma family per bohr, the others per Angstrom).
void ExpectGradientMatchesEnergy(const std::string &method, const Molecule &m, const std::vector<double> &charges,
                                 double tolerance, bool uhf = false) {
  ExpectGradientOfReportedEnergy(Settings(method, charges, uhf), m, {2e-4, false, tolerance * PerAngstrom(method)});
}

TEST(GammaJobs, GradientsAgainstDifferencesOfTheEnergy) {
  for (const char *method : {"CNDO", "INDO", "ZINDO1", "ZINDOS", "PELMO1", "PELMO2"})
    ExpectGradientMatchesEnergy(method, kFormaldehyde, {}, 0.01);
  // An unrestricted triplet.
  ExpectGradientMatchesEnergy("INDO", kFormaldehydeTriplet, {}, 0.01, true);
}

TEST(GammaJobs, GradientsWithClassicalPointCharges) {
  const std::vector<double> charges = {-0.8, 0.4, 0.4};
  for (const char *method : {"CNDO", "INDO", "ZINDO1", "ZINDOS", "AM1", "MINDO3"})
    ExpectGradientMatchesEnergy(method, kWater, charges, 0.01);
  // Uncharged outside atoms do nothing; charged ones change the energy.
  for (const char *method : {"CNDO", "ZINDOS", "AM1"}) {
    SCOPED_TRACE(method);
    const JobOutcome alone = RunGamma(method, kWater.atoms);
    const JobOutcome neutral = RunGamma(method, kWater.atoms, {0.0, 1e-6, -1e-6});
    const JobOutcome mixed = RunGamma(method, kWater.atoms, charges);
    ASSERT_TRUE(alone.ok && neutral.ok && mixed.ok);
    EXPECT_NEAR(neutral.answers.rTotalEnergy, alone.answers.rTotalEnergy, 1e-6);
    EXPECT_GT(std::fabs(mixed.answers.rTotalEnergy - alone.answers.rTotalEnergy), 0.5);
  }
}

// Both editions run one model on one set of values: PELMO/1 with its per-type rows against CNDO
// with element rows, PELMO/2 against INDO, on molecules of H, C, N, O and F.
TEST(GammaJobs, PelmoLevelsAgainstTheNdoEdition) {
  const std::string geom = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/";
  const struct {
    const char *pelmo, *ndo;
  } levels[] = {{"PELMO1", "CNDO"}, {"PELMO2", "INDO"}};
  for (const auto &level : levels)
    for (const char *molecule :
         {"water", "formaldehyde", "formic_acid", "methanol", "fluoromethane", "acetonitrile", "ammonia", "methane"}) {
      SCOPED_TRACE(std::string(level.ndo) + " " + molecule);
      const JobOutcome pelmo = RunRequest(RequestFor(level.pelmo, geom + molecule + ".xyz"), "gamma");
      const JobOutcome ndo = RunRequest(RequestFor(level.ndo, geom + molecule + ".xyz"), "gamma");
      ASSERT_TRUE(pelmo.ok && ndo.ok) << pelmo.ending << ndo.ending;
      EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
      ASSERT_EQ(pelmo.charges.size(), ndo.charges.size());
      for (size_t i = 0; i < ndo.charges.size(); ++i) EXPECT_NEAR(pelmo.charges[i], ndo.charges[i], 1e-8);
    }
}

// A free atom of CNDO/2 or INDO keeps its atomic orbitals, so its energy is that of one
// determinant, summed here by the Slater-Condon rules: the one-electron terms
// U = -(I+A)/2 - (Z - 1/2) F0 (INDO adds the published corrections, Pople, Beveridge and Dobosh
// 1967: for s, (Z - 3/2) G1 / 6 from Be on; for p, G1/12 for Li, G1/4 for Be, G1/3 +
// 2 (Z - 5/2) F2 / 25 from B on), plus J - K over every pair of electrons (J - K for equal spins,
// J otherwise). CNDO/2 takes every one-centre integral as F0 and no exchange between different
// orbitals; INDO takes (ss|pp) = F0, (sp|sp) = G1/3, (pp|pp) = F0 + 4 F2/25, (pp|p'p') =
// F0 - 2 F2/25 and (pp'|pp') = 3 F2/25. F0 is the Slater ns self-repulsion, zeta times 93/256
// (n = 2) or 793/3072 (n = 3). (I+A)/2 (eV), zeta, G1 and F2 (hartree) are the published values
// (Pople and Segal 1966; Santry and Segal 1967; Pople, Beveridge and Dobosh 1967).
TEST(GammaJobs, FreeAtomsHaveTheirDeterminantEnergy) {
  struct Case {
    const char *method;
    int z, core, multiplicity;
    std::vector<std::pair<int, int>> electrons;  // (orbital 0 = s, 1 to 3 = p; spin 0 alpha, 1 beta)
    double halfS, halfP, zeta, slater, g1, f2;
  };
  const std::vector<std::pair<int, int>> s2 = {{0, 0}, {0, 1}};
  auto with = [&](std::vector<std::pair<int, int>> more) {
    std::vector<std::pair<int, int>> e = s2;
    e.insert(e.end(), more.begin(), more.end());
    return e;
  };
  const double n2 = 93.0 / 256, n3 = 793.0 / 3072;
  const Case cases[] = {
      {"CNDO", 4, 2, 1, s2, 5.94557, 2.563, 0.975, n2, 0, 0},
      {"CNDO", 5, 3, 2, with({{1, 0}}), 9.59407, 4.001, 1.3, n2, 0, 0},
      {"CNDO", 7, 5, 4, with({{1, 0}, {2, 0}, {3, 0}}), 19.316, 7.275, 1.95, n2, 0, 0},
      {"CNDO", 9, 7, 2, with({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}), 32.272, 11.080, 2.6, n2, 0, 0},
      {"CNDO", 11, 1, 2, {{0, 0}}, 2.804, 1.302, 2.2 / 3, n3, 0, 0},
      {"CNDO", 12, 2, 1, s2, 5.1254, 2.0516, 2.85 / 3, n3, 0, 0},
      {"CNDO", 13, 3, 2, with({{1, 0}}), 7.7706, 2.9951, 3.5 / 3, n3, 0, 0},
      {"CNDO", 14, 4, 3, with({{1, 0}, {2, 0}}), 10.0327, 4.1325, 4.15 / 3, n3, 0, 0},
      {"CNDO", 15, 5, 4, with({{1, 0}, {2, 0}, {3, 0}}), 14.0327, 5.4638, 1.6, n3, 0, 0},
      {"CNDO", 16, 6, 3, with({{1, 0}, {1, 1}, {2, 0}, {3, 0}}), 17.650, 6.989, 5.45 / 3, n3, 0, 0},
      {"CNDO", 17, 7, 2, with({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}), 21.591, 8.708, 6.1 / 3, n3, 0, 0},
      {"INDO", 4, 2, 1, s2, 5.94557, 2.563, 0.975, n2, 0.1407, 0.089125},
      {"INDO", 5, 3, 2, with({{1, 0}}), 9.59407, 4.001, 1.3, n2, 0.199265, 0.13041},
      {"INDO", 6, 4, 3, with({{1, 0}, {2, 0}}), 14.051, 5.572, 1.625, n2, 0.267708, 0.17372},
      {"INDO", 7, 5, 4, with({{1, 0}, {2, 0}, {3, 0}}), 19.316, 7.275, 1.95, n2, 0.346029, 0.219055},
      {"INDO", 8, 6, 3, with({{1, 0}, {1, 1}, {2, 0}, {3, 0}}), 25.390, 9.111, 2.275, n2, 0.43423, 0.266415},
      {"INDO", 9, 7, 2, with({{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}), 32.272, 11.080, 2.6, n2, 0.532305, 0.31580},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.z);
    const bool indo = std::string(c.method) == "INDO";
    const double F0 = c.zeta * c.slater, G1 = c.g1, F2 = c.f2, Z = c.core;
    double Us = -c.halfS / 27.211396 - (Z - 0.5) * F0, Up = -c.halfP / 27.211396 - (Z - 0.5) * F0;
    if (indo) {
      if (c.z >= 4) Us += (Z - 1.5) * G1 / 6;
      Up += c.z == 3 ? G1 / 12 : c.z == 4 ? G1 / 4 : G1 / 3 + 2 * (Z - 2.5) * F2 / 25;
    }
    auto J = [&](int a, int b) {
      if (!indo || a == 0 || b == 0) return F0;
      return a == b ? F0 + 4 * F2 / 25 : F0 - 2 * F2 / 25;
    };
    auto K = [&](int a, int b) {
      if (!indo || a == b) return a == b ? J(a, b) : 0.0;
      return a == 0 || b == 0 ? G1 / 3 : 3 * F2 / 25;
    };
    double hartree = 0;
    for (size_t i = 0; i < c.electrons.size(); ++i) {
      const auto [a, sa] = c.electrons[i];
      hartree += a == 0 ? Us : Up;
      for (size_t j = 0; j < i; ++j) {
        const auto [b, sb] = c.electrons[j];
        hartree += J(a, b) - (sa == sb ? K(a, b) : 0.0);
      }
    }
    const JobOutcome r = RunGamma(c.method, {{c.z, 0, 0, 0}}, {}, c.multiplicity, true);
    ASSERT_TRUE(r.ok) << r.ending;
    EXPECT_NEAR(r.answers.rTotalEnergy, hartree * 627.509551577, 1e-5);
  }
}

// The isolated-atom energies of the PELMO parameter file are the atoms' own energies: an atom
// binds nothing and its heat of formation is its experimental one.
TEST(GammaJobs, PelmoIsolatedAtoms) {
  const struct {
    int z, multiplicity;
    double heat;
  } atoms[] = {{1, 2, 52.102}, {6, 3, 170.89}, {8, 3, 59.559}, {17, 2, 28.99}};
  for (const char *method : {"PELMO1", "PELMO2"})
    for (const auto &a : atoms) {
      SCOPED_TRACE(testing::Message() << method << " " << a.z);
      const JobOutcome r = RunGamma(method, {{a.z, 0, 0, 0}}, {}, a.multiplicity, true);
      ASSERT_TRUE(r.ok) << r.ending;
      EXPECT_NEAR(r.answers.rBindingEnergy, 0.0, 1e-6);
      EXPECT_NEAR(r.answers.rHeatOfFormation, a.heat, 1e-6);
    }
}

}  // namespace
