// Core-Hamiltonian derivatives of the CNDO/INDO/ZINDO family: the attraction terms against
// central differences of the density-weighted diagonal of the core Hamiltonian, and the gamma
// derivative stores against differences of the gamma matrix.
#include <cmath>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/cindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace gammatest {
namespace {

// The configuration weights of each element sum to 1: 0.3143 + 0.6857 for iron and 0.2 + 0.55 +
// 0.25 for ruthenium. Ruthenium alone has a third share, so both ways of splitting a metal core
// are exercised.
Rows ZindoRows() {
  Rows r;
  for (int z : {1, 8, 26, 44}) r.zindo[z] = std::vector<double>(32, 0.0);
  r.zindo[1][kZindoZs] = 1.2, r.zindo[1][kZindoHc1] = 1;
  r.zindo[8][kZindoZs] = r.zindo[8][kZindoZp] = 2.275, r.zindo[8][kZindoHc1] = 1;
  std::vector<double> &fe = r.zindo[26];
  fe[kZindoZs] = fe[kZindoZp] = 1.37, fe[kZindoZd] = 2.4, fe[9] = 6.068;
  fe[kZindoHc1] = 0.3143, fe[kZindoHc2] = 0.6857;
  std::vector<double> &ru = r.zindo[44];
  ru[kZindoZs] = ru[kZindoZp] = 1.5, ru[kZindoZd] = 2.2, ru[9] = 4.4;
  ru[kZindoHc1] = 0.2, ru[kZindoHc2] = 0.55, ru[kZindoHc3] = 0.25;
  r.zindos[1] = {12.85, 12.85, 0};
  r.zindos[8] = {13.0, 13.0, 0};
  r.zindos[26] = {6.54, 7.68, 11.52};
  r.zindos[44] = {6.2, 7.1, 10.3};
  return r;
}

// Build must run first, because the matrices are sized by its orbital count T().
// ExpectMatchesDifferences then moves one atom at a time and compares the analytic results with
// differences of Attraction and Gamma, which recompute everything from the moved geometry.
class CoreDerivative : public GammaJob {
 protected:
  std::vector<double> Gamma() {
    std::vector<double> g = Square();
    if (extra->method == 9)
      INDOSCoulombIntegral(g.data(), T(), T());
    else
      FormCoulombIntegral(g.data(), T(), T());
    return g;
  }
  // The density-weighted diagonal of the core Hamiltonian (its geometry-dependent part is the
  // attraction of the other cores).
  double Attraction(const std::vector<double> &P) {
    std::vector<double> g = Gamma(), H = Square();
    // The routine reads the overlap from H and overwrites it with the core Hamiltonian. Only the
    // diagonal is used afterwards, so a unit matrix will do and no real overlap has to be
    // differentiated.
    for (int i = 0; i < T(); ++i) H[static_cast<size_t>(i) * T() + i] = 1.0;
    // The core-core energy is discarded, so its derivative is not part of what the differences
    // measure.
    double E;
    if (extra->method >= 8)
      FormZINDOCoreHamitonian(H.data(), g.data(), hdiag.data(), &E, T(), T());
    else
      FormCoreHamitonian(H.data(), g.data(), hdiag.data(), &E, T(), T());
    double sum = 0;
    for (int i = 0; i < T(); ++i) sum += At(P, i, i) * At(H, i, i);
    return sum;
  }
  std::vector<double> Density() const {
    std::vector<double> P = Square(0.01);
    // The populations run from 0.4 to 1.18 and differ between neighbouring orbitals, so a
    // derivative weighted with the wrong orbital's density would show.
    for (int i = 0; i < T(); ++i) P[static_cast<size_t>(i) * T() + i] = 0.4 + 0.13 * (i % 7);
    return P;
  }

  void ExpectMatchesDifferences(double h, double tolAttraction, double tolStore) {
    const std::vector<double> P = Density();
    const int N = SelectedAtoms;
    std::vector<double> ax(N, 0.0), ay(N, 0.0), az(N, 0.0);
    // The stores start at -9 so that every element must be overwritten, including the blocks
    // within one atom, where 0 is expected.
    std::vector<double> gx = Square(-9), gy = Square(-9), gz = Square(-9);
    if (extra->method == 9)
      INDOSCoreDerivatives(P.data(), ax.data(), ay.data(), az.data(), gx.data(), gy.data(), gz.data());
    else
      CoreDerivatives(P.data(), ax.data(), ay.data(), az.data(), gx.data(), gy.data(), gz.data());
    const double *acc[3] = {ax.data(), ay.data(), az.data()};
    const std::vector<double> *store[3] = {&gx, &gy, &gz};
    for (int a = 0; a < N; ++a) {
      // indexreal counts from 1, while Move takes a zero-based atom.
      const int i = task->indexreal[static_cast<size_t>(a)] - 1;
      for (int k = 0; k < 3; ++k) {
        // The moves +h, -2h, +h bring the atom back to its starting place, apart from rounding, so
        // the next axis starts from the same geometry.
        Move(i, k, h);
        const double ep = Attraction(P);
        const std::vector<double> gp = Gamma();
        Move(i, k, -2 * h);
        const double em = Attraction(P);
        const std::vector<double> gm = Gamma();
        Move(i, k, h);
        EXPECT_NEAR(acc[k][a], (ep - em) / (2 * h), tolAttraction) << "atom " << a << " axis " << k;
        for (int mu = molorb->icolb[a] - 1; mu < molorb->icole[a]; ++mu)
          for (int nu = 0; nu < T(); ++nu) {
            // Row mu belongs to the moved atom. Orbitals of the same atom move with it, so their
            // gamma does not change and the derivative is 0.
            const bool own = nu >= molorb->icolb[a] - 1 && nu < molorb->icole[a];
            const double expected = own ? 0.0 : (At(gp, mu, nu) - At(gm, mu, nu)) / (2 * h);
            EXPECT_NEAR(At(*store[k], mu, nu), expected, tolStore) << mu << " " << nu << " axis " << k;
            // Gamma depends only on the separation of two atoms, so moving the other atom gives
            // the opposite derivative. The two triangles must agree exactly, not just within a
            // tolerance.
            EXPECT_EQ(At(*store[k], nu, mu), own ? 0.0 : -At(*store[k], mu, nu));
          }
      }
    }
  }
};

TEST_F(CoreDerivative, CndoAndIndoWithADistantAtom) {
  // The oxygen beyond 100 bohr interacts through 1/R, and so does its derivative.
  const std::vector<AtomSpec> atoms = {{6, 0, 0, 0}, {1, 0.3, 0.2, 2.0}, {8, 2.1, -0.4, 0.3}, {8, 103, 12, -4}};
  // The far oxygen is 101.7 bohr from its nearest neighbour, the other oxygen, so each of its
  // three pairs lies beyond the 100 bohr limit while the remaining pairs stay inside it.
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    Build(method, atoms, CindoRows());
    ExpectMatchesDifferences(1e-5, 1e-8, 1e-8);
  }
}

