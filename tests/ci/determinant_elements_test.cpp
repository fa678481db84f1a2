// Matrix elements between determinants and the spin of CI states against a brute-force
// evaluation in second quantisation over the spin-orbitals of a small active space with random
// integrals of full permutational symmetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_integrals.hpp"

namespace {

struct RandomActiveSpace {
  int m;
  explicit RandomActiveSpace(int n, unsigned seed) : m(n) {
    MO1 = m;
    MO2 = m * m;
    MO3 = m * m * m;
    MO4 = MO3 * m;
    CIijkl.assign(static_cast<size_t>(MO4), 0.0);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j)
        for (int k = 0; k < m; ++k)
          for (int l = 0; l < m; ++l) {
            if (Idx(i, j, k, l) > Idx(j, i, k, l) || Idx(i, j, k, l) > Idx(i, j, l, k) ||
                Idx(i, j, k, l) > Idx(k, l, i, j))
              continue;  // filled from its canonical member below
            double v = u(gen) + ((i == j && k == l) ? 0.8 : 0.0);
            for (int a = 0; a < 2; ++a)
              for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c) {
                  int p = i, q = j, r = k, s = l;
                  if (a) std::swap(p, q);
                  if (b) std::swap(r, s);
                  if (c) {
                    std::swap(p, r);
                    std::swap(q, s);
                  }
                  CIijkl[Idx(p, q, r, s)] = v;
                }
          }
    HFEigen.resize(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) HFEigen[k] = -1.0 + 0.5 * k + 0.1 * u(gen);
  }
  size_t Idx(int i, int j, int k, int l) const { return static_cast<size_t>(((l * m + k) * m + j) * m + i); }
};

// Spin-orbital 2k is alpha k, 2k + 1 beta k.
bool Apply(bool create, int so, uint32_t &det, int &sign) {
  const bool set = det >> so & 1u;
  if (set == create) return false;
  if (__builtin_popcount(det & ((1u << so) - 1u)) & 1) sign = -sign;
  det ^= 1u << so;
  return true;
}

uint32_t Mask(const int32_t *a, const int32_t *b, int m) {
  uint32_t d = 0;
  for (int k = 0; k < m; ++k) d |= (a[k] ? 1u << (2 * k) : 0u) | (b[k] ? 1u << (2 * k + 1) : 0u);
  return d;
}

// <I|H|J> with the bare energies on the diagonal of h and the off-diagonal h of SCF orbitals
// (vanishing Fock elements) relative to the reference occupations.
double Brute(uint32_t I, uint32_t J, int m) {
  auto h = [m](int p, int q) {
    if (p == q) return HFEigen[p];
    double v = 0;
    for (int w = 0; w < m; ++w) v -= CIocup[w] * (2 * CIInt(p, q, w, w) - CIInt(p, w, q, w));
    return v;
  };
  double E = 0;
  const int n = 2 * m;
  for (int p = 0; p < n; ++p)
    for (int q = p % 2; q < n; q += 2) {
      uint32_t d = J;
      int sg = 1;
      if (Apply(false, q, d, sg) && Apply(true, p, d, sg) && d == I) E += sg * h(p / 2, q / 2);
    }
  for (int p = 0; p < n; ++p)
    for (int q = p % 2; q < n; q += 2)
      for (int r = 0; r < n; ++r)
        for (int s = r % 2; s < n; s += 2) {
          uint32_t d = J;
          int sg = 1;
          if (Apply(false, q, d, sg) && Apply(false, s, d, sg) && Apply(true, r, d, sg) && Apply(true, p, d, sg) &&
              d == I)
            E += 0.5 * sg * CIInt(p / 2, q / 2, r / 2, s / 2);
        }
  return E;
}

std::vector<std::vector<int32_t>> Patterns(int k, int m) {
  std::vector<std::vector<int32_t>> out;
  for (uint32_t x = 0; x < (1u << m); ++x)
    if (__builtin_popcount(x) == k) {
      std::vector<int32_t> row(static_cast<size_t>(m));
      for (int i = 0; i < m; ++i) row[i] = x >> i & 1u;
      out.push_back(row);
    }
  return out;
}

