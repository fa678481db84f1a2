// Characters of orbitals and normal modes under the class operations of the found group, the
// labelling of consecutive runs by the character table, and the labelling entry point.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "lib/util/edition.hpp"
#include "lib/util/element_masses.hpp"
#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/symmetry_debug.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// Real d and f functions of a shell, in basis order.
void DFunctions(const double r[3], double out[5]) {
  const double x = r[0], y = r[1], z = r[2];
  out[0] = (2 * z * z - x * x - y * y) / (2 * std::sqrt(3.0));
  out[1] = x * z;
  out[2] = y * z;
  out[3] = (x * x - y * y) / 2;
  out[4] = x * y;
}
void FFunctions(const double r[3], double out[7]) {
  const double x = r[0], y = r[1], z = r[2];
  out[0] = z * (2 * z * z - 3 * x * x - 3 * y * y);
  out[1] = std::sqrt(1.5) * x * (4 * z * z - x * x - y * y);
  out[2] = std::sqrt(1.5) * y * (4 * z * z - x * x - y * y);
  out[3] = -std::sqrt(60.0) * x * y * z;
  out[4] = -std::sqrt(15.0) * z * (x * x - y * y);
  out[5] = -std::sqrt(2.5) * x * (x * x - 3 * y * y);
  out[6] = std::sqrt(2.5) * y * (3 * x * x - y * y);
}

// T(M) with phi_k(r M) = sum_j T[k][j] phi_j(r) for the n functions of a shell (n = 5 or 7),
// solved exactly from n generic sample points.
void ShellMatrix(const double M[3][3], int n, double *T) {
  static const double pts[7][3] = {{0.31, 0.72, -0.45}, {-0.83, 0.17, 0.29}, {0.55, -0.61, 0.38}, {0.12, 0.27, 0.91},
                                   {-0.44, -0.58, -0.67}, {0.77, 0.05, -0.21}, {-0.26, 0.88, 0.14}};
  std::vector<double> A(static_cast<size_t>(n * n)), B(static_cast<size_t>(n * n));
  for (int s = 0; s < n; ++s) {
    const double *r = pts[s];
    double rm[3];
    for (int k = 0; k < 3; ++k) rm[k] = r[0] * M[0][k] + r[1] * M[1][k] + r[2] * M[2][k];
    double a[7], b[7];
    if (n == 5) DFunctions(r, a), DFunctions(rm, b);
    else FFunctions(r, a), FFunctions(rm, b);
    for (int j = 0; j < n; ++j) A[static_cast<size_t>(s * n + j)] = a[j], B[static_cast<size_t>(s * n + j)] = b[j];
  }
  // Solve A X = B by elimination with partial pivoting; X[j][k] = T[k][j].
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(A[static_cast<size_t>(r * n + c)]) > std::fabs(A[static_cast<size_t>(p * n + c)])) p = r;
    for (int k = 0; k < n; ++k) {
      std::swap(A[static_cast<size_t>(c * n + k)], A[static_cast<size_t>(p * n + k)]);
      std::swap(B[static_cast<size_t>(c * n + k)], B[static_cast<size_t>(p * n + k)]);
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = A[static_cast<size_t>(r * n + c)] / A[static_cast<size_t>(c * n + c)];
      for (int k = 0; k < n; ++k) {
        A[static_cast<size_t>(r * n + k)] -= f * A[static_cast<size_t>(c * n + k)];
        B[static_cast<size_t>(r * n + k)] -= f * B[static_cast<size_t>(c * n + k)];
      }
    }
  }
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) T[k * n + j] = B[static_cast<size_t>(j * n + k)] / A[static_cast<size_t>(j * n + j)];
}

// Shell tables of one labelling run: entry 0 the frame, entry c - 1 class c.
std::vector<double> dTables, fTables;
bool ndorbs = false, nforbs = false;

void BuildTables(int n, std::vector<double> &tables) {
  tables.assign(static_cast<size_t>(12 * n * n), 0.0);
  for (int k = 1; k <= Symmetry.nClasses; ++k) {
    const double(&M)[3][3] = k == 1 ? S4r : sElem[k - 1];
    double *T = tables.data() + (k - 1) * n * n;
    ShellMatrix(M, n, T);
    if (n == 5) {
      SymmetryDebug("FormDTransMatrix:  iOper = %3d  and Transformation Matrix (d-orbs)", k);
      SymmetryDebugMatrix(&M[0][0], 3, 3);
    } else {
      SymmetryDebug("Symmetric Operation Matrix for f-orbitals.");
    }
    SymmetryDebugMatrix(T, n, n);
  }
}

// aligned = coef T0; out = aligned T(c)^T, the same sense as the p shells (a -> a M).
void ApplyShell(const double *coef, double *aligned, double *out, int c, int n) {
  std::vector<double> &tables = n == 5 ? dTables : fTables;
  bool &built = n == 5 ? ndorbs : nforbs;
  if (!built) {
    BuildTables(n, tables);
    built = true;
  }
  const double *T0 = tables.data();
  const double *Tc = tables.data() + (c - 1) * n * n;
  for (int j = 0; j < n; ++j) {
    aligned[j] = 0;
    for (int k = 0; k < n; ++k) aligned[j] += coef[k] * T0[k * n + j];
  }
  for (int i = 0; i < n; ++i) {
    out[i] = 0;
    for (int j = 0; j < n; ++j) out[i] += aligned[j] * Tc[i * n + j];
  }
}

int OrbitalsOfAtom(const SymmetryAtom &a) { return com_natorb[a.atnum - 1]; }

std::vector<double> vector1, vector2;

// The character c2 / c1 of the work vectors; with debug set the line of `what` and the item,
// vector1 and vector2 as the columns of a matrix.
double Ratio(const char *what, const double *item, int c) {
  double c1 = 0, c2 = 0;
  for (size_t i = 0; i < vector1.size(); ++i) c1 += vector1[i] * vector1[i], c2 += vector1[i] * vector2[i];
  const double chi = std::fabs(c1) >= 1e-5 ? c2 / c1 : 100.0;
  if (debug) {
    SymmetryDebug(what, c1, c2, chi, c);
    const size_t n = vector1.size();
    std::vector<double> columns(3 * n);
    std::copy(item, item + n, columns.begin());
    std::copy(vector1.begin(), vector1.end(), columns.begin() + static_cast<std::ptrdiff_t>(n));
    std::copy(vector2.begin(), vector2.end(), columns.begin() + static_cast<std::ptrdiff_t>(2 * n));
    SymmetryDebugMatrix(columns.data(), static_cast<int>(n), 3);
  }
  return chi;
}

