// Point-charge terms of NDDO atoms: a classical charge against the s and p distributions of a
// quantum atom, with the core-core factor of the pair, and their derivatives.
#include "semiempirical/integrals/point_charges_nddo.hpp"

#include <cmath>
#include <cstdio>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr double E = 27.211396;
constexpr double EHalf = 13.605698;
constexpr double EQuarter = 6.802849;
constexpr double kBohrPerAngstrom = 1.889725985;

// 1/sqrt(w), 0 when w is not positive.
inline double Inv(double w) { return w > 0.0 ? 1.0 / std::sqrt(w) : 0.0; }

// Local integrals ss, s-sigma, sigma-sigma, pi-pi and their derivatives with respect to R in A.
struct Local {
  double v[4] = {0, 0, 0, 0};
  double d[4] = {0, 0, 0, 0};
};

Local LocalIntegrals(const AtomParams &A, const AtomParams &B, double Rb) {
  Local L;
  const double *ka = A.kelvo, *kb = B.kelvo;
  const double rho0A = 0.5 / ka[kHalfInvRhoMono], rho0B = 0.5 / kb[kHalfInvRhoMono];
  const double a00 = (rho0A + rho0B) * (rho0A + rho0B);
  // Each reciprocal distance with the derivative of itself along R_b: -(R_b + c) inv^3.
  auto term = [](double z, double rest, double &slope) {
    const double f = Inv(z * z + rest);
    slope = -z * f * f * f;
    return f;
  };
  if (A.natorb <= 3) {
    const double w = Rb * Rb + a00;
    const double f = 1.0 / std::sqrt(w);
    L.v[0] = E * f;
    L.d[0] = -E * Rb * f * f * f * kBohrPerAngstrom;
    return L;
  }
  const double rho1A = 0.5 / ka[kHalfInvRhoDip], rho2A = 0.5 / ka[kHalfInvRhoQuad];
  const double a10 = (rho1A + rho0B) * (rho1A + rho0B);
  const double a20 = (rho2A + rho0B) * (rho2A + rho0B);
  const double dA = ka[kChargeSepSP], qA = 2.0 * ka[kChargeSepPP];
  double s0, s1, s2, s3, s4, s5, s6;
  const double f0 = term(Rb, a00, s0);
  const double f1 = term(Rb + dA, a10, s1);
  const double f2 = term(Rb - dA, a10, s2);
  const double f3 = term(Rb + qA, a20, s3);
  const double f4 = term(Rb - qA, a20, s4);
  const double f5 = term(Rb, a20, s5);
  const double f6 = term(Rb, qA * qA + a20, s6);
  const double ss = E * f0, dss = E * s0;
  L.v[0] = ss;
  L.v[1] = EHalf * (f1 - f2);
  L.v[2] = ss + EQuarter * (f3 + f4) - EHalf * f5;
  L.v[3] = ss + EHalf * (f6 - f5);
  L.d[0] = dss;
  L.d[1] = EHalf * (s1 - s2);
  L.d[2] = dss + EQuarter * (s3 + s4) - EHalf * s5;
  L.d[3] = dss + EHalf * (s6 - s5);
  for (double &x : L.d) x *= kBohrPerAngstrom;
  return L;
}

// Position of the distribution (p_i, p_j), i >= j (0 x, 1 y, 2 z), and of (p_i, s).
constexpr int kPP[3][3] = {{2, 4, 7}, {4, 5, 8}, {7, 8, 9}};
constexpr int kPS[3] = {1, 3, 6};

