// The Z-matrix of the selected molecule (nearest-atom connectivity, bond lengths, bond angles
// and torsions from the working coordinates), its geometry routines, its log table, and the
// Cartesian step of eigenvector following and synchronous transit.
#include <algorithm>
#include <cmath>

#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/zmatrix_walk.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegrees = 57.29577951308232;

const double *Coords(int a) { return &datom[3 * static_cast<size_t>(a)]; }

}  // namespace

void BondLength(int a, int b, double *r) {
  const double *p = Coords(a), *q = Coords(b);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  *r = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Gets the angle at b from the three distances by the law of cosines: sides 3 and 4 with 5 between
// their ends give cosine 0, a right angle.
void BondAngle(int a, int b, int c, double *angle) {
  double ab, bc, ac;
  BondLength(a, b, &ab);
  BondLength(b, c, &bc);
  BondLength(a, c, &ac);
  const double dab = ab * ab, dbc = bc * bc, dac = ac * ac;
  const double G = std::sqrt(dab * dbc);
  double cosine = std::fabs(G) > 1e-10 ? 0.5 * (dab + dbc - dac) / G : 1e10;
  cosine = std::clamp(cosine, -1.0, 1.0);
  *angle = std::acos(cosine);
}

void Dangle(double a1, double a2, double b1, double b2, double *angle) {
  // A vector of almost no length has no direction, and normalising it would divide by zero, so the
  // angle is taken as 0.
  if ((std::fabs(a1) < 1e-6 && std::fabs(a2) < 1e-6) || (std::fabs(b1) < 1e-6 && std::fabs(b2) < 1e-6)) {
    *angle = 0;
    return;
  }
  const double ra = std::sqrt(a1 * a1 + a2 * a2), rb = std::sqrt(b1 * b1 + b2 * b2);
  a1 /= ra, a2 /= ra, b1 /= rb, b2 /= rb;
  double theta = std::acos(std::clamp(a1 * b1 + a2 * b2, -1.0, 1.0));
  if (std::fabs(theta) < 0.0004) theta = 0;
  // acos cannot tell the two turning senses apart; the sign of the cross product does. For a = (1,
  // 0) and b = (0, 1) it is positive, so theta goes from pi/2 to 3 pi/2 and the result is -3 pi/2,
  // which Dihedral raises by a full turn to pi/2.
  if (a1 * b2 - a2 * b1 > 0) theta = kTwoPi - theta;
  *angle = -theta;
}

// Puts c at the origin, turns the axis b - c onto z and measures the angle between the xy
// projections of d and a. That angle is the torsion, because the components along the axis no
// longer count.
void Dihedral(int a, int b, int c, int d, double *angle) {
  const double *pa = Coords(a), *pb = Coords(b), *pc = Coords(c), *pd = Coords(d);
  double u[3], v[3], w[3];
  for (int x = 0; x < 3; ++x) {
    u[x] = pa[x] - pc[x];
    v[x] = pb[x] - pc[x];
    w[x] = pd[x] - pc[x];
  }
  const double L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Coincident b and c leave no axis: the torsion is undefined and taken as 0.
  if (!(L > 0)) {
    *angle = 0;
    return;
  }
  const double cosA = std::clamp(v[2] / L, -1.0, 1.0);
  const double sinA2 = 1 - cosA * cosA;
  // This is the length of the axis's projection on the xy plane. It divides the components below,
  // so a nearly vertical axis has to take the other branch.
  const double s = sinA2 > 0 ? L * std::sqrt(sinA2) : 0;
  double ux, wx, uy, wy, sinT;
  if (sinA2 > 0 && s > 1e-9) {
    // Turn the axis b - c about z into the yz plane, then about x onto z.
    const double cosP = v[1] / s, sinP = v[0] / s;
    ux = u[0] * cosP - u[1] * sinP;
    wx = w[0] * cosP - w[1] * sinP;
    uy = u[0] * sinP + u[1] * cosP;
    wy = w[0] * sinP + w[1] * cosP;
    sinT = (v[0] * sinP + v[1] * cosP) / L;
  } else {
    // The axis already lies along z, so no turn about z is needed or defined. If it points down,
    // cosA is -1 and the lines below flip y, which keeps the sense of the torsion.
    ux = u[0], wx = w[0], uy = u[1], wy = w[1];
    sinT = 0;
  }
  const double uy2 = uy * cosA - u[2] * sinT;
  const double wy2 = wy * cosA - w[2] * sinT;
  double t;
  Dangle(wx, wy2, ux, uy2, &t);
  if (t < 0) t += kTwoPi;
  if (t >= 6.2831853 || t == 0) t = 0;  // a full turn, and -0, are 0
  *angle = t;
}

void InitialInternal() {
  nPhoneyAtoms = 0;
  fCon = GammaFamily() ? 0.52917725 : 1.0;
  const int S = std::clamp(SelectedAtoms, 0, static_cast<int>(task->indexreal.size()));
  // At least three records exist even for one or two atoms, because the first three are cleared by
  // index at the end.
  const size_t room = static_cast<size_t>(std::max(S, 3));
  if (zmt.size() < room) zmt.resize(room);
  std::fill(zmt.begin(), zmt.end(), ZMatrixEntry{});
  zmtPosition.assign(room, 0);
  int k = 0;
  for (int p = 0; p < S; ++p) {
    const int a = task->indexreal[static_cast<size_t>(p)] - 1;
    if (atom[static_cast<size_t>(a)].atnum < 1) {
      ++nPhoneyAtoms;
      continue;
    }
    ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    // Provisional references: they make the copies below valid while the matrix is short.
    z.na = 2, z.nb = 3, z.nc = 4;
    zmtPosition[static_cast<size_t>(k)] = p;
    if (k >= 1) {
      double best = 1e30;
      int j = 0;
      for (int e = 0; e < k; ++e) {
        double r;
        BondLength(a, task->indexreal[static_cast<size_t>(zmtPosition[static_cast<size_t>(e)])] - 1, &r);
        // The strict comparison keeps the earliest record when distances tie.
        if (r < best) best = r, j = e;
      }
      // The new atom takes its nearest predecessor as na and inherits that record's na and nb as
      // its own nb and nc. If record 4 is nearest to record 1, whose provisional values are 2, 3,
      // 4, it gets na = 1, nb = 2, nc = 3, which are three distinct earlier records.
      const ZMatrixEntry &near = zmt[static_cast<size_t>(j)];
      const int na = j + 1, nb = near.na, nc = near.nb;
      z.na = na;
      if (k >= 2) z.nb = nb;
      if (k >= 3) z.nc = nc;
    }
    ++k;
  }
  // Counting these as phoney keeps SelectedAtoms - nPhoneyAtoms equal to the records filled: 5
  // selected, 4 listed and one of those without a positive atnum leave 3.
  nPhoneyAtoms += std::max(SelectedAtoms - S, 0);  // positions the task list lacks
  // The undefined references can be cleared only after the loop, since later records copy the
  // provisional values from the first ones.
  zmt[0].na = zmt[0].nb = zmt[0].nc = 0;
  zmt[1].nb = zmt[1].nc = 0;
  zmt[2].nc = 0;
  if (debug)
    for (int r = 0; r < k; ++r) {
      const ZMatrixEntry &z = zmt[static_cast<size_t>(r)];
      FormatTo(debugbuff, sizeof debugbuff, "atom = %3d   na = %3d   nb = %3d   nc = %3d", r + 1, z.na, z.nb, z.nc);
      LogPrint(debugbuff);
    }
}

void DeterminenFreedoms() {
  // The visitor does nothing; only the count returned by the walk is wanted.
  nFreedoms = ForEachInternalCoordinate([](int, InternalKind, int) {});
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Total number of freedoms = %d.", nFreedoms);
    LogPrint(debugbuff);
  }
}