// The p-shell step: a = S4r c, b = a M.
void ApplyP(const double c[3], const double M[3][3], double a[3], double b[3]) {
  for (int i = 0; i < 3; ++i) a[i] = S4r[i][0] * c[0] + S4r[i][1] * c[1] + S4r[i][2] * c[2];
  for (int i = 0; i < 3; ++i) b[i] = a[0] * M[0][i] + a[1] * M[1][i] + a[2] * M[2][i];
}

// How far a set's characters may lie from whole multiples of the table's rows. Two rows differ
// by 1 or more under some class, and a geometry within the search's tolerance of its symmetric
// form mixes a little of other symmetries into each item.
constexpr double kCharacterTolerance = 0.3;
// How much of a set the operations of a class may carry out of the set's span (the squared
// norm lost, summed over the set) for the set to count as closed under the group. One member of a
// split degenerate set loses 0.5 or more under some class; noise mixes in a few percent.
constexpr double kLeakTolerance = 0.35;
// How far the characters of a labelled part may lie from its irrep's: squared differences
// weighted by the class sizes, per operation of the group. An item of one irrep with a share p
// of another mixed in misses by 2 (1 - p)^2: this takes up to 5 % of another irrep, a few times
// what a geometry within the search's tolerance mixes in.
constexpr double kPartMisfit = 0.005;
// A geometry holds its group exactly when every image lies this near its atom (angstrom): the
// rounding of coordinates written with four decimals or more.
constexpr double kExactGeometry = 1e-4;
// Widest set of items labelled together, and how many positions either side of a set its
// partners are sought among.
constexpr int kLargestBlock = 24;
constexpr int kPartnerWindow = 16;
// Least share of a candidate partner (its squared norm) that a set's images must reach for the
// partner to be taken into the set.
constexpr double kLeastReach = 1e-8;

// How many times irrep i is contained in the characters x (one per class): the projection with
// the class sizes, divided by the row's own norm (1 for a real irrep).
double Share(const double *x, int i) {
  double num = 0, norm = 0;
  for (int c = 0; c < Symmetry.nClasses; ++c) {
    const double g = Symmetry.rows[c].nClassSize, t = Symmetry.rCharacter[c][i];
    num += g * x[c] * t;
    norm += g * t * t;
  }
  return num / norm;
}

// Cholesky factor L (lower, row major) of the k x k Gram matrix g in place; false when the
// vectors are not independent.
bool Cholesky(std::vector<double> &g, int k) {
  for (int j = 0; j < k; ++j) {
    double d = g[static_cast<size_t>(j * k + j)];
    for (int m = 0; m < j; ++m) d -= g[static_cast<size_t>(j * k + m)] * g[static_cast<size_t>(j * k + m)];
    if (!(d > 1e-12)) return false;
    d = std::sqrt(d);
    g[static_cast<size_t>(j * k + j)] = d;
    for (int i = j + 1; i < k; ++i) {
      double s = g[static_cast<size_t>(i * k + j)];
      for (int m = 0; m < j; ++m) s -= g[static_cast<size_t>(i * k + m)] * g[static_cast<size_t>(j * k + m)];
      g[static_cast<size_t>(i * k + j)] = s / d;
    }
    for (int m = j + 1; m < k; ++m) g[static_cast<size_t>(j * k + m)] = 0;
  }
  return true;
}

// X = L^-1 M L^-T for the k x k matrix m (in place): the operation on an orthonormal basis of the
// span, when m holds <a_i, R a_j> and L L^T the Gram matrix of the a_i.
void Orthonormalized(const std::vector<double> &L, std::vector<double> &m, int k) {
  auto solveColumns = [&](std::vector<double> &x) {  // x <- L^-1 x
    for (int col = 0; col < k; ++col)
      for (int i = 0; i < k; ++i) {
        double s = x[static_cast<size_t>(i * k + col)];
        for (int j = 0; j < i; ++j) s -= L[static_cast<size_t>(i * k + j)] * x[static_cast<size_t>(j * k + col)];
        x[static_cast<size_t>(i * k + col)] = s / L[static_cast<size_t>(i * k + i)];
      }
  };
  auto transpose = [&](std::vector<double> &x) {
    for (int i = 0; i < k; ++i)
      for (int j = i + 1; j < k; ++j) std::swap(x[static_cast<size_t>(i * k + j)], x[static_cast<size_t>(j * k + i)]);
  };
  solveColumns(m);  // L^-1 M
  transpose(m);     // M^T L^-T
  solveColumns(m);  // L^-1 M^T L^-T
  transpose(m);     // L^-1 M L^-T
}

// A set of items and the inner products of their vectors, k x k: with a_i the items in the frame
// of the group and R_c the operation of class c + 1, gram <a_i, a_j> and ops[c] <a_i, R_c a_j>.
struct BlockVectors {
  std::vector<int> items;
  std::vector<double> gram;
  std::vector<std::vector<double>> ops;
};

// Characters, leaks and irrep content of a set from its vectors (restricted to the members at
// `pick` when given).
struct BlockFit {
  bool closed = false;  // independent vectors whose span the group keeps within the tolerance
  double traces[12] = {};
  int counts[12] = {};  // copies of each irrep
  // In a linear group, the choices of copies whose characters match with the fewest copies (the
  // few rotations the table lists leave some apart: pi_g + delta_u and delta_g + pi_u agree on
  // all of them, and so do two pi and sigma + sigma + delta, where the fewer copies are taken).
  std::vector<std::array<int, 12>> choices;
  bool whole = false;   // closed, and the characters are whole copies of the table's rows
};

// Set while modes are labelled: the displacements of atoms on a line span only sigma and pi, so
// no copy of delta is chosen for them.
bool gDisplacements = false;

