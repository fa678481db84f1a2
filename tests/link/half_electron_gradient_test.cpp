// The analytic gradient of restricted open shells (half-electron correction with the response of
// the orbitals) in whole jobs: against a fourth-order central difference of the total energy
// each job reports, for doublets, triplets, a quartet and the next-lowest singlet over every
// method family, with classical point charges and an applied field; and the methyl quartet at
// D3h against MOPAC 22.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;

struct Atom {
  int z;
  double x, y, zz;
};

struct Molecule {
  const char *name;
  std::vector<Atom> atoms;
  int multiplicity;
  // Coordinates checked (atom * 3 + axis), a few per atom to keep the run short; empty: every one.
  std::vector<int> coordinates;
  bool excitedSinglet = false;
};

// Geometries (A) off every symmetry element, so that no component vanishes by symmetry.
const Molecule kMethyl{"methyl",
                       {{6, 0.01, 0.02, 0.05}, {1, 1.08, 0, 0}, {1, -0.55, 0.93, 0.02}, {1, -0.52, -0.95, -0.04}},
                       2,
                       {0, 1, 2, 4, 8, 10}};
// Far from D3h: near it the quartet's doubly and singly occupied components of e' lie close, and
// the energy curves so strongly that differences over 0.008 A are off by 0.1 kcal/(mol A).
const Molecule kMethylQuartet{"methyl quartet",
                              {{6, 0, 0, 0}, {1, 1.35, 0, 0.1}, {1, -0.5, 0.95, 0.2}, {1, -0.5, -0.9, -0.3}},
                              4,
                              {0, 1, 2, 3, 7, 11}};
const Molecule kAmidogen{"NH2", {{7, 0, 0, 0}, {1, 1.02, 0.03, 0.02}, {1, -0.30, 0.98, -0.03}}, 2, {0, 1, 3, 5, 7}};
const Molecule kMethylene{"CH2 triplet", {{6, 0, 0, 0}, {1, 1.09, 0.02, 0.01}, {1, -0.38, 1.01, -0.02}}, 3, {0, 1, 3, 5, 7}};
const Molecule kHydroxymethyl{"hydroxymethyl",
                              {{6, 0, 0, 0}, {8, 1.36, 0, 0}, {1, 1.68, 0.9, 0.2}, {1, -0.54, 0.93, 0.1},
                               {1, -0.54, -0.93, -0.15}},
                              2,
                              {0, 4, 8, 10, 13}};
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
const Molecule kAllyl{"allyl",
                      {{6, 0, 0, 0}, {6, 1.39, 0.02, 0.01}, {6, 2.1, 1.22, -0.02}, {1, -0.55, -0.94, 0.02},
                       {1, -0.56, 0.93, -0.03}, {1, 1.95, -0.93, 0.04}, {1, 3.18, 1.2, 0.01}, {1, 1.58, 2.17, 0.03}},
                      2,
                      {0, 4, 8, 14, 22}};
// Formaldehyde's n -> pi* open-shell singlet (the next-lowest singlet).
const Molecule kFormaldehydeSinglet{"formaldehyde S1",
                                    {{6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.08},
                                     {1, -0.50, -0.97, -0.11}},
                                    1,
                                    {0, 3, 5, 7, 10},
                                    true};

bool Zindo1(const std::string &method) { return method == "ZINDO1"; }

bool GammaFamily(const std::string &m) {
  return m == "CNDO" || m == "INDO" || m == "ZINDO1" || m == "ZINDOS" || m == "PELMO1" || m == "PELMO2";
}

// What a case adds to the plain job: classical point charges (the last atoms of `extra`) or an
// applied field.
struct Environment {
  std::vector<Atom> charges;
  std::vector<double> values;
  double field = 0;  // atomic units along y
};

