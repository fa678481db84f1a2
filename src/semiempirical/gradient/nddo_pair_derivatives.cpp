#include "semiempirical/gradient/nddo_pair_derivatives.hpp"

#include <cmath>

#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"

namespace {

constexpr double kCoulombEvAngstrom = 14.399651703941002;
constexpr double kHalfCoulombEvAngstrom = 7.199825851970501;
constexpr int kGammaMINDO3 = 23;  // NDDO row slot of the MINDO/3 one-centre gamma
constexpr int kMINDO3 = 3;

// Packed index of the orbital pair mu >= nu.
constexpr int Dist(int mu, int nu) { return mu * (mu + 1) / 2 + nu; }

// Products of the frame rows for p axes i, j: xx = X_i X_j, yy = Y_i Y_j, zz = Z_i Z_j,
// pp = yy + zz, yz = Y_i Z_j + Y_j Z_i.
struct FrameProducts {
  Dual3 xx[3][3], yy[3][3], zz[3][3], pp[3][3], yz[3][3];
  explicit FrameProducts(const PairFrame &f) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) {
        xx[i][j] = xx[j][i] = f.X[i] * f.X[j];
        yy[i][j] = yy[j][i] = f.Y[i] * f.Y[j];
        zz[i][j] = zz[j][i] = f.Z[i] * f.Z[j];
        pp[i][j] = pp[j][i] = yy[i][j] + zz[i][j];
        yz[i][j] = yz[j][i] = f.Y[i] * f.Z[j] + f.Y[j] * f.Z[i];
      }
  }
};

// Molecular-frame integral of A's distribution (mu, nu) with B's (lam, kap), orbitals 0 s and 1
// to 3 p x, y, z, from the local integrals I[0..21], carrying the derivatives along.
Dual3 Rotated(const Dual3 *I, const PairFrame &f, const FrameProducts &q, int mu, int nu, int lam, int kap) {
  const Dual3 *X = f.X;
  const int k = mu - 1, l = nu - 1, m = lam - 1, n = kap - 1;
  if (mu == 0) {  // A: (s,s)
    if (lam == 0) return I[0];
    if (kap == 0) return X[m] * I[4];
    return q.xx[m][n] * I[10] + q.pp[m][n] * I[11];
  }
  if (nu == 0) {  // A: (p_k,s)
    if (lam == 0) return X[k] * I[1];
    if (kap == 0) return q.xx[k][m] * I[5] + q.pp[k][m] * I[6];
    return X[k] * (q.xx[m][n] * I[12] + q.pp[m][n] * I[13]) + (X[n] * q.pp[k][m] + X[m] * q.pp[k][n]) * I[14];
  }
  // A: (p_k,p_l)
  if (lam == 0) return q.xx[k][l] * I[2] + q.pp[k][l] * I[3];
  if (kap == 0)
    return X[m] * (q.xx[k][l] * I[7] + q.pp[k][l] * I[8]) + (X[k] * q.pp[l][m] + X[l] * q.pp[k][m]) * I[9];
  return q.xx[k][l] * q.xx[m][n] * I[15] + q.pp[k][l] * q.xx[m][n] * I[16] + q.xx[k][l] * q.pp[m][n] * I[17] +
         (q.yy[k][l] * q.yy[m][n] + q.zz[k][l] * q.zz[m][n]) * I[18] +
         (X[k] * (X[m] * q.pp[l][n] + X[n] * q.pp[l][m]) + X[l] * (X[m] * q.pp[k][n] + X[n] * q.pp[k][m])) * I[19] +
         (q.yy[k][l] * q.zz[m][n] + q.zz[k][l] * q.yy[m][n]) * I[20] + q.yz[k][l] * q.yz[m][n] * I[21];
}

// Attraction block of an atom with norb orbitals from its four products c (ss, s sigma,
// sigma sigma, pi pi) with their derivatives; out[k] receives the k-th derivative.
void AttractionBlock(int norb, const Dual3 c[4], const PairFrame &f, const FrameProducts &q, double *out[3]) {
  Dual3 e[10];
  e[0] = -c[0];
  if (norb == 4)
    for (int i = 0; i < 3; ++i) {
      e[Dist(i + 1, 0)] = -(c[1] * f.X[i]);
      for (int j = 0; j <= i; ++j) e[Dist(i + 1, j + 1)] = -(c[2] * q.xx[i][j] + c[3] * q.pp[i][j]);
    }
  for (int k = 0; k < 3; ++k)
    for (int p = 0; p < 10; ++p) out[k][p] = e[p].d[k];
}

int Orbitals(const AtomParams &X) { return X.natorb < 4 ? X.natorb : 4; }

void DebugAttraction(const AttractionDerivatives &e, const char *fmt, int base) {
  for (int p = 0; p < 10; ++p) {
    FormatTo(debugbuff, sizeof debugbuff, fmt, p + base, e.a[0][p], e.a[1][p], e.a[2][p], e.b[0][p], e.b[1][p],
             e.b[2][p]);
    if (base)
      DebugPrint(debugbuff);
    else
      LogPrint(debugbuff);
  }
}

