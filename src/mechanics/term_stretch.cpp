// Bond stretching: a quadratic in the deviation from the ideal length with the cubic correction,
// which a smooth switch removes for long bonds. The energy with its bond table (estr) and the
// first block of the derivatives of one moving atom, which also leaves each bond's geometry in
// the bond work array for the bend derivatives.
#include <cmath>
#include <cstddef>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/term_bonded.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

constexpr EMD kEmdBondHeading = 0x2030;  // bond count, cs
constexpr EMD kEmdBondColumns = 0x2040;
constexpr EMD kEmdBondRow = 0x2050;      // names and numbers of both atoms, R, R0, Kr, energy
constexpr EMD kEmdDrangBond = 0x1060;    // debug: d, R
constexpr EMD kEmdDrangSum = 0x1070;     // debug: label, g, dr, cubic part, running dx dy dz

// The bond number in slot k of the 0-based atom when it names a bond of the list, else 0.
int32_t BondOfSlot(int k, size_t atomIndex) {
  const std::vector<int32_t> &index = e_bond.bondIndex[static_cast<size_t>(k)];
  if (atomIndex >= index.size()) return 0;
  const int32_t b = index[atomIndex];
  return b >= 1 && static_cast<size_t>(b) <= e_bond.Kr.size() && static_cast<size_t>(b) <= e_bond.R0.size() ? b : 0;
}

}  // namespace

void estr(double *e) {
  *e = 0;
  if (fUseBond == 0) return;
  const BondList &B = e_bond;
  const MolInfo &M = e_molinfo;
  if (fLogging) {
    Log(kEmdBondHeading, B.numbonds, B.cs);
    Log(kEmdBondColumns);
  }
  double sum = 0;
  // Bonds in pair order: atoms ascending, each with its higher-numbered neighbours in slot order.
  for (size_t i = 0; i < static_cast<size_t>(M.natoms); ++i) {
    for (int k = 0; k < M.nbonds[i]; ++k) {
      const int32_t j1 = M.neighbour[static_cast<size_t>(k)][i];
      if (j1 <= static_cast<int32_t>(i) + 1) continue;
      const size_t j = static_cast<size_t>(j1 - 1);
      const int32_t b = BondOfSlot(k, i);
      if (b == 0 || (M.fixed[i] != 0 && M.fixed[j] != 0)) continue;
      const size_t bi = static_cast<size_t>(b - 1);
      const double R = dist(M.x[i], M.y[i], M.z[i], M.x[j], M.y[j], M.z[j]);
      const double dr = R - B.R0[bi];
      const double E = 71.94 * B.Kr[bi] * dr * dr * (1 + B.cs * bonded::CubicSwitch(dr) * dr);
      sum += E;
      if (fLogging)
        Log(kEmdBondRow, bonded::TypeName(static_cast<int32_t>(i + 1)), static_cast<int32_t>(i + 1),
            bonded::TypeName(j1), j1, R, B.R0[bi], B.Kr[bi], E);
    }
  }
  *e = sum;
}

namespace bonded {

double CubicSwitch(double dr) {
  const BondList &B = e_bond;
  if (dr <= B.csOn) return 1;
  if (dr > B.csOff) return 0;
  const double s = B.csOff - dr;
  return s * s * (2 * dr + B.csOffLess3On) * B.csInvRange3;
}

void StretchDerivatives(int32_t atomIndex) {
  const BondList &B = e_bond;
  const MolInfo &M = e_molinfo;
  const size_t m = static_cast<size_t>(atomIndex);
  const Vec3 A = Position(atomIndex);
  const double c = e_ddv.cubic;
  const int nb = M.nbonds[m];
  for (int k = 0; k < nb && k < kMaxNeighbours; ++k) {
    const int32_t j1 = M.neighbour[static_cast<size_t>(k)][m];
    const Vec3 d = Difference(A, Position(j1 - 1));
    const double R = Norm(d);
    if (debug) DebugEmd(kEmdDrangBond, d[0], d[1], d[2], R);
    // A bond of no length has no direction to differentiate along.
    if (!(R >= kMinBond)) {
      if (fUseBond != 0 || fUseAngle != 0) _Error(kEmdAtomsCoincide);
      continue;
    }
    const double inv = 1 / R;
    const Vec3 u = inv * d;
    derivr[static_cast<size_t>(k)] = d;
    const double second[6] = {(1 - u[0] * u[0]) * inv, -u[0] * u[1] * inv, -u[0] * u[2] * inv,
                              (1 - u[1] * u[1]) * inv, -u[1] * u[2] * inv, (1 - u[2] * u[2]) * inv};
    e_dran[static_cast<size_t>(12 + k)] = R;
    e_dran[static_cast<size_t>(24 + k)] = inv;
    for (int q = 0; q < 3; ++q) e_dran[static_cast<size_t>(12 * (3 + q) + k)] = u[static_cast<size_t>(q)];
    for (int q = 0; q < 6; ++q) e_dran[static_cast<size_t>(12 * (6 + q) + k)] = second[q];

    const int32_t b = BondOfSlot(k, m);
    const double Kr = b != 0 ? B.Kr[static_cast<size_t>(b - 1)] : 0.0;
    const double dr = b != 0 ? R - B.R0[static_cast<size_t>(b - 1)] : 0.0;
    e_dran[static_cast<size_t>(k)] = dr;

    // The cubic part, with its smooth switch between csOn and csOff.
    double t = 0, T1 = 0, T2 = 0;
    if (c != 0 && dr <= B.csOn) {
      t = 1;
    } else if (c != 0 && dr <= B.csOff) {
      const double s = B.csOff - dr, v = 2 * dr + B.csOffLess3On;
      t = s * s * v * B.csInvRange3;
      const double w = B.cs * dr * dr * B.csInvRange3;
      T1 = w * s * (s - v);
      T2 = w * dr * (v - 4 * s);
    }
    const double g = Kr * dr * (1 + c * t * dr + T1);
    const double h = Kr * (1 + 2 * c * t * dr + 6 * T1 + T2);
    if (fUseBond == 0) continue;
    AtomDeriv &D = e_derivatives;
    D.dx += g * u[0], D.dy += g * u[1], D.dz += g * u[2];
    if (debug) DebugEmd(kEmdDrangSum, "", g, dr, c * t * dr, D.dx, D.dy, D.dz);
    D.dxx += g * second[0] + h * u[0] * u[0];
    D.dxy += g * second[1] + h * u[0] * u[1];
    D.dxz += g * second[2] + h * u[0] * u[2];
    D.dyy += g * second[3] + h * u[1] * u[1];
    D.dyz += g * second[4] + h * u[1] * u[2];
    D.dzz += g * second[5] + h * u[2] * u[2];
  }
}

}  // namespace bonded
}  // namespace mech
