// Angle bending with its sextic correction and the stretch-bend coupling: the energy with its
// angle table (ebend), and the second and third blocks of drang, the derivatives for a moving
// atom at the centre of an angle and at one of its ends. Angles at trigonal out-of-plane
// centres hand their bend to the out-of-plane code; their stretch-bend stays here.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/term_bonded.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

using bonded::Mat3;
using bonded::Vec3;
using bonded::kMinBond;
using bonded::TypeName;
using bonded::operator*;
using bonded::operator+;

constexpr EMD kEmdBendHeading = 0x2200;  // numangles, sf
constexpr EMD kEmdBendStretchBend = 0x2210;
constexpr EMD kEmdKsb1 = 0x2220;
constexpr EMD kEmdKsb2 = 0x2230;
constexpr EMD kEmdKsb3 = 0x2240;
constexpr EMD kEmdKsb4 = 0x2250;
constexpr EMD kEmdBendColumns = 0x2260;
constexpr EMD kEmdBendRow = 0x2290;          // without stretch-bend
constexpr EMD kEmdInPlaneRow = 0x22a0;
constexpr EMD kEmdOutOfPlaneRow = 0x22b0;
constexpr EMD kEmdBendStretchBendRow = 0x22c0;
constexpr EMD kEmdTrigonalRow = 0x22d0;      // angle at a trigonal centre
constexpr EMD kEmdDrangSum = 0x1070;

// The ordinary angle's cosine is held this far inside +-1 for its derivatives.
constexpr double kCosLimit = 0.99999;

bool Fixed(int32_t atom1) { return e_molinfo.fixed[static_cast<size_t>(atom1 - 1)] != 0; }

// The atom index passed in is 0-based but the neighbour returned is 1-based, so callers subtract 1
// before they index with it.
int32_t Neighbour(int k, int32_t atomIndex) {
  return e_molinfo.neighbour[static_cast<size_t>(k)][static_cast<size_t>(atomIndex)];
}

// Ideal length of the bond of the 1-based number b, or 0 (no bond).
double BondR0(int32_t b) {
  return b >= 1 && static_cast<size_t>(b) <= e_bond.R0.size() ? e_bond.R0[static_cast<size_t>(b - 1)] : 0.0;
}

// The 1-based first angle of the centre (0-based) when its n(n-1)/2 angles lie in the list.
int32_t FirstAngleOf(int32_t centreIndex, int nb) {
  const AngleList &L = e_angle;
  if (static_cast<size_t>(centreIndex) >= L.firstAngle.size()) return 0;
  const int32_t n0 = L.firstAngle[static_cast<size_t>(centreIndex)];
  // A centre with 4 neighbours has 6 angles, so with n0 = 10 the last is 15. The whole run must
  // fit in theta0, Kb and bendInfo, as callers index them without further checks; otherwise 0
  // makes them skip the centre.
  const int64_t last = int64_t{n0} - 1 + nb * (nb - 1) / 2;
  const size_t have = static_cast<size_t>(L.numangles > 0 ? L.numangles : 0);
  if (n0 < 1 || last > static_cast<int64_t>(have) || static_cast<size_t>(last) > L.theta0.size() ||
      static_cast<size_t>(last) > L.Kb.size() || static_cast<size_t>(last) > L.bendInfo.size())
    return 0;
  return n0;
}

// Whether the angle names a row of the out-of-plane constants.
bool HasOopRow(const BendInfo &info) {
  return info.oopRow >= 1 && static_cast<size_t>(info.oopRow) <= e_angle.Koop.size();
}

// Any class outside 1 to 4 counts as none, which keeps the later index q - 1 inside the four Ksb
// entries.
int32_t StretchBendClass(const BendInfo &info) { return info.sbClass >= 1 && info.sbClass <= 4 ? info.sbClass : 0; }

