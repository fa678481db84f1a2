// Van der Waals term: a Buckingham (exp-6) potential between the atoms of every pair that is
// neither bonded nor 1,3-related, hydrogens moved toward their bonded atom first, with the
// non-bonded cut-off (none, switched or shifted) that the electrostatic terms share.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/util/format.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/nonbonded.hpp"
#include "mechanics/parameter_assignment.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdVdwTitle = 0x2300;
inline constexpr EMD kEmdVdwPair = 0x2360;
inline constexpr EMD kEmdVdwPairMoved = 0x2370;

// The formula lines, the relocation note and the column header of the energy table.
constexpr const char *kVdwFormula = "Evdw = Kv*(2.90e5*exp(-12.50/P) - 2.25*P**6),  P = Rv/R";
constexpr const char *kVdwFormulaHard = "Evdw = 336.176*Kv*P**2 for P > 3.311;  * marks a 1,4 interaction";
constexpr const char *kVdwRelocationNote =
    "Hydrogens moved toward their bonded atom by the factor %lf; R# is the distance of the moved positions";
constexpr const char *kVdwHeader = "Atoms                  R       R#      Rv      Kv     Energy";

size_t U(int32_t i) { return static_cast<size_t>(i); }

// Van der Waals positions of the atoms and the gradient with respect to them. Grown to the
// molecule on the first pass of a job and reused; nothing in them outlives a call.
// One atom of the pair loops: its van der Waals position and R*, and the square root of its well
// depth (0 for a depth below 0); gradients by atom as x, y, z and a pad, for whole cache lines.
struct Site {
  double x, y, z, rstar, well, pad[3];
};
struct Scratch {
  std::vector<Site> site;
  std::vector<std::array<double, 4>> g;
  std::vector<int32_t> anchor;  // 0-based atom a hydrogen is moved toward, -1 for none
};
Scratch scratch;

// True when the pair list is the one of the molecule (the set-up builds it so).
bool PairListFits(int32_t n) {
  if (n < 2) return false;
  const size_t pairs = U(n) * U(n - 1) / 2;
  return e_bond.pairClass.size() >= pairs && RStar.size() >= U(n) && Epsilon.size() >= U(n) &&
         e_molinfo.x.size() >= U(n) && e_molinfo.fixed.size() >= U(n);
}

// Position in pairClass of the pair (i, i + 1) of 0-based atoms, in a molecule of n atoms.
size_t RowStart(size_t i, size_t n) { return i * n - i * (i + 1) / 2; }

// Fills the van der Waals positions: an atom of the hydrogen type with a neighbour sits at
// N + f (H - N), N its first (lowest-numbered) neighbour, when relocate is set; every other atom,
// and a hydrogen without a neighbour, keeps its own position.
void FillPositions(int32_t n, bool relocate) {
  Scratch &s = scratch;
  if (s.site.size() < U(n)) {
    s.site.resize(U(n));
    s.g.resize(U(n));
    s.anchor.resize(U(n));
  }
  const MolInfo &m = e_molinfo;
  const double f = e_bond.hRelocation;
  const bool box = ComputeInfo.fPeriodicBox != 0;
  for (int32_t i = 0; i < n; ++i) {
    const size_t k = U(i);
    int32_t anchor = -1;
    if (relocate && m.type[k] == HYDROGEN && m.nbonds[k] > 0) {
      const int32_t nb = m.neighbour[0][k];
      if (nb >= 1 && nb <= n && nb - 1 != i) anchor = nb - 1;
    }
    s.anchor[k] = anchor;
    Site &t = s.site[k];
    t.rstar = RStar[k];
    t.well = Epsilon[k] > 0 ? std::sqrt(Epsilon[k]) : 0.0;
    if (anchor < 0) {
      t.x = m.x[k], t.y = m.y[k], t.z = m.z[k];
      continue;
    }
    const size_t a = U(anchor);
    double dx = m.x[k] - m.x[a], dy = m.y[k] - m.y[a], dz = m.z[k] - m.z[a];
    if (box) NearestImage(&dx, &dy, &dz);
    t.x = m.x[a] + f * dx, t.y = m.y[a] + f * dy, t.z = m.z[a] + f * dz;
  }
}

