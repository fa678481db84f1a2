// ZINDO/S on transition-metal molecules against MOPAC 22's INDO (fixtures/mopac-zindo, made by
// its make_fixtures.py): TiCl4, ZrCl4, CrO2Cl2 and ferrocene at experimental geometries and at
// distorted ones, whose gradients are held against five-point differences of MOPAC's energies.
//
// MOPAC's INDO differs from ours by two conventions, and by nothing else that these molecules
// show:
//  - Resonance: MOPAC takes -(beta_A + beta_B) S / 2 in eV, we take -0.018375597 (beta_A + beta_B)
//    S in hartree, i.e. 1/27.21 for 1/27.211396: our resonance integrals are larger by 5.1e-5
//    relative. This alone lowers the total energies by 0.04 (TiCl4), 0.03 (ZrCl4), 0.10 (CrO2Cl2)
//    and 0.64 kcal/mol (ferrocene); orbital energies, charges and gradients hardly move.
//  - One-centre integrals: MOPAC keeps only the Coulomb (mu mu|nu nu) and exchange (mu nu|mu nu)
//    integrals of an spd atom and leaves out the others of the complete set, e.g. (px dyz|py dxz)
//    = 15 G3pd/245 or (dz2 dxz|dyz dxy) = r (F2dd/49 - 5 F4dd/441). Its energies then depend on
//    the orientation of the molecule (TiCl4 turned by 0.3, 0.7, 1.1 rad about z, y, x: 0.48 kcal/mol
//    higher, LUMO 0.05 eV lower); ours do not. This alone moves orbital energies by up to 0.002
//    (TiCl4), 0.013 (ZrCl4), 0.045 (CrO2Cl2) and 0.004 eV (ferrocene), ZrCl4's energy by 0.11
//    kcal/mol, and the gradients of distorted CrO2Cl2 and ferrocene by 0.82 and 0.42 kcal/(mol A).
// WithMopacConventions imposes both from outside (the betas scaled by 27.21/27.211396, and a Fock
// builder that takes the left-out integrals' terms off ours) and holds the bounds of the
// comparison: total energies 0.1 kcal/mol, gradients 0.05 kcal/(mol A), charges 0.005, orbital
// energies 0.01 eV. WithOurConventions holds our own results to what the two conventions leave.
// TurningTheMoleculeChangesNothingButTheGradientsDirection holds our own path to the invariance
// under rotation that MOPAC's one-centre convention breaks, at the SCF's precision, and
// GradientMatchesOwnDifferences checks the analytic gradient (core-core shell split included)
// against differences of our own energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/integrals/zindo_fock.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace gradient_test {
namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr double kBohrPerAngstrom = 1.889725985;

std::string Fixture(const std::string &rel) {
  return std::string(ORLO_SOURCE_DIR) + "/tests/gradient/fixtures/mopac-zindo/" + rel;
}

std::vector<XyzAtom> ReadGeometry(const std::string &name) {
  static const std::map<std::string, int> numbers = {{"H", 1},   {"C", 6},   {"O", 8},   {"Cl", 17},
                                                     {"Ti", 22}, {"Cr", 24}, {"Fe", 26}, {"Zr", 40}};
  std::ifstream f(Fixture("geom/" + name + ".xyz"));
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  std::vector<XyzAtom> atoms;
  std::string symbol;
  XyzAtom a{};
  while (f >> symbol >> a.x >> a.y >> a.z_) {
    a.z = numbers.at(symbol);
    atoms.push_back(a);
  }
  EXPECT_FALSE(atoms.empty()) << name;
  return atoms;
}

std::vector<std::string> Cells(const std::string &line, char separator) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, separator)) out.push_back(cell);
  return out;
}

struct Reference {
  double total = 0;  // kcal/mol
  std::vector<double> orbitals, charges;
  std::vector<double> gradient;  // kcal/(mol A), x y z per atom; distorted geometries only
};

std::map<std::string, Reference> References() {
  std::map<std::string, Reference> refs;
  std::ifstream f(Fixture("reference.tsv"));
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    const std::vector<std::string> c = Cells(line, '\t');
    if (c.size() < 6) continue;
    Reference &r = refs[c[0]];
    r.total = std::stod(c[3]);
    for (const std::string &v : Cells(c[4], ',')) r.orbitals.push_back(std::stod(v));
    for (const std::string &v : Cells(c[5], ',')) r.charges.push_back(std::stod(v));
  }
  std::ifstream g(Fixture("gradients.tsv"));
  std::getline(g, line);
  while (std::getline(g, line)) {
    const std::vector<std::string> c = Cells(line, '\t');
    if (c.size() == 8) refs[c[0]].gradient.push_back(std::stod(c[7]));
  }
  return refs;
}

// Whether the one-centre integral over the distributions (i j) and (k l) is one MOPAC keeps: a
// Coulomb integral (i i|k k) or an exchange integral (i j|i j).
bool CoulombOrExchange(int i, int j, int k, int l) {
  return (i == j && k == l) || (i == k && j == l) || (i == l && j == k);
}

