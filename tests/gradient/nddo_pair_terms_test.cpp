// The pair terms of the NDDO gradient on their own: the derivative two-electron and attraction
// blocks of one pair against differences of the blocks the SCF builds, their orientation rules,
// the close-pair cut-off and MINDO/3's single value; the core-core pair derivative of every form
// (N-H and O-H rules, Gaussians near and far, boron's partner sets, MINDO/3's pair exponents)
// against differences of the core-core energy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/gradient/core_core_derivatives.hpp"
#include "semiempirical/gradient/nddo_pair_derivatives.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_sp_pair.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/maincalc.hpp"

namespace gradient_test {
namespace {

class PairTerms : public GradientJob {
 protected:
  // The parameter rows of the atoms of a molecule under a method (the set-up only).
  void SetUpAtoms(int method, std::vector<XyzAtom> atoms) {
    JobSpec spec = Tight(method, std::move(atoms));
    int electrons = 0;
    for (const XyzAtom &a : spec.atoms) electrons += a.z;
    spec.multiplicity = electrons % 2 ? 2 : 1;
    spec.uhf = electrons % 2 != 0;
    Prepare(spec);
    for (AtomRecord &a : atom)
      if (a.mass == 0.0) a.mass = 10.0;
    ASSERT_TRUE(RunInErrorFrame("pairterms", __LINE__, [] { maincalc(); })) << Texts();
  }
  const AtomParams &Par(int k) { return TaskAtomParam(k); }

  struct Block {
    std::vector<double> w;
    double e1b[10], e2a[10];
  };
  // The SCF's block of the pair (A at a, B at b).
  Block Energy(int method, const AtomParams &A, const AtomParams &B, const double *a, const double *b) {
    Block r;
    r.w.assign(100, 0.0);
    int offset = 0;
    double core, ri[22];
    NDDO2Cen2EleSP(method, A, B, a, b, &offset, &core, r.e1b, r.e2a, r.w.data(), ri, -1);
    return r;
  }
  struct Deriv {
    std::vector<double> w[3];
    AttractionDerivatives e;
    int advance = 0;
  };
  Deriv Derivative(int method, const AtomParams &A, const AtomParams &B, const double *a, const double *b,
                   int reverse = -1) {
    Deriv d;
    for (auto &x : d.w) x.assign(100, 0.0);
    double ri[22], dx[22], dy[22], dz[22];
    CoulombDerivative(method, A, B, a, b, d.w[0].data(), d.w[1].data(), d.w[2].data(), &d.advance, d.e, ri, dx, dy,
                      dz, 1e10, reverse);
    return d;
  }

  // The derivative blocks of (A, B) against central differences of the SCF's blocks.
  void ExpectBlocksMatchDifferences(int method, const AtomParams &A, const AtomParams &B, const double *a0,
                                    const double *b) {
    const Deriv d = Derivative(method, A, B, a0, b);
    const int n = method == 3 ? 1 : NddoDistributions(A.natorb) * NddoDistributions(B.natorb);
    EXPECT_EQ(d.advance, n);
    const double h = 1e-5;
    for (int k = 0; k < 3; ++k) {
      double ap[3] = {a0[0], a0[1], a0[2]}, am[3] = {a0[0], a0[1], a0[2]};
      ap[k] += h;
      am[k] -= h;
      const Block p = Energy(method, A, B, ap, b), m = Energy(method, A, B, am, b);
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(d.w[k][i], (p.w[i] - m.w[i]) / (2 * h), 1e-6 * std::max(1.0, std::fabs(d.w[k][i])))
            << "k " << k << " value " << i;
      for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(d.e.a[k][i], (p.e1b[i] - m.e1b[i]) / (2 * h), 1e-6) << "k " << k << " A " << i;
        EXPECT_NEAR(d.e.b[k][i], (p.e2a[i] - m.e2a[i]) / (2 * h), 1e-6) << "k " << k << " B " << i;
      }
    }
  }
};

TEST_F(PairTerms, BlocksMatchDifferencesOfTheScfBlocks) {
  SetUpAtoms(4, {{8, 0, 0, 0}, {6, 1, 1, 1}, {1, 2, 2, 2}, {1, 3, 3, 3}});
  const double a[3] = {0.3, -0.2, 0.4};
  const std::vector<std::array<double, 3>> partners = {
      {1.5, 0.7, -0.6}, {0.3, -0.2, 1.6}, {0.3, -0.2, -0.9}, {0.3, 1.1, 0.4}, {-0.8, -0.2, 0.4}};
  const int pairs[][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}};
  for (const auto &b : partners)
    for (const auto &p : pairs) {
      SCOPED_TRACE(::testing::Message() << p[0] << p[1] << " " << b[0] << " " << b[1] << " " << b[2]);
      ExpectBlocksMatchDifferences(4, Par(p[0]), Par(p[1]), a, b.data());
    }
}

