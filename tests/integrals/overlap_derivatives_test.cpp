// Overlap derivatives: block derivatives against central differences on and off the axes, and
// the resonance gradient against differences of the resonance energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/integrals/overlap_derivatives.hpp"
#include "overlap_test_support.hpp"

namespace {

using overlaptest::Job;

OverlapShells Shells(int slot, int natorb, int n, int nd, double zs, double zp, double zd) {
  OverlapShells s;
  s.slot = slot;
  s.natorb = natorb;
  s.n = n;
  s.nd = nd;
  s.zeta[0] = zs;
  s.zeta[1] = zp;
  s.zeta[2] = zd;
  return s;
}

struct PairCase {
  const char *name;
  OverlapShells a, b;
};

// Checks the three derivative blocks of the pair at B against central differences of the
// plain block; relative 1e-6 of the element, with a floor at 1e-3 of the block's scale.
void CheckBlockDerivatives(const PairCase &pc, const double posA[3], const double posB[3]) {
  double block[81], d[3][81], A[20], B[20];
  DiatomOverlapIntegralsXYZ(pc.a, pc.b, posA, posB, block, d[0], d[1], d[2], A, B);
  double plain[81];
  DiatomOverlapIntegrals(pc.a, pc.b, posA, posB, plain, A, B);
  double scale = 0.0;
  for (int k = 0; k < 81; ++k) {
    EXPECT_NEAR(block[k], plain[k], 1e-10) << pc.name << " value " << k;
    for (int c = 0; c < 3; ++c) scale = std::max(scale, std::fabs(d[c][k]));
  }
  ASSERT_GT(scale, 1e-3) << pc.name;
  // Fourth-order differences: the blocks carry rounding of about 1e-14, too much for a
  // second-order difference of the small elements near the axis.
  const double h = 1e-4;
  for (int c = 0; c < 3; ++c) {
    double u[4][81];
    const double steps[4] = {2 * h, h, -h, -2 * h};
    for (int s = 0; s < 4; ++s) {
      double p[3] = {posB[0], posB[1], posB[2]};
      p[c] += steps[s];
      DiatomOverlapIntegrals(pc.a, pc.b, posA, p, u[s], A, B);
    }
    for (int k = 0; k < 81; ++k) {
      const double fd = (-u[0][k] + 8 * u[1][k] - 8 * u[2][k] + u[3][k]) / (12 * h);
      EXPECT_NEAR(d[c][k], fd, 1e-6 * std::max(std::fabs(fd), 1e-3 * scale) + 1e-10)
          << pc.name << " d/d" << "xyz"[c] << " element " << k << " at B = (" << posB[0] << ", "
          << posB[1] << ", " << posB[2] << ")";
    }
  }
}

std::vector<PairCase> Cases() {
  return {
      {"C-O closed forms", Shells(6, 4, 2, 2, 1.79, 1.6, 0), Shells(8, 4, 2, 2, 2.7, 2.45, 0)},
      {"H-Cl closed forms", Shells(1, 1, 1, 1, 1.33, 0, 0), Shells(17, 4, 3, 3, 3.78, 2.04, 0)},
      {"S(d)-Fe(d) general", Shells(16, 9, 3, 3, 2.31, 2.01, 1.3), Shells(26, 9, 4, 3, 1.6, 1.2, 2.4)},
      {"C-Fe(d) general", Shells(6, 4, 2, 2, 1.79, 1.6, 0), Shells(26, 9, 4, 3, 1.6, 1.2, 2.4)},
  };
}

TEST(OverlapDerivatives, BlocksMatchDifferencesOffTheAxes) {
  const double posA[3] = {0.3, -0.2, 0.5};
  // Distances keep every |beta| of the auxiliary tables clear of their band limits, across
  // which B and its derivative are not continuous.
  const double offsets[][3] = {{1.3, 1.9, -0.8}, {-2.1, 0.4, 1.7}, {0.2, -0.1, -2.6},
                               {2.45, 0.0, 0.0}, {0.0, -2.2, 0.0}, {1.8, 1.8, 0.0}};
  for (const PairCase &pc : Cases())
    for (const auto &o : offsets) {
      const double posB[3] = {posA[0] + o[0], posA[1] + o[1], posA[2] + o[2]};
      CheckBlockDerivatives(pc, posA, posB);
    }
}

TEST(OverlapDerivatives, BlocksMatchDifferencesOnAndNearTheZAxis) {
  // On the axis, and off it by 1e-11 to 1e-3 bohr in x, in y and in both (the near-axis frame
  // and the angle frame on either side of their switch).
  const double posA[3] = {0.0, 0.0, 0.0};
  const double offs[] = {0.0, 1e-11, 5e-11, 1e-10, 3e-10, 1e-8, 1e-5, 2e-3, 8e-3};
  for (const PairCase &pc : Cases())
    for (double side : {2.4, -2.4})
      for (double off : offs)
        for (int dir = 0; dir < 3; ++dir) {
          const double posB[3] = {dir != 1 ? off : 0.0, dir != 0 ? -off : 0.0, side};
          CheckBlockDerivatives(pc, posA, posB);
        }
}

TEST(OverlapDerivatives, NearAxisFrameGivesTheSameBlockAsTheAngles) {
  // Either frame around the pair axis gives the same block: compare the derivative routine's
  // block (near-axis frame) with the plain block (angles) just off the axis.
  const double posA[3] = {0.1, 0.2, 0.3};
  for (const PairCase &pc : Cases()) {
    const double posB[3] = {0.1 + 1e-4, 0.2 - 3e-4, 2.9};
    double block[81], d[3][81], plain[81], A[20], B[20];
    DiatomOverlapIntegralsXYZ(pc.a, pc.b, posA, posB, block, d[0], d[1], d[2], A, B);
    DiatomOverlapIntegrals(pc.a, pc.b, posA, posB, plain, A, B);
    for (int k = 0; k < 81; ++k) EXPECT_NEAR(block[k], plain[k], 1e-13) << pc.name << " " << k;
  }
}

// The resonance energy sum over mu, nu of P H, with H from the overlap of the job.
double ResonanceEnergy(Job &job, const std::vector<double> &P) {
  const std::vector<double> s = job.Overlap();
  const int T = job.total;
  std::vector<int> owner, shell;
  for (size_t i = 0; i < job.par.size(); ++i)
    for (int k = 0; k < job.par[i].natorb; ++k) {
      owner.push_back(static_cast<int>(i));
      shell.push_back(k == 0 ? 0 : k < 4 ? 1 : 2);
    }
  double E = 0.0;
  for (int mu = 0; mu < T; ++mu)
    for (int nu = 0; nu < T; ++nu) {
      const int a = owner[mu], b = owner[nu];
      if (a == b) continue;
      double h = 0.0;
      if (job.method == 1 || job.method == 2) {
        const bool heavy = (job.par[a].slot >= 10 && job.par[a].slot <= 105) ||
                           (job.par[b].slot >= 10 && job.par[b].slot <= 105);
        h = -(heavy ? 0.75 : 1.0) * (job.cindo[a][kBeta] + job.cindo[b][kBeta]) * 0.018375597;
      } else if (job.method == 8 || job.method == 9) {
        h = -(job.zindo[a][6 + shell[mu]] + job.zindo[b][6 + shell[nu]]) * 0.018375597;
      } else {
        h = (job.kelvo[a][kBetaS + shell[mu]] + job.kelvo[b][kBetaS + shell[nu]]) / 2.0;
      }
      E += P[mu * T + nu] * h * s[mu * T + nu];
    }
  return E;
}

void CheckGradient(Job &job, double step) {
  const int T = job.total, N = static_cast<int>(job.par.size());
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> P(static_cast<size_t>(T) * T);
  for (int i = 0; i < T; ++i)
    for (int j = 0; j <= i; ++j) P[i * T + j] = P[j * T + i] = u(rng);
  const OverlapSystem sys = job.System();
  std::vector<double> Dx(P.size()), Dy(P.size()), Dz(P.size()), gx(N), gy(N), gz(N);
  MyOverlapDerivatives(sys, P.data(), T, Dx.data(), Dy.data(), Dz.data(), gx.data(), gy.data(), gz.data());
  double *g[3] = {gx.data(), gy.data(), gz.data()}, *D[3] = {Dx.data(), Dy.data(), Dz.data()};
  double sum[3] = {0, 0, 0}, scale = 0.0;
  for (int a = 0; a < N; ++a)
    for (int c = 0; c < 3; ++c) {
      sum[c] += g[c][a];
      scale = std::max(scale, std::fabs(g[c][a]));
    }
  ASSERT_GT(scale, 1e-3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c], 0.0, 1e-10 * scale) << "translation";
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < T; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_EQ(D[c][i * T + j], -D[c][j * T + i]);
  for (int a = 0; a < N; ++a)
    for (int c = 0; c < 3; ++c) {
      Job plus = job, minus = job;
      plus.xyz[a][c] += step;
      minus.xyz[a][c] -= step;
      const double fd = (ResonanceEnergy(plus, P) - ResonanceEnergy(minus, P)) / (2 * step);
      EXPECT_NEAR(g[c][a], fd, 1e-6 * std::max(std::fabs(fd), 1e-2 * scale))
          << "method " << job.method << " atom " << a << " " << "xyz"[c];
    }
}