int Packed(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// Our Fock matrix without the terms of the one-centre integrals that MOPAC leaves out.
void FockWithoutMixedIntegrals(double *F, const double *ptot, const double *P, const double *g, int n) {
  FormZINDOFock(F, ptot, P, g, n);
  const size_t N = static_cast<size_t>(n);
  const int shift = task->icolbegin - 1;
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    const AtomParams &par = TaskAtomParam(a);
    const int m = par.natorb;
    if (m == 9) {
      double W[2025];
      ZindoOneCentreBlock(par, m, g, n, k, shift, W);
      const auto left = [&](int i, int j, int u, int v) {
        return CoulombOrExchange(i, j, u, v) ? 0.0 : W[Packed(i, j) * 45 + Packed(u, v)];
      };
      const auto at = [&](const double *M, int i, int j) {
        return M[static_cast<size_t>(k + i) * N + static_cast<size_t>(shift + k + j)];
      };
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
          double d = 0.0;
          for (int u = 0; u < m; ++u)
            for (int v = 0; v < m; ++v) d += at(ptot, u, v) * left(i, j, u, v) - at(P, u, v) * left(i, u, j, v);
          F[static_cast<size_t>(k + i) * N + static_cast<size_t>(shift + k + j)] -= d;
        }
    }
    k += m;
  }
}

struct Case {
  const char *name;
  double energy, orbitals;  // bounds with our own conventions: kcal/mol, eV
  double gradient;          // the same, kcal/(mol A), distorted geometries
};

class ZindoMetals : public GradientJob {
 protected:
  // One ZINDO/S single point with its gradient; with MOPAC's conventions when asked.
  void Run(const std::string &name, bool mopacConventions) { Run(ReadGeometry(name), mopacConventions); }
  void Run(const std::vector<XyzAtom> &geometry, bool mopacConventions) {
    InstallGammaFamily();
    gGradientSeams.CoreDerivatives = CoreDerivatives;
    gGradientSeams.INDOSCoreDerivatives = INDOSCoreDerivatives;
    JobSpec spec = Tight(9, geometry);
    Prepare(spec);
    const std::map<int, double> metalMasses = {{22, 47.867}, {24, 51.9961}, {26, 55.845}, {40, 91.224}};
    for (AtomRecord &a : atom)
      if (metalMasses.count(a.atnum)) a.mass = metalMasses.at(a.atnum);
    if (mopacConventions) {
      for (size_t row = 0; row + ZINDO_WIDTH <= ZINDOParam.size(); row += ZINDO_WIDTH)
        for (int slot : {kZindoBetaS, kZindoBetaP, kZindoBetaD})
          ZINDOParam[row + static_cast<size_t>(slot)] *= 27.21 / kEvPerHartree;
      gScfSeams.FormZINDOFock = FockWithoutMixedIntegrals;
    }
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    EXPECT_EQ(ComResults.fConverged, 1);
  }

  // Largest differences from the reference: energy, orbital energies, charges, gradient.
  static std::vector<double> Differences(const Reference &r) {
    std::vector<double> d(4, 0.0);
    d[0] = std::fabs(ComResults.rTotalEnergy - r.total);
    const std::vector<double> &e = MAOResults->eigenvalues;
    EXPECT_EQ(e.size(), r.orbitals.size());
    for (size_t k = 0; k < e.size() && k < r.orbitals.size(); ++k)
      d[1] = std::max(d[1], std::fabs(e[k] - r.orbitals[k]));  // both in eV
    EXPECT_EQ(atom.size(), r.charges.size());
    for (size_t k = 0; k < atom.size() && k < r.charges.size(); ++k)
      d[2] = std::max(d[2], std::fabs(atom[k].charge - r.charges[k]));
    if (!r.gradient.empty()) {
      EXPECT_EQ(r.gradient.size(), 3 * atom.size());
      for (size_t q = 0; q < r.gradient.size() && q < 3 * atom.size(); ++q)
        d[3] = std::max(d[3], std::fabs(gradient[q] * kBohrPerAngstrom - r.gradient[q]));
    }
    if (std::getenv("ZINDO_SHOW"))
      std::printf("energy %.4f orbitals %.5f charges %.6f gradient %.4f\n", ComResults.rTotalEnergy - r.total,
                  d[1], d[2], d[3]);
    return d;
  }
};

// The largest differences measured with our conventions (experimental / distorted geometry),
// total energy in kcal/mol, orbital energies in eV, gradient in kcal/(mol A): TiCl4 0.016/0.015,
// 0.002/0.004, 0.025; ZrCl4 0.150/0.150, 0.011/0.013, 0.054; CrO2Cl2 0.131/0.121, 0.046/0.044,
// 0.86; ferrocene 0.641/0.660, 0.002/0.004, 0.42. Charges agree to 0.002 everywhere. TiCl4 is held
// to the comparison's bounds, the others a quarter or so above what they show.
const Case kCases[] = {{"ticl4", 0.1, 0.01, 0.05},
                       {"zrcl4", 0.2, 0.017, 0.07},
                       {"cro2cl2", 0.17, 0.06, 1.1},
                       {"ferrocene", 0.85, 0.006, 0.55}};

