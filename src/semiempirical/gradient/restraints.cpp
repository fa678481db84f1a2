/*
 * Evaluates harmonic penalties on positions, distances, angles and torsions, with their analytic
 * derivatives. EDRestraint walks the job's lists, turns atom indices into views of the global
 * coordinates and gradient, and hands them to the term for the record's kind. Each term adds
 * derivatives straight into the rows it is given and returns its energy, scaled by Share; the
 * derivatives are left unscaled because a process writes only its own atoms' rows. Energies go
 * into the results record and into et.
 */
#include "semiempirical/gradient/restraints.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr EMD kEmdSamePosition = 0x6101;
constexpr EMD kEmdRestraintAtom = 0x6119;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
const char *const kListNames[NUM_RESTRAINT_KINDS] = {"tether", "distance", "angle", "torsion"};

struct Vec {
  double x, y, z;
};
Vec operator-(const Vec &a, const Vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, const Vec &a) { return {s * a.x, s * a.y, s * a.z}; }
Vec operator+(const Vec &a, const Vec &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec &a, const Vec &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec At(const RestraintAtom &a) { return {a.xyz[0], a.xyz[1], a.xyz[2]}; }
// An atom without a row drops its increment, so the terms can add for all their atoms
// unconditionally.
void Add(const RestraintAtom &a, const Vec &v) {
  if (!a.row) return;
  a.row[0] += v.x;
  a.row[1] += v.y;
  a.row[2] += v.z;
}

// The share of a restraint's energy that this process counts: 1 / (m - n + 1) for m atoms of
// which n have a row here or are not quantum atoms (with one process every factor is 1).
double Share(std::initializer_list<const RestraintAtom *> atoms) {
  // Two quantum atoms with one row here give m = 2, n = 1 and a factor of 0.5. The table ends at
  // index 4, so a four-atom term needs at least one atom counted in n; EDRestraint ensures this by
  // skipping restraints without a row here.
  static constexpr double kFactor[5] = {1.0, 1.0, 0.5, 0.3333333333333, 0.25};
  int n = 0, m = 0;
  for (const RestraintAtom *a : atoms) {
    ++m;
    if (a->row || a->unselected != 0) ++n;
  }
  return kFactor[m - n + 1];
}

// cos clamped into [-1, 1] with its angle.
double Angle(double &c) {
  // The clamped cosine is written back because callers go on to take sqrt(1 - c * c), which
  // rounding just above 1 would turn into NaN.
  if (c >= 1.0) {
    c = 1.0;
    return 0.0;
  }
  if (c <= -1.0) {
    c = -1.0;
    return kPi;
  }
  return std::acos(c);
}

}  // namespace

double EDStretch(const RestraintAtom &A, const RestraintAtom &B, double k, double r0) {
  const Vec d = At(A) - At(B);
  const double r = std::sqrt(Dot(d, d));
  const double E = k * (r - r0) * (r - r0) * Share({&A, &B});
  // c is (dE/dr) / r, so c * d is the gradient on A. With a zero target the r cancels, leaving 2k
  // and no division. For k = 10, r0 = 1.5, r = 2: c = 5 and the gradient has length 10.
  double c = 2.0 * k;
  if (r0 != 0.0) {
    if (r < 1e-6) {
      szErrorFileGlobal = "edstr";
      _Error(kEmdSamePosition);
    }
    c = 2.0 * k * (r - r0) / r;
  }
  Add(A, c * d);
  Add(B, -c * d);
  return E;
}

double EDBend(const RestraintAtom &A, const RestraintAtom &B, const RestraintAtom &C, double k, double theta0) {
  const Vec u = At(C) - At(B), w = At(B) - At(A);
  const double uu = Dot(u, u), ww = Dot(w, w);
  const double D = std::sqrt(uu) * std::sqrt(ww);
  if (D < 1e-12) {
    szErrorFileGlobal = "edben";
    _Error(kEmdSamePosition);
  }
  // The minus sign is needed because w points from A towards the apex, while u points away from
  // it.
  double c = -Dot(u, w) / D;
  const double theta = Angle(c);
  const double E = k * (theta - theta0) * (theta - theta0) * Share({&A, &B, &C});
  double s = std::sqrt(1.0 - c * c);
  if (s < 1e-6) s = 1e-6;
  // L is dE/d(cos theta); the floor on s keeps it finite for a straight or folded angle.
  const double L = -2.0 * k * (theta - theta0) / s;
  const Vec GA = L * ((1.0 / D) * u + (c / ww) * w);
  const Vec GC = -L * ((1.0 / D) * w + (c / uu) * u);
  Add(A, GA);
  Add(C, GC);
  // The apex takes the opposite of both ends, so the term exerts no net force.
  Add(B, -1.0 * (GA + GC));
  return E;
}