// The table of D-infinity-h lists a quarter turn about the axis and the inversion, whose
// characters leave 2 sigma_g + pi_u and pi_g + 2 sigma_u (and pi_g + delta_u and delta_g + pi_u)
// alike; the reflection in the plane normal to the axis, the inversion after a half turn, tells
// them apart (sigma_g 1, pi_g -2, delta_g 2 and the opposite for u). Of such choices, keeps those
// whose character under it lies nearest the set's, the trace of the product of the classes'
// operations x (k x k on an orthonormal basis of the span, one per class).
void KeepNearestReflection(const std::vector<std::vector<double>> &x, int k, std::vector<std::array<int, 12>> &choices) {
  if (Symmetry.nLinear == 0 || Symmetry.nClasses != 3 || choices.size() < 2) return;
  // The quarter turn: the class under which a two-dimensional irrep has a character below its dimension.
  const int turn = std::fabs(Symmetry.rCharacter[1][1]) < 1.5 ? 1 : 2, inversion = 3 - turn;
  const std::vector<double> &q = x[static_cast<size_t>(turn)], &p = x[static_cast<size_t>(inversion)];
  const size_t K = static_cast<size_t>(k);
  std::vector<double> half(K * K, 0.0);
  for (size_t i = 0; i < K; ++i)
    for (size_t m = 0; m < K; ++m)
      for (size_t j = 0; j < K; ++j) half[i * K + j] += q[i * K + m] * q[m * K + j];
  double trace = 0;
  for (size_t i = 0; i < K; ++i)
    for (size_t m = 0; m < K; ++m) trace += p[i * K + m] * half[m * K + i];
  auto expected = [&](const std::array<int, 12> &n) {
    double t = 0;
    for (int i = 0; i < Symmetry.nIrreps; ++i) {
      const double d = Symmetry.rCharacter[0][i], r = Symmetry.rCharacter[turn][i];
      const double halfTurn = d > 1.5 ? r * r - 2 : r * r;
      t += n[static_cast<size_t>(i)] * Symmetry.rCharacter[inversion][i] * halfTurn / d;
    }
    return std::fabs(t - trace);
  };
  double nearest = 1e300;
  for (const auto &n : choices) nearest = std::min(nearest, expected(n));
  choices.erase(std::remove_if(choices.begin(), choices.end(), [&](const auto &n) { return expected(n) > nearest + 0.5; }),
                choices.end());
}

BlockFit Fit(const BlockVectors &v, const std::vector<int> &pick) {
  const int C = Symmetry.nClasses, I = Symmetry.nIrreps, k = static_cast<int>(pick.size());
  BlockFit f;
  const size_t K = v.items.size();
  auto at = [&](const std::vector<double> &m, int i, int j) {
    return m[static_cast<size_t>(pick[static_cast<size_t>(i)]) * K + static_cast<size_t>(pick[static_cast<size_t>(j)])];
  };
  std::vector<double> L(static_cast<size_t>(k * k));
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) L[static_cast<size_t>(i * k + j)] = at(v.gram, i, j);
  if (!Cholesky(L, k)) return f;
  f.closed = true;
  f.traces[0] = k;
  std::vector<double> x(static_cast<size_t>(k * k));
  // In a linear group, each class's operation on an orthonormal basis of the span (k x k).
  std::vector<std::vector<double>> operations(Symmetry.nLinear > 0 ? static_cast<size_t>(C) : 0);
  for (int c = 1; c < C; ++c) {
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) x[static_cast<size_t>(i * k + j)] = at(v.ops[static_cast<size_t>(c)], i, j);
    Orthonormalized(L, x, k);
    double trace = 0, kept = 0;
    for (int i = 0; i < k; ++i) trace += x[static_cast<size_t>(i * k + i)];
    for (double e : x) kept += e * e;
    f.traces[c] = trace;
    if (k - kept > kLeakTolerance) f.closed = false;
    if (!operations.empty()) operations[static_cast<size_t>(c)] = x;
  }
  if (!f.closed) return f;
  // The table of a linear group lists a few rotations of the infinite group, whose rows are not
  // orthogonal under the class sizes: a set there is whole when copies of its irreps, as many
  // dimensions as it has items, give its characters within the tolerance.
  if (Symmetry.nLinear > 0) {
    std::array<int, 12> n{};
    auto search = [&](auto &self, int i, int left) -> void {
      if (f.choices.size() >= 16) return;
      if (left == 0) {
        bool match = true;
        for (int c = 0; c < C && match; ++c) {
          double t = 0;
          for (int q = 0; q < I; ++q) t += n[static_cast<size_t>(q)] * Symmetry.rCharacter[c][q];
          match = std::fabs(f.traces[c] - t) <= kCharacterTolerance;
        }
        if (match) f.choices.push_back(n);
        return;
      }
      if (i == I) return;
      const int d = static_cast<int>(Symmetry.rCharacter[0][i] + 0.5);
      const bool delta = std::strncmp(Symmetry.rows[i].label, "DE", 2) == 0;
      for (int m = gDisplacements && delta ? 0 : left / d; m >= 0; --m) {
        n[static_cast<size_t>(i)] = m;
        self(self, i + 1, left - m * d);
      }
      n[static_cast<size_t>(i)] = 0;
    };
    search(search, 0, k);
    auto copies = [](const std::array<int, 12> &c) { return std::accumulate(c.begin(), c.end(), 0); };
    int fewest = k + 1;
    for (const auto &c : f.choices) fewest = std::min(fewest, copies(c));
    f.choices.erase(std::remove_if(f.choices.begin(), f.choices.end(), [&](const auto &c) { return copies(c) > fewest; }),
                    f.choices.end());
    KeepNearestReflection(operations, k, f.choices);
    if (!f.choices.empty()) std::copy(f.choices[0].begin(), f.choices[0].end(), f.counts), f.whole = true;
    return f;
  }
  int dims = 0;
  for (int i = 0; i < I; ++i) {
    const double n = Share(f.traces, i), r = std::round(n);
    if (std::fabs(n - r) > kCharacterTolerance || r < 0) return f;
    f.counts[i] = static_cast<int>(r);
    dims += f.counts[i] * static_cast<int>(Symmetry.rCharacter[0][i] + 0.5);
  }
  f.whole = dims == k;
  return f;
}

