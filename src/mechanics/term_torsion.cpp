// Torsion term: a three-term Fourier series in the dihedral angle of every torsion of the list.
// eomga sums the energy (constants in file units) and writes the torsion table; domga adds one
// atom's first derivatives and 3x3 block (constants halved, as in every derivative pass).
#include <algorithm>
#include <cmath>

#include "mechanics/dihedral_geometry.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/term_torsion.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

using namespace geom;

namespace {

constexpr EMD kEmdTorsionTitle = 0x2100;
constexpr EMD kEmdTorsionLine = 0x2130;
// The formula and column header of the torsion table (ids 0x2110 and 0x2120).
constexpr const char *kTorsionFormula =
    "Et = (V1/2)(1+cos(w)) + (V2/2)(1-cos(2w)) + (V3/2)(1+cos(3w))\n"
    "w is negative when, looking from atom 2 to atom 3, atom 4 lies counterclockwise from atom 1\n";
constexpr const char *kTorsionHeader =
    "Atoms                          Omega     V1     V2     V3      Et";

// Rounding beyond +-1 of the cosine in the derivatives is cut back to this.
constexpr double kCosLimit = 0.999999;

bool InMolecule(int32_t atom) { return atom >= 1 && atom <= e_molinfo.natoms; }
bool Fixed(int32_t atom) { return e_molinfo.fixed[static_cast<size_t>(atom - 1)] != 0; }
int32_t Neighbours(int32_t atom) { return e_molinfo.nbonds[static_cast<size_t>(atom - 1)]; }
int32_t Neighbour(int32_t atom, int32_t slot) {
  return e_molinfo.neighbour[static_cast<size_t>(slot)][static_cast<size_t>(atom - 1)];
}
// Atoms with 2 to 4 neighbours are the only possible central atoms of a torsion.
bool Central(int32_t atom) { return Neighbours(atom) >= 2 && Neighbours(atom) <= 4; }

// The constants of the 1-based row, or null for row 0 or a row outside the table.
const std::array<double, 3> *Row(int32_t row) {
  const TorsionList &t = e_torsion;
  if (row < 1 || row > t.numrows || static_cast<size_t>(row) > t.V.size()) return nullptr;
  return &t.V[static_cast<size_t>(row - 1)];
}

const char *TypeName(int32_t atom) {
  const int32_t type = e_molinfo.type[static_cast<size_t>(atom - 1)];
  return type >= 0 && static_cast<size_t>(type) < typ.size() ? typ[static_cast<size_t>(type)].data() : "";
}

// Bond vectors b1 = x1 - x0, b2 = x2 - x1, b3 = x3 - x2 of the chain (1-based atoms), imaged.
void BondVectors(const std::array<int32_t, 4> &q, Vec3 *b1, Vec3 *b2, Vec3 *b3) {
  Vec3 p[4];
  for (int i = 0; i < 4; ++i) p[i] = AtomPosition(q[static_cast<size_t>(i)] - 1);
  *b1 = ImagedDifference(p[1], p[0]);
  *b2 = ImagedDifference(p[2], p[1]);
  *b3 = ImagedDifference(p[3], p[2]);
}

// dE/dc and d2E/dc2 of one torsion with halved constants V at c = cos(omega). A row whose halved
// V1 reaches kDrivenTorsionV1 is a driven torsion, 10 V1 (1 - cos(omega - omega0)) with omega in
// [0, pi] and omega0 from the first drive target for V1 <= 300, else from the second (each a
// cosine, clamped to [-1, 1] and written back); the total-energy pass sums the same form. Drive
// targets left at zero mean omega0 = 90 degrees.
void TorsionSlopes(const std::array<double, 3> &V, double c, double *dE, double *d2E) {
  c = std::clamp(c, -kCosLimit, kCosLimit);
  if (V[0] >= kDrivenTorsionV1) {
    double &target = V[0] <= 300 ? e_ddrive.cos1 : e_ddrive.cos2;
    target = std::clamp(target, -1.0, 1.0);
    const double k = 10 * V[0], c0 = target, s0 = std::sqrt(1 - c0 * c0), s = std::sqrt(1 - c * c);
    *dE = k * (-c0 + c * s0 / s);
    *d2E = k * s0 / (s * s * s);
    return;
  }
  *dE = V[0] - 4 * V[1] * c + V[2] * (12 * c * c - 3);
  *d2E = -4 * V[1] + 24 * V[2] * c;
}

// Adds the derivatives of the torsion q (1-based path) with respect to its atom `which` (0 or 1)
// to e_derivatives. A torsion missing from the list or without constants adds nothing; so does
// one with three atoms in a line, whose angle (and energy) has no derivative there.
void AddTorsionDerivatives(const std::array<int32_t, 4> &q, int which) {
  int32_t row = 0;
  double V1 = 0, V2 = 0, V3 = 0;
  if (!torcon(q[0], q[1], q[2], q[3], &row, &V1, &V2, &V3)) return;
  const std::array<double, 3> *V = Row(row);
  if (V == nullptr) return;
  Vec3 b1, b2, b3;
  BondVectors(q, &b1, &b2, &b3);
  Local3 c;
  if (!DihedralCosine(b1, b2, b3, which, &c)) return;
  double dE = 0, d2E = 0;
  TorsionSlopes(*V, c.v, &dE, &d2E);
  AtomDeriv &d = e_derivatives;
  const auto h = [&](int i, int j) { return d2E * c.g[i] * c.g[j] + dE * c.H[3 * i + j]; };
  d.dx += dE * c.g[0], d.dy += dE * c.g[1], d.dz += dE * c.g[2];
  d.dxx += h(0, 0), d.dxy += h(0, 1), d.dxz += h(0, 2);
  d.dyy += h(1, 1), d.dyz += h(1, 2), d.dzz += h(2, 2);
}

}  // namespace

