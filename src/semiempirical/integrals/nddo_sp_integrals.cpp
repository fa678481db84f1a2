/*
 * Computes the two-centre repulsion integrals of an s or sp atom pair in the local frame, with
 * their slopes along the bond, from point-charge multipole models. NddoMulIntSp and mndoderivative
 * both convert R to bohr and run LocalIntegrals, which builds the integrals from softened
 * reciprocal distances that carry value and derivative together; CoreProducts then scales some of
 * them by the core charges. wValues and dwValues do no integral work: they copy a pair's block out
 * of the shared arrays g, gx, gy and gz, which must be filled before the call.
 */
#include "semiempirical/integrals/nddo_sp_integrals.hpp"

#include <cmath>

#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_store.hpp"

namespace {

// The public functions take R in angstrom while the charge separations are in bohr, so R is
// converted on entry and slopes are converted back.
constexpr double kBohrPerAngstrom = 1.889725985;
// One hartree in eV and its halves down to a sixteenth.
constexpr double E1 = 27.211396;
// These must stay exact fractions of E1, because the charges of a dipole or quadrupole have to
// cancel: in T3, E4 + E4 - E2 = 0. A change to E1 has to be carried into each literal.
constexpr double E2 = 13.605698;
constexpr double E4 = 6.802849;
constexpr double E8 = 3.4014245;
constexpr double E16 = 1.70071225;

// A reciprocal distance and its derivative with respect to R (bohr).
struct Inv {
  double v = 0.0, d = 0.0;
};
// Only sums and scaling by constants are defined, for which the derivative follows the same
// formula as the value. A product of two Inv would need the product rule.
inline Inv operator+(Inv a, Inv b) { return {a.v + b.v, a.d + b.d}; }
inline Inv operator-(Inv a, Inv b) { return {a.v - b.v, a.d - b.d}; }
inline Inv operator-(Inv a) { return {-a.v, -a.d}; }
inline Inv operator*(double c, Inv a) { return {c * a.v, c * a.d}; }

// 1 / sqrt(z^2 + s) for the axial distance z (which moves one for one with R) and the
// R-independent rest s; 0 with a 0 derivative when the argument is not positive.
inline Inv inv(double z, double s) {
  const double x = z * z + s;
  // Written as a negated test so that a NaN argument also returns zeros.
  if (!(x > 0.0)) return {};
  const double r = 1.0 / std::sqrt(x);
  // The chain rule here takes dz/dR as +1, so callers must write R - dA, not dA - R, which has the
  // same value but the opposite slope. For z = 3 and s = 16, r is 0.2 and the slope -0.024.
  return {r, -z * r * r * r};
}

struct Multipoles {
  // q is the reach of a linear quadrupole's outer charges, h the offset along each of two axes for
  // a quadrupole with four corner charges (T19 to T21).
  double d = 0.0, h = 0.0, q = 0.0;          // separations: s-p, p-p, and 2 h
  double rho[3] = {0.0, 0.0, 0.0};           // additive terms of monopole, dipole, quadrupole
};

// The row stores 1 / (2 rho), so an entry of 0.25 gives rho = 2 bohr. For an s-only atom the
// dipole and quadrupole fields stay 0 and their row entries are not read.
Multipoles MultipolesOf(const AtomParams &X, bool sp) {
  Multipoles m;
  const double *row = X.kelvo;
  m.rho[0] = 0.5 / row[kHalfInvRhoMono];
  if (sp) {
    m.d = row[kChargeSepSP];
    m.h = row[kChargeSepPP];
    m.q = 2.0 * m.h;
    m.rho[1] = 0.5 / row[kHalfInvRhoDip];
    m.rho[2] = 0.5 / row[kHalfInvRhoQuad];
  }
  return m;
}

// A nine-orbital atom passes too and gets its s and p integrals here, without d terms.
bool IsSpAtom(const AtomParams &X) { return X.natorb > 2; }

// The 22 local integrals and their R-derivatives (per bohr) at R bohr.
void LocalIntegrals(const AtomParams &A, const AtomParams &B, double R, Inv r[22]) {
  // Integrals needing p orbitals that an atom lacks are never assigned below, so they must start
  // at 0.
  for (int k = 0; k < 22; ++k) r[k] = Inv{};
  const bool spA = IsSpAtom(A), spB = IsSpAtom(B);
  const Multipoles a = MultipolesOf(A, spA), b = MultipolesOf(B, spB);
  auto sq = [](double x) { return x * x; };
  const double a00 = sq(a.rho[0] + b.rho[0]);
  const Inv T1 = E1 * inv(R, a00);
  r[0] = T1;
  if (!spA && !spB) return;
  const double dA = a.d, qA = a.q, hA = a.h;
  const double dB = b.d, qB = b.q, hB = b.h;
  const double qA2 = qA * qA, qB2 = qB * qB;
  Inv T2, T3, T4, T5, T6, T7;
  // A p p distribution is a unit monopole plus a quadrupole, hence T1 + T3 along the axis and T1 +
  // T4 across it; an s p distribution is a pure dipole and has no T1.
  if (spA) {
    const double a10 = sq(a.rho[1] + b.rho[0]), a20 = sq(a.rho[2] + b.rho[0]);
    T2 = E2 * (inv(R - dA, a10) - inv(R + dA, a10));
    T3 = E4 * (inv(R - qA, a20) + inv(R + qA, a20)) - E2 * inv(R, a20);
    T4 = E2 * (inv(R, a20 + qA2) - inv(R, a20));
    r[1] = -T2;
    r[2] = T1 + T3;
    r[3] = T1 + T4;
  }
  if (spB) {
    const double a01 = sq(a.rho[0] + b.rho[1]), a02 = sq(a.rho[0] + b.rho[2]);
    // The order is reversed against T2 because B's dipole is seen from the other side: for
    // positive R and separations r[4] is positive where r[1] is negative.
    T5 = E2 * (inv(R + dB, a01) - inv(R - dB, a01));
    T6 = E4 * (inv(R - qB, a02) + inv(R + qB, a02)) - E2 * inv(R, a02);
    T7 = E2 * (inv(R, a02 + qB2) - inv(R, a02));
    r[4] = -T5;
    r[10] = T1 + T6;
    r[11] = T1 + T7;
  }
  if (!(spA && spB)) return;

  const double a11 = sq(a.rho[1] + b.rho[1]), a12 = sq(a.rho[1] + b.rho[2]);
  const double a21 = sq(a.rho[2] + b.rho[1]), a22 = sq(a.rho[2] + b.rho[2]);
  // Dipoles across the axis: like charges lie dA - dB apart sideways, unlike ones dA + dB. The
  // four charge pairs are equal in twos, hence weight 1/2 each.
  const Inv T8 = E2 * (inv(R, a11 + sq(dA - dB)) - inv(R, a11 + sq(dA + dB)));
  const Inv T9 = E4 * (inv(R + dA - dB, a11) + inv(R - dA + dB, a11) - inv(R - dA - dB, a11) -
                       inv(R + dA + dB, a11));
  const Inv T10 = E4 * (inv(R + dA, a12) - inv(R + dA, a12 + qB2) - inv(R - dA, a12) +
                        inv(R - dA, a12 + qB2));
  const Inv T11 = E4 * (inv(R - dB, a21) - inv(R - dB, a21 + qA2) - inv(R + dB, a21) +
                        inv(R + dB, a21 + qA2));
  const Inv T12 = E8 * (inv(R - dA - qB, a12) - inv(R + dA - qB, a12) + inv(R - dA + qB, a12) -
                        inv(R + dA + qB, a12)) +
                  E4 * (inv(R + dA, a12) - inv(R - dA, a12));
  const Inv T13 = E8 * (inv(R + qA + dB, a21) - inv(R + qA - dB, a21) + inv(R - qA + dB, a21) -
                        inv(R - qA - dB, a21)) +
                  E4 * (inv(R - dB, a21) - inv(R + dB, a21));
  const Inv T14 = E8 * (inv(R, a22 + sq(qA - qB)) + inv(R, a22 + sq(qA + qB))) -
                  E4 * (inv(R, a22 + qA2) + inv(R, a22 + qB2)) + E4 * inv(R, a22);
  // Quadrupoles along two perpendicular directions across the axis, so the squared offsets add;
  // T14 has them along the same direction, giving qA - qB and qA + qB.
  const Inv T15 = E4 * (inv(R, a22 + qA2 + qB2) - inv(R, a22 + qA2) - inv(R, a22 + qB2) +
                        inv(R, a22));
  const Inv T16 = E8 * (inv(R - qB, a22 + qA2) + inv(R + qB, a22 + qA2) - inv(R - qB, a22) -
                        inv(R + qB, a22)) -
                  E4 * (inv(R, a22 + qA2) - inv(R, a22));
  const Inv T17 = E8 * (inv(R + qA, a22 + qB2) + inv(R - qA, a22 + qB2) - inv(R + qA, a22) -
                        inv(R - qA, a22)) -
                  E4 * (inv(R, a22 + qB2) - inv(R, a22));
  const Inv T18 = E16 * (inv(R + qA - qB, a22) + inv(R + qA + qB, a22) + inv(R - qA - qB, a22) +
                         inv(R - qA + qB, a22)) -
                  E8 * (inv(R + qA, a22) + inv(R - qA, a22) + inv(R + qB, a22) + inv(R - qB, a22)) +
                  E4 * inv(R, a22);
  const double mAB = sq(dA - hB), pAB = sq(dA + hB);
  const Inv T19 = E4 * (inv(R + hB, a12 + mAB) - inv(R - hB, a12 + mAB) + inv(R - hB, a12 + pAB) -
                        inv(R + hB, a12 + pAB));
  const double mBA = sq(hA - dB), pBA = sq(hA + dB);
  const Inv T20 = E4 * (inv(R - hA, a21 + mBA) - inv(R + hA, a21 + mBA) + inv(R + hA, a21 + pBA) -
                        inv(R - hA, a21 + pBA));
  // Unlike mAB and mBA, m2 and p2 already contain the additive term, so it must not be added again
  // in T21.
  const double m2 = a22 + sq(hA - hB), p2 = a22 + sq(hA + hB);
  const Inv T21 = E8 * (inv(R + hA - hB, m2) - inv(R + hA + hB, m2) - inv(R - hA - hB, m2) +
                        inv(R - hA + hB, m2) - inv(R + hA - hB, p2) + inv(R + hA + hB, p2) +
                        inv(R - hA - hB, p2) - inv(R - hA + hB, p2));

  r[5] = T9;
  r[6] = T8;
  r[7] = -T5 - T13;
  r[8] = -T5 - T11;
  r[9] = -T20;
  r[12] = -T2 - T12;
  r[13] = -T2 - T10;
  r[14] = -T19;
  r[15] = T1 + T6 + T3 + T18;
  r[16] = T1 + T6 + T4 + T16;
  r[17] = T1 + T7 + T3 + T17;
  r[18] = T1 + T7 + T4 + T14;
  r[19] = T21;
  r[20] = T1 + T7 + T4 + T15;
  // Symmetry about the bond axis fixes this as (r[18] - r[20]) / 2; computing it independently
  // could make results depend on the choice of local x and y.
  r[21] = 0.5 * (T14 - T15);
}

// Electron-core products of the 22 values v: Z_B v[0..3], Z_A v[0], v[4], v[10], v[11].
void CoreProducts(const AtomParams &A, const AtomParams &B, const double *v, double *out) {
  // No minus sign is applied, so the attraction sign is left to the caller. The products are
  // linear in v, which lets mndoderivative pass derivatives through the same code.
  for (int k = 0; k < 4; ++k) out[k] = B.core * v[k];
  out[4] = A.core * v[0];
  out[5] = A.core * v[4];
  out[6] = A.core * v[10];
  out[7] = A.core * v[11];
}

}  // namespace