// How far the characters x of one set lie from irrep i: squared differences weighted by the
// class sizes.
double Misfit(const double *x, int i) {
  double s = 0;
  for (int c = 0; c < Symmetry.nClasses; ++c) {
    const double d = x[c] - Symmetry.rCharacter[c][i];
    s += Symmetry.rows[c].nClassSize * d * d;
  }
  return s;
}

// The members of a whole set divided among the irreps it contains (counts), so that each part
// carries the characters of its irrep as nearly as can be: best first with bounds, within a
// budget of trials.
struct Part {
  std::vector<int> members;  // indices into the set
  int irrep = 0;
};
std::vector<Part> Divide(const BlockVectors &v, const int *counts) {
  const int I = Symmetry.nIrreps, k = static_cast<int>(v.items.size());
  std::vector<Part> best, now;
  double bestScore = 1e300;
  long budget = 20000;
  std::vector<char> used(static_cast<size_t>(k), 0);
  int left[12];
  std::copy(counts, counts + 12, left);
  auto search = [&](auto &self, double score) -> void {
    if (score >= bestScore || (budget <= 0 && !best.empty())) return;
    int s = 0;
    while (s < k && used[static_cast<size_t>(s)]) ++s;
    if (s == k) {
      bestScore = score, best = now;
      return;
    }
    std::vector<int> rest;
    for (int r = s + 1; r < k; ++r)
      if (!used[static_cast<size_t>(r)]) rest.push_back(r);
    struct Choice {
      double misfit;
      int irrep;
      std::vector<int> members;
    };
    std::vector<Choice> choices;
    for (int i = 0; i < I; ++i) {
      if (left[i] == 0) continue;
      const int d = static_cast<int>(Symmetry.rCharacter[0][i] + 0.5);
      if (d - 1 > static_cast<int>(rest.size())) continue;
      // Every choice of d - 1 partners of item s, lowest positions first.
      std::vector<int> at(static_cast<size_t>(d - 1));
      for (int m = 0; m < d - 1; ++m) at[static_cast<size_t>(m)] = m;
      while (true) {
        std::vector<int> members = {s};
        for (int m : at) members.push_back(rest[static_cast<size_t>(m)]);
        --budget;
        choices.push_back({Misfit(Fit(v, members).traces, i), i, members});
        int m = d - 2;
        while (m >= 0 && at[static_cast<size_t>(m)] == static_cast<int>(rest.size()) - (d - 1) + m) --m;
        if (m < 0) break;
        ++at[static_cast<size_t>(m)];
        for (int q = m + 1; q < d - 1; ++q) at[static_cast<size_t>(q)] = at[static_cast<size_t>(q - 1)] + 1;
      }
    }
    std::stable_sort(choices.begin(), choices.end(), [](const Choice &a, const Choice &b) { return a.misfit < b.misfit; });
    for (const Choice &ch : choices) {
      for (int m : ch.members) used[static_cast<size_t>(m)] = 1;
      --left[ch.irrep];
      now.push_back({ch.members, ch.irrep});
      self(self, score + ch.misfit);
      now.pop_back();
      ++left[ch.irrep];
      for (int m : ch.members) used[static_cast<size_t>(m)] = 0;
    }
  };
  search(search, 0.0);
  return best;
}

