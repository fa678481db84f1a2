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

  Dual3 M[81];
  FillBlocks<Dual3>(ct, st, cp, sp, lmax, true, M);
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