// Fills values[0..9] and, when deriv is set, values[10..39]; vector becomes the unit vector.
void Compute(const AtomParams &A, const AtomParams &B, double vector[3], double R, double *values,
             bool deriv) {
  const int n = deriv ? 40 : 10;
  for (int i = 0; i < n; ++i) values[i] = 0.0;
  for (int k = 0; k < 3; ++k) vector[k] /= R;
  double *r = vector;
  double u[3], v[3];
  double du[3][3] = {}, dv[3][3] = {};  // [k][i]: derivative of axis component i along X_k
  double dr[3][3];
  // A charge on the axis through A, or (for a vector of zero length) anywhere, takes the fixed
  // pi axes; the z component becomes exactly +-1.
  const bool axial = std::fabs(r[2]) > 0.99999999 || r[0] * r[0] + r[1] * r[1] == 0.0;
  if (axial) {
    r[2] = r[2] >= 0.0 ? 1.0 : -1.0;
    u[0] = 0.0, u[1] = 1.0, u[2] = 0.0;
    v[0] = 1.0, v[1] = 0.0, v[2] = 0.0;
  } else {
    const double s = std::sqrt(1.0 - r[2] * r[2]);
    const double sg = r[0] < 0.0 ? -1.0 : 1.0;
    u[0] = -r[1] * sg / s, u[1] = std::fabs(r[0]) / s, u[2] = 0.0;
    v[0] = -r[0] * r[2] / s, v[1] = -r[1] * r[2] / s, v[2] = s;
    if (deriv) {
      for (int k = 0; k < 3; ++k) {
        double d[3];
        for (int i = 0; i < 3; ++i) d[i] = ((i == k ? 1.0 : 0.0) - r[i] * r[k]) / R;
        const double ds = -r[2] * d[2] / s, s2 = s * s;
        du[k][0] = -sg * (d[1] / s - r[1] * ds / s2);
        du[k][1] = sg * d[0] / s - std::fabs(r[0]) * ds / s2;
        dv[k][0] = -(d[0] * r[2] + r[0] * d[2]) / s + r[0] * r[2] * ds / s2;
        dv[k][1] = -(d[1] * r[2] + r[1] * d[2]) / s + r[1] * r[2] * ds / s2;
        dv[k][2] = ds;
      }
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) dr[k][i] = ((i == k ? 1.0 : 0.0) - r[i] * r[k]) / R;

  const Local L = LocalIntegrals(A, B, R * kBohrPerAngstrom);
  values[0] = L.v[0];
  const bool p = A.natorb > 3;
  if (p) {
    for (int i = 0; i < 3; ++i) {
      values[kPS[i]] = L.v[1] * r[i];
      for (int j = 0; j <= i; ++j)
        values[kPP[i][j]] = L.v[2] * r[i] * r[j] + L.v[3] * (u[i] * u[j] + v[i] * v[j]);
    }
  }
  if (!deriv) return;
  for (int k = 0; k < 3; ++k) {
    double *dval = values + 10 * (k + 1);
    dval[0] = L.d[0] * r[k];
    if (!p) continue;
    for (int i = 0; i < 3; ++i) {
      dval[kPS[i]] = L.d[1] * r[k] * r[i] + L.v[1] * dr[k][i];
      for (int j = 0; j <= i; ++j) {
        const double pipi = u[i] * u[j] + v[i] * v[j];
        const double dpipi =
            du[k][i] * u[j] + u[i] * du[k][j] + dv[k][i] * v[j] + v[i] * dv[k][j];
        dval[kPP[i][j]] = L.d[2] * r[k] * r[i] * r[j] +
                          L.v[2] * (dr[k][i] * r[j] + r[i] * dr[k][j]) + L.d[3] * r[k] * pipi +
                          L.v[3] * dpipi;
      }
    }
  }
}

double CoreFactor(const AtomParams &A, const AtomParams &B, double R, double *slope) {
  const double aA = A.kelvo[kAlpha], aB = B.kelvo[kAlpha];
  const double eA = std::exp(-aA * R), eB = std::exp(-aB * R);
  if (slope) *slope = -aA * eA - eB * (aB * R + 1.0) / (R * R);
  return eA + 1.0 + eB / R;
}

}  // namespace

// Distances below 1e-6 A are taken as 1e-6 A, so that coincident positions give finite terms.
constexpr double kMinDistance = 1e-6;

void NNDOGammaMuB(const AtomParams &A, const AtomParams &B, double vector[3], double R,
                  double values[10], double *factor) {
  if (!(R >= kMinDistance)) R = kMinDistance;
  *factor = CoreFactor(A, B, R, nullptr);
  Compute(A, B, vector, R, values, false);
  if (debug > 0) {
    std::snprintf(debugbuff, sizeof debugbuff, "Coulomb Integrals beteen Atom %3d and Atom %3d",
                  A.slot - 1, B.slot - 1);
    DebugPrint(debugbuff);
    std::snprintf(debugbuff, sizeof debugbuff,
                  "%13.6f, %13.6f, %13.6f, %13.6f, %13.6f\n %13.6f, %13.6f, %13.6f, %13.6f, "
                  "%13.6f.\n%13.6f, %13.6f",
                  values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                  values[7], values[8], values[9], R * kBohrPerAngstrom, *factor);
    DebugPrint(debugbuff);
  }
}

void NNDOGammaMuBDerivative(const AtomParams &A, const AtomParams &B, double vector[3], double R,
                            double values[40], double factor[4]) {
  if (!(R >= kMinDistance)) R = kMinDistance;
  double slope = 0.0;
  factor[0] = CoreFactor(A, B, R, &slope);
  Compute(A, B, vector, R, values, true);
  for (int k = 0; k < 3; ++k) factor[1 + k] = slope * vector[k];
}
