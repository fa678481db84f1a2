// ZINDO/S with transition metals: the core-core energy splits a metal's core over its s/p and d
// shells as the attraction of the electrons does (configurations d^(Zc-2)s^2, d^(Zc-1)s^1 and,
// second row, d^Zc s^0), against Mataga-Nishimoto gammas evaluated here from the one-centre
// gammas; and a metal with a neutral partner far away does not bind through the core terms.
#include <cmath>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace gammatest {
namespace {

constexpr double E = 27.211396;

Rows MetalRows() {
  Rows r;
  auto row = [](double zs, double hs, double bs, double hc1, double hc2, double hc3) {
    std::vector<double> v(32, 0.0);
    v[kZindoZs] = v[kZindoZp] = zs, v[9] = 2.4, v[10] = 1.0;
    v[kZindoHs] = v[kZindoHp] = hs, v[kZindoHd] = hs + 2;
    v[kZindoBetaS] = v[kZindoBetaP] = bs, v[kZindoBetaD] = 20;
    v[kZindoHc1] = hc1, v[kZindoHc2] = hc2, v[kZindoHc3] = hc3;
    return v;
  };
  r.zindo[1] = row(1.2, 13.06, 12, 1, 0, 0);
  r.zindo[6] = row(1.625, 19.42, 17, 1, 0, 0);
  r.zindo[26] = row(1.37, 8.57, 1, 0.3143, 0.6857, 0);
  r.zindo[44] = row(1.47, 8.75, 2, 0.2, 0.55, 0.25);
  r.zindos[1] = {12.85, 12.85, 0};
  r.zindos[6] = {11.11, 11.11, 0};
  r.zindos[26] = {6.54, 7.68, 11.52};
  r.zindos[44] = {4.81, 5.12, 9.55};
  return r;
}

// The shell charges (s/p, d) of a core, from the parameters as written above.
struct Shells {
  double sp, d, gsp, gd;  // charges and the one-centre gammas (eV) of the two shells
};
Shells ShellsOf(int Z) {
  switch (Z) {
    case 1: return {1, 0, 12.85, 0};
    case 6: return {4, 0, 11.11, 0};
    case 26: return {2 * 0.3143 + 0.6857, 0.3143 * 6 + 0.6857 * 7, 6.54, 11.52};          // core 8
    default: return {2 * 0.2 + 0.55, 0.2 * 6 + 0.55 * 7 + 0.25 * 8, 4.81, 9.55};         // Ru, core 8
  }
}

double Mataga(double R, double ga, double gb) { return 1.2 / (R + 2.4 / ((ga + gb) / E)); }

class ZindoCoreSplitJob : public GammaJob {
 protected:
  // ZINDO/S core Hamiltonian and core-core energy of the atoms; H returned, energy in energy_.
  std::vector<double> Form() {
    g_ = Square();
    INDOSCoulombIntegral(g_.data(), T(), T());
    std::vector<double> H = Square();
    FormZINDOCoreHamitonian(H.data(), g_.data(), hdiag.data(), &energy_, T(), T());
    return H;
  }
  std::vector<double> g_;
  double energy_ = 0;
};

TEST_F(ZindoCoreSplitJob, CoreCoreEnergyAndAttractionShareTheSplit) {
  const std::vector<AtomSpec> atoms = {{26, 0, 0, 0}, {44, 0.3, -0.2, 4.3}, {6, 3.1, 0.4, 0.2}, {1, -1.9, 1.2, 0.7}};
  Build(9, atoms, MetalRows());
  const std::vector<double> H = Form();
  double expected = 0;
  for (size_t a = 0; a < atoms.size(); ++a)
    for (size_t b = 0; b < a; ++b) {
      const double R = std::hypot(atoms[a].x - atoms[b].x, atoms[a].y - atoms[b].y, atoms[a].z - atoms[b].z);
      const Shells A = ShellsOf(atoms[a].atnum), B = ShellsOf(atoms[b].atnum);
      expected += A.sp * B.sp * Mataga(R, A.gsp, B.gsp) + A.sp * B.d * Mataga(R, A.gsp, B.gd) +
                  A.d * B.sp * Mataga(R, A.gd, B.gsp) + A.d * B.d * Mataga(R, A.gd, B.gd);
    }
  EXPECT_NEAR(energy_, expected, 1e-12 * expected);
  // The hydrogen (last orbital) feels each core through the same split.
  double attraction = 0;
  for (size_t b = 0; b < 3; ++b) {
    const double R = std::hypot(atoms[3].x - atoms[b].x, atoms[3].y - atoms[b].y, atoms[3].z - atoms[b].z);
    const Shells B = ShellsOf(atoms[b].atnum);
    attraction += B.sp * Mataga(R, 12.85, B.gsp) + B.d * Mataga(R, 12.85, B.gd);
  }
  EXPECT_NEAR(At(H, T() - 1, T() - 1), -13.06 / E - attraction, 1e-13);
}

// A metal and a hydrogen atom 400 bohr apart, both neutral: the hydrogen electron's attraction
// to the metal core and the metal electrons' (with shell populations equal to the shell charges)
// to the hydrogen core must cancel the core-core repulsion and the electron repulsion. The last
// two terms are the same gamma blocks times one charge, so what is left is: the core-core energy
// equals the attraction that the step gives the hydrogen electron.
TEST_F(ZindoCoreSplitJob, NeutralAtomsFarApartDoNotInteract) {
  for (int metal : {26, 44}) {
    SCOPED_TRACE(metal);
    Build(9, {{metal, 0, 0, 0}, {1, 0.5, -0.3, 400}}, MetalRows());
    const std::vector<double> H = Form();
    const int h = T() - 1;
    const double attraction = -13.06 / E - At(H, h, h);
    EXPECT_NEAR(energy_, attraction, 1e-15);
    // With the whole core on the s/p shell the difference would be Zd (gamma(d, s) - gamma(s, s)).
    EXPECT_GT(std::fabs(8 * At(g_, 0, h) - attraction), 1e-6);
  }
}

}  // namespace
}  // namespace gammatest
