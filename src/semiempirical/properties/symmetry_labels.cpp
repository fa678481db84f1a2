// Characters of orbitals and normal modes under the class operations of the found group, the
// labelling of consecutive runs by the character table, and the labelling entry point.
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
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

// How far a run's summed characters may lie from a row of the table. Two rows differ by 1 or more
// under some class, and a geometry within the search's tolerance of its symmetric form mixes a
// little of other symmetries into each item.
constexpr double kCharacterTolerance = 0.3;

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

// Runs of consecutive items whose summed characters match one irrep. A run is never longer than
// the largest irrep. When no run from an item matches, the item's set is sought among the next
// unlabelled items (a slightly imperfect geometry splits a degenerate set, and an item of another
// symmetry can fall between its members); failing that, the item alone stays unlabelled (items
// of two symmetries mixed by an accidental near-degeneracy), so that one mixed pair never costs
// the labels of the items after it.
template <class Character, class Map, class Write>
int LabelRuns(int count, Character character, Map map, Write write) {
  const int C = Symmetry.nClasses, I = Symmetry.nIrreps;
  double largest = 1;
  for (int i = 0; i < I; ++i) largest = std::max(largest, Symmetry.rCharacter[0][i]);
  const int longest = static_cast<int>(largest + 0.5);
  int counts[12] = {}, labelled = 0;
  std::vector<char> taken(static_cast<size_t>(count), 0);
  std::vector<std::array<double, 12>> chars(static_cast<size_t>(count));
  std::vector<char> known(static_cast<size_t>(count), 0);
  auto characters = [&](int r) -> const std::array<double, 12> & {
    std::array<double, 12> &x = chars[static_cast<size_t>(r)];
    if (!known[static_cast<size_t>(r)])
      for (int c = 1; c <= C; ++c) x[static_cast<size_t>(c - 1)] = c == 1 ? 1.0 : character(r, c);
    known[static_cast<size_t>(r)] = 1;
    return x;
  };
  auto label = [&](const std::vector<int> &items, int i) {
    ++counts[i];
    for (int p : items) write(p, i, counts[i]), taken[static_cast<size_t>(p)] = 1;
    labelled += static_cast<int>(items.size());
  };
  auto matching = [&](const double *sums) {
    for (int i = 0; i < I; ++i) {
      bool match = true;
      for (int c = 0; c < C && match; ++c) match = std::fabs(sums[c] - Symmetry.rCharacter[c][i]) <= kCharacterTolerance;
      if (match) return i;
    }
    return -1;
  };
  for (int s = 0; s < count; ++s) {
    if (taken[static_cast<size_t>(s)]) continue;
    double sums[12] = {};
    std::vector<int> run;
    bool done = false;
    for (int r = s; r < count && static_cast<int>(run.size()) < longest; ++r) {
      if (taken[static_cast<size_t>(r)]) continue;
      run.push_back(r);
      bool over = false;
      std::array<double, 12> &x = chars[static_cast<size_t>(r)];
      for (int c = 1; c <= C && !over; ++c) {
        if (!known[static_cast<size_t>(r)]) x[static_cast<size_t>(c - 1)] = c == 1 ? 1.0 : character(r, c);
        sums[c - 1] += x[static_cast<size_t>(c - 1)];
        SymmetryDebug("chatbl: i=%3d  j=%3d  map=%3d  tbl=%15.7f", r + 1, c - 1, map(r), sums[c - 1]);
        if (sums[c - 1] > 10) over = true;
      }
      if (over) break;
      known[static_cast<size_t>(r)] = 1;
      for (int i = 0; i < I && !done; ++i) {
        bool match = true;
        for (int c = 0; c < C && match; ++c) {
          const double t = Symmetry.rCharacter[c][i], d = std::fabs(sums[c] - t);
          SymmetryDebug("check: orb=%3d  rep=%3d  op=%3d  check=%10.6f  tbl=%10.6f %16.6f", r + 1, i + 1, c + 1, sums[c], t, d);
          match = d <= kCharacterTolerance;
        }
        if (match) label(run, i), done = true;
      }
      if (done) break;
    }
    if (done) continue;
    // The set of item s among the next few unlabelled items: the smallest that matches a row.
    std::vector<int> next;
    for (int r = s + 1; r < count && next.size() < 9; ++r)
      if (!taken[static_cast<size_t>(r)]) next.push_back(r);
    const int m = static_cast<int>(next.size());
    // Calls accept(set, sums) for the sets of item s and up to largestSize - 1 of the next items,
    // smallest first, until it returns true.
    auto search = [&](int largestSize, auto accept) {
      for (int size = 2; size <= largestSize && size <= m + 1; ++size)
        for (unsigned pick = 0; pick < (1u << m); ++pick) {
          if (std::popcount(pick) != size - 1) continue;
          std::vector<int> set = {s};
          for (int k = 0; k < m; ++k)
            if (pick >> k & 1u) set.push_back(next[static_cast<size_t>(k)]);
          double sums[12] = {};
          bool over = false;
          for (int item : set)
            for (int c = 0; c < C; ++c) over = over || (sums[c] += characters(item)[static_cast<size_t>(c)]) > 10;
          if (!over && accept(set, sums)) return true;
        }
      return false;
    };
    if (search(longest, [&](const std::vector<int> &set, const double *sums) {
          const int i = matching(sums);
          if (i >= 0) label(set, i);
          return i >= 0;
        }))
      continue;
    // Items of two symmetries mixed by a near-degeneracy that the imperfect geometry lifts: a set
    // whose summed characters are those of several irreps together. Each irrep's places go to
    // the items with the largest share of it (exact for one-dimensional irreps).
    search(2 * longest, [&](const std::vector<int> &set, const double *sums) {
      int places[12] = {}, total = 0, kinds = 0;
      for (int i = 0; i < I; ++i) {
        const double n = Share(sums, i), r = std::round(n);
        if (std::fabs(n - r) > kCharacterTolerance || r < 0) return false;
        places[i] = static_cast<int>(r) * static_cast<int>(Symmetry.rCharacter[0][i] + 0.5);
        total += places[i];
        kinds += places[i] > 0;
      }
      if (total != static_cast<int>(set.size()) || kinds < 2) return false;
      // Each item, best share first, to an irrep that still has a place for it.
      std::vector<std::vector<int>> members(static_cast<size_t>(I));
      std::vector<int> left = set;
      while (!left.empty()) {
        size_t at = 0;
        int irrep = 0;
        double best = -1e300;
        for (size_t k = 0; k < left.size(); ++k)
          for (int i = 0; i < I; ++i) {
            if (static_cast<int>(members[static_cast<size_t>(i)].size()) >= places[i]) continue;
            const double w = Share(characters(left[k]).data(), i);
            if (w > best) best = w, at = k, irrep = i;
          }
        members[static_cast<size_t>(irrep)].push_back(left[at]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
      }
      for (int i = 0; i < I; ++i)
        if (!members[static_cast<size_t>(i)].empty()) label(members[static_cast<size_t>(i)], i);
      return true;
    });
  }
  return labelled;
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
  const int labelled = LabelRuns(n, [&](int p, int c) { return OrbitalCharacter(row(p), c); }, map, write);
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
  const int labelled =
      LabelRuns(TotalVectors, [&](int r, int c) { return VibrationCharacter(mode(r), c, n); }, map, write);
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
  const double(&M)[3][3] = sElem[c - 1];
  std::fill(vector1.begin(), vector1.end(), 0.0);
  std::fill(vector2.begin(), vector2.end(), 0.0);
  // First basis function of each list atom.
  std::vector<int> first(AtomCoord.size() + 1, 0);
  for (size_t o = 0; o < AtomCoord.size(); ++o) first[o + 1] = first[o] + OrbitalsOfAtom(AtomCoord[o]);
  for (size_t o = 0; o < AtomCoord.size(); ++o) {
    const int t = AtomCoord[o].image[c - 1] - 1;
    if (t < 0) return 1.0;
    const int n = OrbitalsOfAtom(AtomCoord[o]);
    if (n != OrbitalsOfAtom(AtomCoord[static_cast<size_t>(t)])) {
      iError = 98;
      return 1.0;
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
  return Ratio("OrbitalCharacter: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d", orbital, c);
}

double VibrationCharacter(const double *mode, int c, int n) {
  if (c == 1) return 1.0;
  const double(&M)[3][3] = sElem[c - 1];
  vector1.assign(static_cast<size_t>(n), 0.0);
  vector2.assign(static_cast<size_t>(n), 0.0);
  for (size_t o = 0; o < AtomCoord.size(); ++o) {
    const int t = AtomCoord[o].image[c - 1] - 1;
    if (t < 0 || 3 * t + 3 > n || 3 * static_cast<int>(o) + 3 > n) {
      iError = 98;
      return 1.0;
    }
    double a[3], b[3];
    ApplyP(mode + 3 * o, M, a, b);
    for (int k = 0; k < 3; ++k) vector1[3 * o + static_cast<size_t>(k)] = a[k], vector2[3 * static_cast<size_t>(t) + static_cast<size_t>(k)] = b[k];
  }
  return Ratio("Vibration: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d", mode, c);
}

void FormSymmetryLabels(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms) {
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Got in SymmetrizeMolOrbsVibs with flags %d %d %d %d %d", fMols, fOrbs, fVibs,
             fBuildAtoms, fFreeAtoms);
    DebugPrint(debugbuff);
  }
  if (fBuildAtoms) {
    AtomCoord.clear();
    // Masses come from the element table, not from the atom records: isotopes that the front
    // end set never break the symmetry of the framework.
    for (int i = 0; i < SelectedAtoms; ++i) {
      const int e = task->indexreal[static_cast<size_t>(i)] - 1;
      const AtomRecord &a = atom[static_cast<size_t>(e)];
      if (a.atnum < 1) continue;
      SymmetryAtom s;
      s.x = datom[3 * static_cast<size_t>(e)];
      s.y = datom[3 * static_cast<size_t>(e) + 1];
      s.z = datom[3 * static_cast<size_t>(e) + 2];
      s.atnum = a.atnum;
      s.mass = IsotopeMassOfSlot(a.atnum);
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
    if (haveList) VibsSymm(modes);
    VibsSymmetry = 1;
  }
  SelectedAtoms = saved;
  if (fFreeAtoms) AtomCoord.clear();
}