void XYZToInternal() {
  const int n = ZMatrixRecords();
  // Record k + 1 gains a length from the second record on, an angle from the third and a torsion
  // from the fourth, matching the references that InitialInternal leaves defined.
  for (int k = 1; k < n; ++k) {
    ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    const int A = ZMatrixAtom(k + 1), NA = ZMatrixAtom(z.na);
    BondLength(A, NA, &z.rBondLength);
    if (k < 2) continue;
    const int NB = ZMatrixAtom(z.nb);
    BondAngle(A, NA, NB, &z.rBondAngle);
    if (k < 3) continue;
    // A torsion reference nearly in line with NA-NB gives no plane: look for a better one.
    double tol = 0.2617994, angle;
    BondAngle(NA, NB, ZMatrixAtom(z.nc), &angle);
    // Takes as nc the earlier record closest to NB whose angle at NB is more than 15 degrees from
    // both 0 and 180. If none qualifies, the margin drops once to 5 degrees; if that fails too,
    // the old nc stays.
    if (angle > 3.1415926 - tol || angle < tol) {
      for (;;) {
        double best = 100.0;
        for (int e = 0; e < k; ++e) {
          if (e == z.na - 1 || e == z.nb - 1) continue;
          const int E = ZMatrixAtom(e + 1);
          double r;
          BondLength(NB, E, &r);
          if (!(r < best)) continue;
          BondAngle(NA, NB, E, &angle);
          if (angle > tol && angle < 3.1415926 - tol) {
            best = r;
            z.nc = e + 1;
          }
        }
        // The tol test lets the relaxation happen only once; without it the loop would never end
        // when no record qualifies.
        if (best > 99 && tol > 0.1) {
          tol = 0.087266;
          continue;
        }
        break;
      }
    }
    Dihedral(A, NA, NB, ZMatrixAtom(z.nc), &z.rTorsionAngle);
  }
  if (zmt.size() >= 3) {
    zmt[0].rBondLength = zmt[0].rBondAngle = zmt[0].rTorsionAngle = 0;
    zmt[1].rBondAngle = zmt[1].rTorsionAngle = 0;
    zmt[2].rTorsionAngle = 0;
  }
  if (debug) PrintIntCoords();
}

