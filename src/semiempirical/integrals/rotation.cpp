// Real-harmonic rotation matrix of a diatomic frame and its derivatives.
#include "semiempirical/integrals/rotation.hpp"

#include <cmath>

#include "semiempirical/integrals/dual3.hpp"

namespace {

constexpr double kR3Half = 0.8660254037844386;  // sqrt(3)/2

inline double Scale(double c, double a) { return c * a; }
inline Dual3 Scale(double c, const Dual3 &a) {
  Dual3 r(c * a.v);
  for (int k = 0; k < 3; ++k) r.d[k] = c * a.d[k];
  return r;
}

// Writes the p block (lmax >= 1) and the d block (lmax >= 2) of T from the direction angles.
// Row 7 columns 5 and 6 follow the derivative form -(row 4 entry)/(2r) when fromRow4 is set.
template <class S>
void FillBlocks(const S &ct, const S &st, const S &cp, const S &sp, int lmax, bool fromRow4,
                S *T) {
  T[1 * 9 + 1] = ct * cp;
  T[1 * 9 + 2] = ct * sp;
  T[1 * 9 + 3] = -st;
  T[2 * 9 + 1] = -sp;
  T[2 * 9 + 2] = cp;
  T[3 * 9 + 1] = st * cp;
  T[3 * 9 + 2] = st * sp;
  T[3 * 9 + 3] = ct;
  if (lmax == 1) return;

  const S s2 = st * st;
  const S ct2 = ct * ct;
  const S c2t = ct2 - s2;
  const S s2t = Scale(2.0, st * ct);
  const S c2p = cp * cp - sp * sp;
  const S s2p = Scale(2.0, sp * cp);
  const S halfOnePlusCt2 = Scale(0.5, S(1.0) + ct2);

  T[4 * 9 + 4] = Scale(0.5, Scale(3.0, ct2) - S(1.0));
  T[4 * 9 + 5] = Scale(kR3Half, s2t * cp);
  T[4 * 9 + 6] = Scale(kR3Half, s2t * sp);
  T[4 * 9 + 7] = Scale(kR3Half, s2 * c2p);
  T[4 * 9 + 8] = Scale(kR3Half, s2 * s2p);

  T[5 * 9 + 4] = Scale(-kR3Half, s2t);
  T[5 * 9 + 5] = c2t * cp;
  T[5 * 9 + 6] = c2t * sp;
  T[5 * 9 + 7] = Scale(0.5, s2t * c2p);
  T[5 * 9 + 8] = Scale(0.5, s2t * s2p);

  T[6 * 9 + 5] = -(ct * sp);
  T[6 * 9 + 6] = ct * cp;
  T[6 * 9 + 7] = -(st * s2p);
  T[6 * 9 + 8] = st * c2p;

  T[7 * 9 + 4] = Scale(kR3Half, s2);
  if (fromRow4) {
    T[7 * 9 + 5] = Scale(-1.0 / (2.0 * kR3Half), T[4 * 9 + 5]);
    T[7 * 9 + 6] = Scale(-1.0 / (2.0 * kR3Half), T[4 * 9 + 6]);
  } else {
    T[7 * 9 + 5] = Scale(-0.5, s2t * cp);
    T[7 * 9 + 6] = Scale(-0.5, s2t * sp);
  }
  T[7 * 9 + 7] = halfOnePlusCt2 * c2p;
  T[7 * 9 + 8] = halfOnePlusCt2 * s2p;

  T[8 * 9 + 5] = st * sp;
  T[8 * 9 + 6] = -(st * cp);
  T[8 * 9 + 7] = -(ct * s2p);
  T[8 * 9 + 8] = ct * c2p;
}

// T from a right-handed frame (local x, y, z axes a, b, c in molecular coordinates): the p rows
// are the axes; a local d function is a quadratic form in the local coordinates, expanded in the
// molecular d functions (each normalised like the orthonormal real harmonics). For the frame of
// the angles this reproduces FillBlocks.
void FillBlocksFromAxes(const Dual3 *a, const Dual3 *b, const Dual3 *c, int lmax, Dual3 *T) {
  const Dual3 *axes[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) T[(i + 1) * 9 + j + 1] = axes[i][j];
  if (lmax == 1) return;
  // Symmetric forms of the local functions z2, xz, yz, x2-y2, xy (unnormalised) and the norms
  // that make them orthonormal: 1/sqrt(6) for z2, 1/sqrt(2) for the others.
  const auto outer = [](const Dual3 *x, const Dual3 *y, int k, int l) { return x[k] * y[l] + y[k] * x[l]; };
  const double n6 = 1.0 / std::sqrt(6.0), n2 = 1.0 / std::sqrt(2.0);
  for (int f = 0; f < 5; ++f) {
    Dual3 Q[3][3];
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) {
        switch (f) {
          case 0: Q[k][l] = outer(c, c, k, l) - Scale(0.5, outer(a, a, k, l) + outer(b, b, k, l)); break;
          case 1: Q[k][l] = outer(a, c, k, l); break;
          case 2: Q[k][l] = outer(b, c, k, l); break;
          case 3: Q[k][l] = Scale(0.5, outer(a, a, k, l) - outer(b, b, k, l)); break;
          default: Q[k][l] = outer(a, b, k, l); break;
        }
      }
    const double nf = f == 0 ? n6 : n2;
    Dual3 *row = T + (4 + f) * 9 + 4;
    row[0] = Scale(nf * n6, Scale(2.0, Q[2][2]) - Q[0][0] - Q[1][1]);
    row[1] = Scale(nf * n2 * 2.0, Q[0][2]);
    row[2] = Scale(nf * n2 * 2.0, Q[1][2]);
    row[3] = Scale(nf * n2, Q[0][0] - Q[1][1]);
    row[4] = Scale(nf * n2 * 2.0, Q[0][1]);
  }
}