// Labels items in sets that the group keeps: from each item, the set grows by the items its
// images reach outside the set (the members of a degenerate set that an imperfect geometry
// split, or items of other symmetries mixed in by a near-degeneracy) until the set is closed
// under the operations and its characters are whole irreps; the set is then divided among those
// irreps. image(r, c) leaves item r in the group's frame in vector1 and its image under class c
// in vector2 (false when it has none). A set that cannot be closed within kLargestBlock items
// stays unlabelled. With `pureParts` (orbitals, which an SCF solution may give a lower symmetry
// than the molecule's) a part is labelled only where its characters are its irrep's.
template <class Character, class Image, class Map, class Write>
int LabelBlocks(int count, Character character, Image image, Map map, Write write, bool pureParts) {
  const int C = Symmetry.nClasses;
  // Each item's own characters, for the debugging listing only.
  for (int r = 0; r < count && debug; ++r)
    for (int c = 2; c <= C; ++c) {
      const double x = character(r, c);
      SymmetryDebug("chatbl: i=%3d  j=%3d  map=%3d  tbl=%15.7f", r + 1, c - 1, map(r), x);
    }
  // Item r in the frame of the group, formed again each time it is asked for (the same to the
  // bit, at the cost of its use) into one row that the next call overwrites: all count rows kept
  // would be one more matrix of the orbital count beside the SCF's. A failed image counts against
  // the set at hand only when the item is first formed.
  const size_t n = vector1.size();
  std::vector<double> alignedRow(n);
  std::vector<char> haveAligned(static_cast<size_t>(count), 0);
  bool failed = false;
  auto alignedOf = [&](int r) -> const double * {
    const bool ok = image(r, 2);
    if (!haveAligned[static_cast<size_t>(r)]) {
      failed = !ok || failed;
      haveAligned[static_cast<size_t>(r)] = 1;
    }
    std::copy(vector1.begin(), vector1.end(), alignedRow.begin());
    return alignedRow.data();
  };
  // The images of the items of the set at hand, rows of a C x n matrix (row 0 the item itself,
  // row c its image under class c + 1), and their inner products with the items, <a_x, R_c a_y>
  // at products[c count + x] (R_0 the identity), formed when first asked for: a set grows by one
  // item at a time and keeps its members' images and products. All are dropped when the next set
  // starts.
  struct Images {
    bool ok = true;  // every class gave an image
    std::vector<double> rows, products;
    std::vector<char> known;  // products formed, per item
  };
  std::unordered_map<int, Images> imageCache;
  auto forget = [&] { imageCache.clear(); };
  auto imagesOf = [&](int r) -> Images & {
    auto it = imageCache.find(r);
    if (it == imageCache.end()) {
      Images img;
      img.rows.resize(static_cast<size_t>(C) * n);
      const double *a = alignedOf(r);
      std::copy(a, a + n, img.rows.begin());
      for (int c = 2; c <= C; ++c) {
        img.ok = image(r, c) && img.ok;
        std::copy(vector2.begin(), vector2.end(), img.rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(c - 1) * n));
      }
      img.products.resize(static_cast<size_t>(count) * static_cast<size_t>(C));
      img.known.assign(static_cast<size_t>(count), 0);
      it = imageCache.emplace(r, std::move(img)).first;
    }
    failed = !it->second.ok || failed;
    return it->second;
  };
  // The products of y's images with the items lo..hi not yet formed (the candidates for a set's
  // partners lie in a band around it); each is the plain loop's sum, as in a product of many rows.
  auto formProducts = [&](int y, int lo, int hi) {
    Images &img = imagesOf(y);
    for (int r = lo; r <= hi; ++r) {
      if (img.known[static_cast<size_t>(r)]) continue;
      // products[q count + r] = sum_t aligned(r)[t] rows[q n + t].
      MultiplyAddUnfused(1, C, static_cast<int>(n), {alignedOf(r), static_cast<ptrdiff_t>(n), 1},
                         {img.rows.data(), 1, static_cast<ptrdiff_t>(n)}, img.products.data() + r, count, ::Part::All, true);
      img.known[static_cast<size_t>(r)] = 1;
    }
  };
  auto product = [&](int x, int y, int c) {
    formProducts(y, x, x);
    return imagesOf(y).products[static_cast<size_t>(c) * static_cast<size_t>(count) + static_cast<size_t>(x)];
  };
  auto vectorsOf = [&](const std::vector<int> &items) {
    BlockVectors v;
    v.items = items;
    const size_t k = items.size();
    for (int r : items) alignedOf(r), imagesOf(r);
    v.gram.assign(k * k, 0.0);
    v.ops.assign(static_cast<size_t>(C), std::vector<double>(k * k, 0.0));
    for (size_t i = 0; i < k; ++i)
      for (size_t j = 0; j < k; ++j) {
        v.gram[i * k + j] = product(items[i], items[j], 0);
        for (int c = 1; c < C; ++c) v.ops[static_cast<size_t>(c)][i * k + j] = product(items[i], items[j], c);
      }
    return v;
  };
  // The item outside the set that the set's images reach most: the images' parts outside the
  // set's span, projected on each candidate.
  auto partner = [&](const BlockVectors &v, const std::vector<char> &inBlock) {
    const int k = static_cast<int>(v.items.size());
    std::vector<double> L = v.gram;
    const bool independent = Cholesky(L, k);
    // Coefficients of the projection of image R_c a_q on the span: G w = A^T R_c a_q.
    auto project = [&](int c, int q) {
      std::vector<double> w(static_cast<size_t>(k));
      for (int i = 0; i < k; ++i) w[static_cast<size_t>(i)] = v.ops[static_cast<size_t>(c)][static_cast<size_t>(i * k + q)];
      if (!independent) return std::vector<double>(static_cast<size_t>(k), 0.0);
      for (int i = 0; i < k; ++i) {
        for (int j = 0; j < i; ++j) w[static_cast<size_t>(i)] -= L[static_cast<size_t>(i * k + j)] * w[static_cast<size_t>(j)];
        w[static_cast<size_t>(i)] /= L[static_cast<size_t>(i * k + i)];
      }
      for (int i = k - 1; i >= 0; --i) {
        for (int j = i + 1; j < k; ++j) w[static_cast<size_t>(i)] -= L[static_cast<size_t>(j * k + i)] * w[static_cast<size_t>(j)];
        w[static_cast<size_t>(i)] /= L[static_cast<size_t>(i * k + i)];
      }
      return w;
    };
    std::vector<std::vector<std::vector<double>>> w(static_cast<size_t>(C));
    for (int c = 1; c < C; ++c)
      for (int i = 0; i < k; ++i) w[static_cast<size_t>(c)].push_back(project(c, i));
    const int lo = std::max(0, *std::min_element(v.items.begin(), v.items.end()) - kPartnerWindow);
    const int hi = std::min(count - 1, *std::max_element(v.items.begin(), v.items.end()) + kPartnerWindow);
    for (int y : v.items) formProducts(y, lo, hi);
    // An item the images do not reach cannot help close the set: it is not taken in, and keeps
    // its own label.
    int best = -1;
    double bestReach = kLeastReach;
    for (int j = lo; j <= hi; ++j) {
      if (inBlock[static_cast<size_t>(j)]) continue;
      const double *a = alignedOf(j);
      const double norm = Dot(a, a, static_cast<int>(n));
      if (!(norm > 0)) continue;
      std::vector<double> toSet(static_cast<size_t>(k));
      for (int m = 0; m < k; ++m) toSet[static_cast<size_t>(m)] = product(j, v.items[static_cast<size_t>(m)], 0);
      double reach = 0;
      for (int c = 1; c < C; ++c)
        for (int i = 0; i < k; ++i) {
          double d = product(j, v.items[static_cast<size_t>(i)], c);
          for (int m = 0; m < k; ++m) d -= toSet[static_cast<size_t>(m)] * w[static_cast<size_t>(c)][static_cast<size_t>(i)][static_cast<size_t>(m)];
          reach += d * d / norm;
        }
      if (reach > bestReach) bestReach = reach, best = j;
    }
    return best;
  };
  // Sets: owner[r] the set of item r; each set, closed and whole, with its division.
  std::vector<int> owner(static_cast<size_t>(count));
  std::vector<std::vector<int>> sets(static_cast<size_t>(count));
  for (int r = 0; r < count; ++r) owner[static_cast<size_t>(r)] = r, sets[static_cast<size_t>(r)] = {r};
  std::vector<char> whole(static_cast<size_t>(count), 0);
  std::vector<BlockFit> fits(static_cast<size_t>(count));
  std::vector<BlockVectors> blocks(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) {
    const int b = owner[static_cast<size_t>(s)];
    if (sets[static_cast<size_t>(b)].front() != s) continue;
    forget();
    while (true) {
      std::vector<int> &set = sets[static_cast<size_t>(b)];
      failed = false;
      const BlockVectors v = vectorsOf(set);
      if (failed) break;
      std::vector<int> all(set.size());
      for (size_t m = 0; m < set.size(); ++m) all[m] = static_cast<int>(m);
      const BlockFit f = Fit(v, all);
      if (f.whole) {
        whole[static_cast<size_t>(b)] = 1, fits[static_cast<size_t>(b)] = f, blocks[static_cast<size_t>(b)] = v;
        break;
      }
      if (static_cast<int>(set.size()) >= kLargestBlock) break;
      std::vector<char> inBlock(static_cast<size_t>(count), 0);
      for (int r : set) inBlock[static_cast<size_t>(r)] = 1;
      const int j = partner(v, inBlock);
      if (j < 0) break;
      const int o = owner[static_cast<size_t>(j)];
      for (int r : sets[static_cast<size_t>(o)]) set.push_back(r), owner[static_cast<size_t>(r)] = b;
      sets[static_cast<size_t>(o)].clear();
      whole[static_cast<size_t>(o)] = 0;
      std::sort(set.begin(), set.end());
    }
  }
  // Each whole set divided among its irreps; the parts numbered per irrep in position order.
  struct Labelled {
    std::vector<int> items;
    int irrep;
  };
  std::vector<Labelled> parts;
  for (int b = 0; b < count; ++b) {
    if (!whole[static_cast<size_t>(b)] || sets[static_cast<size_t>(b)].empty()) continue;
    const BlockVectors &v = blocks[static_cast<size_t>(b)];
    // Of the choices of copies a linear group leaves, the one whose parts fit their irreps best.
    const BlockFit &fit = fits[static_cast<size_t>(b)];
    std::vector<Part> division = Divide(v, fit.counts);
    double least = 1e300;
    for (size_t q = 0; q < fit.choices.size() && fit.choices.size() > 1; ++q) {
      std::vector<Part> d = Divide(v, fit.choices[q].data());
      double score = 0;
      for (const Part &p : d) score += Misfit(Fit(v, p.members).traces, p.irrep);
      if (score < least) least = score, division = std::move(d);
    }
    for (const Part &p : division) {
      Labelled l{{}, p.irrep};
      for (int m : p.members) l.items.push_back(v.items[static_cast<size_t>(m)]);
      const BlockFit f = Fit(v, p.members);
      // In a geometry that holds the group exactly, an orbital part is labelled only where its
      // own characters are its irrep's: a solution that breaks the molecule's symmetry leaves
      // sets whose characters sum to whole irreps but whose members carry none of them. (Where
      // the geometry holds it only within the tolerance, its asymmetry mixes near-degenerate items
      // by itself, as the finite differences of a force matrix mix near-degenerate modes, and
      // each part takes the irrep it carries most.)
      // (The table of a linear group lists a few of its rotations: there each character is held
      // to the row's.)
      double order = 0;
      bool near = true;
      for (int c = 0; c < C; ++c) {
        const double t = Symmetry.rCharacter[c][p.irrep];
        SymmetryDebug("check: orb=%3d  rep=%3d  op=%3d  check=%10.6f  tbl=%10.6f %16.6f", l.items.front() + 1, p.irrep + 1,
                      c + 1, f.traces[c], t, std::fabs(f.traces[c] - t));
        order += Symmetry.rows[c].nClassSize;
        near = near && std::fabs(f.traces[c] - t) <= kCharacterTolerance;
      }
      const bool pure = f.closed && (Symmetry.nLinear > 0 ? near : Misfit(f.traces, p.irrep) <= kPartMisfit * order);
      if (pure || !pureParts || SymmetryMiss > kExactGeometry) parts.push_back(l);
    }
  }
  std::sort(parts.begin(), parts.end(), [](const Labelled &a, const Labelled &b) { return a.items.front() < b.items.front(); });
  int numbers[12] = {}, labelled = 0;
  for (const Labelled &l : parts) {
    ++numbers[l.irrep];
    for (int r : l.items) write(r, l.irrep, numbers[l.irrep]);
    labelled += static_cast<int>(l.items.size());
  }
  return labelled;
}