void PrintIntCoords() {
  if (!fLogging) return;
  LogPrint("\nInternal Coordinates:\n");
  LogPrint(
      "Atm   Z     Bond Length    Bond Angle  Torsion Angle\n(I)            NA:I        NB:NA:I        "
      "NC:NB:NA:I    NA  NB  NC\n");
  const int n = ZMatrixRecords();
  for (int k = 0; k < n; ++k) {
    const ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    const int p = zmtPosition[static_cast<size_t>(k)];
    const int a = ZMatrixAtom(k + 1);
    double angle = z.rBondAngle * kDegrees;
    double torsion = z.rTorsionAngle * kDegrees;
    angle -= 360.0 * std::trunc(angle / 360.0);
    if (angle < 0) angle += 360.0;
    // An angle beyond 180 is the same geometry as its mirror with the torsion half a turn on: 200
    // and 10 become 160 and 190, and the wrap below prints the torsion as -170.
    if (angle > 180.0) {
      angle = 360.0 - angle;
      torsion += 180.0;
    }
    const double half = torsion < 0 ? -0.499999999 : 0.499999999;
    // Brings the torsion to within half a turn of zero: 270 becomes -90, while 180 stays 180
    // because the offset is just under one half.
    torsion -= 360.0 * std::trunc(torsion / 360.0 + half - 1e-9);
    // The first column is the number from indexreal, but NA, NB and NC are record numbers, so the
    // two need not agree.
    FormatTo(debugbuff, sizeof debugbuff, "%3d %3d    %12.6f  %12.6f  %12.6f   %3d %3d %3d",
             task->indexreal[static_cast<size_t>(p)], atom[static_cast<size_t>(a)].atnum, z.rBondLength * fCon, angle,
             torsion, z.na, z.nb, z.nc);
    LogPrint(debugbuff);
  }
}

void UpdateXYZCoords(const double *step) {
  const int32_t last = std::min<int32_t>(task->iatend, static_cast<int32_t>(task->indexreal.size()));
  int moved = 0;
  for (int32_t p = std::max<int32_t>(task->iatbegin, 1); p <= last; ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
    const AtomRecord &r = atom[static_cast<size_t>(a)];
    // Skipped before moved advances, because step has no values for such atoms: with positions 1
    // to 3 and the second unselected, the third takes step elements 3 to 5. The count starts at
    // this node's first position, so step must start there as well.
    if (r.unselected != 0) continue;
    double *x = &datom[3 * static_cast<size_t>(a)];
    const double *d = step + 3 * static_cast<size_t>(moved++);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "atom %d  z = %d  oldx = %f  oldy = %f  oldz = %f", a, r.atnum, x[0], x[1],
               x[2]);
      LogPrint(debugbuff);
    }
    for (int c = 0; c < 3; ++c) x[c] += d[c];
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "newx = %15.7f  newy = %15.7f  newz = %15.7f", x[0], x[1], x[2]);
      LogPrint(debugbuff);
    }
  }
}