// The nearest image of a difference, inline for the pair loops (the same rule as NearestImage).
inline void Image(double &d, double half, double edge) {
  if (d >= half) d -= edge;
  else if (d < -half) d += edge;
}

// Walks every interacting pair i < j of the van der Waals positions once, in pair-list order,
// for one cut-off kind, with or without the box: skips pairs of other classes, pairs of two fixed
// atoms and pairs at or beyond Roff; hands the visitor the difference of the two positions, its
// squared length and the pair's Kv and Rv. Visitor: Row(i) before and EndRow(i) after the pairs of
// atom i, Pair(i, j, cls, dx, dy, dz, s, kv, rv) for each pair.
template <int32_t Kind, bool Box, class Visitor>
void WalkPairs(int32_t n, Visitor &v) {
  const Scratch &sc = scratch;
  const Site *site = sc.site.data();
  const int32_t *cls = e_bond.pairClass.data();
  const int32_t *fixed = e_molinfo.fixed.data();
  const double kvCH = e_bond.KvCH, rvCH = e_bond.RvCH;
  const double hx = halfBoxX, hy = halfBoxY, hz = halfBoxZ;
  const double ex = ComputeInfo.rBoxX, ey = ComputeInfo.rBoxY, ez = ComputeInfo.rBoxZ;
  const double roff2 = Roff2;
  size_t k = 0;  // running pair position
  for (int32_t i = 0; i + 1 < n; ++i) {
    const Site si = site[i];
    const bool fi = fixed[i] != 0;
    v.Row(i);
    for (int32_t j = i + 1; j < n; ++j, ++k) {
      const int32_t c = cls[k];
      if (!NonBondedClass(c) || (fi && fixed[j] != 0)) continue;
      const Site &sj = site[j];
      double dx = si.x - sj.x, dy = si.y - sj.y, dz = si.z - sj.z;
      if constexpr (Box) {
        Image(dx, hx, ex);
        Image(dy, hy, ey);
        Image(dz, hz, ez);
      }
      const double s = dx * dx + dy * dy + dz * dz;
      if constexpr (Kind != kCutoffNone) {
        if (s >= roff2) continue;
      }
      const bool ch = c >= kPair14CH;
      v.template Pair<Kind>(i, j, c, dx, dy, dz, s, ch ? kvCH : si.well * sj.well, ch ? rvCH : si.rstar + sj.rstar);
    }
    v.EndRow(i);
  }
}

template <class Visitor>
void WalkPairs(int32_t n, Visitor &v) {
  const bool box = ComputeInfo.fPeriodicBox != 0;
  const auto walk = [&]<int32_t Kind>() {
    if (box) WalkPairs<Kind, true>(n, v);
    else WalkPairs<Kind, false>(n, v);
  };
  switch (MechanicsInfo.nCutoffType) {
    case kCutoffNone: walk.template operator()<kCutoffNone>(); break;
    case kCutoffSwitched: walk.template operator()<kCutoffSwitched>(); break;
    case kCutoffShifted: walk.template operator()<kCutoffShifted>(); break;
    default: walk.template operator()<-1>(); break;  // pairs beyond Roff dropped, none scaled
  }
}

// The switched first derivative of a pair.
template <int32_t Kind>
double SwitchedFirst(const Radial &r, double s) {
  if constexpr (Kind != kCutoffSwitched && Kind != kCutoffShifted) return r.e1;
  const Switch w = SwitchAt(Kind, s);
  return w.s * r.e1 + r.e * w.s1;
}

