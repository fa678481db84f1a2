// The CI matrix solved one spin at a time, so that every CI state is an eigenfunction of S^2.
//
// The Hamiltonian over the active orbitals is spin-free and commutes with S^2, but where states
// of different spin are degenerate (benzene's 1B2u and a 3E1u component, the d-d states of a
// tetrahedral complex) every mixture of them is an eigenvector too, and a solver of the whole
// matrix returns one of spin between the two. S^2 couples only determinants of the same spatial
// occupation (the same doubly and the same singly occupied orbitals), so the eigenvectors of its
// block over each such group are spin-adapted configurations. When each group holds every
// arrangement of its open-shell spins (all microstates; the single excitations of a closed-shell
// reference), the space is closed under S^2 and the CI matrix over the spin-adapted
// configurations splits into one block per spin, whose eigenvectors are pure states. The single
// excitations of an open-shell reference lack some spin partners of their configurations (a
// doubly occupied orbital emptied into a virtual one beside the open shells); the singles
// driver adds them (CompleteSpinSets). A space that is still not closed is solved as one matrix.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

// Status line of a long CI before each spin's block is diagonalised: S, configurations.
constexpr EMD kEmdCISpinBlock = 0x2108;

// A spin-adapted configuration: coefficients over one group of determinants of equal spatial
// occupation.
struct SpinConfiguration {
  size_t first, count;  // its determinants: members[first .. first + count - 1]
  size_t at;            // its coefficients: coefficients[at .. at + count - 1]
};

struct SpinBasis {
  std::vector<int> members;  // configurations, grouped by spatial occupation
  std::vector<double> coefficients;
  std::map<int, std::vector<SpinConfiguration>> byTwiceS;
};

double Binomial(int n, int k) {
  double b = 1;
  for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
  return b;
}

// The spin-adapted configurations of the N determinants; false when the space is not closed
// under S^2 (or, which would be a fault, a block's eigenvalue is not S(S+1) of a half-integer S).
bool BuildSpinBasis(int N, int m, SpinBasis &basis, const char *source) {
  const auto M = static_cast<size_t>(m);
  std::vector<std::string> occupation(static_cast<size_t>(N), std::string(M, '0'));
  for (size_t t = 0; t < occupation.size(); ++t)
    for (size_t k = 0; k < M; ++k)
      occupation[t][k] = static_cast<char>('0' + CImicroa[t * M + k] + CImicrob[t * M + k]);
  std::vector<int> &members = basis.members;
  members.resize(static_cast<size_t>(N));
  std::iota(members.begin(), members.end(), 0);
  std::stable_sort(members.begin(), members.end(), [&](int t, int u) { return occupation[t] < occupation[u]; });

  const double Ms = (CINa - CINb) / 2.0;
  std::vector<double> S2, V, E;
  for (size_t first = 0; first < members.size();) {
    const std::string &key = occupation[members[first]];
    size_t g = 1;
    while (first + g < members.size() && occupation[members[first + g]] == key) ++g;
    const int open = static_cast<int>(std::count(key.begin(), key.end(), '1'));
    const int doubly = static_cast<int>(std::count(key.begin(), key.end(), '2'));
    if (static_cast<double>(g) != Binomial(open, CINa - doubly)) return false;

    // S^2 = Ms^2 + (Na + Nb) / 2 - (doubly occupied orbitals) on the diagonal, and 1 between
    // determinants that differ by the exchange of the spins of two open shells (in the order
    // alpha before beta within each orbital no sign arises).
    CIAllocate(S2, g * g, 0.0, source);
    CIAllocate(V, g * g, 0.0, source);
    CIAllocate(E, g, 0.0, source);
    for (size_t j = 0; j < g; ++j) {
      const int32_t *aj = &CImicroa[static_cast<size_t>(members[first + j]) * M];
      S2[j * g + j] = Ms * Ms + (CINa + CINb) / 2.0 - doubly;
      for (size_t i = 0; i < j; ++i)
        if (RowDifference(&CImicroa[static_cast<size_t>(members[first + i]) * M], aj, m) == 2)
          S2[j * g + i] = S2[i * g + j] = 1.0;
    }
    HouseHolder(S2.data(), V.data(), E.data(), static_cast<int>(g));
    for (size_t k = 0; k < g; ++k) {
      const long twiceS = std::lround(std::sqrt(std::max(4 * E[k] + 1, 0.0)) - 1);
      if (std::fabs(E[k] - twiceS * (twiceS + 2) / 4.0) > 1e-6) return false;
      basis.byTwiceS[static_cast<int>(twiceS)].push_back({first, g, basis.coefficients.size()});
      basis.coefficients.insert(basis.coefficients.end(), V.begin() + static_cast<ptrdiff_t>(k * g),
                                V.begin() + static_cast<ptrdiff_t>((k + 1) * g));
    }
    first += g;
  }
  return true;
}

}  // namespace

