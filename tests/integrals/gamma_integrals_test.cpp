// Gamma matrices of the CNDO/INDO/ZINDO family: the one-centre Slater formula against radial
// quadrature, the two-centre selection of members, the distance limits, the d shells and the
// Mataga-Nishimoto matrix of ZINDO/S.
#include <cmath>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/slater_coulomb.hpp"
#include "slater_test_support.hpp"

namespace gammatest {
namespace {

// One-centre J between ns (exponent z) and n2 s (exponent z2) densities by quadrature: the
// first density in the potential of the second.
double OneCentreByQuadrature(int n, double z, int n2, double z2) {
  using slatertest::LD;
  const slatertest::SlaterPotential V{n2, 2 * static_cast<LD>(z2)};
  const LD a = 2 * static_cast<LD>(z);
  const LD norm = std::pow(a, 2 * n + 1) / slatertest::Factorial(2 * n);
  auto f = [&](LD r) { return norm * std::pow(r, 2 * n - 1) * std::exp(-a * r) * V.sV(r); };
  return static_cast<double>(slatertest::IntegratePanels(f, 0, (100 + 10 * n) / a, 0.1L / a));
}

TEST(OneCenterCoulomb, ClosedFormsQuadratureAndSymmetry) {
  EXPECT_NEAR(OneCenterCoulomb(1, 1, 1.2, 1.2), 5 * 1.2 / 8, 1e-15);
  EXPECT_NEAR(OneCenterCoulomb(2, 2, 1.625, 1.625), 93 * 1.625 / 256, 1e-15);
  const struct {
    int n, n2;
    double z, z2;
  } cases[] = {{1, 2, 1.2, 1.625}, {2, 3, 1.95, 1.1}, {3, 3, 2.03, 2.03}, {4, 3, 1.37, 4.2},
               {5, 4, 1.9, 1.1},   {6, 5, 1.3, 2.0},  {7, 7, 1.1, 1.4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.n2);
    const double J = OneCenterCoulomb(c.n, c.n2, c.z, c.z2);
    EXPECT_NEAR(J, OneCentreByQuadrature(c.n, c.z, c.n2, c.z2), 1e-11 * J);
    EXPECT_NEAR(J, OneCenterCoulomb(c.n2, c.n, c.z2, c.z), 1e-11 * J);
  }
  EXPECT_EQ(OneCenterCoulomb(4, 3, 1.37, 0.0), 0.0);  // no d exponent: no value
}

class GammaMatrix : public GammaJob {
 protected:
  std::vector<double> Form(int method) {
    std::vector<double> g = Square(-7.0);
    if (method == 9)
      INDOSCoulombIntegral(g.data(), T(), T());
    else
      FormCoulombIntegral(g.data(), T(), T());
    return g;
  }
  static void ExpectSymmetric(const std::vector<double> &g) {
    for (int i = 0; i < TotalOrbitals; ++i)
      for (int j = 0; j < TotalOrbitals; ++j) ASSERT_EQ(At(g, i, j), At(g, j, i)) << i << " " << j;
  }
};

TEST_F(GammaMatrix, SingleHydrogenIsItsOneCentreValue) {
  Build(1, {{1, 0, 0, 0}}, CindoRows());
  const std::vector<double> g = Form(1);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0], 5 * 1.2 / 8);
}

TEST_F(GammaMatrix, HydrogenPairOverDistance) {
  double B[20], pa[20], pb[20], AB[400], res[20];
  for (double R : {0.0005, 0.3, 1.4, 6.0, 40.0, 99.9, 100.0, 250.0}) {
    SCOPED_TRACE(R);
    Build(1, {{1, 0, 0, 0}, {1, 0, R * 0.6, R * 0.8}}, CindoRows());
    const std::vector<double> g = Form(1);
    ExpectSymmetric(g);
    EXPECT_DOUBLE_EQ(At(g, 0, 0), 5 * 1.2 / 8);
    s11s11(0, 0.6 * R, 0.8 * R, R, 1.2, 1.2, 0, res, B, pa, pb, AB);
    if (R <= 0.001)
      EXPECT_EQ(At(g, 0, 1), 0.0);  // two cores on one spot: no two-centre value
    else if (R >= 100)
      EXPECT_DOUBLE_EQ(At(g, 0, 1), 1.0 / R);  // distant atoms: the point-charge value
    else
      EXPECT_DOUBLE_EQ(At(g, 0, 1), res[0]);
  }
  // Continuous across 100 bohr, where the Slater value has become 1/R.
  Build(1, {{1, 0, 0, 0}, {1, 0, 0, 99.999999}}, CindoRows());
  EXPECT_NEAR(At(Form(1), 0, 1), 1.0 / 99.999999, 1e-12);
}

TEST_F(GammaMatrix, LowerShellFirstWhateverTheTaskOrder) {
  double B[20], pa[20], pb[20], AB[400], res[20];
  s11s22(0, 0, 2.05, 2.05, 1.2, 1.625, 0, res, B, pa, pb, AB);
  Build(2, {{6, 0, 0, 0}, {1, 0, 0, 2.05}}, CindoRows());
  const std::vector<double> cFirst = Form(2);
  ExpectSymmetric(cFirst);
  Build(2, {{1, 0, 0, 2.05}, {6, 0, 0, 0}}, CindoRows());
  const std::vector<double> hFirst = Form(2);
  for (int mu = 0; mu < 4; ++mu) {
    EXPECT_DOUBLE_EQ(At(cFirst, mu, 4), res[0]);
    EXPECT_DOUBLE_EQ(At(hFirst, 0, 1 + mu), res[0]);
    for (int nu = 0; nu < 4; ++nu) EXPECT_DOUBLE_EQ(At(cFirst, mu, nu), 93 * 1.625 / 256);
  }
}