JobOutcome RunOn(const std::string &method, const Molecule &m, const std::vector<Atom> &atoms, const Environment &env) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(Zindo1(method) ? "ZINDOS" : method);
  req.multiplicity = m.multiplicity;
  std::vector<Atom> all = atoms;
  all.insert(all.end(), env.charges.begin(), env.charges.end());
  for (const Atom &a : all) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-11;
  if (m.excitedSinglet) job.quantum.fExcitedState = 1;
  if (env.field != 0) {
    job.quantum.rFieldStrength1 = env.field;
    job.quantum.nFieldAxis1 = 1;
  }
  if (Zindo1(method)) {
    job.methodWord = job.blockCode = job.task.method = 8;
    job.tables.zindo[0 * 32 + 1] = 1.2;
  }
  if (!env.charges.empty()) {
    job.task.indexreal.clear();
    for (size_t i = 0; i < job.atoms.size(); ++i) {
      const bool quantum = i < atoms.size();
      job.atoms[i].selected = quantum ? 1 : 0;
      if (!quantum) job.atoms[i].charge = env.values[i - atoms.size()];
      if (quantum) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
    }
    job.task.iatend = job.task.MaxLocalAtoms = static_cast<int32_t>(job.task.indexreal.size());
  }
  return RunJob(req, job, "halfelectron");
}

// The largest deviation (kcal/(mol A)) of the job's gradient from the derivative of its total
// energy, (8 [E(h) - E(-h)] - [E(2h) - E(-2h)]) / 12h with h = 0.004 A: its truncation error goes
// with h^4 and stays below 1e-5 kcal/(mol A), and the SCF converged to 1e-11 kcal/mol adds less
// than that.
double ExpectGradientOfReportedEnergy(const std::string &method, const Molecule &m, const Environment &env = {},
                                      double tolerance = 0.0015) {
  SCOPED_TRACE(method + " " + m.name);
  const JobOutcome base = RunOn(method, m, m.atoms, env);
  EXPECT_TRUE(base.ok) << base.ending;
  if (!base.ok) return NAN;
  EXPECT_EQ(base.answers.fConverged, 1);
  EXPECT_GE(base.gradients.size(), 3 * m.atoms.size());
  if (base.gradients.size() < 3 * m.atoms.size()) return NAN;
  const double perAngstrom = GammaFamily(method) ? kBohrPerAngstrom : 1.0;
  std::vector<int> coordinates = m.coordinates;
  if (coordinates.empty())
    for (int q = 0; q < 3 * static_cast<int>(m.atoms.size()); ++q) coordinates.push_back(q);
  constexpr double h = 0.004;
  double worst = 0;
  for (int q : coordinates) {
    const auto energyAt = [&](double shift) {
      std::vector<Atom> moved = m.atoms;
      Atom &a = moved[static_cast<size_t>(q / 3)];
      (q % 3 == 0 ? a.x : q % 3 == 1 ? a.y : a.zz) += shift;
      const JobOutcome r = RunOn(method, m, moved, env);
      EXPECT_TRUE(r.ok) << r.ending;
      EXPECT_EQ(r.answers.fConverged, 1);
      return r.answers.rTotalEnergy;
    };
    const double differences =
        (8 * (energyAt(h) - energyAt(-h)) - (energyAt(2 * h) - energyAt(-2 * h))) / (12 * h);
    const double analytic = base.gradients[static_cast<size_t>(q)] * perAngstrom;
    EXPECT_NEAR(analytic, differences, tolerance) << "atom " << q / 3 + 1 << " axis " << q % 3;
    worst = std::max(worst, std::fabs(analytic - differences));
  }
  std::printf("[ table ] %-7s %-16s %s largest deviation %.6f kcal/(mol A)\n", method.c_str(), m.name,
              env.charges.empty() ? (env.field != 0 ? "field  " : "       ") : "charges", worst);
  return worst;
}

struct Case {
  const char *method;
  const Molecule *molecule;
};

class HalfElectronGradient : public ::testing::TestWithParam<Case> {};

TEST_P(HalfElectronGradient, IsTheDerivativeOfTheReportedEnergy) {
  ExpectGradientOfReportedEnergy(GetParam().method, *GetParam().molecule);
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
  const Environment charges{{{8, 0.3, 0.1, 3.0}, {1, 1.1, 0.2, 3.4}, {1, -0.4, 0.3, 3.6}}, {-0.8, 0.4, 0.4}, 0};
  for (const char *method : {"AM1", "MINDO3", "INDO", "ZINDOS"}) ExpectGradientOfReportedEnergy(method, kMethyl, charges);
  const Environment field{{}, {}, 0.01};
  for (const char *method : {"AM1", "CNDO"}) ExpectGradientOfReportedEnergy(method, kMethyl, field);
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
    const JobOutcome r = RunOn(ref.method, m, m.atoms, {});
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
