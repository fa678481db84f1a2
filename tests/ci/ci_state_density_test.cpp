// The one- and two-particle densities of a CI state over its active orbitals, on cases small
// enough to write down by hand, and the identities every two-particle density meets.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_state_density.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/scf/ci_state_seam.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// One alpha electron over two orbitals, 0.6 |0> + 0.8 |1>: its density has the off-diagonal
// element 0.48, which moves spin between the two atoms of the basis.
TEST(CIStateDensity, OneElectronSpinDensityByHand) {
  CImicroa = {1, 0, 0, 1};
  CImicrob = {0, 0, 0, 0};
  const double c[] = {0.6, 0.8};
  double alpha[4], beta[4];
  CIStateSpinDensities(c, 2, 2, alpha, beta);
  const double want[] = {0.36, 0.48, 0.48, 0.64};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(alpha[k], want[k], 1e-15);
    EXPECT_EQ(beta[k], 0.0);
  }
  // Orbitals (1, 1)/sqrt2 and (1, -1)/sqrt2 over one s orbital on each of two atoms: the spins
  // are (0.36 + 2 * 0.48 + 0.64) / 2 = 0.98 and (0.36 - 0.96 + 0.64) / 2 = 0.02.
  const double r = 1 / std::sqrt(2.0);
  TotalOrbitals = 2;
  natoms = 2;
  OwnerAtom = {1, 2};
  orbtyp = {1, 1};
  HFVector = {r, r, r, -r};
  CISpinDensitiesToAtoms(c, 2, 2);
  ASSERT_EQ(spinatom.size(), 2u);
  EXPECT_NEAR(spinatom[0].rSpinTotal, 0.98, 1e-14);
  EXPECT_NEAR(spinatom[1].rSpinTotal, 0.02, 1e-14);
  EXPECT_NEAR(spinatom[0].rSpinS, 0.98, 1e-14);
}

// Every microstate of 3 electrons (2 alpha, 1 beta) over 3 orbitals with arbitrary
// coefficients: the two-particle density is symmetric under the exchange of its pairs, its
// partial trace is (n - 1) times the one-particle density and its full trace n (n - 1).
TEST(CIStateDensity, TwoParticleDensityMeetsItsSumRules) {
  const int m = 3;
  CImicroa.clear();
  CImicrob.clear();
  const int alphaRows[3][3] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  const int betaRows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto &a : alphaRows)
    for (const auto &b : betaRows) {
      CImicroa.insert(CImicroa.end(), a, a + 3);
      CImicrob.insert(CImicrob.end(), b, b + 3);
    }
  const int N = 9;
  std::vector<double> c(N);
  double norm = 0;
  for (int i = 0; i < N; ++i) norm += (c[i] = std::sin(1.7 * i + 0.3)) * c[i];
  for (double &x : c) x /= std::sqrt(norm);
  MAOResults->order = {0, 1, 2};
  gCIStateDensities.wanted = true;
  KeepCIStateDensities(c.data(), N, m, 3, 3);
  const CIStateDensities &k = gCIStateDensities;
  ASSERT_TRUE(k.filled);
  const auto G = [&](int p, int q, int r, int s) { return k.Gamma[((p * m + q) * m + r) * m + s]; };
  const double n = 3;
  double trace = 0, gammaTrace = 0;
  for (int p = 0; p < m; ++p) {
    gammaTrace += k.gamma[p * m + p];
    for (int q = 0; q < m; ++q) {
      double partial = 0;
      for (int r = 0; r < m; ++r) {
        partial += G(p, q, r, r);
        for (int s = 0; s < m; ++s) EXPECT_NEAR(G(p, q, r, s), G(r, s, p, q), 1e-14);
      }
      EXPECT_NEAR(partial, (n - 1) * k.gamma[p * m + q], 1e-14) << p << q;
    }
    for (int r = 0; r < m; ++r) trace += G(p, p, r, r);
  }
  EXPECT_NEAR(gammaTrace, n, 1e-14);
  EXPECT_NEAR(trace, n * (n - 1), 1e-13);
  ResetCIStateDensities();
}

// Two electrons of opposite spin in one orbital: Gamma(0,0,0,0) = 2, every other element 0.
TEST(CIStateDensity, ClosedPairByHand) {
  CImicroa = {1, 0};
  CImicrob = {1, 0};
  const double c[] = {1.0};
  MAOResults->order = {0, 1};
  gCIStateDensities.wanted = true;
  KeepCIStateDensities(c, 1, 2, 1, 1);
  const CIStateDensities &k = gCIStateDensities;
  ASSERT_TRUE(k.filled);
  for (size_t i = 0; i < k.Gamma.size(); ++i) EXPECT_EQ(k.Gamma[i], i == 0 ? 2.0 : 0.0) << i;
  EXPECT_EQ(k.gamma[0], 2.0);
  ResetCIStateDensities();
}