// The number of orbital pairs n(n + 1) / 2. Any other orbital count gives 0, which makes wValues
// and dwValues copy nothing and report a count of 0.
int NddoDistributions(int natorb) {
  switch (natorb) {
    case 1: return 1;
    case 4: return 10;
    case 9: return 45;
    default: return 0;
  }
}

void NddoMulIntSp(const AtomParams &A, const AtomParams &B, double R, double ri[22],
                  double rcore[8]) {
  Inv r[22];
  LocalIntegrals(A, B, R * kBohrPerAngstrom, r);
  for (int k = 0; k < 22; ++k) ri[k] = r[k].v;
  CoreProducts(A, B, ri, rcore);
  if (debug != 0) {
    for (int k = 0; k < 22; ++k) {
      FormatTo(debugbuff, sizeof debugbuff, "j = %3d   ri = %15.7f", k + 1, ri[k]);
      LogPrint(debugbuff);
    }
  }
}

// Spreads the slope along R over x, y and z by the direction cosines cx, cy, cz. The results cover
// only the change of the local integrals with distance, not the turning of the local frame.
void mndoderivative(const AtomParams &A, const AtomParams &B, double R, double cx, double cy,
                    double cz, double ri[22], double drix[22], double driy[22], double driz[22],
                    double rcore[8], double drcorex[8], double drcorey[8], double drcorez[8]) {
  Inv r[22];
  LocalIntegrals(A, B, R * kBohrPerAngstrom, r);
  for (int k = 0; k < 22; ++k) {
    ri[k] = r[k].v;
    // From per bohr to per angstrom: a slope of 0.5 becomes about 0.945.
    const double dr = r[k].d * kBohrPerAngstrom;
    drix[k] = dr * cx;
    driy[k] = dr * cy;
    driz[k] = dr * cz;
  }
  CoreProducts(A, B, ri, rcore);
  CoreProducts(A, B, drix, drcorex);
  CoreProducts(A, B, driy, drcorey);
  CoreProducts(A, B, driz, drcorez);
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "ri[i]  drix[i]  driy[i]  driz[i]  between %ld and %ld",
             A.slot, B.slot);
    LogPrint(debugbuff);
    for (int k = 0; k < 22; ++k) {
      FormatTo(debugbuff, sizeof debugbuff, " %15.10f %15.10f %15.10f %15.10f", ri[k], drix[k],
               driy[k], driz[k]);
      LogPrint(debugbuff);
    }
  }
}