void AllMicrostates(int m) {
  const auto A = Patterns(CINa, m), B = Patterns(CINb, m);
  CImicroa.clear();
  CImicrob.clear();
  for (const auto &a : A)
    for (const auto &b : B) {
      CImicroa.insert(CImicroa.end(), a.begin(), a.end());
      CImicrob.insert(CImicrob.end(), b.begin(), b.end());
    }
}

struct Case {
  int o, m, NO, NC, multiplicity;
};

}  // namespace

TEST(DeterminantElements, SlaterRulesMatchSecondQuantisation) {
  const Case cases[] = {{2, 4, 2, 2, 1}, {2, 4, 2, 1, 2}, {1, 4, 1, 0, 2}, {3, 5, 3, 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m * 100 + c.NC * 10 + c.multiplicity);
    RandomActiveSpace space(c.m, 7u + static_cast<unsigned>(c.m + c.NC));
    ReferenceOccupations(c.o, c.m, c.NO, c.NC, c.multiplicity, 0);
    BareEnergies(c.m);
    AllMicrostates(c.m);
    const int N = static_cast<int>(CImicroa.size()) / c.m;
    CIDiagon.assign(static_cast<size_t>(N), 0.0);
    DiagonalElements(N, c.m);
    AssembleCIMatrix(N, c.m);
    double worst = 0;
    for (int I = 0; I < N; ++I)
      for (int J = 0; J < N; ++J) {
        const double want = Brute(Mask(&CImicroa[I * c.m], &CImicrob[I * c.m], c.m),
                                  Mask(&CImicroa[J * c.m], &CImicrob[J * c.m], c.m), c.m) -
                            (I == J ? CIEref : 0.0);
        worst = std::max(worst, std::fabs(CIMatrix[static_cast<size_t>(I) * N + J] - want));
        EXPECT_EQ(CIMatrix[static_cast<size_t>(I) * N + J], CIMatrix[static_cast<size_t>(J) * N + I]);
      }
    EXPECT_LT(worst, 1e-12);
  }
}

TEST(DeterminantElements, ClosedShellReferenceHasZeroDiagonalAndItsSpin) {
  RandomActiveSpace space(4, 3u);
  ReferenceOccupations(2, 4, 2, 2, 1, 0);
  BareEnergies(4);
  AllMicrostates(4);
  const int N = 36;
  CIDiagon.assign(N, 0.0);
  CISpin.assign(N, 0.0);
  DiagonalElements(N, 4);
  // Configuration 0 is the reference: orbitals 0 and 1 doubly occupied.
  EXPECT_EQ(CImicroa[0] + CImicroa[1] + CImicrob[0] + CImicrob[1], 4);
  EXPECT_NEAR(CIDiagon[0], 0.0, 1e-12);
  SpinPartners(N, 4);
  EXPECT_EQ(CISpin[0], 2.0);
}

// S(S+1) of random normalised states against <S_-S_+> + S_z(S_z + 1) evaluated directly.
TEST(DeterminantElements, StateSpinMatchesTheSpinOperator) {
  const Case cases[] = {{2, 4, 2, 2, 1}, {2, 4, 2, 1, 2}};
  std::mt19937 gen(11);
  std::normal_distribution<double> nd;
  for (const Case &c : cases) {
    RandomActiveSpace space(c.m, 5u);
    ReferenceOccupations(c.o, c.m, c.NO, c.NC, c.multiplicity, 0);
    AllMicrostates(c.m);
    const int N = static_cast<int>(CImicroa.size()) / c.m;
    CISpin.assign(static_cast<size_t>(N), 0.0);
    SpinPartners(N, c.m);
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<double> v(static_cast<size_t>(N));
      double norm = 0;
      for (double &x : v) {
        x = nd(gen);
        norm += x * x;
      }
      for (double &x : v) x /= std::sqrt(norm);
      std::map<uint32_t, double> raised;
      for (int I = 0; I < N; ++I)
        for (int k = 0; k < c.m; ++k) {
          uint32_t d = Mask(&CImicroa[I * c.m], &CImicrob[I * c.m], c.m);
          int sg = 1;
          if (Apply(false, 2 * k + 1, d, sg) && Apply(true, 2 * k, d, sg)) raised[d] += sg * v[I];
        }
      double s2 = 0;
      for (const auto &[d, x] : raised) s2 += x * x;
      const double sz = (CINa - CINb) / 2.0;
      s2 += sz * (sz + 1);
      // S_- S_+ + S_z(S_z + 1) counts S_z toward S_+; S^2 is the same operator.
      EXPECT_NEAR(StateSpinSquared(v.data(), N), s2, 1e-10);
    }
  }
}