// The p block (and for lmax 2 the d block) of M into T and its three derivatives.
void Split(const Dual3 *M, int lmax, double *T, double *dTx, double *dTy, double *dTz) {
  const int n = lmax == 1 ? 4 : 9;
  for (int i = 1; i < n; ++i) {
    for (int j = 1; j < n; ++j) {
      const Dual3 &m = M[i * 9 + j];
      T[i * 9 + j] = m.v;
      dTx[i * 9 + j] = m.d[0];
      dTy[i * 9 + j] = m.d[1];
      dTz[i * 9 + j] = m.d[2];
    }
  }
}

// A frame that turns smoothly with the unit vector u near the z axis: the least rotation that
// takes +z (or, for u below the xy plane, -z, followed by a half turn about y) onto u. On the
// axis it is the frame of the angles there: the identity along +z, the half turn about y along
// -z.
void AxialFrame(const Dual3 *u, Dual3 *a, Dual3 *b, Dual3 *c) {
  const double flip = u[2].v < 0.0 ? -1.0 : 1.0;
  const Dual3 w[3] = {Scale(flip, u[0]), u[1], Scale(flip, u[2])};  // near +z
  const Dual3 q = Dual3(1.0) + w[2];
  const Dual3 aw[3] = {Dual3(1.0) - w[0] * w[0] / q, -(w[0] * w[1] / q), -w[0]};
  const Dual3 bw[3] = {-(w[0] * w[1] / q), Dual3(1.0) - w[1] * w[1] / q, -w[1]};
  for (int k = 0; k < 3; ++k) {
    const double back = k == 1 ? 1.0 : flip;
    a[k] = Scale(back, aw[k]);
    b[k] = Scale(back, bw[k]);
    c[k] = u[k];
  }
}

}  // namespace

void harmtr(const double direction[3], double T[81], int lmax) {
  for (int i = 0; i < 81; ++i) T[i] = 0.0;
  T[0] = 1.0;
  if (lmax == 0) return;

  const double x = direction[0], y = direction[1], z = direction[2];
  // A direction with 1 - z2 <= 1e-10 counts as axial (cos(theta) stays z itself). Otherwise
  // sin(theta) is taken as the in-plane length sqrt(x2 + y2), equal to sqrt(1 - z2) for a unit
  // vector but free of its cancellation near the axis, and cos(phi), sin(phi) = (x, y) / sin(theta)
  // stay a unit pair.
  const double ct = z;
  double st = 0.0, cp = 1.0, sp = 0.0;
  if (1.0 - z * z > 1e-10) st = std::sqrt(x * x + y * y);
  if (st > 1e-6) {
    cp = x / st;
    sp = y / st;
  }
  FillBlocks<double>(ct, st, cp, sp, lmax, false, T);
}

void dharmtr(const double p[3], double R, double T[81], double dTx[81], double dTy[81],
             double dTz[81], int lmax) {
  for (int i = 0; i < 81; ++i) T[i] = dTx[i] = dTy[i] = dTz[i] = 0.0;
  T[0] = 1.0;
  if (lmax == 0) return;

  // Unit vector and its derivatives: du_i/dp_k = delta_ik / R - p_i p_k / R^3.
  const double R3 = R * R * R;
  Dual3 u[3];
  for (int i = 0; i < 3; ++i) {
    u[i].v = p[i] / R;
    for (int k = 0; k < 3; ++k) u[i].d[k] = (i == k ? 1.0 / R : 0.0) - p[i] * p[k] / R3;
  }
  // Within the axial tolerance of harmtr the angles' frame turns abruptly with u; the matrix and
  // its derivatives then come from a frame that turns smoothly (equal to the angles' frame on the
  // axis), so that the derivatives stay those of the rotation of a pair just off the axis.
  Dual3 M[81];
  if (!(1.0 - u[2].v * u[2].v > 1e-10)) {
    Dual3 a[3], b[3], c[3];
    AxialFrame(u, a, b, c);
    FillBlocksFromAxes(a, b, c, lmax, M);
    Split(M, lmax, T, dTx, dTy, dTz);
    return;
  }
  // Angles as in harmtr: sin(theta) is the in-plane length of u, d sin = (ux d ux + uy d uy) / sin.
  const Dual3 ct = u[2];
  Dual3 st;
  if (1.0 - u[2].v * u[2].v > 1e-10) {
    st.v = std::sqrt(u[0].v * u[0].v + u[1].v * u[1].v);
    if (st.v > 0.0)
      for (int k = 0; k < 3; ++k) st.d[k] = (u[0].v * u[0].d[k] + u[1].v * u[1].d[k]) / st.v;
  }
  Dual3 cp, sp;
  cp.v = 1.0;
  if (st.v > 1e-6) {
    const double st2 = st.v * st.v;
    cp.v = u[0].v / st.v;
    sp.v = u[1].v / st.v;
    for (int k = 0; k < 3; ++k) {
      cp.d[k] = (st.v * u[0].d[k] - u[0].v * st.d[k]) / st2;
      sp.d[k] = (st.v * u[1].d[k] - u[1].v * st.d[k]) / st2;
    }
  }

  FillBlocks<Dual3>(ct, st, cp, sp, lmax, true, M);
  Split(M, lmax, T, dTx, dTy, dTz);
}