// First basis function of each list atom.
std::vector<int> FirstFunctions() {
  std::vector<int> first(AtomCoord.size() + 1, 0);
  for (size_t o = 0; o < AtomCoord.size(); ++o) first[o + 1] = first[o] + OrbitalsOfAtom(AtomCoord[o]);
  return first;
}

// Item in the frame of the group into vector1, its image under class c (2..C) into vector2;
// false when an atom has no image of the same basis. `first` as FirstFunctions gives it.
bool OrbitalImage(const double *orbital, int c, const std::vector<int> &first) {
  const double(&M)[3][3] = sElem[c - 1];
  std::fill(vector1.begin(), vector1.end(), 0.0);
  std::fill(vector2.begin(), vector2.end(), 0.0);
  for (size_t o = 0; o < AtomCoord.size(); ++o) {
    const int t = AtomCoord[o].image[c - 1] - 1;
    if (t < 0) return false;
    const int n = OrbitalsOfAtom(AtomCoord[o]);
    if (n != OrbitalsOfAtom(AtomCoord[static_cast<size_t>(t)])) {
      iError = 98;
      return false;
    }
    const int so = first[o], ta = first[static_cast<size_t>(t)];
    vector1[static_cast<size_t>(so)] = orbital[so];
    vector2[static_cast<size_t>(ta)] = orbital[so];
    if (n >= 4) {
      double a[3], b[3];
      ApplyP(orbital + so + 1, M, a, b);
      for (int k = 0; k < 3; ++k) vector1[static_cast<size_t>(so + 1 + k)] = a[k], vector2[static_cast<size_t>(ta + 1 + k)] = b[k];
    }
    if (n >= 9) {
      double a[5], b[5];
      ApplyShell(orbital + so + 4, a, b, c, 5);
      for (int k = 0; k < 5; ++k) vector1[static_cast<size_t>(so + 4 + k)] = a[k], vector2[static_cast<size_t>(ta + 4 + k)] = b[k];
    }
    if (n >= 16) {
      double a[7], b[7];
      ApplyShell(orbital + so + 9, a, b, c, 7);
      for (int k = 0; k < 7; ++k) vector1[static_cast<size_t>(so + 9 + k)] = a[k], vector2[static_cast<size_t>(ta + 9 + k)] = b[k];
    }
  }
  return true;
}

