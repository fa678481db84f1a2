/*
 * Computes what one ordered pair of s or sp atoms contributes: the integral block in the molecular
 * frame, two attraction vectors and the core repulsion. NDDO2Cen2EleSP leaves early for coincident
 * atoms and for method 3; otherwise it takes local integrals from NddoMulIntSp and axes from
 * NddoSpFrame, both based on d = A - B, and turns them with Rotated and Attraction. A block
 * already stored for the reverse pair replaces only the rotation, since the other results still
 * come from the local values.
 */
#include "semiempirical/integrals/nddo_sp_pair.hpp"

#include <cmath>

#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"

namespace {

constexpr double kCoulombEvAngstrom = 14.399651703941002;
constexpr double kHalfCoulombEvAngstrom = 7.199825851970501;
constexpr int kGammaMINDO3 = 23;  // NDDO row slot of the MINDO/3 one-centre gamma

// Distribution index of the orbital pair mu >= nu.
constexpr int Dist(int mu, int nu) { return mu * (mu + 1) / 2 + nu; }

struct Frame {
  double X[3], Y[3], Z[3];
  // Equals delta_ij - X_i X_j for orthonormal axes, so terms built on it do not depend on how Y
  // and Z are turned about X.
  double pi(int i, int j) const { return Y[i] * Y[j] + Z[i] * Z[j]; }
};

// Molecular-frame integral of A's distribution (mu, nu) with B's (lam, kap); orbitals 0 s,
// 1 to 3 p x, y, z.
double Rotated(const double *r, const Frame &f, int mu, int nu, int lam, int kap) {
  const double *X = f.X, *Y = f.Y, *Z = f.Z;
  const int i = mu - 1, j = nu - 1, k = lam - 1, l = kap - 1;
  if (mu == 0) {                       // A: (s, s)
    if (lam == 0) return r[0];
    if (kap == 0) return r[4] * X[k];
    return r[10] * X[k] * X[l] + r[11] * f.pi(k, l);
  }
  if (nu == 0) {                       // A: (p_i, s)
    if (lam == 0) return r[1] * X[i];
    if (kap == 0) return r[5] * X[i] * X[k] + r[6] * f.pi(i, k);
    return (r[12] * X[k] * X[l] + r[13] * f.pi(k, l)) * X[i] +
           r[14] * (X[l] * f.pi(i, k) + X[k] * f.pi(i, l));
  }
  // A: (p_i, p_j)
  if (lam == 0) return r[2] * X[i] * X[j] + r[3] * f.pi(i, j);
  if (kap == 0)
    return (r[7] * X[i] * X[j] + r[8] * f.pi(i, j)) * X[k] +
           r[9] * (X[i] * f.pi(j, k) + X[j] * f.pi(i, k));
  // The terms in r[18], r[20] and r[21] need Y and Z separately, yet flipping the sign of either
  // axis leaves them unchanged, so the frame's handedness does not matter.
  return (r[15] * X[i] * X[j] + r[16] * f.pi(i, j)) * X[k] * X[l] +
         r[17] * X[i] * X[j] * f.pi(k, l) +
         r[18] * (Y[i] * Y[j] * Y[k] * Y[l] + Z[i] * Z[j] * Z[k] * Z[l]) +
         r[19] * (X[i] * (X[k] * f.pi(j, l) + X[l] * f.pi(j, k)) +
                  X[j] * (X[k] * f.pi(i, l) + X[l] * f.pi(i, k))) +
         r[20] * (Y[i] * Y[j] * Z[k] * Z[l] + Z[i] * Z[j] * Y[k] * Y[l]) +
         r[21] * (Y[i] * Z[j] + Z[i] * Y[j]) * (Y[k] * Z[l] + Z[k] * Y[l]);
}

// Electron-core vector of an atom with norb orbitals from its four products c (ss, s sigma,
// sigma sigma, pi pi).
void Attraction(int norb, const double *c, const Frame &f, double *e) {
  e[0] = -c[0];
  // The p entries keep the zeros set by the caller. The core charge is already inside c.
  if (norb != 4) return;
  for (int i = 0; i < 3; ++i) {
    e[Dist(i + 1, 0)] = -c[1] * f.X[i];
    for (int j = 0; j <= i; ++j)
      e[Dist(i + 1, j + 1)] = -(c[2] * f.X[i] * f.X[j] + c[3] * f.pi(i, j));
  }
}

}  // namespace

