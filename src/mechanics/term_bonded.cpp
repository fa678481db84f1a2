// The derivatives of the bonded terms for one moving atom (drang) and the pieces its three
// blocks share: positions with the nearest image, the angle derivatives from two vectors, and
// the sextic bend constants.
#include "mechanics/term_bonded.hpp"

#include <cstddef>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace mech {
namespace bonded {

std::array<Vec3, 12> derivr{};

namespace {

Mat3 Mul(const Mat3 &a, const Mat3 &b) {
  Mat3 m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  return m;
}
// a^T b
Mat3 TMul(const Mat3 &a, const Mat3 &b) {
  Mat3 m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = a[r] * b[c] + a[3 + r] * b[3 + c] + a[6 + r] * b[6 + c];
  return m;
}
// v^T j: the derivative of (f . vector) for a gradient f of a scalar in the vector.
Vec3 VecJac(const Vec3 &v, const Mat3 &j) {
  return {v[0] * j[0] + v[1] * j[3] + v[2] * j[6], v[0] * j[1] + v[1] * j[4] + v[2] * j[7],
          v[0] * j[2] + v[1] * j[5] + v[2] * j[8]};
}
// Adds sum_r f_r h[r] (h: second derivatives of a vector) into m.
void AddContracted(Mat3 &m, const Vec3 &f, const Ten3 &h) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 9; ++k) m[k] += f[r] * h[r * 9 + k];
}

}  // namespace

Vec3 Position(int32_t atomIndex) {
  const size_t i = static_cast<size_t>(atomIndex);
  return {e_molinfo.x[i], e_molinfo.y[i], e_molinfo.z[i]};
}

Vec3 Difference(const Vec3 &to, const Vec3 &from) {
  Vec3 d = to - from;
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&d[0], &d[1], &d[2]);
  return d;
}

const char *TypeName(int32_t atom1) {
  const int32_t t = e_molinfo.type[static_cast<size_t>(atom1 - 1)];
  return t >= 0 && static_cast<size_t>(t) < typ.size() ? typ[static_cast<size_t>(t)].data() : "";
}

void AddDerivatives(const Vec3 &g, const Mat3 &h) {
  AtomDeriv &D = e_derivatives;
  D.dx += g[0], D.dy += g[1], D.dz += g[2];
  D.dxx += h[0], D.dxy += h[1], D.dxz += h[2];
  D.dyy += h[4], D.dyz += h[5], D.dzz += h[8];
}

double CosineDerivatives(const Vec3 &a, const Vec3 &b, const Mat3 &ja, const Mat3 &jb, const Ten3 *ha,
                         const Ten3 *hb, Vec3 &dcos, Mat3 &d2cos) {
  const double la = Norm(a), lb = Norm(b);
  const Vec3 ea = (1.0 / la) * a, eb = (1.0 / lb) * b;
  const double f = Dot(ea, eb);
  // Gradients of cos in a and in b, and its second derivatives in (a, a), (b, b) and (a, b).
  const Vec3 fa = (1.0 / la) * (eb - f * ea), fb = (1.0 / lb) * (ea - f * eb);
  Mat3 faa, fbb, fab;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double id = r == c ? 1.0 : 0.0;
      const int k = r * 3 + c;
      faa[k] = -(ea[r] * fa[c] + fa[r] * ea[c]) / la - f * (id - ea[r] * ea[c]) / (la * la);
      fbb[k] = -(eb[r] * fb[c] + fb[r] * eb[c]) / lb - f * (id - eb[r] * eb[c]) / (lb * lb);
      fab[k] = (id - eb[r] * eb[c] - ea[r] * ea[c] + f * ea[r] * eb[c]) / (la * lb);
    }
  const Vec3 ga = VecJac(fa, ja), gb = VecJac(fb, jb);
  dcos = ga + gb;
  const Mat3 aa = TMul(ja, Mul(faa, ja)), bb = TMul(jb, Mul(fbb, jb)), ab = TMul(ja, Mul(fab, jb));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d2cos[r * 3 + c] = aa[r * 3 + c] + bb[r * 3 + c] + ab[r * 3 + c] + ab[c * 3 + r];
  if (ha != nullptr) AddContracted(d2cos, fa, *ha);
  if (hb != nullptr) AddContracted(d2cos, fb, *hb);
  return f;
}

void ThetaFromCosine(double cosine, double sine, const Vec3 &dcos, const Mat3 &d2cos, Vec3 &dth, Mat3 &d2th) {
  dth = (-1.0 / sine) * dcos;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d2th[r * 3 + c] = -(d2cos[r * 3 + c] + cosine * dth[r] * dth[c]) / sine;
}

double SexticPerRad4() { return e_angle.sf * kRadToDeg4 * 1e-5; }

double SexticDerivative() { return 3 * e_angle.sf * kRadToDeg * kRadToDeg * kRadToDeg * kRadToDeg * 1e-5; }

}  // namespace bonded

void drang(int32_t atomIndex) {
  if (atomIndex < 0 || atomIndex >= e_molinfo.natoms) return;
  bonded::StretchDerivatives(atomIndex);
  if (fUseAngle == 0) return;
  bonded::BendAsCentre(atomIndex);
  bonded::BendAsEnd(atomIndex);
}

}  // namespace mech
