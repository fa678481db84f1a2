#include "semiempirical/ci/ci_state_density.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <new>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_limits.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/ci_state_seam.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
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
// The followed root's total density (T x T), from the CI of the SCF in progress until its results.
std::vector<double> gFollowedRootDensity;
}  // namespace

void KeepFollowedRootDensity(const double *c, int N, int m) {
  gFollowedRootDensity.clear();
  const auto M = static_cast<size_t>(m), T = static_cast<size_t>(TotalOrbitals);
  if (LocalOrbitals != TotalOrbitals || ptot.size() < T * T || HFVector.size() < M * T || CIocup.size() < M) return;
  std::vector<double> alpha(M * M), beta(M * M);
  CIStateSpinDensities(c, N, m, alpha.data(), beta.data());
  // D = the root's density over the active orbitals minus the reference's (2 x the occupation
  // per spin on the diagonal); P = ptot + H^T D H with H the active orbitals (rows of HFVector).
  std::vector<double> D(M * M), DH(M * T, 0.0);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q) D[p * M + q] = alpha[p * M + q] + beta[p * M + q] - (p == q ? 2.0 * CIocup[p] : 0.0);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q) {
      const double d = D[p * M + q];
      if (d == 0.0) continue;
      for (size_t nu = 0; nu < T; ++nu) DH[p * T + nu] += d * HFVector[q * T + nu];
    }
  gFollowedRootDensity.assign(ptot.begin(), ptot.begin() + static_cast<ptrdiff_t>(T * T));
  for (size_t p = 0; p < M; ++p)
    for (size_t mu = 0; mu < T; ++mu) {
      const double h = HFVector[p * T + mu];
      if (h == 0.0) continue;
      double *row = &gFollowedRootDensity[mu * T];
      for (size_t nu = 0; nu < T; ++nu) row[nu] += h * DH[p * T + nu];
    }
}

int ScfReportingFollowedRoot() {
  gFollowedRootDensity.clear();  // only this SCF's CI may leave one
  const int result = scfiter();
  if (gFollowedRootDensity.empty()) return result;
  const std::vector<double> P = std::move(gFollowedRootDensity);
  gFollowedRootDensity.clear();
  // The populations and net charges of the SCF's results, again from the root's density.
  const auto T = static_cast<size_t>(TotalOrbitals);
  OrbitalResults &res = *MAOResults;
  if (res.populations.size() < T) res.populations.resize(T);
  for (size_t i = 0; i < T; ++i) res.populations[i] = P[i * T + i];
  size_t o = 0;
  for (int k = 0; k < SelectedAtoms; ++k) {
    AtomRecord &a = atom[task->indexreal[k] - 1];
    if (a.atnum <= 0) continue;
    const auto n = static_cast<size_t>(com_natorb[a.atnum - 1]);
    double population = 0;
    for (size_t i = o; i < o + n && i < T; ++i) population += P[i * T + i];
    a.charge = com_core[a.atnum - 1] - population;
    o += n;
  }
  if (FinalOutput && fLogging) {
    LogPrint(Format("\nNET CHARGES AND DIPOLE OF CI ROOT %d (from its CI density; those above are the reference SCF's)",
                    QuantumInfo.nOptimizedCIRoot)
                 .c_str());
    for (int k = 0; k < SelectedAtoms; ++k) {
      const AtomRecord &a = atom[task->indexreal[k] - 1];
      if (a.atnum >= 1) LogPrint(Format("%3d %3d   %10.6f", task->indexreal[k], a.atnum, a.charge).c_str());
    }
  }
  // The dipole after every SCF, not only the final one (which logs it): a search that ends at its
  // cycle limit runs no final calculation, and its last results are then the root's all the same.
  FormDipoleMoments(P.data(), TotalOrbitals);
  return result;
}

// Every active space the CI can take has its densities.
static_assert(CICacheBytes(kMaxGradientActiveOrbitals + 1) > kCIMemoryBudget);

