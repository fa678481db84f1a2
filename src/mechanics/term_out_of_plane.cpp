// Out-of-plane bending at trigonal centres. The centre is projected onto the plane of its three
// neighbours; each of its angles is bent in the plane, at the projected point P, and the bond to
// the angle's third neighbour is bent out of the plane (the angle between the bond and the
// plane). TrigonalGeometry gives these angles for the energy; the rest gives their derivatives
// with respect to one moving atom, the centre or one of its neighbours.
#include <cmath>
#include <cstddef>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/term_bonded.hpp"
#include "mechanics/terms.hpp"

namespace mech {

namespace bonded {

namespace {

// Within this distance (Angstrom) of the plane of its neighbours a centre counts as planar.
constexpr double kPlanar = 0.000015;
// Below these a vector (Angstrom) or the normal of the plane (Angstrom^2, squared) has no
// direction: the angle or the plane is not defined.
constexpr double kMinLength = 1e-10;
constexpr double kMinNormal2 = 1e-20;
// An angle this close to 0 or 180 degrees (1 - cos^2 below it) adds no derivatives.
constexpr double kMinSine2 = 1e-6;

// The trigonal work record: the centre, the three atoms of the current call (the moving one
// first unless the centre moves) with their positions about the centre, the projected point and
// its derivatives with respect to the moving atom.
struct TrigonalWork {
  int32_t centre = 0;
  int32_t atoms[3] = {0, 0, 0};
  Vec3 pos[3]{};
  Vec3 P{};
  bool matricesSet = false;
  bool centreMoves = false;
  Mat3 dP{};
  Ten3 d2P{};
};
TrigonalWork e_dnpln;

// The plane work record: unit normal, signed distance of the centre from the plane, inverse
// length of the unnormalised normal, the centre's position and the projection I - n n^T.
struct PlaneWork {
  Vec3 normal{};
  double h = 0;
  double invLength = 0;
  Vec3 centre{};
  Mat3 projection{};
};
PlaneWork e_derivp;

// Sets the work record's three atoms and their positions (image nearest the centre).
void SetAtoms(int32_t first, int32_t second, int32_t third) {
  const int32_t a[3] = {first, second, third};
  for (int k = 0; k < 3; ++k) {
    e_dnpln.atoms[k] = a[k];
    e_dnpln.pos[k] = e_derivp.centre + Difference(Position(a[k] - 1), e_derivp.centre);
  }
}

int32_t Neighbour(int k, int32_t atom1) {
  return e_molinfo.neighbour[static_cast<size_t>(k)][static_cast<size_t>(atom1 - 1)];
}

// Constants of the 1-based angle n: Kb, theta0 and its out-of-plane constant (0 without a row).
double KbOf(int32_t n) { return e_angle.Kb[static_cast<size_t>(n - 1)]; }
double Theta0Of(int32_t n) { return e_angle.theta0[static_cast<size_t>(n - 1)]; }
double KoopOf(int32_t n) {
  const int32_t row = e_angle.bendInfo[static_cast<size_t>(n - 1)].oopRow;
  return row >= 1 && static_cast<size_t>(row) <= e_angle.Koop.size() ? e_angle.Koop[static_cast<size_t>(row - 1)] : 0.0;
}

// The angle between a and b and its derivatives with respect to the moving atom, from the
// vectors' Jacobians and second derivatives; false for an angle too close to 0 or 180 degrees
// (or a vector of no length), which then adds nothing.
bool dtheta(const Vec3 &a, const Vec3 &b, const Mat3 &ja, const Mat3 &jb, const Ten3 *ha, const Ten3 *hb,
            double &theta, Vec3 &dth, Mat3 &d2th) {
  const double la = Norm(a), lb = Norm(b);
  if (!(la >= kMinLength && lb >= kMinLength)) return false;
  const double c0 = Dot(a, b) / (la * lb);
  if (1 - c0 * c0 < kMinSine2) return false;
  Vec3 dcos;
  Mat3 d2cos;
  const double c = CosineDerivatives(a, b, ja, jb, ha, hb, dcos, d2cos);
  ThetaFromCosine(c, std::sqrt(1 - c * c), dcos, d2cos, dth, d2th);
  theta = std::acos(c);
  return true;
}

// 1 - t cot t, accurate also for small t (its series t^2/3 + t^4/45 + 2 t^6/945 + t^8/4725).
double OneMinusTCotT(double t) {
  const double t2 = t * t;
  if (t2 < 1e-2) return t2 * (1.0 / 3 + t2 * (1.0 / 45 + t2 * (2.0 / 945 + t2 / 4725)));
  return 1 - t / std::tan(t);
}

// The derivatives of K w^2/2 (1 + sf3 w^4/3) for an angle w near 0, where dw = -dcos / sin w is
// 0/0: the energy stays smooth there (w^2 is), and so do its derivatives written through the
// cosine: the gradient -K f (w / sin w) dcos with f = 1 + sf3 w^4, the block
// -K f (w / sin w) d2cos + K [(1 - w cot w) + sf3 w^4 (5.00001 - w cot w)] / sin^2 w dcos dcos^T.
// Used for the out-of-plane angles, whose natural value is 0: left out, a planar centre would
// lose the whole restoring force of its bonds within 0.001 rad of the plane, and no optimiser
// could settle it there.
void AddSmallAngleTerm(const Vec3 &a, const Vec3 &b, const Mat3 &ja, const Mat3 &jb, const Ten3 *ha, const Ten3 *hb,
                       double K, double sf3) {
  Vec3 dcos;
  Mat3 d2cos;
  CosineDerivatives(a, b, ja, jb, ha, hb, dcos, d2cos);
  const double sine = Norm(Cross(a, b)) / (Norm(a) * Norm(b));
  const double w = std::atan2(sine, Dot(a, b) / (Norm(a) * Norm(b))), w4 = w * w * w * w;
  const double ratio = sine > 0 ? w / sine : 1.0;  // w / sin w
  const double f = 1 + sf3 * w4;
  // (1 - w cot w) / sin^2 w -> 1/3 and w^4 / sin^2 w -> 0 as w -> 0.
  const double over = sine > 0 ? (OneMinusTCotT(w) + sf3 * w4 * (5.00001 - (1 - OneMinusTCotT(w)))) / (sine * sine)
                               : 1.0 / 3;
  Mat3 h;
  for (int k = 0; k < 9; ++k) h[k] = K * (-f * ratio * d2cos[k] + over * dcos[k / 3] * dcos[k % 3]);
  AddDerivatives((-K * f * ratio) * dcos, h);
}

// Adds K t (1 + sf3 t^4) times the angle's gradient, t = angle - offset, and the matching block.
void AddAngleTerm(const Vec3 &a, const Vec3 &b, const Mat3 &ja, const Mat3 &jb, const Ten3 *ha, const Ten3 *hb,
                  double K, double offset, double sf3) {
  if (offset == 0) {
    const double la = Norm(a), lb = Norm(b);
    if (!(la >= kMinLength && lb >= kMinLength)) return;
    const double c0 = Dot(a, b) / (la * lb);
    if (c0 > 0 && 1 - c0 * c0 < kMinSine2) {
      AddSmallAngleTerm(a, b, ja, jb, ha, hb, K, sf3);
      return;
    }
  }
  double theta = 0;
  Vec3 dth;
  Mat3 d2th;
  if (!dtheta(a, b, ja, jb, ha, hb, theta, dth, d2th)) return;
  const double t = theta - offset, t4 = t * t * t * t;
  const double G = K * t * (1 + sf3 * t4), H = K * (1 + 3 * (1.66667 * sf3 * t4));
  Mat3 h;
  for (int k = 0; k < 9; ++k) h[k] = G * d2th[k] + H * dth[k / 3] * dth[k % 3];
  AddDerivatives(G * dth, h);
}

// Jacobian of P - (atom in slot) with respect to the moving atom.
Mat3 JacobianFromP(int slot) {
  Mat3 j = e_dnpln.dP;
  if (!e_dnpln.centreMoves && slot == 0)
    for (int k = 0; k < 9; k += 4) j[k] -= 1;
  return j;
}

// Adds the derivatives of one out-of-plane angle (Koop) and one in-plane angle (Kb, theta0).
// Mode 2: the centre moves; out of plane the third atom's bond, in plane the angle between the
// first and second atoms. Mode 0: the first atom moves; out of plane its own bond, in plane the
// second and third. Mode 1: the first atom moves; out of plane the second's bond, in plane the
// first and second.
void type2(double Kb, double theta0, double Koop, double sf3, int mode) {
  const TrigonalWork &W = e_dnpln;
  const Ten3 *d2P = W.centreMoves ? nullptr : &W.d2P;
  const int x = mode == 2 ? 2 : mode == 0 ? 0 : 1;
  Mat3 jc = W.centreMoves ? kIdentity : kZero3;
  if (!W.centreMoves && x == 0)
    for (int k = 0; k < 9; k += 4) jc[k] -= 1;
  AddAngleTerm(W.P - W.pos[x], e_derivp.centre - W.pos[x], JacobianFromP(x), jc, d2P, nullptr, Koop, 0.0, sf3);
  const int y = mode == 0 ? 2 : 0;
  AddAngleTerm(W.P - W.pos[1], W.P - W.pos[y], JacobianFromP(1), JacobianFromP(y), d2P, d2P, Kb, theta0, sf3);
}

// Sets up the derivatives of P for a moving centre (P moves with the centre's component in the
// plane; the plane itself stays) and adds the terms of the current angle.
void type1(double Kb, double theta0, double Koop, double sf3, int *mode) {
  if (*mode == 2) {
    e_dnpln.centreMoves = true;
    e_dnpln.dP = e_derivp.projection;
  }
  e_dnpln.matricesSet = true;
  type2(Kb, theta0, Koop, sf3, *mode);
}

// First and second derivatives of P with respect to the first atom A of the plane through A,
// L (second) and M (third), with the centre C: P = C - n (n.(C - A)) / (n.n), n = (L - A) x (M - A)
// = (M - L) x A + const, so n is linear in A.
void dpdb(const Vec3 &A, const Vec3 &L, const Vec3 &M, const Vec3 &C, Mat3 &dP, Ten3 &d2P) {
  const Vec3 e = M - L, r = C - A;
  const Vec3 n = Cross(L - A, M - A);
  Mat3 dn;  // column i: e x unit_i
  for (int i = 0; i < 3; ++i) {
    Vec3 ui{};
    ui[static_cast<size_t>(i)] = 1;
    const Vec3 col = Cross(e, ui);
    for (int k = 0; k < 3; ++k) dn[k * 3 + i] = col[static_cast<size_t>(k)];
  }
  const double s = Dot(n, r), q = Dot(n, n);
  const Vec3 ds = Cross(r, e) - n;  // s is linear in A
  const Vec3 dq = 2.0 * Cross(n, e);
  const double ee = Dot(e, e);
  const double phi = s / q;
  Vec3 dphi;
  for (size_t i = 0; i < 3; ++i) dphi[i] = ds[i] / q - s * dq[i] / (q * q);
  Mat3 d2phi;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      const double d2q = 2 * ((i == j ? ee : 0.0) - e[i] * e[j]);
      d2phi[i * 3 + j] = -(ds[i] * dq[j] + dq[i] * ds[j]) / (q * q) - s * d2q / (q * q) + 2 * s * dq[i] * dq[j] / (q * q * q);
    }
  for (size_t k = 0; k < 3; ++k)
    for (size_t i = 0; i < 3; ++i) {
      dP[k * 3 + i] = -dphi[i] * n[k] - phi * dn[k * 3 + i];
      for (size_t j = 0; j < 3; ++j)
        d2P[k * 9 + i * 3 + j] = -d2phi[i * 3 + j] * n[k] - dphi[i] * dn[k * 3 + j] - dphi[j] * dn[k * 3 + i];
    }
}

// The plane of the work record's three atoms and the projected point. State -1 when the centre
// lies within kPlanar of the plane (or the atoms make no plane), else 1, and then the
// derivatives of the current angle are added (mode 2: the centre moves; mode 0: the first atom).
void nonpln(int mode, int *state, const double *Kb, const double *theta0, const double *Koop, double sf3) {
  PlaneWork &Q = e_derivp;
  TrigonalWork &W = e_dnpln;
  const Vec3 n = Cross(W.pos[1] - W.pos[0], W.pos[2] - W.pos[0]);
  const double nn = Dot(n, n);
  *state = -1;
  if (!(nn > kMinNormal2)) return;
  Q.invLength = 1 / std::sqrt(nn);
  Q.normal = Q.invLength * n;
  Q.h = Dot(Q.normal, Q.centre - W.pos[0]);
  if (std::fabs(Q.h) <= kPlanar) return;
  *state = 1;
  W.P = Q.centre - Q.h * Q.normal;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Q.projection[r * 3 + c] = (r == c ? 1.0 : 0.0) - Q.normal[r] * Q.normal[c];
  if (mode != 2) {
    W.centreMoves = false;
    dpdb(W.pos[0], W.pos[1], W.pos[2], Q.centre, W.dP, W.d2P);
  }
  type1(*Kb, *theta0, *Koop, sf3, &mode);
}

}  // namespace

TrigonalAngles TrigonalGeometry(const Vec3 v[3], const double r[3]) {
  TrigonalAngles t;
  // Normal (N2 - N1) x (N3 - N1) with N_k = C - v_k; h is the centre's signed distance.
  const Vec3 n = Cross(v[0] - v[1], v[0] - v[2]);
  const double nn = Dot(n, n);
  Vec3 p[3] = {v[0], v[1], v[2]};
  if (nn > kMinNormal2) {
    const Vec3 nh = (1 / std::sqrt(nn)) * n;
    const double h = Dot(nh, v[0]);
    for (int k = 0; k < 3; ++k) p[k] = v[k] - h * nh;
  }
  double lp[3];
  for (int k = 0; k < 3; ++k) lp[k] = Norm(p[k]);
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int q = 0; q < 3; ++q) {
    const int k = pairs[q][0], l = pairs[q][1];
    t.inPlane[q] = angs(p[k][0], p[k][1], p[k][2], p[l][0], p[l][1], p[l][2], lp[k], lp[l]);
  }
  for (int k = 0; k < 3; ++k) t.outOfPlane[k] = angs(v[k][0], v[k][1], v[k][2], p[k][0], p[k][1], p[k][2], r[k], lp[k]);
  return t;
}