TEST_F(PairTerms, HydrogenPairsHaveOneValueAndSsAttractionOnly) {
  SetUpAtoms(4, {{1, 0, 0, 0}, {1, 1, 1, 1}});
  const double a[3] = {0.1, 0.2, 0.3}, b[3] = {0.5, -0.2, 0.9};
  const Deriv d = Derivative(4, Par(0), Par(1), a, b);
  EXPECT_EQ(d.advance, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(d.e.a[k][0], 0.0);
    for (int i = 1; i < 45; ++i) EXPECT_EQ(d.e.a[k][i], 0.0);
  }
  ExpectBlocksMatchDifferences(4, Par(0), Par(1), a, b);
}

TEST_F(PairTerms, TheReverseOrientationIsTheNegatedTranspose) {
  SetUpAtoms(7, {{8, 0, 0, 0}, {1, 1, 1, 1}, {6, 2, 2, 2}});
  const double a[3] = {0.1, 0.2, 0.3}, b[3] = {0.9, -0.4, 1.2};
  for (const auto &p : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 0}}) {
    const AtomParams &A = Par(p.first), &B = Par(p.second);
    const Deriv ba = Derivative(7, B, A, b, a);
    const int nA = NddoDistributions(A.natorb), nB = NddoDistributions(B.natorb);
    for (std::vector<double> *g : {&gx, &gy, &gz}) g->assign(static_cast<size_t>(5 + nA * nB), 0.0);
    for (int i = 0; i < nA * nB; ++i) {
      gx[5 + i] = ba.w[0][i];
      gy[5 + i] = ba.w[1][i];
      gz[5 + i] = ba.w[2][i];
    }
    const Deriv fresh = Derivative(7, A, B, a, b), copy = Derivative(7, A, B, a, b, 5);
    EXPECT_EQ(copy.advance, nA * nB);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < nA; ++i)
        for (int j = 0; j < nB; ++j) {
          EXPECT_EQ(copy.w[k][i * nB + j], -ba.w[k][j * nA + i]);
          EXPECT_NEAR(copy.w[k][i * nB + j], fresh.w[k][i * nB + j], 1e-10);
        }
    // Attraction blocks are formed afresh either way, equal and opposite to the other side's.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(copy.e.a[k][i], -ba.e.b[k][i], 1e-10);
        EXPECT_NEAR(copy.e.b[k][i], -ba.e.a[k][i], 1e-10);
      }
  }
}

TEST_F(PairTerms, ClosePairsGiveZeros) {
  SetUpAtoms(4, {{8, 0, 0, 0}, {6, 1, 1, 1}});
  const double a[3] = {0, 0, 0};
  const double below[3] = {0.0316, 0.0, 0.0}, above[3] = {0.0317, 0.0, 0.0};  // R2 around 0.001
  const Deriv d = Derivative(4, Par(0), Par(1), a, below);
  EXPECT_EQ(d.advance, 100);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(d.w[k][i], 0.0);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(d.e.a[k][i], 0.0);
  }
  const Deriv e = Derivative(4, Par(0), Par(1), a, above);
  double largest = 0;
  for (double v : e.w[0]) largest = std::max(largest, std::fabs(v));
  EXPECT_GT(largest, 1.0);
}

TEST_F(PairTerms, Mindo3HasOneValueAndDiagonalAttraction) {
  SetUpAtoms(3, {{8, 0, 0, 0}, {1, 1, 1, 1}});
  const double a[3] = {0.1, 0.2, 0.3}, b[3] = {0.7, -0.4, 1.1};
  const Deriv ab = Derivative(3, Par(0), Par(1), a, b), ba = Derivative(3, Par(1), Par(0), b, a);
  EXPECT_EQ(ab.advance, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(ba.w[k][0], -ab.w[k][0], 1e-14);
    for (int i = 0; i < 10; ++i) {
      const bool diagonal = i == 0 || i == 2 || i == 5 || i == 9;
      EXPECT_NEAR(ab.e.a[k][i], diagonal ? -Par(1).core * ab.w[k][0] : 0.0, 1e-14);
      EXPECT_NEAR(ab.e.b[k][i], diagonal ? -Par(0).core * ab.w[k][0] : 0.0, 1e-14);
    }
  }
  ExpectBlocksMatchDifferences(3, Par(0), Par(1), a, b);
}

