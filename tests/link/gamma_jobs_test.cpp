// Whole CNDO, INDO, ZINDO/1, ZINDO/S, PELMO/1 and PELMO/2 jobs through the programs: analytic
// gradients against central differences of the total energy (also with classical point charges
// around the quantum region, for every method family), the two editions on the same model, and
// the PELMO isolated-atom energies.
#include <gtest/gtest.h>

#include <cmath>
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

// A distorted formaldehyde (Angstrom), and a water dimer whose second molecule (atoms 3 to 5)
// can become a ring of point charges.
const std::vector<Atom> kFormaldehyde = {{6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.08},
                                         {1, -0.50, -0.97, -0.11}};
const std::vector<Atom> kWaterDimer = {{8, 0, 0, 0},        {1, 0.97, 0.05, 0.02},   {1, -0.22, 0.93, -0.04},
                                       {8, 2.95, 0.10, 0.15}, {1, 3.30, 0.92, -0.25}, {1, 3.35, -0.70, -0.20}};

frontend::JobRequest Request(const std::string &method, const std::vector<Atom> &atoms, int multiplicity = 1,
                             bool uhf = false) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method == "ZINDO1" ? "ZINDOS" : method);
  req.multiplicity = multiplicity;
  req.uhf = uhf;
  for (const Atom &a : atoms) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
  return req;
}

// The job of a request. ZINDO/1 has no published parameters: it runs on the ZINDO/S values (with
// a p exponent on hydrogen, which ZINDO/1's set-up asks for). Atoms from `firstCharge` on leave
// the quantum region as the given point charges.
frontend::SemiJob Job(const std::string &method, const frontend::JobRequest &req, int firstCharge = -1,
                      const std::vector<double> &charges = {}) {
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-9;
  if (method == "ZINDO1") {
    job.methodWord = job.blockCode = job.task.method = 8;
    job.tables.zindo[0 * 32 + 1] = 1.2;
  }
  if (firstCharge >= 0) {
    job.task.indexreal.clear();
    for (size_t i = 0; i < job.atoms.size(); ++i) {
      const bool quantum = static_cast<int>(i) < firstCharge;
      job.atoms[i].selected = quantum ? 1 : 0;
      if (!quantum) job.atoms[i].charge = charges[i - static_cast<size_t>(firstCharge)];
      if (quantum) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
    }
    job.task.iatend = job.task.MaxLocalAtoms = static_cast<int32_t>(job.task.indexreal.size());
  }
  return job;
}

JobOutcome RunGamma(const std::string &method, const std::vector<Atom> &atoms, int firstCharge = -1,
               const std::vector<double> &charges = {}, int multiplicity = 1, bool uhf = false) {
  const frontend::JobRequest req = Request(method, atoms, multiplicity, uhf);
  return RunJob(req, Job(method, req, firstCharge, charges), "gamma");
}

bool GammaFamily(const std::string &m) { return m != "AM1" && m != "MINDO3"; }

// The gradient of the quantum atoms against central differences of the total energy (kcal/mol)
// in their coordinates; the gamma family reports per bohr, the NDDO family per Angstrom.
void ExpectGradientMatchesEnergy(const std::string &method, const std::vector<Atom> &atoms, int quantum,
                                 const std::vector<double> &charges, double tolerance, int multiplicity = 1,
                                 bool uhf = false) {
  SCOPED_TRACE(method);
  const int firstCharge = quantum < static_cast<int>(atoms.size()) ? quantum : -1;
  const JobOutcome base = RunGamma(method, atoms, firstCharge, charges, multiplicity, uhf);
  ASSERT_TRUE(base.ok) << base.ending;
  ASSERT_EQ(base.answers.fConverged, 1);
  ASSERT_GE(base.gradients.size(), 3u * quantum);
  const double unit = GammaFamily(method) ? kBohrPerAngstrom : 1.0;
  const double h = 2e-4;
  for (int i = 0; i < quantum; ++i)
    for (int k = 0; k < 3; ++k) {
      std::vector<Atom> plus = atoms, minus = atoms;
      double *p = k == 0 ? &plus[i].x : k == 1 ? &plus[i].y : &plus[i].zz;
      double *m = k == 0 ? &minus[i].x : k == 1 ? &minus[i].y : &minus[i].zz;
      *p += h, *m -= h;
      const JobOutcome ep = RunGamma(method, plus, firstCharge, charges, multiplicity, uhf);
      const JobOutcome em = RunGamma(method, minus, firstCharge, charges, multiplicity, uhf);
      ASSERT_TRUE(ep.ok && em.ok);
      const double fd = (ep.answers.rTotalEnergy - em.answers.rTotalEnergy) / (2 * h) / unit;
      EXPECT_NEAR(base.gradients[3 * static_cast<size_t>(i) + k], fd, tolerance) << "atom " << i << " axis " << k;
    }
}

TEST(GammaJobs, GradientsAgainstDifferencesOfTheEnergy) {
  for (const char *method : {"CNDO", "INDO", "ZINDO1", "ZINDOS", "PELMO1", "PELMO2"})
    ExpectGradientMatchesEnergy(method, kFormaldehyde, 4, {}, 0.01);
  // An unrestricted triplet.
  ExpectGradientMatchesEnergy("INDO", kFormaldehyde, 4, {}, 0.01, 3, true);
}