// Converts the bend, stretch-bend and out-of-plane constants to derivative units for the life
// of the object when asked to, and back when it ends (also when a fatal error unwinds).
class BendUnits {
 public:
  explicit BendUnits(bool convert) : convert_(convert) {
    if (convert_) Scale(kMdynToKcal, kDegToRad);
  }
  ~BendUnits() {
    if (convert_) Scale(1 / kMdynToKcal, bonded::kRadToDeg);
  }
  // A copy would scale the shared constants back twice.
  BendUnits(const BendUnits &) = delete;
  BendUnits &operator=(const BendUnits &) = delete;

 private:
  static void Scale(double mdyn, double deg) {
    // Works in place on the global list, so everything that reads e_angle during the object's life
    // sees the converted values. The sextic factor sf is not scaled here; its conversion sits in
    // SexticPerRad4 and SexticDerivative.
    AngleList &L = e_angle;
    const size_t n = static_cast<size_t>(L.numangles > 0 ? L.numangles : 0);
    for (double &k : L.Ksb) k *= mdyn;
    for (size_t i = 0; i < n && i < L.theta0.size(); ++i) L.theta0[i] *= deg;
    for (size_t i = 0; i < n && i < L.Kb.size(); ++i) L.Kb[i] *= mdyn;
    for (size_t i = 0; i < static_cast<size_t>(maxoop > 0 ? maxoop : 0) && i < L.Koop.size(); ++i) L.Koop[i] *= mdyn;
  }
  bool convert_;
};

// Bond geometry of slot k of the moving atom from the bond work array.
struct SlotBond {
  double dr, R;
  Vec3 u;
  Mat3 d2R;
};
SlotBond SlotOf(int k) {
  // The work array is laid out by quantity, 12 slots to a block: for slot 2, dr is entry 2, R
  // entry 14 and the x component of the direction entry 38. It must already hold the current
  // moving atom's bonds.
  const auto at = [k](int block) { return e_dran[static_cast<size_t>(block * 12 + k)]; };
  SlotBond s;
  s.dr = at(0), s.R = at(1);
  s.u = {at(3), at(4), at(5)};
  // Blocks 6 to 11 hold the upper triangle xx, xy, xz, yy, yz, zz; the symmetric matrix uses
  // blocks 7, 8 and 10 twice.
  s.d2R = {at(6), at(7), at(8), at(7), at(9), at(10), at(8), at(10), at(11)};
  return s;
}

// The ordinary angle from the derivatives of its cosine: theta (cosine held inside +-0.99999 so
// that a straight angle still has a finite derivative), dtheta and d2theta.
double OrdinaryTheta(double cosine, const Vec3 &dcos, const Mat3 &d2cos, Vec3 &dth, Mat3 &d2th) {
  // Only a cosine of magnitude 1 or more is replaced. For -1 the sine becomes about 0.00447
  // instead of 0, so the division by it stays finite, and the angle returned is about 179.74
  // degrees, not 180.
  if (std::fabs(cosine) >= 1) cosine = std::copysign(kCosLimit, cosine);
  const double sine = std::sqrt(1 - cosine * cosine);
  bonded::ThetaFromCosine(cosine, sine, dcos, d2cos, dth, d2th);
  return std::acos(cosine);
}

// Adds the ordinary bend of deviation dt with constant Kb.
void AddBend(double Kb, double dt, double sf3, const Vec3 &dth, const Mat3 &d2th) {
  const double t4 = dt * dt * dt * dt;
  // First and second derivative of 0.5 Kb dt^2 (1 + sf dt^4) in dt: Kb dt (1 + 3 sf dt^4) and Kb
  // (1 + 15 sf dt^4). As sf3 already contains the factor 3, the second needs only 5 more.
  const double G = Kb * dt * (1 + sf3 * t4), H = Kb * (1 + 5 * sf3 * t4);
  Mat3 h;
  // Chain rule for a function of theta: slope times d2theta plus curvature times the outer product
  // of dtheta, with k / 3 the row and k % 3 the column.
  for (int k = 0; k < 9; ++k) h[k] = G * d2th[k] + H * dth[k / 3] * dth[k % 3];
  bonded::AddDerivatives(G * dth, h);
}