bool VibrationImage(const double *mode, int c, int n) {
  const double(&M)[3][3] = sElem[c - 1];
  vector1.assign(static_cast<size_t>(n), 0.0);
  vector2.assign(static_cast<size_t>(n), 0.0);
  for (size_t o = 0; o < AtomCoord.size(); ++o) {
    const int t = AtomCoord[o].image[c - 1] - 1;
    if (t < 0 || 3 * t + 3 > n || 3 * static_cast<int>(o) + 3 > n) {
      iError = 98;
      return false;
    }
    double a[3], b[3];
    ApplyP(mode + 3 * o, M, a, b);
    for (int k = 0; k < 3; ++k) vector1[3 * o + static_cast<size_t>(k)] = a[k], vector2[3 * static_cast<size_t>(t) + static_cast<size_t>(k)] = b[k];
  }
  return true;
}

void SearchOrbitalSymm(const double *orbitals, int n) {
  ndorbs = nforbs = false;
  OrbitalResults &res = *MAOResults;
  auto map = [&](int p) { return res.order.empty() ? p : res.order[static_cast<size_t>(p)]; };
  auto row = [&](int p) { return orbitals + static_cast<size_t>(map(p)) * static_cast<size_t>(n); };
  auto write = [&](int p, int i, int number) {
    std::memcpy(res.labels[static_cast<size_t>(p)].data(), Symmetry.rows[i].label, 4);
    res.symnumbers[static_cast<size_t>(p)] = number;
  };
  if (Symmetry.nClasses == 1) {
    for (int p = 0; p < n; ++p) write(p, 0, p + 1);
    return;
  }
  const std::vector<int> first = FirstFunctions();
  const int labelled = LabelBlocks(
      n, [&](int p, int c) { return OrbitalCharacter(row(p), c); },
      [&](int p, int c) { return OrbitalImage(row(p), c, first); }, map, write, true);
  if (labelled < n) iError = 99;
  SymmetryDebug("iError = %d in SearchOrbitalSymm.", iError);
}

void SearchVibrationSymm(const double *modes, int n) {
  auto write = [&](int r, int i, int number) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(r)];
    std::memcpy(rec.szSymLabel, Symmetry.rows[i].label, 4);
    rec.nSymNumber = number;
  };
  auto map = [&](int r) { return IRResults[static_cast<size_t>(r)].nModeIndex; };
  auto mode = [&](int r) { return modes + static_cast<size_t>(map(r)) * static_cast<size_t>(n); };
  if (Symmetry.nClasses == 1) {
    for (int r = 0; r < TotalVectors; ++r) write(r, 0, r + 1);
    return;
  }
  gDisplacements = true;
  const int labelled =
      LabelBlocks(
          TotalVectors, [&](int r, int c) { return VibrationCharacter(mode(r), c, n); },
          [&](int r, int c) { return VibrationImage(mode(r), c, n); }, map, write, false);
  gDisplacements = false;
  if (labelled < TotalVectors) iError = 99;
  SymmetryDebug("iError = %d in SearchVibrationSymm.", iError);
}

// Orbital labels: the first three characters lowered. Mode labels: reversed, lowered.
void Backwards2(char label[4]) {
  for (int k = 0; k < 3; ++k) label[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[k])));
}
void Backwards(char label[4]) {
  const char c[4] = {label[0], label[1], label[2], label[3]};
  label[0] = c[3];
  for (int k = 1; k < 4; ++k) label[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(c[3 - k])));
}

void MolsSymm() {
  if (AtomCoord.size() < 2) return;
  iError = 0;
  std::memcpy(MolSymmetry, "  ?", 4);
  SearchPointGroup();
  if (fMolSym) FormOperationMatrices();
  SymmetryDebug("       **********  Point Group:  %s  **********", MolSymmetry);
  SymmetryDebug("Error code MolsSymm = %3d.", iError);
  // The mechanics back end has no orbital results to carry the group's name.
  if (!IsMechanicsEdition()) std::memcpy(MAOResults->pointgroup, MolSymmetry, 4);
}

void OrbsSymm(double *orbitals) {
  SymmetryDebug("Got in OrbsSymm.");
  iError = 0;
  OrbitalResults &res = *MAOResults;
  const int T = TotalOrbitals;
  if (res.labels.size() < static_cast<size_t>(T)) res.labels.resize(static_cast<size_t>(T));
  if (res.symnumbers.size() < static_cast<size_t>(T)) res.symnumbers.resize(static_cast<size_t>(T));
  for (int p = 0; p < T; ++p) {
    std::memcpy(res.labels[static_cast<size_t>(p)].data(), "  ?", 4);
    res.symnumbers[static_cast<size_t>(p)] = p + 1;
  }
  if (AtomCoord.size() > 1 && fMolSym && orbitals) {
    vector1.assign(static_cast<size_t>(T), 0.0);
    vector2.assign(static_cast<size_t>(T), 0.0);
    if (debug) {
      int record = 0;
      for (size_t o = 0; o < AtomCoord.size(); ++o)
        for (int k = 0; k < OrbitalsOfAtom(AtomCoord[o]); ++k)
          SymmetryDebug("i = %3d  type = %2d", ++record, 100 * static_cast<int>(o + 1) + k);
    }
    SearchOrbitalSymm(orbitals, T);
    for (int p = 0; p < T; ++p) Backwards2(res.labels[static_cast<size_t>(p)].data());
    SymmetryDebug("     ******  Orbital Symmetries ******");
    for (int p = 0; p < T; ++p)
      SymmetryDebug("      Orbital = %3d   Symmetry = %d %.4s", p + 1, res.symnumbers[static_cast<size_t>(p)],
                    res.labels[static_cast<size_t>(p)].data());
    SymmetryDebug("Error code in OrbsSymm = %3d", iError);
  }
  gPrint.labels = res.labels.empty() ? nullptr : res.labels[0].data();
  gPrint.symnumbers = res.symnumbers.empty() ? nullptr : res.symnumbers.data();
}