TEST(GammaJobs, GradientsWithClassicalPointCharges) {
  const std::vector<double> charges = {-0.8, 0.4, 0.4};
  for (const char *method : {"CNDO", "INDO", "ZINDO1", "ZINDOS", "AM1", "MINDO3"})
    ExpectGradientMatchesEnergy(method, kWaterDimer, 3, charges, 0.01);
  // Uncharged outside atoms do nothing; charged ones change the energy.
  const std::vector<Atom> water(kWaterDimer.begin(), kWaterDimer.begin() + 3);
  for (const char *method : {"CNDO", "ZINDOS", "AM1"}) {
    SCOPED_TRACE(method);
    const JobOutcome alone = RunGamma(method, water);
    const JobOutcome neutral = RunGamma(method, kWaterDimer, 3, {0.0, 1e-6, -1e-6});
    const JobOutcome mixed = RunGamma(method, kWaterDimer, 3, charges);
    ASSERT_TRUE(alone.ok && neutral.ok && mixed.ok);
    EXPECT_NEAR(neutral.answers.rTotalEnergy, alone.answers.rTotalEnergy, 1e-6);
    EXPECT_GT(std::fabs(mixed.answers.rTotalEnergy - alone.answers.rTotalEnergy), 0.5);
  }
}

// Both editions run one model: PELMO/1 with its per-type rows against CNDO with element rows;
// PELMO/2 against INDO on molecules without oxygen (whose INDO G1 and F2 the two files take
// from different sources).
TEST(GammaJobs, PelmoLevelsAgainstTheNdoEdition) {
  const std::string geom = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/";
  for (const char *molecule : {"water", "formaldehyde", "acetonitrile", "ammonia"}) {
    SCOPED_TRACE(molecule);
    const JobOutcome pelmo = RunRequest(RequestFor("PELMO1", geom + molecule + ".xyz"), "gamma");
    const JobOutcome ndo = RunRequest(RequestFor("CNDO", geom + molecule + ".xyz"), "gamma");
    ASSERT_TRUE(pelmo.ok && ndo.ok) << pelmo.ending << ndo.ending;
    EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
    ASSERT_EQ(pelmo.charges.size(), ndo.charges.size());
    for (size_t i = 0; i < ndo.charges.size(); ++i) EXPECT_NEAR(pelmo.charges[i], ndo.charges[i], 1e-8);
  }
  for (const char *molecule : {"methane", "ammonia", "acetonitrile"}) {
    SCOPED_TRACE(molecule);
    const JobOutcome pelmo = RunRequest(RequestFor("PELMO2", geom + molecule + ".xyz"), "gamma");
    const JobOutcome ndo = RunRequest(RequestFor("INDO", geom + molecule + ".xyz"), "gamma");
    ASSERT_TRUE(pelmo.ok && ndo.ok) << pelmo.ending << ndo.ending;
    EXPECT_NEAR(pelmo.answers.rTotalEnergy, ndo.answers.rTotalEnergy, 1e-6);
  }
}

// A neutral open-shell atom under CNDO/2 has a closed-form energy: with U = -(I+A)/2 - (Z - 1/2)
// gamma and one gamma for all its orbitals, E = -sum n (I+A)/2 - gamma Z^2 / 2, where gamma is the
// Slater ns self-repulsion, zeta times 93/256 (n = 2) or 793/3072 (n = 3). The (I+A)/2 values
// (eV) and exponents are the published CNDO/2 ones of the shipped table.
TEST(GammaJobs, CndoAtomsHaveTheClosedFormEnergy) {
  const struct {
    int z, multiplicity, s, p;  // valence s and p electrons
    double halfS, halfP, zeta, slater;
  } atoms[] = {{7, 4, 2, 3, 19.316, 7.275, 1.95, 93.0 / 256},
               {9, 2, 2, 5, 32.272, 11.080, 2.6, 93.0 / 256},
               {16, 3, 2, 4, 17.650, 6.989, 1.816666666667, 793.0 / 3072},
               {17, 2, 2, 5, 21.591, 8.708, 2.033333333333, 793.0 / 3072}};
  for (const auto &a : atoms) {
    SCOPED_TRACE(a.z);
    const JobOutcome r = RunGamma("CNDO", {{a.z, 0, 0, 0}}, -1, {}, a.multiplicity, true);
    ASSERT_TRUE(r.ok) << r.ending;
    const int valence = a.s + a.p;
    const double hartree = -(a.s * a.halfS + a.p * a.halfP) / 27.211396 - a.zeta * a.slater * valence * valence / 2;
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
      const JobOutcome r = RunGamma(method, {{a.z, 0, 0, 0}}, -1, {}, a.multiplicity, true);
      ASSERT_TRUE(r.ok) << r.ending;
      EXPECT_NEAR(r.answers.rBindingEnergy, 0.0, 1e-6);
      EXPECT_NEAR(r.answers.rHeatOfFormation, a.heat, 1e-6);
    }
}

}  // namespace
