#include "mechanics/dihedral_geometry.hpp"

#include <cmath>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace mech::geom {

namespace {

// (a.b) I - b a^T: the product S(a)^T S(b) of the cross-product matrices S(t) v = t x v.
Mat3 CrossProduct(const Vec3 &a, const Vec3 &b) {
  const double ab = Dot(a, b);
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] = (i == j ? ab : 0.0) - b[i] * a[j];
  return m;
}

// m += f * (a b^T + b a^T)
void AddSymmetricOuter(Mat3 &m, double f, const Vec3 &a, const Vec3 &b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] += f * (a[i] * b[j] + b[i] * a[j]);
}

// A normal vector n that moves as t x delta with the atom, and its squared length.
struct Normal {
  Vec3 n{}, t{};
};

// n1 . n2 of two such normals, with its gradient and Hessian.
Local3 NormalProduct(const Normal &p, const Normal &q) {
  Local3 r;
  r.v = Dot(p.n, q.n);
  r.g = Add(Cross(q.n, p.t), Cross(p.n, q.t));
  const Mat3 a = CrossProduct(p.t, q.t), b = CrossProduct(q.t, p.t);
  for (int k = 0; k < 9; ++k) r.H[k] = a[k] + b[k];
  return r;
}

// c = P / sqrt(a b) from P, a and b with their derivatives.
Local3 NormalisedProduct(const Local3 &P, const Local3 &a, const Local3 &b) {
  Local3 c;
  const double s = 1.0 / std::sqrt(a.v * b.v);
  c.v = P.v * s;
  Vec3 q;
  for (int i = 0; i < 3; ++i) q[i] = a.g[i] / (2 * a.v) + b.g[i] / (2 * b.v);
  for (int i = 0; i < 3; ++i) c.g[i] = s * P.g[i] - c.v * q[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int k = 3 * i + j;
      const double dq = a.H[k] / (2 * a.v) - a.g[i] * a.g[j] / (2 * a.v * a.v) + b.H[k] / (2 * b.v) -
                        b.g[i] * b.g[j] / (2 * b.v * b.v);
      c.H[k] = s * P.H[k] - s * (P.g[i] * q[j] + q[i] * P.g[j]) + c.v * q[i] * q[j] - c.v * dq;
    }
  return c;
}

// atan2(y, x) with its derivatives; x and y must not both vanish.
Local3 Atan2(const Local3 &y, const Local3 &x) {
  Local3 r;
  r.v = std::atan2(y.v, x.v);
  const double R = x.v * x.v + y.v * y.v;
  Vec3 num, dR;
  for (int i = 0; i < 3; ++i) {
    num[i] = x.v * y.g[i] - y.v * x.g[i];
    dR[i] = 2 * (x.v * x.g[i] + y.v * y.g[i]);
    r.g[i] = num[i] / R;
  }
  Mat3 h;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int k = 3 * i + j;
      h[k] = (y.g[i] * x.g[j] - x.g[i] * y.g[j] + x.v * y.H[k] - y.v * x.H[k]) / R - num[i] * dR[j] / (R * R);
    }
  // The exact Hessian is symmetric; averaging removes only rounding.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.H[3 * i + j] = 0.5 * (h[3 * i + j] + h[3 * j + i]);
  return r;
}

// The two normals b1 x b2 and b2 x b3 of a dihedral, as they move with atom `which`.
void DihedralNormals(const Vec3 &b1, const Vec3 &b2, const Vec3 &b3, int which, Normal *n1, Normal *n2) {
  n1->n = Cross(b1, b2);
  n2->n = Cross(b2, b3);
  const Vec3 zero{};
  switch (which) {
    case 0: n1->t = b2, n2->t = zero; break;
    case 1: n1->t = Scaled(Add(b1, b2), -1), n2->t = b3; break;
    case 2: n1->t = b1, n2->t = Scaled(Add(b2, b3), -1); break;
    default: n1->t = zero, n2->t = b2; break;
  }
}

}  // namespace

