#include "semiempirical/ci/ci_state_density.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <new>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/scf/ci_state_seam.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

void CIStateSpinDensities(const double *c, int N, int m, double *alpha, double *beta) {
  const auto M = static_cast<size_t>(m);
  std::fill_n(alpha, M * M, 0.0);
  std::fill_n(beta, M * M, 0.0);
  for (int i = 0; i < N; ++i) {
    const int32_t *ai = &CImicroa[i * M], *bi = &CImicrob[i * M];
    for (int j = 0; j <= i; ++j) {
      const double cc = c[i] * c[j];
      if (cc == 0.0) continue;
      const int32_t *aj = &CImicroa[j * M], *bj = &CImicrob[j * M];
      const int da = RowDifference(ai, aj, m), db = RowDifference(bi, bj, m);
      if (da + db == 0) {
        for (size_t k = 0; k < M; ++k) {
          alpha[k * M + k] += cc * ai[k];
          beta[k * M + k] += cc * bi[k];
        }
        continue;
      }
      if (da + db != 2) continue;
      // One spin-orbital moved between r and p (r < p); the sign counts the occupied
      // spin-orbitals between them, alpha before beta within one orbital.
      const int32_t *x = da == 2 ? ai : bi, *y = da == 2 ? aj : bj;
      int r = -1, p = -1;
      for (int k = 0; k < m; ++k)
        if (x[k] != y[k]) (r < 0 ? r : p) = k;
      int parity = da == 2 ? bi[r] : ai[p];
      for (int k = r + 1; k < p; ++k) parity += ai[k] + bi[k];
      const double v = cc * ((parity & 1) ? -1.0 : 1.0);
      double *D = da == 2 ? alpha : beta;
      D[r * M + p] += v;
      D[p * M + r] += v;
    }
  }
}

void CISpinDensitiesToAtoms(const double *c, int N, int m) {
  const auto M = static_cast<size_t>(m), T = static_cast<size_t>(TotalOrbitals);
  std::vector<double> alpha(M * M), beta(M * M);
  try {
    spinatom.assign(static_cast<size_t>(natoms), AtomSpin{});
  } catch (const std::bad_alloc &) {
    spinatom = {};
    _Error(0x6000);
  }
  CIStateSpinDensities(c, N, m, alpha.data(), beta.data());
  for (size_t mu = 0; mu < T && mu < OwnerAtom.size(); ++mu) {
    const int owner = OwnerAtom[mu];
    if (owner < 1 || owner > natoms) continue;
    double s = 0.0;
    for (size_t p = 0; p < M; ++p) {
      const double hp = HFVector[p * T + mu];
      if (hp == 0.0) continue;
      for (size_t q = 0; q < M; ++q) s += hp * (alpha[p * M + q] - beta[p * M + q]) * HFVector[q * T + mu];
    }
    spinatom[static_cast<size_t>(owner - 1)].rSpinTotal += s;
    if (orbtyp[mu] == 1) spinatom[static_cast<size_t>(owner - 1)].rSpinS += s;
  }
}

namespace {

// A determinant as a bit mask over the spin-orbitals in the order of the signs: orbital k alpha
// at bit 2k, beta at bit 2k + 1.
uint64_t Mask(const int32_t *a, const int32_t *b, int m) {
  uint64_t x = 0;
  for (int k = 0; k < m; ++k) x |= (static_cast<uint64_t>(a[k] != 0) << (2 * k)) | (static_cast<uint64_t>(b[k] != 0) << (2 * k + 1));
  return x;
}

// (-1) to the count of occupied spin-orbitals below bit i.
double Sign(uint64_t x, int i) { return (__builtin_popcountll(x & ((uint64_t{1} << i) - 1)) & 1) ? -1.0 : 1.0; }

}  // namespace

void KeepCIStateDensities(const double *c, int N, int m, int NO, int o) {
  CIStateDensities &k = gCIStateDensities;
  k.filled = false;
  if (!k.wanted || m < 1 || m > kMaxGradientActiveOrbitals) return;
  const auto M = static_cast<size_t>(m);
  std::vector<double> alpha(M * M), beta(M * M);
  CIStateSpinDensities(c, N, m, alpha.data(), beta.data());
  k.m = m;
  k.column.resize(M);
  for (int r = 0; r < m; ++r) {
    const int at = NO - o + r;
    k.column[static_cast<size_t>(r)] = static_cast<size_t>(at) < MAOResults->order.size() ? MAOResults->order[static_cast<size_t>(at)] : at;
  }
  k.gamma.assign(M * M, 0.0);
  for (size_t x = 0; x < M * M; ++x) k.gamma[x] = alpha[x] + beta[x];

  // E_rs |state> for every pair (r, s), E_rs = sum over spins of a+_r a_s, as sparse vectors over
  // the determinants they reach (numbered as they are met); then
  // Gamma(p, q, r, s) = <state| E_qp^+ E_rs |state> - delta(q, r) gamma(p, s).
  std::unordered_map<uint64_t, int32_t> index;
  std::vector<uint64_t> det(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    det[static_cast<size_t>(i)] = Mask(&CImicroa[i * M], &CImicrob[i * M], m);
    index.emplace(det[static_cast<size_t>(i)], i);
  }
  struct Entry {
    int32_t at;
    double v;
  };
  std::vector<std::vector<Entry>> E(M * M);
  for (int i = 0; i < N; ++i) {
    if (c[i] == 0.0) continue;
    const uint64_t x = det[static_cast<size_t>(i)];
    for (int sigma = 0; sigma < 2; ++sigma)
      for (int s = 0; s < m; ++s) {
        const int bs = 2 * s + sigma;
        if (!(x >> bs & 1)) continue;
        const uint64_t y = x & ~(uint64_t{1} << bs);
        const double s1 = Sign(x, bs);
        for (int r = 0; r < m; ++r) {
          const int br = 2 * r + sigma;
          if (y >> br & 1) continue;
          const uint64_t z = y | (uint64_t{1} << br);
          const auto [it, added] = index.emplace(z, static_cast<int32_t>(index.size()));
          (void)added;
          E[static_cast<size_t>(r) * M + s].push_back({it->second, c[i] * s1 * Sign(y, br)});
        }
      }
  }
  std::vector<double> dense(index.size(), 0.0);
  k.Gamma.assign(M * M * M * M, 0.0);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q) {
      const auto &left = E[q * M + p];
      for (const Entry &e : left) dense[static_cast<size_t>(e.at)] += e.v;
      for (size_t r = 0; r < M; ++r)
        for (size_t s = 0; s < M; ++s) {
          double sum = 0.0;
          for (const Entry &e : E[r * M + s]) sum += dense[static_cast<size_t>(e.at)] * e.v;
          if (q == r) sum -= k.gamma[p * M + s];
          k.Gamma[((p * M + q) * M + r) * M + s] = sum;
        }
      for (const Entry &e : left) dense[static_cast<size_t>(e.at)] = 0.0;
    }
  k.filled = true;
}