int CompleteSpinSets(std::vector<int32_t> &alpha, std::vector<int32_t> &beta, int m, int Na) {
  const auto M = static_cast<size_t>(m);
  const size_t N = M ? alpha.size() / M : 0;
  auto key = [&](size_t t) {
    std::string k(M, '0');
    for (size_t i = 0; i < M; ++i) k[i] = static_cast<char>('0' + alpha[t * M + i] + beta[t * M + i]);
    return k;
  };
  std::map<std::string, std::vector<std::vector<int32_t>>> present;  // occupation -> alpha rows
  std::vector<std::string> order;                            // occupations by first appearance
  for (size_t t = 0; t < N; ++t) {
    const std::string k = key(t);
    auto [at, added] = present.try_emplace(k);
    if (added) order.push_back(k);
    at->second.emplace_back(alpha.begin() + static_cast<ptrdiff_t>(t * M),
                            alpha.begin() + static_cast<ptrdiff_t>((t + 1) * M));
  }
  int count = 0;
  for (const std::string &k : order) {
    std::vector<int> open;
    int doubly = 0;
    for (int i = 0; i < m; ++i) {
      if (k[i] == '1') open.push_back(i);
      doubly += k[i] == '2';
    }
    const int up = Na - doubly, n1 = static_cast<int>(open.size());
    if (up < 0 || up > n1) continue;
    // Every choice of `up` alpha spins among the open shells, in ascending order of positions.
    std::vector<int> pick(static_cast<size_t>(up));
    std::iota(pick.begin(), pick.end(), 0);
    const std::vector<std::vector<int32_t>> &rows = present[k];
    for (;;) {
      std::vector<int32_t> a(M, 0), b(M, 0);
      for (int i = 0; i < m; ++i) a[i] = b[i] = k[i] == '2';
      for (int p = 0, q = 0; p < n1; ++p)
        if (q < up && pick[q] == p) {
          a[open[p]] = 1;
          ++q;
        } else {
          b[open[p]] = 1;
        }
      if (std::none_of(rows.begin(), rows.end(), [&](const std::vector<int32_t> &r) { return r == a; })) {
        alpha.insert(alpha.end(), a.begin(), a.end());
        beta.insert(beta.end(), b.begin(), b.end());
        ++count;
      }
      int i = up - 1;
      while (i >= 0 && pick[i] == n1 - up + i) --i;
      if (i < 0) break;
      ++pick[i];
      for (int j = i + 1; j < up; ++j) pick[j] = pick[j - 1] + 1;
    }
  }
  return count;
}

void DiagonaliseCIBySpin(int N, int m, int T, const char *source) {
  SpinBasis basis;
  if (!BuildSpinBasis(N, m, basis, source)) {
    DiagonaliseCI(N, T);
    return;
  }
  const auto n = static_cast<size_t>(N);
  for (auto *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(std::max(n, static_cast<size_t>(T)), 0.0);
  CIAllocate(CIEigenv, n, 0.0, source);
  CIAllocate(CIVector, n * n, 0.0, source);

  // Each spin's block of the CI matrix over its spin-adapted configurations, one after another
  // in the storage of the eigenvectors (the blocks hold at most N^2 elements together), then
  // their eigenvectors in the storage of the CI matrix, which is not needed any more.
  std::vector<double> Hu;
  CIAllocate(Hu, n, 0.0, source);
  const std::vector<int> &members = basis.members;
  const auto dot = [&](const SpinConfiguration &c, const double *x) {
    double s = 0;
    for (size_t r = 0; r < c.count; ++r) s += basis.coefficients[c.at + r] * x[members[c.first + r]];
    return s;
  };
  size_t offset = 0;
  for (const auto &[twiceS, sector] : basis.byTwiceS) {
    const size_t ns = sector.size();
    double *block = &CIVector[offset];
    for (size_t j = 0; j < ns; ++j) {
      const SpinConfiguration &cj = sector[j];
      std::fill(Hu.begin(), Hu.end(), 0.0);
      for (size_t r = 0; r < cj.count; ++r) {
        const double c = basis.coefficients[cj.at + r];
        const double *column = &CIMatrix[static_cast<size_t>(members[cj.first + r]) * n];
        for (size_t t = 0; t < n; ++t) Hu[t] += c * column[t];
      }
      for (size_t i = 0; i <= j; ++i) block[j * ns + i] = block[i * ns + j] = dot(sector[i], Hu.data());
    }
    offset += ns * ns;
  }
  offset = 0;
  size_t state = 0;
  for (const auto &[twiceS, sector] : basis.byTwiceS) {
    const size_t ns = sector.size();
    if (N >= kCIProgressConfigurations) Status(kEmdCISpinBlock, 0.5 * twiceS, static_cast<long>(ns));
    HouseHolder(&CIVector[offset], &CIMatrix[offset], &CIEigenv[state], static_cast<int>(ns));
    offset += ns * ns;
    state += ns;
  }

  // The states as vectors over the determinants.
  std::fill(CIVector.begin(), CIVector.end(), 0.0);
  offset = 0;
  state = 0;
  for (const auto &[twiceS, sector] : basis.byTwiceS) {
    const size_t ns = sector.size();
    for (size_t k = 0; k < ns; ++k, ++state) {
      double *c = &CIVector[state * n];
      for (size_t i = 0; i < ns; ++i) {
        const double y = CIMatrix[offset + k * ns + i];
        const SpinConfiguration &ci = sector[i];
        for (size_t r = 0; r < ci.count; ++r) c[members[ci.first + r]] += y * basis.coefficients[ci.at + r];
      }
    }
    offset += ns * ns;
  }
  for (auto *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(static_cast<size_t>(T), 0.0);
}