void NddoSpFrame(const double d[3], double R, double X[3], double Y[3], double Z[3]) {
  for (int k = 0; k < 3; ++k) X[k] = d[k] / R;
  if (std::fabs(X[2]) > 0.99999999) {
    // Gram-Schmidt of the molecular y and x axes against X.
    Y[0] = -X[1] * X[0];
    Y[1] = 1.0 - X[1] * X[1];
    Y[2] = -X[1] * X[2];
    const double ny = std::sqrt(Y[0] * Y[0] + Y[1] * Y[1] + Y[2] * Y[2]);
    for (int k = 0; k < 3; ++k) Y[k] /= ny;
    Z[0] = 1.0 - X[0] * X[0] - Y[0] * Y[0];
    Z[1] = -X[0] * X[1] - Y[0] * Y[1];
    Z[2] = -X[0] * X[2] - Y[0] * Y[2];
    const double nz = std::sqrt(Z[0] * Z[0] + Z[1] * Z[1] + Z[2] * Z[2]);
    for (int k = 0; k < 3; ++k) Z[k] /= nz;
    return;
  }
  // c = sqrt(1 - X_z^2), formed from X_x and X_y so that it keeps its precision near the axis.
  const double c = std::sqrt(X[0] * X[0] + X[1] * X[1]);
  // The sign here and the fabs below belong together: Y[1] stays non-negative and Y stays
  // perpendicular to X. For X = (0.6, 0, 0.8), c = 0.6, Y = (0, 1, 0) and Z = (-0.8, 0, 0.6).
  const double sgn = X[0] >= 0.0 ? 1.0 : -1.0;
  Y[0] = -X[1] * sgn / c;
  Y[1] = std::fabs(X[0] / c);
  Y[2] = 0.0;
  Z[0] = -X[0] * X[2] / c;
  Z[1] = -X[1] * X[2] / c;
  Z[2] = c;
}

void NDDO2Cen2EleSP(int method, const AtomParams &A, const AtomParams &B, const double xyzA[3],
                    const double xyzB[3], int *offset, double *coreCore, double e1b[10],
                    double e2a[10], double *destination, double ri[22], int reverseOffset) {
  const double d[3] = {xyzA[0] - xyzB[0], xyzA[1] - xyzB[1], xyzA[2] - xyzB[2]};
  const double R2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (int k = 0; k < 10; ++k) e1b[k] = e2a[k] = 0.0;

  // Closer than 0.001 angstrom; this must come before the divisions by R. One zero is still stored
  // and counted.
  if (R2 < 1e-6) {
    destination[0] = 0.0;
    *offset += 1;
    *coreCore = 0.0;
    return;
  }

  if (method == 3) {
    const double gA = A.kelvo[kGammaMINDO3], gB = B.kelvo[kGammaMINDO3];
    // Each atom adds e^2 / (2 gamma), so at R = 0 two equal gammas g would give back g, while at
    // large R the result tends to e^2 / R.
    const double add = kHalfCoulombEvAngstrom / gA + kHalfCoulombEvAngstrom / gB;
    const double gamma = kCoulombEvAngstrom / std::sqrt(R2 + add * add);
    destination[0] = gamma;
    *offset += 1;
    // These are Dist(mu, mu) for mu = 0 to 3, the diagonal entries.
    for (int p : {0, 2, 5, 9}) {
      e1b[p] = -gamma * B.core;
      e2a[p] = -gamma * A.core;
    }
    *coreCore = Mindo3CoreCore(A, B, std::sqrt(R2), gamma);
    return;
  }

  double R = std::sqrt(R2);
  if (R >= 1e10) R = 1e10;
  double rcore[8];
  // Needed even when the block is copied, because rcore feeds both attraction vectors and ri[0]
  // the core repulsion.
  NddoMulIntSp(A, B, R, ri, rcore);
  Frame f;
  NddoSpFrame(d, R, f.X, f.Y, f.Z);

  const int nA = A.natorb < 4 ? A.natorb : 4, nB = B.natorb < 4 ? B.natorb : 4;
  if (reverseOffset < 0) {
    int n = 0;
    for (int mu = 0; mu < nA; ++mu)
      for (int nu = 0; nu <= mu; ++nu)
        for (int lam = 0; lam < nB; ++lam)
          for (int kap = 0; kap <= lam; ++kap) destination[n++] = Rotated(ri, f, mu, nu, lam, kap);
    *offset += n;
  } else {
    int n = 0;
    wValues(A, B, destination, reverseOffset, &n);
    *offset += n;
  }
  Attraction(A.natorb, rcore, f, e1b);
  Attraction(B.natorb, rcore + 4, f, e2a);
  *coreCore = NddoCoreCore(method, A, B, R, ri[0]);
}