// Two fragments that do not interact (orbitals 0, 1 and 2, 3; every integral joining them zero)
// have states of different spin at one energy: a triplet on each fragment couples to S = 0, 1
// and 2. Solved spin by spin, every vector is still an eigenvector of the CI matrix and has a
// pure spin. A set of determinants that lacks a spin partner is solved as one matrix.
TEST(DeterminantElements, SpinBySpinSolutionGivesPureStates) {
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete);
    const int m = 4;
    RandomActiveSpace space(m, 19u);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j)
        for (int k = 0; k < m; ++k)
          for (int l = 0; l < m; ++l)
            if (const int onA = (i < 2) + (j < 2) + (k < 2) + (l < 2); onA != 0 && onA != 4)
              CIijkl[space.Idx(i, j, k, l)] = 0.0;
    ReferenceOccupations(2, m, 2, 2, 1, 0);
    BareEnergies(m);
    AllMicrostates(m);
    if (!complete) {  // drop the last determinant
      CImicroa.resize(CImicroa.size() - m);
      CImicrob.resize(CImicrob.size() - m);
    }
    const int N = static_cast<int>(CImicroa.size()) / m;
    const auto n = static_cast<size_t>(N);
    CIDiagon.assign(n, 0.0);
    CISpin.assign(n, 0.0);
    DiagonalElements(N, m);
    SpinPartners(N, m);
    AssembleCIMatrix(N, m);
    const std::vector<double> H = CIMatrix;
    CIVector.assign(n * n, 0.0);
    DiagonaliseCIBySpin(N, m, N, "citest");
    std::vector<std::pair<double, long>> states;  // energy, 2S
    for (size_t k = 0; k < n; ++k) {
      const double *v = &CIVector[k * n];
      double residual = 0, norm = 0;
      for (size_t t = 0; t < n; ++t) {
        double Hv = 0;
        for (size_t u = 0; u < n; ++u) Hv += H[t * n + u] * v[u];
        residual = std::max(residual, std::fabs(Hv - CIEigenv[k] * v[t]));
        norm += v[t] * v[t];
      }
      EXPECT_LT(residual, 1e-6) << k;  // the solver's accuracy within a degenerate set
      EXPECT_NEAR(norm, 1.0, 1e-12) << k;
      const double s2 = StateSpinSquared(v, N), S = SpinFromSquared(s2);
      if (complete) {
        EXPECT_NEAR(2 * S, std::round(2 * S), 1e-9) << k;
      }
      states.emplace_back(CIEigenv[k], std::lround(2 * S));
    }
    if (complete) {
      // The space does hold a level shared by states of S = 0, 1 and 2.
      std::sort(states.begin(), states.end());
      size_t mostSpins = 0;
      for (size_t a = 0, b = 0; a < states.size(); a = b) {
        std::set<long> spins;
        for (b = a; b < states.size() && states[b].first - states[a].first < 1e-9; ++b) spins.insert(states[b].second);
        mostSpins = std::max(mostSpins, spins.size());
      }
      EXPECT_EQ(mostSpins, 3u);
    }
  }
}