TEST_F(ZindoMetals, WithMopacConventions) {
  const std::map<std::string, Reference> refs = References();
  for (const Case &c : kCases)
    for (const std::string &name : {std::string(c.name), std::string(c.name) + "_distorted"}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(refs.count(name), 1u);
      Run(name, true);
      const std::vector<double> d = Differences(refs.at(name));
      EXPECT_LT(d[0], 0.1) << "total energy";
      EXPECT_LT(d[1], 0.01) << "orbital energies";
      EXPECT_LT(d[2], 0.005) << "charges";
      EXPECT_LT(d[3], 0.05) << "gradient";
    }
}

TEST_F(ZindoMetals, WithOurConventions) {
  const std::map<std::string, Reference> refs = References();
  for (const Case &c : kCases)
    for (const std::string &name : {std::string(c.name), std::string(c.name) + "_distorted"}) {
      SCOPED_TRACE(name);
      Run(name, false);
      const std::vector<double> d = Differences(refs.at(name));
      EXPECT_LT(d[0], c.energy) << "total energy";
      EXPECT_LT(d[1], c.orbitals) << "orbital energies";
      EXPECT_LT(d[2], 0.005) << "charges";
      EXPECT_LT(d[3], c.gradient) << "gradient";
    }
}

// The production path alone, held to what must hold exactly: the energy of an isolated molecule,
// its orbital energies and charges do not depend on how it is turned, and its gradient turns with
// it. The complete set of one-centre integrals of the d atoms is what makes this so (MOPAC's
// convention without the mixed ones gives TiCl4 turned 0.48 kcal/mol higher), and the bounds are
// those of the SCF convergence, not of a comparison.
TEST_F(ZindoMetals, TurningTheMoleculeChangesNothingButTheGradientsDirection) {
  // Turned by 0.3, 0.7 and 1.1 rad about z, y and x.
  const auto turn = [](double a, int axis) {
    std::array<std::array<double, 3>, 3> R{};
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    R[axis][axis] = 1;
    R[i][i] = R[j][j] = std::cos(a);
    R[i][j] = -std::sin(a);
    R[j][i] = std::sin(a);
    return R;
  };
  std::array<std::array<double, 3>, 3> R{};
  for (int d = 0; d < 3; ++d) R[d][d] = 1;
  for (const auto &[a, axis] : {std::pair{0.3, 2}, std::pair{0.7, 1}, std::pair{1.1, 0}}) {
    const auto T = turn(a, axis);
    std::array<std::array<double, 3>, 3> P{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) P[i][j] += T[i][k] * R[k][j];
    R = P;
  }
  for (const char *name : {"ticl4_distorted", "zrcl4_distorted", "cro2cl2_distorted"}) {
    SCOPED_TRACE(name);
    const std::vector<XyzAtom> geometry = ReadGeometry(name);
    Run(geometry, false);
    const double energy = ComResults.rTotalEnergy;
    const std::vector<double> orbitals = MAOResults->eigenvalues, g = gradient;
    std::vector<double> charges;
    for (const AtomRecord &a : atom) charges.push_back(a.charge);

    std::vector<XyzAtom> turned = geometry;
    for (XyzAtom &a : turned) {
      const double x[3] = {a.x, a.y, a.z_};
      a.x = R[0][0] * x[0] + R[0][1] * x[1] + R[0][2] * x[2];
      a.y = R[1][0] * x[0] + R[1][1] * x[1] + R[1][2] * x[2];
      a.z_ = R[2][0] * x[0] + R[2][1] * x[1] + R[2][2] * x[2];
    }
    Run(turned, false);
    EXPECT_NEAR(ComResults.rTotalEnergy, energy, 1e-6);
    ASSERT_EQ(MAOResults->eigenvalues.size(), orbitals.size());
    for (size_t k = 0; k < orbitals.size(); ++k) EXPECT_NEAR(MAOResults->eigenvalues[k], orbitals[k], 1e-6) << k;
    for (size_t k = 0; k < charges.size(); ++k) EXPECT_NEAR(atom[k].charge, charges[k], 1e-7) << k;
    for (size_t k = 0; k < charges.size(); ++k)
      for (int c = 0; c < 3; ++c) {
        const double want = R[c][0] * g[3 * k] + R[c][1] * g[3 * k + 1] + R[c][2] * g[3 * k + 2];
        EXPECT_NEAR(gradient[3 * k + static_cast<size_t>(c)], want, 1e-5) << k << " " << c;
      }
  }
}

TEST_F(ZindoMetals, GradientMatchesOwnDifferences) {
  for (const char *name : {"ticl4_distorted", "zrcl4_distorted", "cro2cl2_distorted", "ferrocene_distorted"}) {
    SCOPED_TRACE(name);
    Run(name, false);
    ExpectTranslationalInvariance();
    ExpectMatchesDifferences();
  }
}

}  // namespace
}  // namespace gradient_test