bool TrigonalAsCentre(int32_t m, int32_t first, int32_t second, int32_t third, int32_t n, TrigonalState &st) {
  const double sf3 = SexticDerivative();
  const double Kb = KbOf(n), theta0 = Theta0Of(n), Koop = KoopOf(n);
  if (st.state == 0) {
    e_dnpln.centre = m;
    e_dnpln.matricesSet = false;
    e_derivp.centre = Position(m - 1);
    SetAtoms(first, second, third);
    nonpln(2, &st.state, &Kb, &theta0, &Koop, sf3);
    return st.state == 1;
  }
  if (st.state != 1) return false;
  SetAtoms(first, second, third);
  type2(Kb, theta0, Koop, sf3, 2);
  return true;
}

bool TrigonalAsNeighbour(int32_t m, int32_t J, int32_t L, int32_t n, TrigonalState &st) {
  const double sf3 = SexticDerivative();
  int32_t M = 0;
  for (int k = 0; k < 3; ++k) {
    const int32_t x = Neighbour(k, J);
    if (x != m && x != L) M = x;
  }
  const int32_t first = e_angle.firstAngle[static_cast<size_t>(J - 1)];
  if (st.state == 0) {
    int32_t lm = first;
    if (M == 0 || !angcon(L, J, M, &lm)) _Error(kEmdNoBendConstant, J, "ic", "ia", "id");
    e_dnpln.centre = J;
    e_dnpln.matricesSet = false;
    e_derivp.centre = Position(J - 1);
    SetAtoms(m, L, M);
    const double Kb = KbOf(lm), theta0 = Theta0Of(lm), Koop = KoopOf(lm);
    nonpln(0, &st.state, &Kb, &theta0, &Koop, sf3);
  }
  if (st.state != 1) return false;
  int32_t am = first;
  if (!angcon(m, J, M, &am)) _Error(kEmdNoBendConstant, J, "ia", "ic", "ia'");
  SetAtoms(m, L, M);
  type2(KbOf(n), Theta0Of(n), KoopOf(am), sf3, 1);
  return true;
}

}  // namespace bonded
}  // namespace mech