void VibsSymm(double *modes) {
  SymmetryDebug("Got in VibsSymm.");
  if (AtomCoord.size() < 2) return;
  TotalVectors = TotalCoords - (Symmetry.nLinear > 0 && fMolSym ? 5 : 6);
  if (TotalVectors < 0) TotalVectors = 0;
  for (int i = 0; i < TotalCoords && i < static_cast<int>(IRResults.size()); ++i) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(i)];
    if (i < TotalVectors) {
      rec.nSymNumber = i + 1;
      std::memcpy(rec.szSymLabel, "  ?", 4);
    } else {
      rec.nSymNumber = i - TotalVectors + 1;
      rec.szSymLabel[0] = 0;
    }
  }
  // The list must describe the vibrating atoms: three coordinates per list atom.
  if (fMolSym && NumOnBoundary == 0 && modes && 3 * static_cast<int>(AtomCoord.size()) == TotalCoords) {
    vector1.assign(static_cast<size_t>(TotalCoords), 0.0);
    vector2.assign(static_cast<size_t>(TotalCoords), 0.0);
    SearchVibrationSymm(modes, TotalCoords);
    // The mechanics back end sends the labels as the group table stores them.
    if (!IsMechanicsEdition())
      for (int r = 0; r < TotalVectors; ++r) Backwards(IRResults[static_cast<size_t>(r)].szSymLabel);
    SymmetryDebug("     ******  Vibration Normal-Mode Symmetries ******");
    for (int r = 0; r < TotalVectors; ++r)
      SymmetryDebug("      Normal Mode = %3d   Symmetry = %d %.4s", r + 1, IRResults[static_cast<size_t>(r)].nSymNumber,
                    IRResults[static_cast<size_t>(r)].szSymLabel);
    SymmetryDebug("Error code in VibsSymm = %3d.", iError);
  }
}

}  // namespace

double OrbitalCharacter(const double *orbital, int c) {
  if (c == 1) return 1.0;
  if (!OrbitalImage(orbital, c, FirstFunctions())) return 1.0;
  return Ratio("OrbitalCharacter: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d", orbital, c);
}

double VibrationCharacter(const double *mode, int c, int n) {
  if (c == 1) return 1.0;
  if (!VibrationImage(mode, c, n)) return 1.0;
  return Ratio("Vibration: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d", mode, c);
}

void FormSymmetryLabels(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms) {
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Got in SymmetrizeMolOrbsVibs with flags %d %d %d %d %d", fMols, fOrbs, fVibs,
             fBuildAtoms, fFreeAtoms);
    DebugPrint(debugbuff);
  }
  // The orbitals see the element table's masses: isotopes that the front end set do not change
  // the electronic problem. The vibrations see the job's masses, with which they were computed:
  // HD vibrates as a molecule of C∞v, not D∞h.
  auto massOf = [&](const AtomRecord &a) {
    return fVibs && std::isfinite(a.mass) && a.mass > 0 ? a.mass : IsotopeMassOfSlot(a.atnum);
  };
  if (fBuildAtoms) {
    AtomCoord.clear();
    for (int i = 0; i < SelectedAtoms; ++i) {
      const int e = task->indexreal[static_cast<size_t>(i)] - 1;
      const AtomRecord &a = atom[static_cast<size_t>(e)];
      if (a.atnum < 1) continue;
      SymmetryAtom s;
      s.x = datom[3 * static_cast<size_t>(e)];
      s.y = datom[3 * static_cast<size_t>(e) + 1];
      s.z = datom[3 * static_cast<size_t>(e) + 2];
      s.atnum = a.atnum;
      s.mass = massOf(a);
      AtomCoord.push_back(s);
    }
    SelectedRealAtoms = static_cast<int32_t>(AtomCoord.size());
    // datom is in bohr for the extended-Hueckel back end and the CNDO/INDO/ZINDO family.
    const bool bohr = IsEhtEdition() || IsGammaFamily(extra->method);
    SymmetryLengthScale = bohr ? 1.0 / kAngstromPerBohr : 1.0;
  }
  // Without a list (none built and none kept from an SCF) nothing can be labelled.
  const bool haveList = !AtomCoord.empty();
  const int32_t saved = SelectedAtoms;
  SelectedAtoms = SelectedRealAtoms;
  if (fMols) {
    if (haveList) MolsSymm();
    MolsSymmetry = 1;
  }
  if (fOrbs) {
    OrbsSymm(haveList ? orbitals : nullptr);
    gPrint.OrbsSymmetry = 1;
  }
  if (fVibs) {
    // A list kept from the SCF takes the job's masses where they mix isotopes of an element, and
    // the group of the modes is searched again. The orbitals were labelled in the SCF's group, whose name the
    // results keep. (The mechanics back end hands over a list with its own masses.)
    if (haveList && !fBuildAtoms && !IsMechanicsEdition()) {
      std::vector<double> masses;
      for (int i = 0; i < saved; ++i) {
        const AtomRecord &a = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(i)] - 1)];
        if (a.atnum >= 1) masses.push_back(massOf(a));
      }
      // Only atoms of one element with different masses (an isotope among its kind) make a
      // group of their own.
      bool mixed = false;
      if (masses.size() == AtomCoord.size())
        for (size_t k = 0; k < masses.size(); ++k)
          for (size_t l = 0; l < k; ++l)
            mixed = mixed || (AtomCoord[k].atnum == AtomCoord[l].atnum && masses[k] != masses[l]);
      if (mixed) {
        for (size_t k = 0; k < masses.size(); ++k) AtomCoord[k].mass = masses[k];
        char name[4] = {}, sent[4] = {};
        std::memcpy(name, MolSymmetry, 4), std::memcpy(sent, MAOResults->pointgroup, 4);
        MolsSymm();
        std::memcpy(MolSymmetry, name, 4), std::memcpy(MAOResults->pointgroup, sent, 4);
      }
    }
    if (haveList) VibsSymm(modes);
    VibsSymmetry = 1;
  }
  SelectedAtoms = saved;
  if (fFreeAtoms) AtomCoord.clear();
}