bool torcon(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t *row, double *V1, double *V2, double *V3) {
  if (a1 > a4) std::swap(a1, a4), std::swap(a2, a3);
  const TorsionList &t = e_torsion;
  const size_t n = std::min({t.quads.size(), t.paramRow.size(), static_cast<size_t>(std::max(t.numtors, 0))});
  size_t u = 0;
  if (a1 >= 1 && static_cast<size_t>(a1) <= t.firstTorsion.size()) {
    const int32_t first = t.firstTorsion[static_cast<size_t>(a1 - 1)];
    if (first > 0) u = std::min(static_cast<size_t>(first), n);
  }
  // The list is sorted by first atom: the torsions of a1 end where a larger first atom begins.
  for (; u < n && t.quads[u][0] <= a1; ++u) {
    const std::array<int32_t, 4> &q = t.quads[u];
    if (q[0] != a1 || q[1] != a2 || q[2] != a3 || q[3] != a4) continue;
    *row = t.paramRow[u];
    if (const std::array<double, 3> *V = Row(*row)) *V1 = (*V)[0], *V2 = (*V)[1], *V3 = (*V)[2];
    else *row = 0;
    return true;
  }
  return false;
}

void eomga(double *e) {
  *e = 0;
  const TorsionList &t = e_torsion;
  if (fUseTorsion == 0 || t.numtors <= 0) return;
  if (fLogging) {
    Log(kEmdTorsionTitle, static_cast<long>(t.numtors));
    LogPrint(kTorsionFormula);
    LogPrint(kTorsionHeader);
  }
  const size_t n = std::min({t.quads.size(), t.paramRow.size(), static_cast<size_t>(t.numtors)});
  for (size_t u = 0; u < n; ++u) {
    const std::array<int32_t, 4> &q = t.quads[u];
    if (!std::all_of(q.begin(), q.end(), InMolecule) || std::all_of(q.begin(), q.end(), Fixed)) continue;
    const std::array<double, 3> *V = Row(t.paramRow[u]);
    if (V == nullptr) continue;
    // r1 = a - b, r2 = c - b, r3 = d - b; normals r1 x r2 and r3 x r2.
    const Vec3 b = AtomPosition(q[1] - 1);
    const Vec3 r1 = ImagedDifference(AtomPosition(q[0] - 1), b);
    const Vec3 r2 = ImagedDifference(AtomPosition(q[2] - 1), b);
    const Vec3 r3 = ImagedDifference(AtomPosition(q[3] - 1), b);
    const Vec3 nu = Cross(r1, r2), nw = Cross(r3, r2);
    const double s = std::max(std::sqrt(Dot(nu, nu)) * std::sqrt(Dot(nw, nw)), 1e-12);
    const double cw = std::clamp(Dot(nu, nw) / s, -1.0, 1.0);
    const double w = std::acos(cw);
    double et = 0;
    if ((*V)[0] != 0) et += (*V)[0] / 2 * (1 + cw);
    if ((*V)[1] != 0) et += (*V)[1] / 2 * (1 - std::cos(2 * w));
    if ((*V)[2] != 0) et += (*V)[2] / 2 * (1 + std::cos(3 * w));
    *e += et;
    if (fLogging) {
      const double degrees = Dot(r1, nw) < 0 ? -w * 57.29577951 : w * 57.29577951;
      Log(kEmdTorsionLine, TypeName(q[0]), static_cast<long>(q[0]), TypeName(q[1]), static_cast<long>(q[1]),
          TypeName(q[2]), static_cast<long>(q[2]), TypeName(q[3]), static_cast<long>(q[3]), degrees, (*V)[0], (*V)[1],
          (*V)[2], et);
    }
  }
}

void domga(int32_t atom) {
  if (!InMolecule(atom) || e_torsion.numtors <= 0) return;
  const int32_t A = atom;
  const int32_t nA = Neighbours(A);
  // A as an end atom: A-B-C-D.
  for (int32_t kb = 0; kb < nA; ++kb) {
    const int32_t B = Neighbour(A, kb);
    if (!InMolecule(B) || !Central(B)) continue;
    for (int32_t kc = 0; kc < Neighbours(B); ++kc) {
      const int32_t C = Neighbour(B, kc);
      if (C == A || !InMolecule(C) || !Central(C)) continue;
      for (int32_t kd = 0; kd < Neighbours(C); ++kd) {
        const int32_t D = Neighbour(C, kd);
        if (D == A || D == B || !InMolecule(D)) continue;
        AddTorsionDerivatives({A, B, C, D}, 0);
      }
    }
  }
  // A as a central atom: D-A-B-C.
  if (!Central(A)) return;
  for (int32_t kb = 0; kb < nA; ++kb) {
    const int32_t B = Neighbour(A, kb);
    if (!InMolecule(B) || !Central(B)) continue;
    for (int32_t kc = 0; kc < Neighbours(B); ++kc) {
      const int32_t C = Neighbour(B, kc);
      if (C == A || !InMolecule(C)) continue;
      for (int32_t kd = 0; kd < nA; ++kd) {
        const int32_t D = Neighbour(A, kd);
        if (kd == kb || D == C || !InMolecule(D)) continue;
        AddTorsionDerivatives({D, A, B, C}, 1);
      }
    }
  }
}

}  // namespace mech