void DebugFrame(const PairFrame &f) {
  DebugPrint("coefficients:\n x(y,z)       dxx(xy,xz)    dyx(yy,yz)    dzx(zy,zz)");
  for (int axis = 0; axis < 3; ++axis)
    for (const Dual3 *row : {f.X, f.Y, f.Z}) {
      const Dual3 &t = row[axis];
      FormatTo(debugbuff, sizeof debugbuff, " %15.10f  %15.10f  %15.10f  %15.10f", t.v, t.d[0], t.d[1], t.d[2]);
      LogPrint(debugbuff);
    }
}

}  // namespace

void PairFrameDerivatives(const double d[3], PairFrame &f) {
  const Dual3 v[3] = {Dual3(d[0], 0), Dual3(d[1], 1), Dual3(d[2], 2)};
  const Dual3 R = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  Dual3 *X = f.X, *Y = f.Y, *Z = f.Z;
  for (int k = 0; k < 3; ++k) X[k] = v[k] / R;
  if (std::fabs(X[2].v) > 0.99999999) {
    // Gram-Schmidt of the molecular y and then x axes against X.
    Dual3 y[3] = {-(X[1] * X[0]), Dual3(1.0) - X[1] * X[1], -(X[1] * X[2])};
    const Dual3 ny = sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    for (int k = 0; k < 3; ++k) Y[k] = y[k] / ny;
    Dual3 z[3] = {Dual3(1.0) - X[0] * X[0] - Y[0] * Y[0], -(X[0] * X[1]) - Y[0] * Y[1], -(X[0] * X[2]) - Y[0] * Y[2]};
    const Dual3 nz = sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (int k = 0; k < 3; ++k) Z[k] = z[k] / nz;
    return;
  }
  // s = sqrt(1 - X_z^2), formed from X_x and X_y as the integral step forms it. The sign of X_x
  // is held fixed, which keeps the frame smooth around the point.
  const Dual3 s = sqrt(X[0] * X[0] + X[1] * X[1]);
  const double sgn = X[0].v < 0.0 ? -1.0 : 1.0;
  Y[0] = -(X[1] * sgn) / s;
  Y[1] = (X[0] * sgn) / s;
  Y[2] = Dual3(0.0);
  Z[0] = -(X[0] * X[2]) / s;
  Z[1] = -(X[1] * X[2]) / s;
  Z[2] = s;
}

namespace {

// The rotated block and its derivatives from the local integrals, with the frame's products.
// The closed forms of Rotated, with the parts that depend on one atom's distribution only
// formed once per distribution: the p-p blocks, which are most of the work, then cost about
// half as many products.
int RotatedBlock(const AtomParams &A, const AtomParams &B, double *wx, double *wy, double *wz, const PairFrame &f,
                 const FrameProducts &q, const double ri[22], const double drix[22], const double driy[22],
                 const double driz[22]) {
  Dual3 I[22];
  for (int k = 0; k < 22; ++k) {
    I[k].v = ri[k];
    I[k].d[0] = drix[k];
    I[k].d[1] = driy[k];
    I[k].d[2] = driz[k];
  }
  const int nA = Orbitals(A), nB = Orbitals(B);
  const Dual3 *X = f.X;
  // B's p-p distributions (m, n), m >= n, by packed index m (m + 1) / 2 + n: the factors that
  // meet A's (p, s) and (p, p) distributions.
  struct PPFactors {
    Dual3 ps, x, p, y, z, yz, c[3];
  } bpp[6];
  if (nB == 4)
    for (int m = 0; m < 3; ++m)
      for (int n = 0; n <= m; ++n) {
        PPFactors &b = bpp[Dist(m, n)];
        b.ps = q.xx[m][n] * I[12] + q.pp[m][n] * I[13];
        b.x = q.xx[m][n] * I[15] + q.pp[m][n] * I[17];
        b.p = q.xx[m][n] * I[16];
        b.y = q.yy[m][n] * I[18] + q.zz[m][n] * I[20];
        b.z = q.zz[m][n] * I[18] + q.yy[m][n] * I[20];
        b.yz = q.yz[m][n] * I[21];
        for (int l = 0; l < 3; ++l) b.c[l] = (X[m] * q.pp[l][n] + X[n] * q.pp[l][m]) * I[19];
      }
  const auto store = [&](int n, const Dual3 &w) {
    wx[n] = w.d[0];
    wy[n] = w.d[1];
    wz[n] = w.d[2];
  };
  int n = 0;
  for (int mu = 0; mu < nA; ++mu)
    for (int nu = 0; nu <= mu; ++nu) {
      const int k = mu - 1, l = nu - 1;
      // A's (p_k, p_l) against B's (p_m, s): X_m (xx I7 + pp I8) + (X_k pp_lm + X_l pp_km) I9.
      const Dual3 akl = nu > 0 ? q.xx[k][l] * I[7] + q.pp[k][l] * I[8] : Dual3();
      for (int lam = 0; lam < nB; ++lam)
        for (int kap = 0; kap <= lam; ++kap, ++n) {
          if (nu == 0 || kap == 0) {
            if (nu > 0 && lam > 0) {
              const int m = lam - 1;
              store(n, X[m] * akl + (X[k] * q.pp[l][m] + X[l] * q.pp[k][m]) * I[9]);
            } else if (mu > 0 && kap > 0) {
              const PPFactors &b = bpp[Dist(lam - 1, kap - 1)];
              const int m = lam - 1, o = kap - 1;
              store(n, X[k] * b.ps + (X[o] * q.pp[k][m] + X[m] * q.pp[k][o]) * I[14]);
            } else {
              store(n, Rotated(I, f, q, mu, nu, lam, kap));
            }
            continue;
          }
          const PPFactors &b = bpp[Dist(lam - 1, kap - 1)];
          store(n, q.xx[k][l] * b.x + q.pp[k][l] * b.p + q.yy[k][l] * b.y + q.zz[k][l] * b.z + q.yz[k][l] * b.yz +
                       X[k] * b.c[l] + X[l] * b.c[k]);
        }
    }
  return n;
}

}  // namespace

