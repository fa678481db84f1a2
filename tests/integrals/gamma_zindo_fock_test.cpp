// ZINDO Fock matrices, start guess and molecular-orbital integrals against the full tensor of
// atomic-orbital integrals: (mu mu|nu nu) = gamma(mu, nu) between atoms, the one-centre table
// within an atom, nothing else.
#include <cmath>
#include <random>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/slater_work.hpp"
#include "semiempirical/integrals/zindo_ci_integrals.hpp"
#include "semiempirical/integrals/zindo_fock.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace gammatest {
namespace {

// Compares FormZINDOFock and ZINDOCIIntegrals with plain four-index sums over a dense tensor, and
// checks GuessZINDOFock element by element. SetUpJob comes first in each test: it builds the job,
// fills the gamma matrix g_ and expands g_ and the one-centre blocks into I_. The tested Fock and
// integral routines are handed g_, while the reference sums read I_. Dist maps an orbital pair, in
// either order, to its place in the packed lower triangle that indexes the one-centre blocks.
constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

Rows ZindoRows() {
  Rows r;
  for (int z : {1, 6, 26}) r.zindo[z] = std::vector<double>(32, 0.0);
  r.zindo[6][kZindoF2pp] = 0.1657, r.zindo[6][kZindoG1sp] = 0.2535;
  std::vector<double> &fe = r.zindo[26];
  fe[kZindoF2pp] = 0.034, fe[kZindoG1sp] = 0.074, fe[kZindoF2pd] = 0.023, fe[kZindoF2dd] = 0.278;
  fe[kZindoF4dd] = 0.175, fe[kZindoG1pd] = 0.011, fe[kZindoG2sd] = 0.030, fe[kZindoG3pd] = 0.016;
  r.zindos[1] = {12.85, 12.85, 0};
  r.zindos[6] = {11.11, 11.11, 0};
  r.zindos[26] = {6.54, 7.68, 11.52};
  return r;
}

class ZindoFock : public GammaJob {
 protected:
  // Can be called again within a test; g_ and I_ are then rebuilt for the new atoms, and T()
  // changes with them.
  void SetUpJob(const std::vector<AtomSpec> &atoms) {
    Build(9, atoms, ZindoRows());
    g_ = Square();
    INDOSCoulombIntegral(g_.data(), T(), T());
    const int n = T();
    // The tensor has T^4 elements, 50625 for the 15 orbitals of Fe, C, H, H, so the molecules have
    // to stay small. Assigning zeros also clears what an earlier job left behind.
    I_.assign(static_cast<size_t>(n) * n * n * n, 0.0);
    std::vector<int> owner(static_cast<size_t>(n));
    for (int k = 0; k < SelectedAtoms; ++k)
      for (int o = molorb->icolb[k] - 1; o < molorb->icole[k]; ++o) owner[static_cast<size_t>(o)] = k;
    // Pairs on the same atom are left out here because the one-centre block below supplies them,
    // exchange-type integrals included.
    for (int m = 0; m < n; ++m)
      for (int v = 0; v < n; ++v)
        if (owner[m] != owner[v]) I(m, m, v, v) = At(g_, m, v);
    for (int k = 0; k < SelectedAtoms; ++k) {
      // icolb is a 1-based first column and icole a 1-based inclusive last one. Carbon after iron
      // has 10 and 13, which gives f = 9 and c = 4.
      const int f = molorb->icolb[k] - 1, c = molorb->icole[k] - f;
      std::vector<double> W(2025);
      ZindoOneCentreBlock(TaskAtomParam(k), c, g_.data(), n, f, 0, W.data());
      // The rows of W are 45 wide whatever c is, so the stride stays 45 for hydrogen too. Looping
      // over all ordered a, b, x, y writes every permuted image of an integral.
      for (int a = 0; a < c; ++a)
        for (int b = 0; b < c; ++b)
          for (int x = 0; x < c; ++x)
            for (int y = 0; y < c; ++y) I(f + a, f + b, f + x, f + y) = W[Dist(a, b) * 45 + Dist(x, y)];
    }
  }
  double &I(int a, int b, int c, int d) {
    const size_t n = static_cast<size_t>(T());
    return I_[((static_cast<size_t>(a) * n + b) * n + c) * n + d];
  }
  // Draws the lower triangle and mirrors it, since H and the densities have to be symmetric. The
  // shift puts diagonal elements between 0 and 2 * scale, the others between -scale and scale.
  std::vector<double> Random(std::mt19937 &rng, double scale) const {
    std::uniform_real_distribution<double> u(-scale, scale);
    std::vector<double> M = Square();
    for (int i = 0; i < T(); ++i)
      for (int j = 0; j <= i; ++j)
        M[static_cast<size_t>(i) * T() + j] = M[static_cast<size_t>(j) * T() + i] = u(rng) + (i == j ? scale : 0.0);
    return M;
  }
  // H + sum P^T (mu nu|la si) - P (mu la|nu si).
  std::vector<double> Reference(const std::vector<double> &H, const std::vector<double> &Pt,
                                const std::vector<double> &P) {
    // Starts from H because FormZINDOFock also adds to the matrix it is given. Both triangles are
    // summed, so a result filled on one side only would not match.
    std::vector<double> F = H;
    const int n = T();
    for (int m = 0; m < n; ++m)
      for (int v = 0; v < n; ++v)
        for (int l = 0; l < n; ++l)
          for (int s = 0; s < n; ++s)
            F[static_cast<size_t>(m) * n + v] += At(Pt, l, s) * I(m, v, l, s) - At(P, l, s) * I(m, l, v, s);
    return F;
  }