// First derivatives with respect to the van der Waals positions into scratch.g; squared
// distances floored as in the per-atom derivatives.
struct GradientVisitor {
  std::array<double, 4> *g = scratch.g.data();
  double gxi = 0, gyi = 0, gzi = 0;
  void Row(int32_t) { gxi = gyi = gzi = 0; }
  void EndRow(int32_t i) { g[i][0] += gxi, g[i][1] += gyi, g[i][2] += gzi; }
  template <int32_t Kind>
  void Pair(int32_t, int32_t j, int32_t, double dx, double dy, double dz, double s, double kv, double rv) {
    if (s < kMinPairR2) s = kMinPairR2;
    const double e1 = SwitchedFirst<Kind>(VdwPair<false>(s, 1.0 / s, kv, rv), s);
    const double fx = e1 * dx, fy = e1 * dy, fz = e1 * dz;
    gxi += fx, gyi += fy, gzi += fz;
    g[j][0] -= fx, g[j][1] -= fy, g[j][2] -= fz;
  }
};

// The two energy sums, and the pair lines of the table when logging; two positions at one place
// are fatal.
struct EnergyVisitor {
  bool logging = false;
  double sum = 0, sum14 = 0;
  void Row(int32_t) {}
  void EndRow(int32_t) {}
  template <int32_t Kind>
  void Pair(int32_t i, int32_t j, int32_t c, double, double, double, double s, double kv, double rv) {
    if (s == 0) _Error(kEmdSamePosition);
    double e = VdwEnergyS(s, 1.0 / s, kv, rv);
    if constexpr (Kind == kCutoffSwitched || Kind == kCutoffShifted) e *= SwitchAt(Kind, s).s;
    const bool is14 = c == kPair14 || c == kPair14CH;
    (is14 ? sum14 : sum) += e;
    if (logging) LogPair(U(i), U(j), std::sqrt(s), kv, rv, e, is14);
  }
  // One line of the table; a pair with a moved hydrogen also shows the distance of the atoms.
  static void LogPair(size_t i, size_t j, double R, double kv, double rv, double e, bool is14) {
    const MolInfo &m = e_molinfo;
    const char *ti = AtomTypeName(i), *tj = AtomTypeName(j);
    const long ni = static_cast<long>(i) + 1, nj = static_cast<long>(j) + 1;
    const char mark = is14 ? '*' : ' ';
    if (scratch.anchor[i] < 0 && scratch.anchor[j] < 0) {
      Log(kEmdVdwPair, ti, ni, tj, nj, R, rv, kv, e, mark);
    } else {
      const double r0 = dist(m.x[i], m.y[i], m.z[i], m.x[j], m.y[j], m.z[j]);
      Log(kEmdVdwPairMoved, ti, ni, tj, nj, r0, R, rv, kv, e, mark);
    }
  }
};

}  // namespace

bool CutoffFactor(double r2, double *s) {
  const int32_t kind = MechanicsInfo.nCutoffType;
  if (kind != kCutoffNone && r2 >= Roff2) {
    *s = 0;
    return false;
  }
  *s = SwitchAt(kind, r2).s;
  return true;
}

namespace {

// The two sums over the pairs, the pair lines of the table when logging.
void VdwSums(bool logging, double *vdw, double *vdw14) {
  *vdw = 0, *vdw14 = 0;
  const int32_t n = e_molinfo.natoms;
  if (fUseNonBond == 0 || e_bond.numvdw == 0 || !PairListFits(n)) return;
  FillPositions(n, e_bond.hRelocation != 1.0);
  EnergyVisitor v;
  v.logging = logging;
  WalkPairs(n, v);
  *vdw = v.sum, *vdw14 = v.sum14;
}

}  // namespace

void VdwEnergySums(double *vdw, double *vdw14) { VdwSums(false, vdw, vdw14); }

void evdw(double *vdw, double *vdw14) {
  *vdw = 0, *vdw14 = 0;
  if (fUseNonBond == 0 || e_bond.numvdw == 0 || !PairListFits(e_molinfo.natoms)) return;
  const double f = e_bond.hRelocation;
  const bool logging = fLogging != 0;
  if (logging) {
    Log(kEmdVdwTitle, e_bond.numvdw);
    LogPrint(kVdwFormula);
    LogPrint(kVdwFormulaHard);
    if (f != 1.0) {
      char line[256];
      FormatTo(line, sizeof line, kVdwRelocationNote, f);
      LogPrint(line);
    }
    LogPrint(kVdwHeader);
  }
  VdwSums(logging, vdw, vdw14);
}