void DebugSum(const char *label) {
  if (debug)
    DebugEmd(kEmdDrangSum, label, 0.0, 0.0, 0.0, e_derivatives.dx, e_derivatives.dy, e_derivatives.dz);
}

}  // namespace

double angs(double ax, double ay, double az, double bx, double by, double bz, double la, double lb) {
  // The lengths come from the caller and are not checked against the vectors.
  const double d = la * lb;
  // A vector of no length makes no angle; its cosine counts as 0.
  if (!(d > 0)) return std::acos(0.0);
  // Rounding can carry the cosine of a straight or zero angle just past 1, where acos would give
  // NaN; the two tests below return the exact limits instead.
  const double c = (ax * bx + ay * by + az * bz) / d;
  if (c >= 1) return 0;
  if (c <= -1) return std::acos(-1.0);
  return std::acos(c);
}

namespace bonded {

bool angcon(int32_t a, int32_t centre, int32_t b, int32_t *index) {
  const AngleList &L = e_angle;
  // The list stores each angle with end1 < end2, so the ends are put in order first: a call with
  // 7, 3, 5 looks for 5-3-7.
  const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  const size_t n = std::min(static_cast<size_t>(L.numangles > 0 ? L.numangles : 0), L.angles.size());
  // On entry index is the 1-based place to start, and 0 or 1 means the head of the list. The scan
  // only runs forward, so a start past the wanted angle finds nothing; index is then left
  // unchanged.
  for (size_t i = static_cast<size_t>(*index > 1 ? *index - 1 : 0); i < n; ++i) {
    const AngleRecord &r = L.angles[i];
    if (r.end1 == lo && r.end2 == hi && r.centre == centre) {
      *index = static_cast<int32_t>(i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace bonded

// A nonzero fLog also says that the constants are still in file units and must be converted for
// this call; with 0 they must already be in derivative units. Each angle adds its bend and, if it
// has a class, its stretch-bend; both results are 0 when there is nothing to sum.
void ebend(double *bend, double *stretchBend, int32_t fLog) {
  *bend = 0, *stretchBend = 0;
  AngleList &L = e_angle;
  if (fUseAngle == 0 || L.numangles <= 0) return;
  const MolInfo &M = e_molinfo;
  const double sfr = bonded::SexticPerRad4();
  const bool rows = fLogging && fLog != 0;
  // The heading goes out before the conversion below, so the Ksb values print in file units. The
  // rows come after it and therefore divide by kMdynToKcal and multiply by deg.
  if (rows) {
    Log(kEmdBendHeading, L.numangles, L.sf);
    Log(kEmdBendStretchBend);
    Log(kEmdKsb1, L.Ksb[0]);
    Log(kEmdKsb2, L.Ksb[1]);
    Log(kEmdKsb3, L.Ksb[2]);
    Log(kEmdKsb4, L.Ksb[3]);
    Log(kEmdBendColumns);
  }
  // Depends on fLog alone, not on rows: the conversion is needed even when logging is switched
  // off.
  const BendUnits units(fLog != 0);
  const double deg = bonded::kRadToDeg;
  double eb = 0, esb = 0;
  for (int32_t c = 0; c < M.natoms; ++c) {
    const int nb = M.nbonds[static_cast<size_t>(c)];
    if (nb < 2 || nb > 4) continue;
    const int32_t n0 = FirstAngleOf(c, nb);
    if (n0 == 0) continue;
    const int32_t c1 = c + 1;
    const Vec3 C = bonded::Position(c);
    Vec3 v[4];
    double r[4];
    for (int k = 0; k < nb; ++k) {
      // Both arms point from the neighbour to the centre; reversing both leaves the angle between
      // them unchanged.
      v[k] = bonded::Difference(C, bonded::Position(Neighbour(k, c) - 1));
      // Written as a negated comparison so that a NaN length is caught too.
      r[k] = bonded::Norm(v[k]);
      // An angle with an arm of no length has no value.
      if (!(r[k] >= kMinBond)) _Error(bonded::kEmdAtomsCoincide);
    }
    const int32_t type = M.type[static_cast<size_t>(c)];
    const bool trigonal = nb == 3 && type >= 1 && static_cast<size_t>(type) <= OOPList.size() &&
                          OOPList[static_cast<size_t>(type - 1)] != 0;
    // Computed once per centre and shared by its three angles, which pick their values by pair and
    // by the slot of the third neighbour.
    const bonded::TrigonalAngles tri = trigonal ? bonded::TrigonalGeometry(v, r) : bonded::TrigonalAngles{};
    int32_t n = n0;
    int pair = 0;
    for (int k = 0; k < nb; ++k) {
      // n and pair advance in the loop header, so a continue cannot put them out of step. The
      // order (0,1), (0,2) .. (1,2) .. has to match the order of the centre's angles in the list.
      for (int l = k + 1; l < nb; ++l, ++n, ++pair) {
        const size_t a = static_cast<size_t>(n - 1);
        const int32_t i1 = Neighbour(k, c), i2 = Neighbour(l, c);
        const BendInfo &info = L.bendInfo[a];
        const bool oop = trigonal && HasOopRow(info);
        // A term whose atoms are all fixed adds nothing; the trigonal form also moves with the
        // centre's third neighbour.
        const bool fixed3 = Fixed(c1) && Fixed(i1) && Fixed(i2);
        // The three slots add up to 3, so the pair (0,2) leaves slot 1. The value has a meaning
        // only for three neighbours and is used only when oop is set.
        const int third = 3 - k - l;
        if (fixed3 && !(oop && !Fixed(Neighbour(third, c)))) continue;
        const double theta = angs(v[k][0], v[k][1], v[k][2], v[l][0], v[l][1], v[l][2], r[k], r[l]);
        // The stretch-bend uses this ordinary angle even at a trigonal centre, where the bend
        // itself goes by the in-plane angle.
        const double dt = theta - L.theta0[a];
        const int32_t q = StretchBendClass(info);
        double esbAngle = 0;
        // This term moves with the three atoms of the angle only, so it is left out when they are
        // fixed, even if a free third neighbour keeps the trigonal terms alive.
        if (q != 0 && !fixed3) {
          double S = 0;
          // bondA belongs to the lower-numbered end, so pairing it with slot k relies on the
          // neighbour slots being in ascending atom order. A bond number of 0 leaves that stretch
          // out.
          if (info.bondA != 0) S += r[k] - BondR0(info.bondA);
          if (info.bondB != 0) S += r[l] - BondR0(info.bondB);
          esbAngle = L.Ksb[static_cast<size_t>(q - 1)] * dt * S;
          esb += esbAngle;
        }
        const double ksbFile = q != 0 ? L.Ksb[static_cast<size_t>(q - 1)] / kMdynToKcal : 0.0;
        if (oop) {
          const double t = tri.inPlane[pair] - L.theta0[a];
          const double ein = 0.5 * L.Kb[a] * t * t * (1 + sfr * t * t * t * t);
          // The out-of-plane angle is that of the neighbour not in this pair, so the centre's
          // three pairs cover its three neighbours once each.
          const double w = tri.outOfPlane[third];
          const double koop = L.Koop[static_cast<size_t>(info.oopRow - 1)];
          const double eout = 0.5 * koop * w * w * (1 + sfr * w * w * w * w);
          eb += ein + eout;
          if (rows) {
            // This row shows only the stretch-bend, which was not computed for three fixed atoms;
            // the two rows after it still apply.
            if (!fixed3)
              Log(kEmdTrigonalRow, TypeName(i1), i1, TypeName(c1), c1, TypeName(i2), i2, theta * deg,
                  L.theta0[a] * deg, ksbFile, esbAngle);
            Log(kEmdInPlaneRow, i1, c1, i2, tri.inPlane[pair] * deg, L.theta0[a] * deg, L.Kb[a] / kMdynToKcal, ein);
            const int32_t m1 = Neighbour(third, c);
            Log(kEmdOutOfPlaneRow, c1, m1, c1, w * deg, koop / kMdynToKcal, eout);
          }
        } else {
          const double e = 0.5 * L.Kb[a] * dt * dt * (1 + sfr * dt * dt * dt * dt);
          eb += e;
          if (rows) {
            if (q != 0)
              Log(kEmdBendStretchBendRow, TypeName(i1), i1, TypeName(c1), c1, TypeName(i2), i2, theta * deg,
                  L.theta0[a] * deg, L.Kb[a] / kMdynToKcal, e, ksbFile, esbAngle);
            else
              Log(kEmdBendRow, TypeName(i1), i1, TypeName(c1), c1, TypeName(i2), i2, theta * deg, L.theta0[a] * deg,
                  L.Kb[a] / kMdynToKcal, e);
          }
        }
      }
    }
  }
  *bend = eb, *stretchBend = esb;
}

namespace bonded {

// Adds the derivatives of every angle centred on the moving atom. The constants are read as they
// stand, so they must be in derivative units before the call. Angles whose run does not fit the
// list are skipped without an error.
void BendAsCentre(int32_t atomIndex) {
  const MolInfo &M = e_molinfo;
  const AngleList &L = e_angle;
  const int nb = M.nbonds[static_cast<size_t>(atomIndex)];
  if (nb < 2 || nb > 4) return;
  const int32_t n0 = FirstAngleOf(atomIndex, nb);
  if (n0 == 0) return;
  const double sf3 = SexticDerivative();
  // Carried from one angle of the centre to the next. Once its state is -1 the out-of-plane code
  // is not called again here, and the remaining angles get the ordinary bend.
  TrigonalState plane;
  int32_t n = n0;
  for (int i = 0; i < nb; ++i) {
    for (int j = i + 1; j < nb; ++j, ++n) {
      const size_t a = static_cast<size_t>(n - 1);
      const BendInfo &info = L.bendInfo[a];
      bool takenOver = false;
      if (nb == 3 && HasOopRow(info) && plane.state != -1)
        takenOver = TrigonalAsCentre(atomIndex + 1, Neighbour(i, atomIndex), Neighbour(j, atomIndex),
                                     Neighbour(3 - i - j, atomIndex), n, plane);
      const SlotBond si = SlotOf(i), sj = SlotOf(j);
      Vec3 dcos, dth;
      Mat3 d2cos, d2th;
      // Both arms move with the centre, hence the identity for both; the two null pointers say
      // that the arms have no second derivatives.
      const double cosine = CosineDerivatives(derivr[static_cast<size_t>(i)], derivr[static_cast<size_t>(j)],
                                              kIdentity, kIdentity, nullptr, nullptr, dcos, d2cos);
      const double dt = OrdinaryTheta(cosine, dcos, d2cos, dth, d2th) - L.theta0[a];
      // Only the bend is replaced by the out-of-plane code; theta and its derivatives are still
      // needed for the stretch-bend below.
      if (!takenOver) AddBend(L.Kb[a], dt, sf3, dth, d2th);
      const int32_t q = StretchBendClass(info);
      if (q == 0) continue;
      const double ksb = L.Ksb[static_cast<size_t>(q - 1)];
      const double wi = info.bondA != 0 ? 1.0 : 0.0, wj = info.bondB != 0 ? 1.0 : 0.0;
      // The energy is dt times S, with S the stretch sum times ksb. The product rule gives the
      // gradient S dtheta + dt dS, and the second derivatives add the two cross products of dtheta
      // and dS, which keep the matrix symmetric.
      const double S = ksb * (wi * si.dr + wj * sj.dr);
      const Vec3 dS = ksb * (wi * si.u + wj * sj.u);
      Mat3 h;
      for (int k = 0; k < 9; ++k)
        h[k] = S * d2th[k] + ksb * dt * (wi * si.d2R[k] + wj * sj.d2R[k]) + dth[k / 3] * dS[k % 3] +
               dS[k / 3] * dth[k % 3];
      AddDerivatives(S * dth + dt * dS, h);
    }
  }
  DebugSum("L90");
}

// Covers the angles in which the moving atom is an end: each neighbour J is taken as the centre
// and each other neighbour Lx of J as the far end. As in BendAsCentre, the constants must already
// be in derivative units.
void BendAsEnd(int32_t atomIndex) {
  const MolInfo &M = e_molinfo;
  const AngleList &L = e_angle;
  const int32_t m1 = atomIndex + 1;
  const double sf3 = SexticDerivative();
  const int nb = M.nbonds[static_cast<size_t>(atomIndex)];
  for (int s = 0; s < nb && s < kMaxNeighbours; ++s) {
    const int32_t J = Neighbour(s, atomIndex);
    const int nJ = M.nbonds[static_cast<size_t>(J - 1)];
    if (nJ < 2 || nJ > 4) continue;
    const SlotBond sa = SlotOf(s);
    const Vec3 &va = derivr[static_cast<size_t>(s)];
    const Vec3 PJ = Position(J - 1);
    // Starts afresh for each centre J, since it describes the plane of that centre.
    TrigonalState plane;
    for (int t = 0; t < nJ; ++t) {
      const int32_t Lx = Neighbour(t, J - 1);
      if (Lx == m1) continue;
      const Vec3 vb = Difference(Position(Lx - 1), PJ);
      const double Rb = Norm(vb);
      if (!(Rb >= kMinBond)) _Error(kEmdAtomsCoincide);
      // Starting at J's own first angle saves scanning the whole list; a stored 0 starts at its
      // head.
      int32_t n = static_cast<size_t>(J - 1) < L.firstAngle.size() ? L.firstAngle[static_cast<size_t>(J - 1)] : 1;
      // An angle missing from the list is fatal here, whereas BendAsCentre passes over the centre.
      if (!angcon(m1, J, Lx, &n) || static_cast<size_t>(n) > L.bendInfo.size())
        _Error(kEmdNoBendConstant, J, "iatom", "ia", "ic");
      const size_t a = static_cast<size_t>(n - 1);
      const BendInfo &info = L.bendInfo[a];
      // The stretch-bend's first bond belongs to the lower-numbered end.
      const int32_t bondM = m1 < Lx ? info.bondA : info.bondB, bondL = m1 < Lx ? info.bondB : info.bondA;
      bool takenOver = false;
      if (nJ == 3 && HasOopRow(info) && plane.state != -1) takenOver = TrigonalAsNeighbour(m1, J, Lx, n, plane);
      Vec3 dcos, dth;
      Mat3 d2cos, d2th;
      // Only the arm to the moving atom changes, so the other gets a zero matrix.
      const double cosine = CosineDerivatives(va, vb, kIdentity, kZero3, nullptr, nullptr, dcos, d2cos);
      const double dt = OrdinaryTheta(cosine, dcos, d2cos, dth, d2th) - L.theta0[a];
      if (!takenOver) AddBend(L.Kb[a], dt, sf3, dth, d2th);
      const int32_t q = StretchBendClass(info);
      if (q == 0) continue;
      const double ksb = L.Ksb[static_cast<size_t>(q - 1)];
      const double wa = bondM != 0 ? 1.0 : 0.0, wb = bondL != 0 ? 1.0 : 0.0;
      // The bond J-Lx does not move with this atom: its stretch counts in S but gives no
      // derivative of its own, so below only the moving atom's bond supplies direction and
      // curvature terms.
      const double S = ksb * (wa * sa.dr + wb * (Rb - BondR0(bondL)));
      Mat3 h;
      for (int k = 0; k < 9; ++k)
        h[k] = S * d2th[k] + wa * ksb * (dt * sa.d2R[k] + dth[k / 3] * sa.u[k % 3] + sa.u[k / 3] * dth[k % 3]);
      AddDerivatives(S * dth + (wa * ksb * dt) * sa.u, h);
    }
    DebugSum("L150");
  }
}

}  // namespace bonded
}  // namespace mech