void NDDOCoulombDerivative(const AtomParams &A, const AtomParams &B, double *wx, double *wy, double *wz,
                           const PairFrame &f, const double ri[22], const double drix[22], const double driy[22],
                           const double driz[22], int reverse, int *count) {
  if (reverse >= 0)
    dwValues(A, B, wx, wy, wz, reverse, count);
  else
    *count = RotatedBlock(A, B, wx, wy, wz, f, FrameProducts(f), ri, drix, driy, driz);
}

void CoulombDerivative(int method, const AtomParams &A, const AtomParams &B, const double posA[3],
                       const double posB[3], double *wx, double *wy, double *wz, int *offset,
                       AttractionDerivatives &e, double ri[22], double drix[22], double driy[22], double driz[22],
                       double cap, int reverse) {
  const double d[3] = {posA[0] - posB[0], posA[1] - posB[1], posA[2] - posB[2]};
  const double R2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (int k = 0; k < 3; ++k)
    for (int p = 0; p < 45; ++p) e.a[k][p] = e.b[k][p] = 0.0;
  const int block = method == kMINDO3 ? 1 : NddoDistributions(Orbitals(A)) * NddoDistributions(Orbitals(B));

  if (R2 < 0.001) {
    for (int i = 0; i < block; ++i) wx[i] = wy[i] = wz[i] = 0.0;
    *offset += block;
    return;
  }
  const double R = std::sqrt(R2);
  const double l[3] = {d[0] / R, d[1] / R, d[2] / R};

  if (method == kMINDO3) {
    const double rho = kHalfCoulombEvAngstrom / A.kelvo[kGammaMINDO3] + kHalfCoulombEvAngstrom / B.kelvo[kGammaMINDO3];
    const double D2 = R2 + rho * rho;
    const double dgamma = -kCoulombEvAngstrom * R / (D2 * std::sqrt(D2));
    double *w[3] = {wx, wy, wz};
    for (int k = 0; k < 3; ++k) {
      const double g = dgamma * l[k];
      w[k][0] = g;
      for (int p : {0, 2, 5, 9}) {
        e.a[k][p] = -B.core * g;
        e.b[k][p] = -A.core * g;
      }
    }
    *offset += 1;
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivatives of E-N Interaction %ld And %ld", A.slot, B.slot);
      DebugPrint(debugbuff);
      DebugAttraction(e, "%ld  %lf  %lf  %lf  %lf  %lf  %lf", 1);
    }
    return;
  }

  const double Rc = R < cap ? R : cap;
  double rcore[8], dcore[3][8];
  mndoderivative(A, B, Rc, l[0], l[1], l[2], ri, drix, driy, driz, rcore, dcore[0], dcore[1], dcore[2]);
  PairFrame f;
  PairFrameDerivatives(d, f);
  const FrameProducts q(f);

  int n = 0;
  if (reverse >= 0)
    dwValues(A, B, wx, wy, wz, reverse, &n);
  else
    n = RotatedBlock(A, B, wx, wy, wz, f, q, ri, drix, driy, driz);
  *offset += n;

  Dual3 c[8];
  for (int i = 0; i < 8; ++i) {
    c[i].v = rcore[i];
    for (int k = 0; k < 3; ++k) c[i].d[k] = dcore[k][i];
  }
  double *outA[3] = {e.a[0], e.a[1], e.a[2]}, *outB[3] = {e.b[0], e.b[1], e.b[2]};
  AttractionBlock(A.natorb, c, f, q, outA);
  AttractionBlock(B.natorb, c + 4, f, q, outB);

  if (debug) {
    DebugFrame(f);
    FormatTo(debugbuff, sizeof debugbuff, "derivatives of coulomb repulsion integrals between %ld and %ld", A.slot,
             B.slot);
    LogPrint(debugbuff);
    for (int i = 0; i < n; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, " %ld  %15.10f  %15.10f  %15.10f", i, wx[i], wy[i], wz[i]);
      LogPrint(debugbuff);
    }
    LogPrint("derivatives of electron-nuclear interaction");
    DebugAttraction(e, " %ld  %15.10f  %15.10f  %15.10f  %15.10f  %15.10f  %15.10f", 0);
  }
}