// A state over 34 active orbitals (spin-orbitals beyond the 64 bits of one word): the reference
// of 17 doubly occupied orbitals and single excitations into and out of the last orbitals.
// Elements of the two-particle density against <a+_p a+_r a_s a_q> applied spin-orbital by
// spin-orbital to occupation lists, and its partial trace against the one-particle density.
TEST(CIStateDensity, LargeActiveSpaceAgainstOperatorsAppliedOneByOne) {
  const int m = 34, half = 17;
  const auto M = static_cast<size_t>(m);
  // (spin, from, to) of each configuration; the first is the reference.
  const int moves[][3] = {{-1, 0, 0}, {0, 16, 33}, {1, 16, 33}, {0, 0, 32}, {1, 15, 17}, {0, 16, 17}, {1, 2, 33}};
  const int N = static_cast<int>(std::size(moves));
  CImicroa.assign(static_cast<size_t>(N) * M, 0);
  CImicrob.assign(static_cast<size_t>(N) * M, 0);
  std::vector<std::vector<int>> occupation(static_cast<size_t>(N), std::vector<int>(2 * M, 0));  // alpha at 2k, beta at 2k + 1
  for (int i = 0; i < N; ++i) {
    for (int k = 0; k < half; ++k) CImicroa[i * M + k] = CImicrob[i * M + k] = 1;
    if (moves[i][0] >= 0) {
      std::vector<int32_t> &rows = moves[i][0] == 0 ? CImicroa : CImicrob;
      rows[i * M + moves[i][1]] = 0;
      rows[i * M + moves[i][2]] = 1;
    }
    for (size_t k = 0; k < M; ++k) {
      occupation[i][2 * k] = CImicroa[i * M + k];
      occupation[i][2 * k + 1] = CImicrob[i * M + k];
    }
  }
  std::vector<double> c(static_cast<size_t>(N));
  double norm = 0;
  for (int i = 0; i < N; ++i) norm += (c[i] = std::cos(0.7 * i + 0.4)) * c[i];
  for (double &x : c) x /= std::sqrt(norm);
  MAOResults->order.resize(M);
  for (size_t k = 0; k < M; ++k) MAOResults->order[k] = static_cast<int32_t>(k);
  gCIStateDensities.wanted = true;
  KeepCIStateDensities(c.data(), N, m, half, half);
  const CIStateDensities &k = gCIStateDensities;
  ASSERT_TRUE(k.filled);
  ASSERT_EQ(k.Gamma.size(), M * M * M * M);

  // a_i or a+_i on an occupation list: false when it gives zero; the sign counts the occupied
  // spin-orbitals before i.
  const auto apply = [](std::vector<int> &occ, int i, bool create, double &sign) {
    if (occ[static_cast<size_t>(i)] == (create ? 1 : 0)) return false;
    for (int j = 0; j < i; ++j)
      if (occ[static_cast<size_t>(j)]) sign = -sign;
    occ[static_cast<size_t>(i)] = create ? 1 : 0;
    return true;
  };
  // sum over spins sigma, tau of <state| a+_p,sigma a+_r,tau a_s,tau a_q,sigma |state>.
  const auto brute = [&](int p, int q, int r, int s) {
    double sum = 0;
    for (int j = 0; j < N; ++j)
      for (int sigma = 0; sigma < 2; ++sigma)
        for (int tau = 0; tau < 2; ++tau) {
          std::vector<int> occ = occupation[static_cast<size_t>(j)];
          double sign = 1;
          if (!apply(occ, 2 * q + sigma, false, sign) || !apply(occ, 2 * s + tau, false, sign) ||
              !apply(occ, 2 * r + tau, true, sign) || !apply(occ, 2 * p + sigma, true, sign))
            continue;
          for (int i = 0; i < N; ++i)
            if (occupation[static_cast<size_t>(i)] == occ) sum += c[i] * c[j] * sign;
        }
    return sum;
  };
  const auto G = [&](int p, int q, int r, int s) { return k.Gamma[((p * M + q) * M + r) * M + s]; };
  const int picked[][4] = {{16, 33, 33, 16}, {33, 16, 16, 33}, {33, 33, 16, 16}, {32, 0, 33, 16}, {16, 17, 15, 17},
                           {33, 2, 16, 16}, {17, 15, 17, 16}, {0, 0, 16, 16}, {33, 16, 2, 33}, {32, 33, 16, 0},
                           {5, 5, 33, 33}, {16, 16, 16, 16}};
  for (const auto &e : picked)
    EXPECT_NEAR(G(e[0], e[1], e[2], e[3]), brute(e[0], e[1], e[2], e[3]), 1e-14)
        << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
  const double n = 2 * half;
  for (int p = 0; p < m; ++p)
    for (int q = 0; q < m; ++q) {
      double partial = 0;
      for (int r = 0; r < m; ++r) partial += G(p, q, r, r);
      EXPECT_NEAR(partial, (n - 1) * k.gamma[p * M + q], 1e-12) << p << " " << q;
    }
  ResetCIStateDensities();
}

}  // namespace