void nonbond(int32_t atom, double sigma) {
  const int32_t n = e_molinfo.natoms;
  if (fUseNonBond == 0 || e_bond.numvdw == 0 || atom < 1 || atom > n || !PairListFits(n)) return;
  FillPositions(n, true);
  const Scratch &sc = scratch;
  const MolInfo &m = e_molinfo;
  const size_t a = U(atom - 1), N = U(n);
  const int32_t kind = MechanicsInfo.nCutoffType;
  const bool box = ComputeInfo.fPeriodicBox != 0;
  const bool fa = m.fixed[a] != 0;
  const double s2 = sigma * sigma;
  AtomDeriv &d = e_derivatives;
  for (size_t i = 0; i < N; ++i) {
    if (i == a) continue;
    const int32_t c = e_bond.pairClass[i < a ? RowStart(i, N) + (a - i - 1) : RowStart(a, N) + (i - a - 1)];
    if (!NonBondedClass(c) || (fa && m.fixed[i] != 0)) continue;
    double dx = sc.site[a].x - sc.site[i].x, dy = sc.site[a].y - sc.site[i].y, dz = sc.site[a].z - sc.site[i].z;
    if (box) NearestImage(&dx, &dy, &dz);
    double s = dx * dx + dy * dy + dz * dz;
    if (kind != kCutoffNone && s >= Roff2) continue;
    if (s < kMinPairR2) s = kMinPairR2;
    const bool ch = c >= kPair14CH;
    const double kv = ch ? e_bond.KvCH : sc.site[a].well * sc.site[i].well;
    const double rv = ch ? e_bond.RvCH : RStar[a] + RStar[i];
    Radial r = VdwPair<true>(s, 1.0 / s, kv, rv);
    if (kind == kCutoffSwitched || kind == kCutoffShifted) r = Switched(r, SwitchAt(kind, s), s);
    d.dx += sigma * r.e1 * dx;
    d.dy += sigma * r.e1 * dy;
    d.dz += sigma * r.e1 * dz;
    const double h = s2 * (r.e2 - r.e1) / s, diag = s2 * r.e1;
    d.dxx += h * dx * dx + diag;
    d.dxy += h * dx * dy;
    d.dxz += h * dx * dz;
    d.dyy += h * dy * dy + diag;
    d.dyz += h * dy * dz;
    d.dzz += h * dz * dz + diag;
  }
}

void NonbondGradient(double *grad) {
  const int32_t n = e_molinfo.natoms;
  if (fUseNonBond == 0 || e_bond.numvdw == 0 || !PairListFits(n)) return;
  FillPositions(n, true);
  Scratch &sc = scratch;
  std::fill(sc.g.begin(), sc.g.begin() + n, std::array<double, 4>{});
  GradientVisitor v;
  WalkPairs(n, v);
  // Chain rule through the relocation: a moved hydrogen's position follows the hydrogen by f and
  // its anchor by 1 - f. Fixed atoms keep zero rows.
  const double f = e_bond.hRelocation;
  const int32_t *fixed = e_molinfo.fixed.data();
  for (int32_t i = 0; i < n; ++i) {
    const size_t k = U(i);
    const int32_t a = sc.anchor[k];
    const double w = a < 0 ? 1.0 : f;
    if (fixed[k] == 0) {
      for (size_t c = 0; c < 3; ++c) grad[3 * k + c] += w * sc.g[k][c];
    }
    if (a >= 0 && fixed[a] == 0) {
      const size_t b = U(a);
      for (size_t c = 0; c < 3; ++c) grad[3 * b + c] += (1.0 - f) * sc.g[k][c];
    }
  }
}

}  // namespace mech