void wValues(const AtomParams &A, const AtomParams &B, double *destination, int offset,
             int *count) {
  const int nA = NddoDistributions(A.natorb), nB = NddoDistributions(B.natorb);
  const double *src = g.data() + offset;
  for (int i = 0; i < nA; ++i)
    for (int j = 0; j < nB; ++j) {
      // The store runs over A's pairs fastest, the destination over B's, so the block is
      // transposed. With nA = 10 and nB = 45, pair i = 2, j = 3 moves from offset + 32 to 93.
      destination[i * nB + j] = src[j * nA + i];
      if (debug != 0) {
        FormatTo(debugbuff, sizeof debugbuff, "ij = %2d %2d   %15.7f", i, j, destination[i * nB + j]);
        LogPrint(debugbuff);
      }
    }
  *count = nA * nB;
}

void dwValues(const AtomParams &A, const AtomParams &B, double *dx, double *dy, double *dz,
              int offset, int *count) {
  const int nA = NddoDistributions(A.natorb), nB = NddoDistributions(B.natorb);
  const double *sx = gx.data() + offset, *sy = gy.data() + offset, *sz = gz.data() + offset;
  for (int i = 0; i < nA; ++i)
    for (int j = 0; j < nB; ++j) {
      const int to = i * nB + j, from = j * nA + i;
      // Besides the transposition the sign is reversed, so these derivatives belong to the
      // opposite displacement from those held in gx, gy and gz.
      dx[to] = -sx[from];
      dy[to] = -sy[from];
      dz[to] = -sz[from];
      if (debug != 0) {
        FormatTo(debugbuff, sizeof debugbuff, "ij = %2d %2d   %15.7f %15.7f %15.7f", i, j, dx[to],
                 dy[to], dz[to]);
        LogPrint(debugbuff);
      }
    }
  *count = nA * nB;
}
