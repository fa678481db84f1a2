// Masses of the atoms, the molecular dipole from atomic charges, the inertia report of the
// single-point energy and the 3x3 Jacobi diagonaliser.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "lib/commun/common/records.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdDipoleLog = 0x2420;
inline constexpr EMD kEmdCentreOfMass = 0x2700;
inline constexpr EMD kEmdAlignedHeader = 0x2710;
inline constexpr EMD kEmdAlignedAtom = 0x2720;
inline constexpr EMD kEmdPrincipalMoments = 0x2730;

// Bohr radius (A) and Debye per atomic unit of dipole, as the dipole report uses them.
inline constexpr double kDipoleBohr = 0.5291771;
inline constexpr double kDebyePerAu = 2.5418;
// amu A^2 per 10^-39 g cm^2.
inline constexpr double kInertiaUnit = 6.0228;

size_t U(int32_t i) { return static_cast<size_t>(i); }

// Mass-weighted centre of the atoms for which take(i) holds; false when their mass is zero.
template <class Take>
bool CentreOfMass(Take take, double c[3]) {
  const MolInfo &m = e_molinfo;
  double w = 0, sx = 0, sy = 0, sz = 0;
  for (int32_t i = 0; i < m.natoms; ++i) {
    if (!take(i)) continue;
    const double mass = GetMass(i);
    w += mass;
    sx += mass * m.x[U(i)];
    sy += mass * m.y[U(i)];
    sz += mass * m.z[U(i)];
  }
  c[0] = c[1] = c[2] = 0;
  if (!(w > 0)) return false;
  c[0] = sx / w;
  c[1] = sy / w;
  c[2] = sz / w;
  return true;
}

}  // namespace

double GetScaledInvMass(int32_t atomIndex) {
  const MolInfo &m = e_molinfo;
  if (atomIndex < 0 || atomIndex >= m.natoms) return 0;
  const int32_t t = m.type[U(atomIndex)];
  if (t >= 0 && U(t) < TypeScaledInvMass.size() && TypeScaledInvMass[U(t)] != 0) return TypeScaledInvMass[U(t)];
  const int32_t row = m.atnum[U(atomIndex)];
  return row >= 0 && U(row) < AtomScaledInvMass.size() ? AtomScaledInvMass[U(row)] : 0;
}

double GetMass(int32_t atomIndex) {
  const double s = GetScaledInvMass(atomIndex);
  return kScaledInvMassFactor / (s < 1e-12 ? 1e-12 : s);
}

void CalcMolecularDipole() {
  const MolInfo &m = e_molinfo;
  const auto isFree = [&](int32_t i) { return m.fixed[U(i)] == 0; };
  double c[3];
  CentreOfMass(isFree, c);
  double mu[3] = {0, 0, 0};
  for (int32_t i = 0; i < m.natoms; ++i) {
    if (!isFree(i)) continue;
    const double q = m.charge[U(i)];
    mu[0] += q * (m.x[U(i)] - c[0]);
    mu[1] += q * (m.y[U(i)] - c[1]);
    mu[2] += q * (m.z[U(i)] - c[2]);
  }
  const double total = std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
  if (fLogging) Log(kEmdDipoleLog, mu[0], mu[1], mu[2], total);
  // The total in Debye; the components with their signs reversed.
  ComResults.rDipoleTotal = total / kDipoleBohr * kDebyePerAu;
  ComResults.rDipoleX = mu[0] / -kDipoleBohr * kDebyePerAu;
  ComResults.rDipoleY = mu[1] / -kDipoleBohr * kDebyePerAu;
  ComResults.rDipoleZ = mu[2] / -kDipoleBohr * kDebyePerAu;
}