namespace {

// A determinant as a bit mask over the spin-orbitals in the order of the signs: orbital k alpha
// at bit 2k, beta at bit 2k + 1, over as many words as the largest active space needs.
struct Determinant {
  static constexpr int kWords = (2 * kMaxGradientActiveOrbitals + 63) / 64;
  uint64_t w[kWords] = {};
  bool Has(int i) const { return (w[i >> 6] >> (i & 63)) & 1; }
  void Flip(int i) { w[i >> 6] ^= uint64_t{1} << (i & 63); }
  bool operator==(const Determinant &o) const = default;
};

Determinant Mask(const int32_t *a, const int32_t *b, int m) {
  Determinant x;
  for (int k = 0; k < m; ++k) {
    if (a[k] != 0) x.Flip(2 * k);
    if (b[k] != 0) x.Flip(2 * k + 1);
  }
  return x;
}

// (-1) to the count of occupied spin-orbitals below bit i.
double Sign(const Determinant &x, int i) {
  int n = 0;
  for (int k = 0; k < (i >> 6); ++k) n += __builtin_popcountll(x.w[k]);
  if (i & 63) n += __builtin_popcountll(x.w[i >> 6] & ((uint64_t{1} << (i & 63)) - 1));
  return (n & 1) ? -1.0 : 1.0;
}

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

  // Gamma(p, q, r, s) = <E_qp state | E_rs state> - delta(q, r) gamma(p, s), E_rs = sum over
  // spins of a+_r a_s. Every term c_i <z| E_rs |i> is kept as (z, rs, value); sorted by z (and
  // summed within one rs), each determinant reached adds the products of its terms. The work grows
  // with the terms that share a determinant, not with m^4 times the terms.
  struct Entry {
    Determinant z;
    int32_t rs;
    double v;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < N; ++i) {
    if (c[i] == 0.0) continue;
    const Determinant x = Mask(&CImicroa[i * M], &CImicrob[i * M], m);
    for (int sigma = 0; sigma < 2; ++sigma)
      for (int s = 0; s < m; ++s) {
        const int bs = 2 * s + sigma;
        if (!x.Has(bs)) continue;
        Determinant y = x;
        y.Flip(bs);
        const double s1 = c[i] * Sign(x, bs);
        for (int r = 0; r < m; ++r) {
          const int br = 2 * r + sigma;
          if (y.Has(br)) continue;
          Entry e{y, static_cast<int32_t>(static_cast<size_t>(r) * M + s), s1 * Sign(y, br)};
          e.z.Flip(br);
          entries.push_back(e);
        }
      }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    for (int w = 0; w < Determinant::kWords; ++w)
      if (a.z.w[w] != b.z.w[w]) return a.z.w[w] < b.z.w[w];
    return a.rs < b.rs;
  });
  k.Gamma.assign(M * M * M * M, 0.0);
  std::vector<std::pair<int32_t, double>> group;  // (rs, summed value) of one determinant
  for (size_t a = 0; a < entries.size();) {
    group.clear();
    size_t b = a;
    for (; b < entries.size() && entries[b].z == entries[a].z; ++b)
      if (!group.empty() && group.back().first == entries[b].rs)
        group.back().second += entries[b].v;
      else
        group.emplace_back(entries[b].rs, entries[b].v);
    a = b;
    for (const auto &[qp, v] : group) {
      // This term is E_qp: q = qp / M, p = qp % M.
      const size_t q = static_cast<size_t>(qp) / M, p = static_cast<size_t>(qp) % M;
      double *row = &k.Gamma[(p * M + q) * M * M];
      for (const auto &[rs, w] : group) row[rs] += v * w;
    }
  }
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q)
      for (size_t s = 0; s < M; ++s) k.Gamma[((p * M + q) * M + q) * M + s] -= k.gamma[p * M + s];
  k.filled = true;
}