  // g_ is T x T; I_ is the dense tensor, addressed through I() with the last index running
  // fastest.
  std::vector<double> g_, I_;
};

TEST_F(ZindoFock, UnrestrictedFockMatricesAgainstTheTensor) {
  SetUpJob({{26, 0, 0, 0}, {6, 0.2, 0.1, 3.4}, {1, 2.1, -0.3, 0.4}, {1, -1.0, 1.9, -0.6}});
  std::mt19937 rng(7);
  const std::vector<double> H = Random(rng, 0.5), Pa = Random(rng, 0.4), Pb = Random(rng, 0.3);
  // The Coulomb part needs the total density and the exchange part that of one spin, hence Pt = Pa
  // + Pb for both passes while P changes.
  std::vector<double> Pt = Pa;
  for (size_t k = 0; k < Pt.size(); ++k) Pt[k] += Pb[k];
  for (const std::vector<double> *P : {&Pa, &Pb}) {
    std::vector<double> F = H;
    FormZINDOFock(F.data(), Pt.data(), P->data(), g_.data(), T());
    const std::vector<double> ref = Reference(H, Pt, *P);
    for (size_t k = 0; k < F.size(); ++k) EXPECT_NEAR(F[k], ref[k], 1e-13) << k;
  }
}

TEST_F(ZindoFock, EdgeCases) {
  // Closed-shell hydrogen atom: the one-centre term is P(s, s) gamma(s, s) / 2.
  SetUpJob({{1, 0, 0, 0}});
  // Pt is the full density and Ph half of it: 1.0 * gamma - 0.5 * gamma leaves 0.5 * 0.47223, so F
  // goes from -0.3 to about -0.06389.
  std::vector<double> F = {-0.3}, Pt = {1.0}, Ph = {0.5};
  FormZINDOFock(F.data(), Pt.data(), Ph.data(), g_.data(), 1);
  EXPECT_DOUBLE_EQ(F[0], -0.3 + 0.5 * 12.85 / 27.211396);
  // Zero densities leave the core Hamiltonian.
  SetUpJob({{26, 0, 0, 0}, {6, 0.2, 0.1, 3.4}});
  std::mt19937 rng(3);
  const std::vector<double> H = Random(rng, 0.5), zero = Square();
  F = H;
  // The comparison is exact: terms multiplied by a zero density must not change even the last bit
  // of H.
  FormZINDOFock(F.data(), zero.data(), zero.data(), g_.data(), T());
  EXPECT_EQ(F, H);
  // The start guess: half of hdiag with +1e-7, +1e-7, -1e-7, -1e-7, ... on the diagonal only.
  SetUpJob({{6, 0, 0, 0}, {1, 0, 0, 2}, {1, 0, 2, 0}});
  // Random contents show that off-diagonal elements survive and that the old diagonal is replaced,
  // not added to. The first diagonal element becomes -0.35 + 1e-7.
  F = Random(rng, 0.5);
  const std::vector<double> before = F;
  const std::vector<double> h = {-0.7, -0.4, -0.4, -0.4, -0.5, -0.5};
  GuessZINDOFock(h.data(), F.data(), T());
  const double delta[6] = {1e-7, 1e-7, -1e-7, -1e-7, 1e-7, 1e-7};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(At(F, i, j), i == j ? h[i] / 2 + delta[i] : At(before, i, j));
}

TEST_F(ZindoFock, MolecularOrbitalIntegralsAgainstTheTensor) {
  SetUpJob({{26, 0, 0, 0}, {6, 0.2, 0.1, 3.4}, {1, 2.1, -0.3, 0.4}});
  const int n = T();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> C(static_cast<size_t>(4 * n));
  for (double &c : C) c = u(rng);
  // Four orbitals of n = 14 coefficients each, stored one after another.
  const double *c[4] = {&C[0], &C[n], &C[2 * n], &C[3 * n]};
  // Reads T() at call time rather than using n, because the last check runs it after the job has
  // shrunk to one atom.
  const auto brute = [&](const double *i, const double *j, const double *k, const double *l) {
    double sum = 0;
    const int m = T();
    for (int a = 0; a < m; ++a)
      for (int b = 0; b < m; ++b)
        for (int x = 0; x < m; ++x)
          for (int y = 0; y < m; ++y) sum += i[a] * j[b] * k[x] * l[y] * I(a, b, x, y);
    return sum;
  };
  double out = 0;
  EXPECT_EQ(ZINDOCIIntegrals(c[0], c[1], c[2], c[3], g_.data(), &out), 1);
  EXPECT_NEAR(out, brute(c[0], c[1], c[2], c[3]), 1e-12);
  double swapped = 0;
  // (kl|ji) equals (ij|kl) for real orbitals, so exchanging the pairs and reversing one of them
  // may change only the rounding.
  ZINDOCIIntegrals(c[2], c[3], c[1], c[0], g_.data(), &swapped);
  EXPECT_NEAR(swapped, out, 1e-12);
  // Orbitals on different atoms: (ij|ij) = 0 and (ii|jj) from the gammas of the two atoms.
  std::vector<double> a(static_cast<size_t>(n), 0.0), b(static_cast<size_t>(n), 0.0);
  // Orbitals 0 to 8 belong to iron and 9 to 12 to carbon; index 13 is the hydrogen.
  for (int k = 0; k < 9; ++k) a[k] = u(rng);
  for (int k = 9; k < 13; ++k) b[k] = u(rng);
  ZINDOCIIntegrals(a.data(), b.data(), a.data(), b.data(), g_.data(), &out);
  EXPECT_EQ(out, 0.0);
  ZINDOCIIntegrals(a.data(), a.data(), b.data(), b.data(), g_.data(), &out);
  double expected = 0;
  for (int k = 0; k < 9; ++k)
    for (int l = 9; l < 13; ++l) expected += a[k] * a[k] * b[l] * b[l] * At(g_, k, l);
  EXPECT_NEAR(out, expected, 1e-14);
  // An orbital that is the hydrogen's s orbital: (ii|ii) = gamma(s, s).
  std::vector<double> h(static_cast<size_t>(n), 0.0);
  h[13] = 1.0;
  ZINDOCIIntegrals(h.data(), h.data(), h.data(), h.data(), g_.data(), &out);
  EXPECT_DOUBLE_EQ(out, 12.85 / 27.211396);
  // One atom: the pure one-centre contraction.
  SetUpJob({{26, 0, 0, 0}});
  // T() is now 9 while the pointers keep their old spacing of 14, so both sides use just the first
  // nine coefficients of each orbital.
  ZINDOCIIntegrals(c[0], c[1], c[2], c[3], g_.data(), &out);
  EXPECT_NEAR(out, brute(c[0], c[1], c[2], c[3]), 1e-12);
}

}  // namespace
}  // namespace gammatest