// dE/dR of every core-core form against differences of the SCF's pair energy.
TEST_F(PairTerms, CoreCoreSlopesMatchTheEnergy) {
  struct Case {
    int method;
    std::vector<XyzAtom> atoms;
    std::vector<std::pair<int, int>> pairs;
    std::vector<double> distances;
  };
  const std::vector<Case> cases = {
      // N-H and O-H rules, N-N and C-C without them.
      {4, {{7, 0, 0, 0}, {1, 1, 1, 1}, {8, 2, 2, 2}, {6, 3, 3, 3}, {7, 4, 4, 4}}, {{0, 1}, {1, 2}, {0, 4}, {3, 3}},
       {0.9, 1.4, 2.5}},
      // Gaussians near their centres and far beyond the clip; boron with H, C, F, O, N, B.
      {5, {{5, 0, 0, 0}, {1, 1, 1, 1}, {6, 2, 2, 2}, {9, 3, 3, 3}, {8, 4, 4, 4}, {7, 5, 5, 5}, {5, 6, 6, 6}},
       {{0, 1}, {2, 0}, {0, 3}, {4, 0}, {0, 5}, {0, 6}, {2, 5}},
       {1.1, 1.6, 2.3, 8.0}},
      {7, {{8, 0, 0, 0}, {1, 1, 1, 1}, {6, 2, 2, 2}}, {{0, 1}, {0, 2}, {1, 2}}, {1.0, 1.9, 9.0}},
      {10, {{16, 0, 0, 0}, {1, 1, 1, 1}, {17, 2, 2, 2}}, {{0, 1}, {0, 2}}, {1.3, 2.1}},
      // MINDO/3: C-H, N-H (record 22), O-H (record 29), C-O.
      {3, {{6, 0, 0, 0}, {1, 1, 1, 1}, {7, 2, 2, 2}, {8, 3, 3, 3}}, {{0, 1}, {2, 1}, {1, 3}, {0, 3}}, {0.9, 1.5, 3.0}},
  };
  for (const Case &c : cases) {
    SetUpAtoms(c.method, c.atoms);
    for (const auto &[i, j] : c.pairs) {
      // Pair {3, 3} stands for two atoms of the same kind.
      const AtomParams &A = Par(i), &B = i == j ? Par(i) : Par(j);
      for (double R : c.distances) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << " slots " << A.slot << "-" << B.slot << " R "
                                          << R);
        const auto energy = [&](double r) {
          const double a[3] = {0, 0, 0}, b[3] = {0, 0, r};
          std::vector<double> w(100);
          double e1b[10], e2a[10], ri[22], E = 0;
          int offset = 0;
          NDDO2Cen2EleSP(c.method, A, B, a, b, &offset, &E, e1b, e2a, w.data(), ri, -1);
          return E;
        };
        const double h = 1e-5;
        const double numeric = (energy(R + h) - energy(R - h)) / (2 * h);
        EXPECT_NEAR(CoreCorePairSlope(c.method, A, B, R), numeric, 1e-6 * std::max(1.0, std::fabs(numeric)));
      }
    }
  }
}

// The N-H rule by its closed form: Z_N Z_H gamma (1 + R exp(-alpha_N R) + exp(-alpha_H R)).
TEST_F(PairTerms, NitrogenHydrogenRuleByItsClosedForm) {
  SetUpAtoms(4, {{7, 0, 0, 0}, {1, 1, 1, 1}});
  const AtomParams &N = Par(0), &H = Par(1);
  const auto energy = [&](double R) {
    const double rho = 0.5 / N.kelvo[kHalfInvRhoMono] + 0.5 / H.kelvo[kHalfInvRhoMono];
    const double Rb = 1.889725985 * R;
    const double gamma = 27.211396 / std::sqrt(Rb * Rb + rho * rho);
    return N.core * H.core * gamma * (1.0 + R * std::exp(-N.kelvo[kAlpha] * R) + std::exp(-H.kelvo[kAlpha] * R));
  };
  for (double R : {0.8, 1.01, 1.7}) {
    const double numeric = (energy(R + 1e-5) - energy(R - 1e-5)) / 2e-5;
    EXPECT_NEAR(CoreCorePairSlope(4, N, H, R), numeric, 1e-6 * std::fabs(numeric));
    EXPECT_NEAR(CoreCorePairSlope(4, H, N, R), numeric, 1e-6 * std::fabs(numeric));
  }
}

}  // namespace
}  // namespace gradient_test