Vec3 ImagedDifference(const Vec3 &a, const Vec3 &b) {
  Vec3 d = Sub(a, b);
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&d[0], &d[1], &d[2]);
  return d;
}

Vec3 AtomPosition(int i) {
  const size_t k = static_cast<size_t>(i);
  return {e_molinfo.x[k], e_molinfo.y[k], e_molinfo.z[k]};
}

bool DihedralCosine(const Vec3 &b1, const Vec3 &b2, const Vec3 &b3, int which, Local3 *c) {
  Normal n1, n2;
  DihedralNormals(b1, b2, b3, which, &n1, &n2);
  const Local3 a = NormalProduct(n1, n1), b = NormalProduct(n2, n2);
  if (a.v <= kDegenerateNormal2 || b.v <= kDegenerateNormal2) return false;
  *c = NormalisedProduct(NormalProduct(n1, n2), a, b);
  return true;
}

bool DihedralAngle(const Vec3 &b1, const Vec3 &b2, const Vec3 &b3, int which, Local3 *phi) {
  Normal n1, n2;
  DihedralNormals(b1, b2, b3, which, &n1, &n2);
  if (Dot(n1.n, n1.n) <= kDegenerateNormal2 || Dot(n2.n, n2.n) <= kDegenerateNormal2) return false;
  // phi = atan2(|b2| b1.(b2 x b3), n1.n2): sin and cos scaled alike by |n1||n2|. The triple
  // product moves linearly with any one atom.
  Vec3 gT;
  switch (which) {
    case 0: gT = Scaled(n2.n, -1); break;
    case 1: gT = Add(n2.n, Cross(b1, b3)); break;
    case 2: gT = Sub(Cross(b3, b1), n1.n); break;
    default: gT = n1.n; break;
  }
  const double T = Dot(b1, n2.n), L = std::sqrt(Dot(b2, b2));
  Local3 y;
  y.v = L * T;
  for (int i = 0; i < 3; ++i) y.g[i] = L * gT[i];
  if (which == 1 || which == 2) {
    // |b2| moves with the two central atoms.
    const Vec3 gL = Scaled(b2, (which == 1 ? -1.0 : 1.0) / L);
    for (int i = 0; i < 3; ++i) {
      y.g[i] += T * gL[i];
      for (int j = 0; j < 3; ++j) y.H[3 * i + j] = T * ((i == j ? 1.0 : 0.0) - b2[i] * b2[j] / (L * L)) / L;
    }
    AddSymmetricOuter(y.H, 1.0, gL, gT);
  }
  *phi = Atan2(y, NormalProduct(n1, n2));
  return true;
}

bool BondAngle(const Vec3 &e1, const Vec3 &e2, int which, Local3 *theta) {
  const double alpha = which == 0 ? 1.0 : which == 1 ? -1.0 : 0.0;
  const double beta = which == 2 ? 1.0 : which == 1 ? -1.0 : 0.0;
  Local3 x;
  x.v = Dot(e1, e2);
  x.g = Add(Scaled(e2, alpha), Scaled(e1, beta));
  for (int i = 0; i < 3; ++i) x.H[4 * i] = 2 * alpha * beta;
  // y = |e1 x e2|, the normal moving as t x delta.
  const Vec3 n = Cross(e1, e2), t = Sub(Scaled(e1, beta), Scaled(e2, alpha));
  const double y2 = Dot(n, n);
  if (y2 <= kDegenerateNormal2) {
    *theta = Local3{};
    theta->v = std::atan2(0.0, x.v);
    return false;
  }
  Local3 y;
  y.v = std::sqrt(y2);
  y.g = Scaled(Cross(n, t), 1.0 / y.v);
  y.H = CrossProduct(t, t);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) y.H[3 * i + j] = (y.H[3 * i + j] - y.g[i] * y.g[j]) / y.v;
  *theta = Atan2(y, x);
  return true;
}

}  // namespace mech::geom