TEST(OverlapDerivatives, ResonanceGradientMatchesDifferencesOfTheEnergy) {
  Job nddo;  // MNDO/d-like: eV per angstrom
  nddo.method = 10;
  nddo.Add(6, 4, 2, {1.79, 1.6, 0}, {0.1, 0.2, -0.3});
  nddo.Add(1, 1, 1, {1.33, 0, 0}, {0.1, 0.2, 0.8});  // above the carbon on the z axis
  nddo.Add(16, 9, 3, {2.31, 2.01, 1.3}, {-1.0, 1.0, 0.5});
  nddo.Add(8, 4, 2, {2.7, 2.45, 0}, {1.2, -0.4, -0.9});
  CheckGradient(nddo, 1e-5);

  Job cndo;  // hartree per bohr, 0.75 for pairs with an atom from slot 10 on
  cndo.method = 2;
  cndo.Add(6, 4, 2, {1.625, 1.625, 0}, {0.1, 0.2, -0.3});
  cndo.Add(1, 1, 1, {1.2, 0, 0}, {1.9, 0.5, 0.2});
  cndo.Add(17, 4, 3, {2.03, 2.03, 0}, {-2.0, 1.9, 0.9});
  CheckGradient(cndo, 1e-5);

  Job zindo;  // double-zeta d functions and weighted p-p overlaps
  zindo.method = 9;
  zindo.ws = 1.267;
  zindo.wp = 0.585;
  zindo.Add(26, 9, 4, {1.9, 1.4, 5.35}, {0, 0, 0}, 1.8, 0.5366, 0.6678);
  zindo.Add(8, 4, 2, {2.27, 2.27, 0}, {1.8, 0.9, -1.5});
  zindo.Add(6, 4, 2, {1.78, 1.78, 0}, {-0.7, 2.6, 0.9});
  CheckGradient(zindo, 1e-5);
}

TEST(OverlapDerivatives, CndoHeavyPairsGetThreeQuartersOfTheResonanceDerivative) {
  auto derivative = [](int slot) {
    Job j;
    j.method = 1;
    j.Add(6, 4, 2, {1.6, 1.6, 0}, {0, 0, 0});
    j.Add(slot, 4, 2, {1.9, 1.9, 0}, {1.2, 1.5, -0.4});
    j.cindo[1][kBeta] = 20.0;  // same parameters whatever the slot
    const OverlapSystem sys = j.System();
    std::vector<double> P(64, 0.0), D[3] = {std::vector<double>(64), std::vector<double>(64), std::vector<double>(64)};
    double g[3][2];
    MyOverlapDerivatives(sys, P.data(), 8, D[0].data(), D[1].data(), D[2].data(), g[0], g[1], g[2]);
    return D[0][4 * 8 + 1];  // second atom's s with the carbon's px
  };
  EXPECT_NEAR(derivative(10), 0.75 * derivative(9), 1e-15);
  EXPECT_NE(derivative(9), 0.0);
}

}  // namespace
