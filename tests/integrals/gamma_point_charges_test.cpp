// Classical point charges acting on the quantum region: which atoms count as charges, the
// distance zones of the Slater families, each family's potentials and core terms, and the
// gradients against central differences of the energies with the density held fixed.
#include <cmath>
#include <functional>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/integrals/point_charges_nddo.hpp"
#include "semiempirical/integrals/slater_coulomb.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace gammatest {
namespace {

using Routine = void (*)(double *, int, int);
using Gradient = void (*)(const double *, double *, double *, double *);

double Member(SlaterCoulombMember *m, double R, double za, double zb) {
  double B[20], pa[20], pb[20], AB[400], res[20];
  m(0, 0, R, R, za, zb, 0, res, B, pa, pb, AB);
  return res[0];
}

class PointCharges : public GammaJob {
 protected:
  // Adds the charges to a zero H; returns H (NuclearEnergy holds the core term).
  std::vector<double> Apply(Routine routine) {
    std::vector<double> H = Square();
    routine(H.data(), T(), T());
    return H;
  }
  // The energy the routine adds for density P: sum P H + the core term.
  double Energy(Routine routine, const std::vector<double> &P) {
    const std::vector<double> H = Apply(routine);
    double e = NuclearEnergy;
    for (size_t k = 0; k < H.size(); ++k) e += P[k] * H[k];
    return e;
  }
  // A symmetric density with distinct elements.
  std::vector<double> Density() const {
    std::vector<double> P = Square();
    for (int i = 0; i < T(); ++i)
      for (int j = 0; j <= i; ++j)
        P[static_cast<size_t>(i) * T() + j] = P[static_cast<size_t>(j) * T() + i] = i == j ? 0.6 + 0.1 * i : 0.03 * (i - j);
    return P;
  }
  // The gradient of every quantum atom against central differences of the energy.
  void ExpectGradientMatchesEnergy(Routine routine, Gradient gradient, double h, double tol) {
    const std::vector<double> P = Density();
    const int N = SelectedAtoms;
    std::vector<double> gx(N, 0.0), gy(N, 0.0), gz(N, 0.0);
    gradient(P.data(), gx.data(), gy.data(), gz.data());
    const double *g[3] = {gx.data(), gy.data(), gz.data()};
    for (int q = 0; q < N; ++q) {
      const int i = task->indexreal[static_cast<size_t>(q)] - 1;
      for (int k = 0; k < 3; ++k) {
        Move(i, k, h);
        const double ep = Energy(routine, P);
        Move(i, k, -2 * h);
        const double em = Energy(routine, P);
        Move(i, k, h);
        EXPECT_NEAR(g[k][q], (ep - em) / (2 * h), tol) << "atom " << q << " axis " << k;
      }
    }
  }
};

TEST_F(PointCharges, OnlyChargedUnselectedAtomsAct) {
  Rows rows = CindoRows();
  rows.cindo[107] = rows.cindo[1];
  // Charges within 1e-5 of zero, a charged capping atom and charged quantum atoms.
  Build(1, {{6, 0, 0, 0, 0, 0.3}, {1, 0, 0, 2.0}, {8, 3, 0, 0, 1, 1e-5}, {107, 0, 3, 0, -1, 0.5}, {1, 0, 0, 6, 1, -1e-6}},
        rows);
  std::vector<double> H = Apply(ClassicalCore);
  for (double v : H) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(NuclearEnergy, 0.0);
}

TEST_F(PointCharges, SlaterZonesOfCndo) {
  // Quantum hydrogen (1s, 1.2) and classical carbon (2s, 1.625): cutoff 6 x 2.5 / 1.625.
  const double q = -0.35, core = 4.0;
  const struct {
    double R, gamma;
  } cases[] = {{5.0, Member(s11s22, 5.0, 1.2, 1.625)},
               {20.0, Member(s11s11, 20.0, 1.2, 1.625)},
               {99.5, Member(s11s11, 99.5, 1.2, 1.625)},
               {150.0, 1.0 / 150.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.R);
    Build(1, {{1, 0, 0, 0}, {6, 0, c.R * 0.6, -c.R * 0.8, 1, q}}, CindoRows());
    const std::vector<double> H = Apply(ClassicalCore);
    EXPECT_DOUBLE_EQ(H[0], -q * c.gamma);
    EXPECT_DOUBLE_EQ(NuclearEnergy, 1.0 * (core / c.R - (core - q) * c.gamma));
    if (c.R > 100) {
      EXPECT_DOUBLE_EQ(H[0], -q / c.R);
      EXPECT_NEAR(NuclearEnergy, q / c.R, 1e-17);  // the interaction of two point charges
    }
  }
}

TEST_F(PointCharges, PrincipalNumbersBeyondTheSlaterShells) {
  Rows rows = CindoRows();
  rows.cindo[35] = {-20, -8, 0, 2.2, 2.2, 0, 20, 0, 0, 0, 0, 0};  // a fourth-period atom
  rows.cindo[55] = {-3, -1, 0, 0.9, 0.9, 0, 5, 0, 0, 0, 0, 0};    // a sixth-period atom
  const double q = 0.4;
  // Both atoms of principal number 4: no radius, so 1s-1s up to 100 bohr.
  Build(1, {{35, 0, 0, 0}, {35, 0, 0, 3.0, 1, q}}, rows);
  std::vector<double> H = Apply(ClassicalCore);
  EXPECT_DOUBLE_EQ(H[0], -q * Member(s11s11, 3.0, 2.2, 2.2));
  EXPECT_DOUBLE_EQ(H[3 * 4 + 3], H[0]);
  // The same atoms on one spot: 1/R as 1e6 (no Slater value at zero distance).
  Build(1, {{35, 0, 0, 0}, {35, 0, 0, 0, 1, q}}, rows);
  H = Apply(ClassicalCore);
  EXPECT_DOUBLE_EQ(H[0], -q * 1e6);
  EXPECT_DOUBLE_EQ(NuclearEnergy, 7.0 * (7.0 * 1e6 - (7.0 - q) * 1e6));
  // A sixth-period charge inside a hydrogen's cutoff: 1/R.
  Build(1, {{1, 0, 0, 0}, {55, 0, 0, 3.0, 1, q}}, rows);
  EXPECT_DOUBLE_EQ(Apply(ClassicalCore)[0], -q / 3.0);
}

Rows ZindoRows() {
  Rows r;
  for (int z : {1, 8, 26}) r.zindo[z] = std::vector<double>(32, 0.0);
  r.zindo[1][kZindoZs] = 1.2;
  r.zindo[8][kZindoZs] = 2.275;
  r.zindo[26][kZindoZs] = 1.37, r.zindo[26][kZindoZd] = 2.4, r.zindo[26][9] = 6.068;
  r.zindos[1] = {12.85, 12.85, 0};
  r.zindos[8] = {13.0, 13.0, 0};
  r.zindos[26] = {6.54, 7.68, 11.52};
  return r;
}

TEST_F(PointCharges, ZindoFamilies) {
  const double q = -0.6, R = 3.1;
  // ZINDO/1: iron's s and p see the oxygen through its 4s density, the d shell through 3s.
  Build(8, {{26, 0, 0, 0}, {8, 0, R, 0, 1, q}}, ZindoRows());
  std::vector<double> H = Apply(INDO1ClassicalCore);
  const double gs = Member(s22s44, R, 2.275, 1.37), gd = Member(s22s33, R, 2.275, 2.4);
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(H[k * 9 + k], -q * (k < 4 ? gs : gd)) << k;
  EXPECT_NEAR(NuclearEnergy, 8.0 * (6.0 / R - (6.0 - q) * gs), 1e-14);
  // ZINDO/S towards zero distance: the mean of the one-centre gammas; the core sees 1e6.
  Build(9, {{26, 0, 0, 0}, {8, 0, 0, 0, 1, q}}, ZindoRows());
  H = Apply(INDOSClassicalCore);
  EXPECT_NEAR(H[0], -q * (6.54 + 13.0) / 2 / 27.211396, 1e-6);
  EXPECT_NEAR(H[8 * 9 + 8], -q * (11.52 + 13.0) / 2 / 27.211396, 1e-6);
  EXPECT_NEAR(NuclearEnergy, 8.0 * (6.0 * 1e6 - (6.0 - q) * (6.54 + 13.0) / 2 / 27.211396), 1e-4);
}

Rows NddoRows() {
  Rows r;
  for (int z : {1, 6, 8}) r.kelvo[z] = std::vector<double>(KELVO_WIDTH, 0.0);
  std::vector<double> &h = r.kelvo[1], &c = r.kelvo[6], &o = r.kelvo[8];
  h[kAlpha] = 2.544, h[kHalfInvRhoMono] = 0.4721, h[23] = 12.848;
  c[kAlpha] = 2.546, c[kHalfInvRhoMono] = 0.4494, c[kHalfInvRhoDip] = 0.6082, c[kHalfInvRhoQuad] = 0.6423;
  c[kChargeSepSP] = 0.8077, c[kChargeSepPP] = 0.6856, c[23] = 11.47;
  o[kAlpha] = 3.16, o[kHalfInvRhoMono] = 0.5668, o[kHalfInvRhoDip] = 0.9599, o[kHalfInvRhoQuad] = 0.9378;
  o[kChargeSepSP] = 0.4142, o[kChargeSepPP] = 0.3516, o[23] = 13.59;
  return r;
}

TEST_F(PointCharges, NddoAndMindo3) {
  const double q = 0.45;
  // NDDO hydrogen: only its one diagonal element, by the monopole integral.
  Build(4, {{1, 0, 0, 0}, {8, 0, 0, 1.7, 1, q}}, NddoRows());
  std::vector<double> H = Apply(NNDOClassicalCore);
  double d[3] = {0, 0, -1.7}, I[10], fac;
  NNDOGammaMuB(TaskAtomParam(0), AtomParam(1), d, 1.7, I, &fac);
  ASSERT_EQ(H.size(), 1u);
  EXPECT_DOUBLE_EQ(H[0], -q * I[0]);
  EXPECT_DOUBLE_EQ(NuclearEnergy, 1.0 * (6.0 * I[0] * fac - (6.0 - q) * I[0]));
  // NDDO carbon: the whole s/p block.
  Build(4, {{6, 0, 0, 0}, {8, 0.4, 0.9, 1.2, 1, q}}, NddoRows());
  H = Apply(NNDOClassicalCore);
  double e[3] = {-0.4, -0.9, -1.2};
  NNDOGammaMuB(TaskAtomParam(0), AtomParam(1), e, std::sqrt(0.16 + 0.81 + 1.44), I, &fac);
  EXPECT_DOUBLE_EQ(H[1 * 4 + 3], -q * I[7]);  // (pz px)
  EXPECT_DOUBLE_EQ(H[3 * 4 + 1], -q * I[7]);
  EXPECT_DOUBLE_EQ(H[3 * 4 + 0], -q * I[6]);
  // MINDO/3: Klopman-Ohno gamma and the pair's exponential core factor.
  MINDO3Param.assign(2 * 22155, 0.0);
  const double alpha = 1.48;
  MINDO3Param[2 * Mindo3Record(1, 8)] = alpha;
  Build(3, {{1, 0, 0, 0}, {8, 0, 0, 1.7, 1, q}}, NddoRows());
  H = Apply(MINDO3ClassicalCore);
  const double rho = 7.199825851970501 / 12.848 + 7.199825851970501 / 13.59;
  const double gamma = 14.399651703941002 / std::sqrt(1.7 * 1.7 + rho * rho), f = std::exp(-alpha * 1.7);
  EXPECT_DOUBLE_EQ(H[0], -q * gamma);
  EXPECT_DOUBLE_EQ(NuclearEnergy, 1.0 * (6.0 * (gamma + (14.399651703941002 / 1.7 - gamma) * f) - (6.0 - q) * gamma));
  MINDO3Param = {};
}

TEST_F(PointCharges, GradientsOfEveryFamily) {
  // Charges in zone I, zone II and beyond 100 bohr of the Slater families.
  const std::vector<AtomSpec> slaterAtoms = {{6, 0, 0, 0},         {1, 0.3, 0.2, 2.0},     {8, 0.5, 2.4, 0.7, 1, -0.4},
                                             {1, 1.0, -30, 2, 1, 0.2}, {8, 140, 20, -10, 1, -0.3}};
  {
    SCOPED_TRACE("CNDO");
    Build(1, slaterAtoms, CindoRows());
    ExpectGradientMatchesEnergy(ClassicalCore, ClassicalCoreDerivative, 1e-5, 1e-8);
  }
  {
    SCOPED_TRACE("ZINDO/1 and ZINDO/S with a d shell");
    const std::vector<AtomSpec> atoms = {{26, 0, 0, 0}, {1, 0.3, 0.2, 2.9}, {8, 0.5, 2.4, 0.7, 1, -0.4},
                                         {1, 1.0, -30, 2, 1, 0.2}, {8, 140, 20, -10, 1, -0.3}};
    Build(8, atoms, ZindoRows());
    ExpectGradientMatchesEnergy(INDO1ClassicalCore, INDO1ClassicalCoreDerivative, 1e-5, 1e-8);
    Build(9, atoms, ZindoRows());
    ExpectGradientMatchesEnergy(INDOSClassicalCore, INDOSClassicalCoreDerivative, 1e-5, 1e-8);
  }
  {
    SCOPED_TRACE("NDDO and MINDO/3 (Angstrom, eV)");
    const std::vector<AtomSpec> atoms = {{6, 0, 0, 0}, {1, 0.3, 0.2, 1.1}, {8, 0.5, 1.4, 0.7, 1, -0.4},
                                         {1, 1.0, -3, 2, 1, 0.2}};
    Build(4, atoms, NddoRows());
    ExpectGradientMatchesEnergy(NNDOClassicalCore, NNDOClassicalCoreDerivative, 1e-5, 1e-6);
    MINDO3Param.assign(2 * 22155, 0.0);
    MINDO3Param[2 * Mindo3Record(6, 8)] = 1.2, MINDO3Param[2 * Mindo3Record(1, 8)] = 1.48;
    MINDO3Param[2 * Mindo3Record(1, 1)] = 0.0;  // a pair with alpha 0
    Build(3, atoms, NddoRows());
    ExpectGradientMatchesEnergy(MINDO3ClassicalCore, MINDO3ClassicalCoreDerivative, 1e-5, 1e-6);
    MINDO3Param = {};
  }
}

// Beyond 100 bohr the force is that of two point charges: -(core_Q - N_Q) q d / R^3.
TEST_F(PointCharges, DistantChargeIsAPointCharge) {
  const double q = -0.3, X = 120, Y = 50, R = std::sqrt(X * X + Y * Y);
  Build(1, {{8, 0, 0, 0}, {1, X, Y, 0, 1, q}}, CindoRows());
  const std::vector<double> P = Density();
  double N = 0;
  for (int k = 0; k < 4; ++k) N += At(P, k, k);
  double gx = 0, gy = 0, gz = 0;
  ClassicalCoreDerivative(P.data(), &gx, &gy, &gz);
  EXPECT_NEAR(gx, -(6 - N) * q * (-X) / (R * R * R), 1e-16);
  EXPECT_NEAR(gy, -(6 - N) * q * (-Y) / (R * R * R), 1e-16);
  EXPECT_EQ(gz, 0.0);
}

}  // namespace
}  // namespace gammatest