void ixyz() {
  const MolInfo &m = e_molinfo;
  double c[3];
  CentreOfMass([](int32_t) { return true; }, c);
  if (fLogging) Log(kEmdCentreOfMass, c[0], c[1], c[2]);

  double A[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < m.natoms; ++i) {
    const double w = GetMass(i);
    const double x = m.x[U(i)] - c[0], y = m.y[U(i)] - c[1], z = m.z[U(i)] - c[2];
    A[0] += w * (y * y + z * z);
    A[4] += w * (z * z + x * x);
    A[8] += w * (x * x + y * y);
    A[1] -= w * x * y;
    A[2] -= w * x * z;
    A[5] -= w * y * z;
  }
  A[3] = A[1];
  A[6] = A[2];
  A[7] = A[5];
  double V[9];
  hdiag(A, V);

  // Moments ascending, each with its axis (a row of V).
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&A](int a, int b) { return A[4 * a] < A[4 * b]; });
  double moment[3], axis[3][3];
  for (int k = 0; k < 3; ++k) {
    moment[k] = A[4 * order[k]];
    for (int l = 0; l < 3; ++l) axis[k][l] = V[3 * order[k] + l];
  }

  // The aligned coordinates are only reported; the working coordinates stay as they are.
  if (fLogging) {
    Log(kEmdAlignedHeader);
    for (int32_t i = 0; i < m.natoms; ++i) {
      const double r[3] = {m.x[U(i)] - c[0], m.y[U(i)] - c[1], m.z[U(i)] - c[2]};
      double p[3];
      for (int k = 0; k < 3; ++k) p[k] = axis[k][0] * r[0] + axis[k][1] * r[1] + axis[k][2] * r[2];
      const int32_t t = m.type[U(i)];
      const char *name = t >= 0 && U(t) < typ.size() ? typ[U(t)].data() : "";
      Log(kEmdAlignedAtom, name, static_cast<long>(i + 1), p[0], p[1], p[2], static_cast<long>(t));
    }
  }
  for (int k = 0; k < 3; ++k) e_inertia[U(k)] = moment[k] / kInertiaUnit;
  if (fLogging) Log(kEmdPrincipalMoments, e_inertia[0], e_inertia[1], e_inertia[2]);
}

void hdiag(double A[9], double V[9]) {
  for (int k = 0; k < 9; ++k) V[k] = k % 4 == 0 ? 1.0 : 0.0;
  const double sigma =
      std::sqrt(A[1] * A[1] + A[2] * A[2] + A[3] * A[3] + A[5] * A[5] + A[6] * A[6] + A[7] * A[7]);
  // Nothing to rotate; a matrix that is not finite is left as it is (a rotation could not
  // make it better and the sweeps would not end).
  if (!(sigma > 0) || !std::isfinite(sigma)) return;
  static constexpr int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
  // Each sweep lowers the threshold by 3; 1e-8 is reached after 17 sweeps and the rotations
  // then leave only rounding, so the cap is never reached by a finite matrix.
  static constexpr int kMaxSweeps = 200;
  double theta = sigma;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    theta /= 3;
    bool rotated = false;
    for (const auto &pair : kPairs) {
      const int i = pair[0], j = pair[1];
      double *ri = A + 3 * i, *rj = A + 3 * j;
      if (std::fabs(ri[j]) < theta) continue;
      rotated = true;
      const double u = -ri[j];
      const double w = (rj[j] - ri[i]) / 2;
      double s0 = u / std::sqrt(u * u + w * w);
      if (w < 0) s0 = -s0;
      const double sn = s0 / std::sqrt(2 * (1 + std::sqrt(std::max(0.0, 1 - s0 * s0))));
      const double cs = std::sqrt(std::max(0.0, 1 - sn * sn));
      double *vi = V + 3 * i, *vj = V + 3 * j;
      for (int k = 0; k < 3; ++k) {
        const double aj = rj[k], ai = ri[k];
        rj[k] = aj * cs - ai * sn;
        ri[k] = aj * sn + ai * cs;
        const double bj = vj[k], bi = vi[k];
        vj[k] = bj * cs - bi * sn;
        vi[k] = bj * sn + bi * cs;
      }
      const double ajj = rj[j] * cs - rj[i] * sn;
      const double aii = ri[i] * cs + ri[j] * sn;
      const double aij = ri[j] * cs - ri[i] * sn;
      rj[j] = ajj;
      ri[i] = aii;
      ri[j] = rj[i] = aij;
      for (int k = 0; k < 3; ++k) {
        A[3 * k + j] = rj[k];
        A[3 * k + i] = ri[k];
      }
    }
    if (!rotated && theta <= sigma / 1e8) break;
  }
}

}  // namespace mech