TEST_F(CoreDerivative, ZindoTransitionMetals) {
  // Iron (first row) and ruthenium (second row) split their cores between d and s shells.
  const std::vector<AtomSpec> atoms = {{26, 0, 0, 0}, {44, 0.4, 3.9, 1.1}, {8, 2.9, -0.4, 0.3}, {1, -0.5, 0.2, 2.8}};
  for (int method : {8, 9}) {
    SCOPED_TRACE(method);
    Build(method, atoms, ZindoRows());
    ExpectMatchesDifferences(1e-5, 1e-8, 1e-8);
  }
  // ZINDO/S has no distance limit: a pair 150 bohr apart keeps its (small) force.
  Build(9, {{8, 0, 0, 0}, {1, 0, 0, 1.8}, {8, 150, 0, 0}}, ZindoRows());
  // A 1/R tail has a slope of about 1 / 150^2 = 4.4e-5 at this range, far above the 1e-9
  // tolerance, so a dropped pair would be noticed.
  ExpectMatchesDifferences(1e-5, 1e-8, 1e-9);
}

TEST_F(CoreDerivative, HydrogenMoleculeAndSingleAtom) {
  Build(1, {{1, 0, 0, 0}, {1, 0.3, 0.4, 1.2}}, CindoRows());
  const std::vector<double> P = {1, 0.7, 0.7, 1};
  double ax[2] = {0, 0}, ay[2] = {0, 0}, az[2] = {0, 0};
  std::vector<double> gx = Square(), gy = Square(), gz = Square();
  CoreDerivatives(P.data(), ax, ay, az, gx.data(), gy.data(), gz.data());
  // The separation is chosen so that R is exact: 0.09 + 0.16 + 1.44 = 1.69 = 1.3^2.
  const double d[3] = {0.3, 0.4, 1.2}, R = 1.3;
  double grad[3];
  SlaterShellCoulombGradient(1, 1.2, 1, 1.2, d, R, grad);
  // Each electron is attracted by the other core, so with unit populations the energy is -2 gamma.
  // grad is taken along the vector from atom 0 to atom 1; moving atom 0 reverses that sign, hence
  // +2 grad here and -grad in gz[1].
  EXPECT_NEAR(ax[0], 2 * grad[0], 1e-15);
  EXPECT_NEAR(az[0], 2 * grad[2], 1e-15);
  // Shifting the whole molecule changes nothing, so the derivatives of the two atoms must cancel.
  EXPECT_NEAR(ax[0] + ax[1], 0.0, 1e-15);
  EXPECT_NEAR(ay[0] + ay[1], 0.0, 1e-15);
  EXPECT_NEAR(az[0] + az[1], 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(gz[1], -grad[2]);
  // 120 bohr apart the pair attracts through 1/R, and its derivative is that of 1/R.
  Build(1, {{1, 0, 0, 0}, {1, 0, 0, 120}}, CindoRows());
  ax[0] = ay[0] = az[0] = 0;
  CoreDerivatives(P.data(), ax, ay, az, gx.data(), gy.data(), gz.data());
  // The energy is -2 / R, and moving atom 0 towards atom 1 shortens R, which lowers it at the rate
  // 2 / R^2.
  EXPECT_DOUBLE_EQ(az[0], -2.0 / (120.0 * 120.0));
  EXPECT_DOUBLE_EQ(gz[1], 1.0 / (120.0 * 120.0));
  Build(1, {{8, 0, 0, 0}}, CindoRows());
  std::vector<double> one = Square(0.5), sx = Square(3), sy = Square(3), sz = Square(3);
  double bx = 0, by = 0, bz = 0;
  CoreDerivatives(one.data(), &bx, &by, &bz, sx.data(), sy.data(), sz.data());
  // With one atom there is no pair, yet the stores must still be cleared from 3 to 0.
  EXPECT_EQ(sx, Square());
  EXPECT_EQ(bx, 0.0);
  EXPECT_EQ(bz, 0.0);
}

}  // namespace
}  // namespace gammatest