// ZINDO/1 with an iron (principal number 4) and a molybdenum (5) atom: each shell pair takes the
// member of its own principal numbers, the d shells one below the valence shell.
TEST_F(GammaMatrix, DShellsOfTheFourthAndFifthPeriods) {
  Rows rows;
  rows.zindo[26] = std::vector<double>(32, 0.0);
  rows.zindo[42] = std::vector<double>(32, 0.0);
  rows.zindo[26][0] = 1.37, rows.zindo[26][2] = 2.4, rows.zindo[26][9] = 6.068;
  rows.zindo[42][0] = 1.96, rows.zindo[42][2] = 2.1, rows.zindo[42][9] = 4.5;
  const double R = 4.3, d[3] = {0, 0, R};
  double B[20], pa[20], pb[20], AB[400], res[20];
  const auto member = [&](SlaterCoulombMember *m, double za, double zb) {
    m(0, 0, R, R, za, zb, 0, res, B, pa, pb, AB);
    return res[0];
  };
  const double ss = member(s44s55, 1.37, 1.96), dd = member(s33s44, 2.4, 2.1);
  const double sd = member(s44s44, 1.37, 2.1), ds = member(s33s55, 2.4, 1.96);
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    if (order == 0)
      Build(8, {{26, 0, 0, 0}, {42, 0, 0, R}}, rows);
    else
      Build(8, {{42, 0, 0, R}, {26, 0, 0, 0}}, rows);
    const std::vector<double> g = Form(8);
    ExpectSymmetric(g);
    const int fe = order == 0 ? 0 : 9, mo = order == 0 ? 9 : 0;
    EXPECT_DOUBLE_EQ(At(g, fe + 1, mo + 2), ss);
    EXPECT_DOUBLE_EQ(At(g, fe + 4, mo + 8), dd);
    EXPECT_DOUBLE_EQ(At(g, fe + 3, mo + 5), sd);
    EXPECT_DOUBLE_EQ(At(g, fe + 6, mo + 0), ds);
    EXPECT_DOUBLE_EQ(At(g, fe + 0, fe + 0), OneCenterCoulomb(4, 4, 1.37, 1.37));
    EXPECT_DOUBLE_EQ(At(g, fe + 5, fe + 2), OneCenterCoulomb(3, 4, 2.4, 1.37));
    EXPECT_DOUBLE_EQ(At(g, mo + 8, mo + 4), OneCenterCoulomb(4, 4, 2.1, 2.1));
    EXPECT_DOUBLE_EQ(SlaterShellCoulomb(3, 2.4, 4, 2.1, d, R), dd);
  }
}

TEST_F(GammaMatrix, MatagaNishimotoOfZindoS) {
  Rows rows;
  rows.zindos[6] = {11.11, 11.11, 0.0};
  rows.zindos[8] = {13.0, 13.0, 0.0};
  rows.zindos[26] = {6.54, 7.68, 11.52};
  rows.zindos[28] = {7.34, 8.61, 13.1};
  const double E = 27.211396;
  for (double R : {0.0, 2.3, 1e4}) {
    SCOPED_TRACE(R);
    Build(9, {{6, 0, 0, 0}, {8, R, 0, 0}}, rows);
    const std::vector<double> g = Form(9);
    ExpectSymmetric(g);
    EXPECT_DOUBLE_EQ(At(g, 0, 0), 11.11 / E);
    EXPECT_DOUBLE_EQ(At(g, 2, 7), 1.2 / (R + 2.4 / ((11.11 + 13.0) / E)));
    if (R == 0.0) {
      EXPECT_NEAR(At(g, 1, 5), (11.11 + 13.0) / 2 / E, 1e-15);
    } else if (R > 1e3) {
      EXPECT_NEAR(At(g, 1, 5) * R, 1.2, 1e-3);
    }
  }
  // Transition metals: s/p-d one-centre blocks take gasd; two-centre values pair gass and gadd.
  Build(9, {{26, 0, 0, 0}, {28, 0, 3.0, 0}}, rows);
  const std::vector<double> g = Form(9);
  ExpectSymmetric(g);
  EXPECT_DOUBLE_EQ(At(g, 2, 6), 7.68 / E);
  EXPECT_DOUBLE_EQ(At(g, 7, 8), 11.52 / E);
  EXPECT_DOUBLE_EQ(At(g, 1, 9 + 6), 1.2 / (3.0 + 2.4 / ((6.54 + 13.1) / E)));
  EXPECT_DOUBLE_EQ(At(g, 5, 9 + 2), 1.2 / (3.0 + 2.4 / ((11.52 + 7.34) / E)));
  // d shells whose one-centre gammas sum to zero: the constant 1e-10.
  rows.zindos[28][2] = -11.52;
  Build(9, {{26, 0, 0, 0}, {28, 0, 3.0, 0}}, rows);
  EXPECT_EQ(At(Form(9), 6, 9 + 7), 1e-10);
}

}  // namespace
}  // namespace gammatest