double EDImproper(const RestraintAtom &A, const RestraintAtom &B, const RestraintAtom &C, const RestraintAtom &D,
                  double k, double phi0, int signedTorsion) {
  const Vec a1 = At(B) - At(A), a2 = At(C) - At(B), a3 = At(D) - At(C);
  const Vec M = Cross(a2, a1), N = Cross(a3, a2);
  const double MM = Dot(M, M), NN = Dot(N, N);
  double P = MM * NN;
  // The negated test also catches NaN, which a plain comparison with the floor would let through.
  if (!(P > 1e-6)) P = 1e-6;
  double c = Dot(M, N) / std::sqrt(P);
  double phi = Angle(c);
  double s = std::sqrt(1.0 - c * c);
  if (s < 1e-6) s = 1e-6;
  if (signedTorsion) {
    // The cosine alone cannot tell phi from -phi; the side is read along the central bond a2. s
    // changes sign with phi so that X below remains the derivative with respect to the cosine.
    if (Dot(Cross(M, N), a2) < 0.0) {
      phi = -phi;
      s = -s;
    }
  } else {
    phi0 = std::fabs(phi0);
  }
  // Takes the short way round: phi = 2.967 against phi0 = -2.967 differs by 5.934, which becomes
  // -0.349.
  double dphi = std::fmod(phi - phi0, kTwoPi);
  if (dphi < -kPi) dphi += kTwoPi;
  if (dphi > kPi) dphi -= kTwoPi;
  const double E = k * dphi * dphi * Share({&A, &B, &C, &D});

  double X = -2.0 * k * dphi / s;
  // Near phi = 0 with a zero target, phi / sin(phi) is replaced by its series 1 + phi^2 / 6. At
  // phi = 0 the plain quotient would give 0 instead of the limit -2k.
  if (std::fabs(phi) <= 0.10471975511965977 && std::fabs(phi0) <= 1e-6) X = -k * (2.0 + phi * phi * 0.3333333333333);
  const double t = X / std::sqrt(P);
  const double tM = c * X / (MM > 1e-6 ? MM : 1e-6), tN = c * X / (NN > 1e-6 ? NN : 1e-6);
  if (A.row || B.row || C.row) {
    // QM is the derivative of E with respect to the normal M, which depends on A, B and C only; QN
    // below does the same for N with B, C and D. The cross products carry it to the atoms, and
    // each block's three increments sum to zero.
    const Vec QM = t * N - tM * M;
    Add(A, Cross(a2, QM));
    Add(B, -1.0 * Cross(At(C) - At(A), QM));
    Add(C, Cross(a1, QM));
  }
  if (B.row || C.row || D.row) {
    const Vec QN = t * M - tN * N;
    Add(B, Cross(a3, QN));
    Add(C, -1.0 * Cross(At(D) - At(B), QN));
    Add(D, Cross(a2, QN));
  }
  return E;
}

void analytic_gradient::EDRestraint() {
  ComResultsRecord &r = ComResults;
  r.rTetherRestraintEnergy = r.rStretchRestraintEnergy = r.rBendRestraintEnergy = r.rTorsionRestraintEnergy = 0.0;
  const auto view = [](int i) {
    RestraintAtom a;
    a.xyz = &datom[3 * static_cast<size_t>(i)];
    a.unselected = atom[static_cast<size_t>(i)].unselected;
    const int position = AtomIndex[static_cast<size_t>(i)];
    // Rows exist only for positions in this task's range, and gradient starts at the first of
    // them.
    if (position >= task->iatbegin && position <= task->iatend)
      a.row = &gradient[3 * static_cast<size_t>(position - task->iatbegin)];
    return a;
  };
  for (int q = 0; q < NUM_RESTRAINT_KINDS; ++q) {
    const size_t count = std::min(static_cast<size_t>(std::max(rgcNumRestraints[q], 0)), preRestraint[q].size());
    for (size_t n = 0; n < count; ++n) {
      const RestraintRecord &rec = preRestraint[q][n];
      if (rec.kind < kTether || rec.kind > kTorsion) continue;
      const int m = kRestraintAtoms[rec.kind];
      RestraintAtom a[4];
      bool any = false;
      for (int j = 0; j < m; ++j) {
        // Must precede view, which indexes the coordinate and atom arrays unchecked.
        if (rec.atoms[j] < 0 || rec.atoms[j] >= natoms)
          _Error(kEmdRestraintAtom, static_cast<long>(n) + 1, kListNames[q], static_cast<long>(rec.atoms[j]) + 1,
                 natoms);
        a[j] = view(rec.atoms[j]);
        any = any || a[j].row;
      }
      const double k = rec.rForceConstant;
      double E = 0.0;
      switch (rec.kind) {
        case kTether: {
          // The continue statements in this switch leave the record altogether, so et is not
          // touched either.
          if (!a[0].row) continue;
          const double point[3] = {rec.rTarget, rec.rTargetY, rec.rTargetZ};
          RestraintAtom fixedPoint;
          fixedPoint.xyz = point;
          // Marking the point as non-quantum makes Share return 1, so the process holding the atom
          // counts the whole tether energy.
          fixedPoint.unselected = 1;
          E = EDStretch(a[0], fixedPoint, k, 0.0);
          r.rTetherRestraintEnergy += E;
          break;
        }
        case kDistance:
          if (!any) continue;
          E = EDStretch(a[0], a[1], k, rec.rTarget);
          r.rStretchRestraintEnergy += E;
          break;
        case kAngle:
          if (!any) continue;
          E = EDBend(a[0], a[1], a[2], k, rec.rTarget);
          r.rBendRestraintEnergy += E;
          break;
        default:
          if (!any) continue;
          E = EDImproper(a[0], a[1], a[2], a[3], k, rec.rTarget, 1);
          r.rTorsionRestraintEnergy += E;
          break;
      }
      et += E;
    }
  }
}
