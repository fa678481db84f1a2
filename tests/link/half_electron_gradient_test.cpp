// The analytic gradient of restricted open shells (half-electron correction with the response of
// the orbitals) in whole jobs: against a fourth-order central difference of the total energy
// each job reports, for doublets, triplets, a quartet and the next-lowest singlet over every
// method family, with classical point charges and an applied field; and the methyl quartet at
// D3h against MOPAC 22.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "link/gradient_jobs.hpp"

using namespace testing_support;

namespace {

// Geometries (A) off every symmetry element, so that no component vanishes by symmetry.
const Molecule kMethyl{"methyl", kMethylRadicalAtoms, 2, {0, 1, 2, 4, 8, 10}};
// Far from D3h: near it the quartet's doubly and singly occupied components of e' lie close, and
// the energy curves so strongly that differences over 0.008 A are off by 0.1 kcal/(mol A).
const Molecule kMethylQuartet{"methyl quartet",
                              {{6, 0, 0, 0}, {1, 1.35, 0, 0.1}, {1, -0.5, 0.95, 0.2}, {1, -0.5, -0.9, -0.3}},
                              4,
                              {0, 1, 2, 3, 7, 11}};
const Molecule kAmidogen{"NH2", {{7, 0, 0, 0}, {1, 1.02, 0.03, 0.02}, {1, -0.30, 0.98, -0.03}}, 2, {0, 1, 3, 5, 7}};
const Molecule kMethylene{"CH2 triplet", kMethyleneAtoms, 3, {0, 1, 3, 5, 7}};
const Molecule kHydroxymethyl{"hydroxymethyl", kHydroxymethylAtoms, 2, {0, 4, 8, 10, 13}};
const Molecule kVinyl{"vinyl",
                      {{6, 0, 0, 0}, {6, 1.32, 0.03, 0.02}, {1, -0.52, 0.95, 0.04}, {1, -0.55, -0.93, -0.03},
                       {1, 1.95, 0.88, -0.05}},
                      2,
                      {1, 3, 5, 9, 14}};
const Molecule kMethoxy{"methoxy",
                        {{6, 0, 0, 0}, {8, 1.38, 0.04, 0.02}, {1, -0.40, 1.03, 0.05}, {1, -0.37, -0.49, 0.92},
                         {1, -0.42, -0.55, -0.88}},
                        2,
                        {2, 3, 4, 7, 12}};
const Molecule kAllyl{"allyl", kAllylAtoms, 2, {0, 4, 8, 14, 22}};
// Formaldehyde's n -> pi* open-shell singlet (the next-lowest singlet).
const Molecule kFormaldehydeSinglet{"formaldehyde S1", kFormaldehydeAtoms, 1, {0, 3, 5, 7, 10}, true};

// The job of a case: converged to 1e-11 kcal/mol, with classical point charges or an applied
// field along y (atomic units) when the case adds them.
JobSettings Settings(const std::string &method, const std::vector<Atom> &chargeSites = {},
                     const std::vector<double> &charges = {}, double field = 0) {
  JobSettings s;
  s.method = method;
  s.convergence = 1e-11;
  s.field = field;
  s.fieldAxis = 1;
  s.chargeSites = chargeSites;
  s.charges = charges;
  s.tag = "halfelectron";
  return s;
}

// The job's gradient against the derivative of its total energy, by fourth-order differences
// over h = 0.004 A, within 0.0015 kcal/(mol A): their truncation error stays below 1e-5
// kcal/(mol A), and the SCF converged to 1e-11 kcal/mol adds less than that.
void ExpectGradientOfReportedEnergy(const JobSettings &s, const Molecule &m) {
  testing_support::ExpectGradientOfReportedEnergy(s, m, {0.004, true, 0.0015});
}

struct Case {
  const char *method;
  const Molecule *molecule;
};

class HalfElectronGradient : public ::testing::TestWithParam<Case> {};

TEST_P(HalfElectronGradient, IsTheDerivativeOfTheReportedEnergy) {
  ExpectGradientOfReportedEnergy(Settings(GetParam().method), *GetParam().molecule);
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  std::string name = std::string(info.param.method) + "_" + info.param.molecule->name;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Every family with a doublet, and the other kinds of open shell spread over the families.
INSTANTIATE_TEST_SUITE_P(
    Families, HalfElectronGradient,
    ::testing::Values(Case{"MNDO", &kMethyl}, Case{"AM1", &kAllyl}, Case{"PM3", &kHydroxymethyl},
                      Case{"RM1", &kVinyl}, Case{"MNDOD", &kMethoxy}, Case{"MINDO3", &kAmidogen},
                      Case{"CNDO", &kMethyl}, Case{"INDO", &kHydroxymethyl}, Case{"ZINDO1", &kAmidogen},
                      Case{"ZINDOS", &kMethyl}, Case{"PELMO1", &kAmidogen}, Case{"PELMO2", &kVinyl},
                      Case{"PELMO3", &kMethoxy},
                      // triplets
                      Case{"AM1", &kMethylene}, Case{"MINDO3", &kMethylene}, Case{"INDO", &kMethylene},
                      Case{"ZINDOS", &kMethylene},
                      // quartets
                      Case{"PM3", &kMethylQuartet}, Case{"CNDO", &kMethylQuartet},
                      // the next-lowest singlet
                      Case{"AM1", &kFormaldehydeSinglet}, Case{"MNDOD", &kFormaldehydeSinglet},
                      Case{"INDO", &kFormaldehydeSinglet}, Case{"ZINDOS", &kFormaldehydeSinglet}),
    CaseName);

// Classical point charges around the radical, and an applied field, move the orbitals' response
// through the core Hamiltonian.
TEST(HalfElectronGradientEnvironment, PointChargesAndFields) {
  const std::vector<Atom> water = {{8, 0.3, 0.1, 3.0}, {1, 1.1, 0.2, 3.4}, {1, -0.4, 0.3, 3.6}};
  for (const char *method : {"AM1", "MINDO3", "INDO", "ZINDOS"})
    ExpectGradientOfReportedEnergy(Settings(method, water, {-0.8, 0.4, 0.4}), kMethyl);
  for (const char *method : {"AM1", "CNDO"}) ExpectGradientOfReportedEnergy(Settings(method, {}, {}, 0.01), kMethyl);
}

}  // namespace

namespace {

// The methyl radical's quartet at D3h (C 0 0 0; H 1.079 0 0; H -0.5395 +-0.9344 0): three
// electrons in the a1', e' and a2'' levels, with one component of e' doubly and the other singly
// occupied, which breaks the symmetry of the density. The half-electron SCF has several
// solutions here; the reference is the lowest, which MOPAC 22 (v22.0.6) reaches from the density
// of a neighbouring geometry (its own start lands up to 7.8 kcal/mol higher). Input
//   AM1 1SCF QUARTET OPEN(3,3) DENOUT          (PM3, MNDO alike)
//   methyl quartet D3h
//   <blank>
//   C     0.000000 1  0.000000 1  0.000000 1
//   H     1.084000 1  0.000000 1  0.000000 1
//   H    -0.539500 1  0.934400 1  0.000000 1
//   H    -0.539500 1 -0.934400 1  0.000000 1
// run as `mopac start.mop`, then the same at H 1.079000 with OLDENS GRAD instead of DENOUT,
// start.den copied to its .den: heats 215.90562 (AM1), 194.04548 (PM3) and 224.85061 (MNDO)
// kcal/mol and the gradient (kcal/(mol A)) of its FINAL POINT AND DERIVATIVES below.
const std::vector<Atom> kMethylD3h = {{6, 0, 0, 0}, {1, 1.079, 0, 0}, {1, -0.5395, 0.9344, 0}, {1, -0.5395, -0.9344, 0}};

struct MopacQuartet {
  const char *method;
  double heat;
  std::vector<double> gradient;
};
const MopacQuartet kMopacQuartets[] = {
    {"AM1",
     215.90562,
     {297.549312, 0, 0, -243.333652, 0, 0, -27.107824, 5.435316, 0, -27.107824, -5.435316, 0}},
    {"PM3",
     194.04548,
     {218.888444, 0, 0, -164.243690, 0, 0, -27.322381, 1.081340, 0, -27.322381, -1.081340, 0}},
    {"MNDO",
     224.85061,
     {362.984174, 0, 0, -305.726824, 0, 0, -28.628665, 13.405141, 0, -28.628665, -13.405141, 0}},
};

TEST(HalfElectronGradientMopac, MethylQuartetAtD3h) {
  const Molecule m{"methyl quartet D3h", kMethylD3h, 4, {}};
  for (const MopacQuartet &ref : kMopacQuartets) {
    SCOPED_TRACE(ref.method);
    const JobOutcome r = RunGradientJob(Settings(ref.method), m, m.atoms);
    ASSERT_TRUE(r.ok) << r.ending;
    ASSERT_EQ(r.answers.fConverged, 1);
    ASSERT_GE(r.gradients.size(), 12u);
    // No net force and no net torque.
    double force[3] = {}, torque[3] = {};
    for (size_t i = 0; i < 4; ++i) {
      const double *g = &r.gradients[3 * i];
      const double x[3] = {m.atoms[i].x, m.atoms[i].y, m.atoms[i].zz};
      for (int k = 0; k < 3; ++k) force[k] += g[k];
      torque[0] += x[1] * g[2] - x[2] * g[1];
      torque[1] += x[2] * g[0] - x[0] * g[2];
      torque[2] += x[0] * g[1] - x[1] * g[0];
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(force[k], 0.0, 1e-4) << "axis " << k;
      EXPECT_NEAR(torque[k], 0.0, 1e-4) << "axis " << k;
    }
    // Our constants differ from MOPAC 22's in the last digits (a few 0.001 kcal/mol here).
    EXPECT_NEAR(r.answers.rHeatOfFormation, ref.heat, 0.02);
    for (size_t q = 0; q < 12; ++q) EXPECT_NEAR(r.gradients[q], ref.gradient[q], 0.5) << "coordinate " << q;
  }
}

}  // namespace
