/*
 * Builds the overlap block of an atom pair with its derivatives by the pair vector, and turns
 * these into the resonance part of the energy gradient. For each pair, MyOverlapDerivatives gets
 * the method's factors, computes the blocks, merges double-zeta d shells, puts d functions in
 * matrix order and, for weighted ZINDO, adjusts the p-p part. This order matters, because the
 * weighting and the scaling work on the merged arrays in place. The scaled blocks fill one
 * triangle of the D matrices, the other is mirrored with the sign changed, and the density is
 * summed over the result.
 */
#include "semiempirical/integrals/overlap_derivatives.hpp"

#include <cmath>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/overlap_frame.hpp"
#include "semiempirical/integrals/overlap_internal.hpp"
#include "semiempirical/integrals/reduced_overlap.hpp"

using namespace overlap_detail;

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;
// About half of 1/27.2114 (0.03675), so factor * (hA + hB) gives the mean of the two atoms'
// parameters in hartree without a further division by 2.
constexpr double kHartreePerEv = 0.018375597;

// Below this share of R off the z axis the angles of the pair vector lose their accuracy for
// the derivatives; there the local frame comes from the axes instead.
constexpr double kNearAxis = 1e-3;

// Shell of each block position: s, three p, five d.
constexpr int lc[9] = {0, 1, 1, 1, 2, 2, 2, 2, 2};

void Split(const Dual3 *t, double T[75], double Tx[75], double Ty[75], double Tz[75]) {
  for (int k = 0; k < 75; ++k) {
    T[k] = t[k].v;
    Tx[k] = t[k].d[0];
    Ty[k] = t[k].d[1];
    Tz[k] = t[k].d[2];
  }
}

}  // namespace

// T serves both atoms, so its shells follow the larger principal number. R only sets the near-axis
// limit here; the distance that is differentiated is recomputed as Rd.
void OverlapTransformMatrixXYZ(const double posA[3], const double posB[3], double R, int nA, int nB,
                               double T[75], double Tx[75], double Ty[75], double Tz[75]) {
  Dual3 t[75];
  // The second argument names the gradient component each coordinate seeds, so every expression
  // built from x, y and z carries its own three derivatives.
  const Dual3 x(posB[0] - posA[0], 0), y(posB[1] - posA[1], 1), z(posB[2] - posA[2], 2);
  const int nMax = nA > nB ? nA : nB;
  const bool pShells = nMax > 1, dShells = nMax >= 3;
  const double rho = std::sqrt(x.v * x.v + y.v * y.v);
  const Dual3 Rd = sqrt(x * x + y * y + z * z);
  // The angle form divides by rho, which is zero on the axis. With R = 2 bohr the switch comes at
  // rho = 0.002.
  if (rho >= kNearAxis * R) {
    const Dual3 rhod = sqrt(x * x + y * y);
    FillDirectionMatrix<Dual3>(x / rhod, y / rhod, z / Rd, rhod / Rd, pShells, dShells, t);
  } else {
    // z' = e; x' = the unit part of the molecular x axis perpendicular to e; y' = z' cross x'.
    const Dual3 e[3] = {x / Rd, y / Rd, z / Rd};
    // Here |e[0]| stays below 0.001, so the length of u, sqrt(1 - e[0]^2), is almost 1 and the
    // division by un cannot fail.
    const Dual3 u[3] = {Dual3(1.0) - e[0] * e[0], -(e[0] * e[1]), -(e[0] * e[2])};
    const Dual3 un = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const Dual3 xp[3] = {u[0] / un, u[1] / un, u[2] / un};
    // This order of the cross product keeps the frame right-handed: for e = z and x' = x it gives
    // y' = y.
    const Dual3 yp[3] = {e[1] * xp[2] - e[2] * xp[1], e[2] * xp[0] - e[0] * xp[2],
                         e[0] * xp[1] - e[1] * xp[0]};
    FillDirectionMatrixFromAxes<Dual3>(e, xp, yp, pShells, dShells, t);
  }
  Split(t, T, Tx, Ty, Tz);
}

void DiatomOverlapIntegralsXYZ(const OverlapShells &a, const OverlapShells &b,
                               const double posA[3], const double posB[3], double block[81],
                               double dx[81], double dy[81], double dz[81], double A[20],
                               double B[20]) {
  // Clearing comes before the early return, so a skipped pair hands back zeros rather than the
  // values of the pair before it.
  for (int k = 0; k < 81; ++k) block[k] = dx[k] = dy[k] = dz[k] = 0.0;
  const double d[3] = {posB[0] - posA[0], posB[1] - posA[1], posB[2] - posA[2]};
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The lower limit also protects the divisions by R further down. A and B are left untouched on
  // this path.
  if (a.n == 0 || b.n == 0 || R >= 100.0 || R < 0.001) return;
  double T[75], Tk[3][75];
  OverlapTransformMatrixXYZ(posA, posB, R, a.n, b.n, T, Tk[0], Tk[1], Tk[2]);
  double red[27], dred[27];
  FillReducedTable(a, b, R, red, dred, A, B);
  const int la = HighestShell(a), lb = HighestShell(b);
  AssembleBlock(la, lb, red, T, block);
  double *out[3] = {dx, dy, dz};
  for (int lA = 0; lA <= la; ++lA) {
    for (int lB = 0; lB <= lb; ++lB) {
      // Sigma changes sign when B's shell is p, and pi when it is d. The sign does not depend on
      // R, so value and slope take the same one.
      const double gs = lB == 1 ? -1.0 : 1.0;
      const double gp = lB == 2 ? -1.0 : 1.0;
      const double Ss = red[ReducedIndex(lA, lB, 0)] * gs, dSs = dred[ReducedIndex(lA, lB, 0)] * gs;
      const double Sp = red[ReducedIndex(lA, lB, 1)] * gp, dSp = dred[ReducedIndex(lA, lB, 1)] * gp;
      const double Sd = red[ReducedIndex(lA, lB, 2)], dSd = dred[ReducedIndex(lA, lB, 2)];
      for (int iA = 0; iA < kShellSize[lA]; ++iA) {
        const int KA = kShellFunctions[lA][iA];
        const int pa = BlockPosition(KA, lA);
        for (int iB = 0; iB < kShellSize[lB]; ++iB) {
          const int KB = kShellFunctions[lB][iB];
          const int pb = BlockPosition(KB, lB);
          double t[5], tt[5];
          for (int c = 0; c < 5; ++c) {
            t[c] = T[TIndex(c, KA, lA)];
            tt[c] = T[TIndex(c, KB, lB)];
          }
          const double sig = t[2] * tt[2];
          // Both members of the pi pair are summed, as are those of the delta pair; this makes the
          // block independent of how x' and y' are turned about the bond. An s function has only
          // component 2, so its pi and delta products vanish.
          const double pi = t[3] * tt[3] + t[1] * tt[1];
          const double del = t[4] * tt[4] + t[0] * tt[0];
          for (int k = 0; k < 3; ++k) {
            const double *Tp = Tk[k];
            // This is dR/dk, which turns a slope in R into a slope along axis k.
            const double ek = d[k] / R;
            const double dsig = Tp[TIndex(2, KA, lA)] * tt[2] + t[2] * Tp[TIndex(2, KB, lB)];
            const double dpi = Tp[TIndex(3, KA, lA)] * tt[3] + t[3] * Tp[TIndex(3, KB, lB)] +
                               Tp[TIndex(1, KA, lA)] * tt[1] + t[1] * Tp[TIndex(1, KB, lB)];
            const double ddel = Tp[TIndex(4, KA, lA)] * tt[4] + t[4] * Tp[TIndex(4, KB, lB)] +
                                Tp[TIndex(0, KA, lA)] * tt[0] + t[0] * Tp[TIndex(0, KB, lB)];
            // Product rule over radial and angular factors. B's function picks the row and A's the
            // column. With B on the z axis, s on A and px on B have zero overlap, yet dx[9] is
            // -S/R, since the direction coefficient of px grows as 1/R per unit of x.
            out[k][9 * pb + pa] = dSs * ek * sig + Ss * dsig + dSp * ek * pi + Sp * dpi +
                                  dSd * ek * del + Sd * ddel;
          }
        }
      }
    }
  }
}

// The merge coefficients do not depend on geometry, so derivatives merge exactly as the overlaps
// do. Flag 1 overwrites the output and the higher flags add to it, so a pair has to start with
// flag 1.
void DoubleZetaOverlapXYZ(int flag, double ca, double cb, const double ux[81], const double uy[81],
                          const double uz[81], double sx[81], double sy[81], double sz[81]) {
  const double *u[3] = {ux, uy, uz};
  double *merged[3] = {sx, sy, sz};
  if (debug != 0) {
    const char *titles[3] = {"OVX", "OVY", "OVZ"};
    DoubleZetaDebugHeader(flag, ca, cb);
    for (int k = 0; k < 3; ++k) {
      LogPrint(titles[k]);
      PrintMatrix(u[k], 9, 9);
    }
  }
  for (int k = 0; k < 3; ++k) MergeDoubleZeta(flag, ca, cb, u[k], merged[k]);
  if (debug != 0) {
    const char *titles[3] = {"X_Save", "Y_Save", "Z_Save"};
    for (int k = 0; k < 3; ++k) {
      LogPrint(titles[k]);
      PrintMatrix(merged[k], 9, 9);
    }
  }
}

namespace {

// Resonance factors of a pair: the derivative of H(a, b) is factor * (hA[lc[a]] + hB[lc[b]]) *
// block derivative; false when the pair adds nothing.
bool ResonanceFactors(const OverlapSystem &sys, const AtomParams &pa, const AtomParams &pb,
                      double &factor, double hA[3], double hB[3]) {
  // A shell that a method gives no parameter keeps zero, such as d under MINDO/3. On a false
  // return, factor may be unset and must not be read.
  for (int l = 0; l < 3; ++l) hA[l] = hB[l] = 0.0;
  const int method = sys.method;
  if (method == 1 || method == 2) {
    if (!pa.cindo || !pb.cindo) return false;
    // One atom in this slot range is enough to scale the whole pair: slots 6 and 17 give 0.75 *
    // 0.018375597 = 0.0137817.
    const bool heavy = (pa.slot >= 10 && pa.slot <= 105) || (pb.slot >= 10 && pb.slot <= 105);
    factor = (heavy ? 0.75 : 1.0) * kHartreePerEv;
    for (int l = 0; l < 3; ++l) {
      hA[l] = pa.cindo[kBeta];
      hB[l] = pb.cindo[kBeta];
    }
    return true;
  }
  if (method == 8 || method == 9) {
    if (!pa.zindo || !pb.zindo) return false;
    factor = kHartreePerEv;
    for (int l = 0; l < 3; ++l) {
      hA[l] = pa.zindo[6 + l];
      hB[l] = pb.zindo[6 + l];
    }
    return true;
  }
  // The strength comes from a record for the pair, multiplied by a value of each atom for s and p.
  // Without a record the pair is skipped.
  if (method == 3) {
    if (!pa.kelvo || !pb.kelvo) return false;
    const double *record = Mindo3PairRecord(pa.slot, pb.slot);
    if (!record) return false;
    const double beta = record[1];
    // The blocks are differentiated by B's coordinates per bohr; the minus makes this the
    // derivative by A's coordinates, and the constant makes it per Angstrom.
    factor = -kBohrPerAngstrom;
    hA[0] = beta * pa.kelvo[20];
    hA[1] = beta * pa.kelvo[21];
    hB[0] = beta * pb.kelvo[20];
    hB[1] = beta * pb.kelvo[21];
    return true;
  }
  if (IsNddoMethod(method)) {
    if (!pa.kelvo || !pb.kelvo) return false;
    factor = -kBohrPerAngstrom;
    for (int l = 0; l < 3; ++l) {
      // Halving each side here makes the sum hA + hB the mean of the two atoms' parameters.
      hA[l] = pa.kelvo[kBetaS + l] / 2.0;
      hB[l] = pb.kelvo[kBetaS + l] / 2.0;
    }
    return true;
  }
  return false;
}

void PrintDerivativeMatrix(const char *title, const double *D, int rows, int columns) {
  LogPrint(title);
  PrintMatrix(D, rows, columns);
}

}  // namespace

// P is read with the same row layout as D: rows start at the node's first column, while columns
// span all sys.total orbitals.
int MyOverlapDerivatives(const OverlapSystem &sys, const double *P, int count, double *Dx,
                         double *Dy, double *Dz, double *gx, double *gy, double *gz) {
  const int T = sys.total;
  for (int i = sys.nodeBegin; i < sys.nodeEnd; ++i)
    gx[i - sys.nodeBegin] = gy[i - sys.nodeBegin] = gz[i - sys.nodeBegin] = 0.0;
  double *D[3] = {Dx, Dy, Dz};
  for (long k = 0, n = static_cast<long>(count) * T; k < n; ++k) Dx[k] = Dy[k] = Dz[k] = 0.0;

  double plain[81], ux[81], uy[81], uz[81], sx[81], sy[81], sz[81], A[20], B[20];
  // With both weights at 1 the matrix W is the identity, so leaving the step out changes nothing.
  const bool weighted = (sys.method == 8 || sys.method == 9) &&
                        (std::fabs(sys.sigmaWeight - 1.0) > 1e-5 || std::fabs(sys.piWeight - 1.0) > 1e-5);
  ForEachOverlapPair(sys, [&](const OverlapAtom &atomA, const PairAtom &pa, const OverlapAtom &atomB,
                              const PairAtom &pb) {
    double factor, hA[3], hB[3];
    if (!ResonanceFactors(sys, *atomA.par, *atomB.par, factor, hA, hB)) return;
    ForEachDoubleZetaBlock(pa, pb, [&](const OverlapShells &sa, const OverlapShells &sb, int flag,
                                       double ca, double cb) {
      // Each call overwrites plain. Its p-p part is used later for the weighting, and any of the
      // sets will do, since the second set differs in the d exponent alone.
      DiatomOverlapIntegralsXYZ(sa, sb, pa.pos, pb.pos, plain, ux, uy, uz, A, B);
      // A lone block arrives with flag 0 and is passed as 1, so sx, sy and sz are set afresh for
      // every pair instead of keeping the last one's sums.
      DoubleZetaOverlapXYZ(flag == 0 ? 1 : flag, ca, cb, ux, uy, uz, sx, sy, sz);
    });
    const OverlapShells &a1 = pa.set1, &b1 = pb.set1;
    const double *posA = pa.pos, *posB = pb.pos;
    // Blocks without d functions are already in matrix order. plain is not reordered, because only
    // its p-p part is read.
    if (a1.natorb > 4 || b1.natorb > 4) {
      ReorderDiatomicOverlap(sx);
      ReorderDiatomicOverlap(sy);
      ReorderDiatomicOverlap(sz);
    }
    double *merged[3] = {sx, sy, sz};
    if (weighted && a1.natorb > 1 && b1.natorb > 1) {
      double e[3], invR, W[3][3];
      WeightMatrix(sys, posA, posB, e, invR, W);
      const double dw = sys.sigmaWeight - sys.piWeight;
      for (int k = 0; k < 3; ++k) {
        double dk[3][3], Pl[3][3];
        // Copies are taken first because the weighted result goes back into merged[k]. The + 1
        // offsets skip the s function.
        for (int j = 0; j < 3; ++j)
          for (int m = 0; m < 3; ++m) {
            dk[j][m] = merged[k][9 * (m + 1) + j + 1];
            Pl[j][m] = plain[9 * (m + 1) + j + 1];
          }
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            double v = 0.0;
            for (int m = 0; m < 3; ++m) {
              // Derivative of W = wp I + dw e e^T, using de_i/dk = (delta_ik - e_i e_k) / R. For e
              // along z, i = x, m = z and k = x the bracket is 1, so dW = dw / R.
              const double dW = dw * invR *
                                ((i == k ? e[m] : 0.0) + (m == k ? e[i] : 0.0) - 2.0 * e[i] * e[m] * e[k]);
              v += W[i][m] * dk[j][m] + dW * Pl[j][m];
            }
            // A's and B's indices are swapped against the copies above; this is sound because a
            // p-p block, and each of its derivatives, is symmetric in them.
            merged[k][9 * (j + 1) + i + 1] = v;
          }
      }
    }
    const int nA = a1.natorb < 9 ? a1.natorb : 9;
    const int nB = b1.natorb < 9 ? b1.natorb : 9;
    const long row = atomA.first - sys.firstColumn;
    for (int a = 0; a < nA; ++a)
      for (int b = 0; b < nB; ++b) {
        const double h = factor * (hA[lc[a]] + hB[lc[b]]);
        // The block holds A in its columns while D holds A in its rows, so the indices are
        // exchanged here.
        for (int k = 0; k < 3; ++k) D[k][(row + a) * T + atomB.first + b] += h * merged[k][9 * b + a];
      }
  });
  // Moving one atom of a pair acts on their overlap like moving the other the opposite way, hence
  // the minus. Elements between orbitals of one atom were never filled and stay zero.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < i; ++j) D[k][static_cast<long>(j) * T + i] = -D[k][static_cast<long>(i) * T + j];

  if (debug != 0) {
    LogPrint("Derivative of Overlap Matrices");
    PrintDerivativeMatrix("dOV/dx", Dx, T, count);
    PrintDerivativeMatrix("dOV/dy", Dy, T, count);
    PrintDerivativeMatrix("dOV/dz", Dz, T, count);
  }

  double *g[3] = {gx, gy, gz};
  for (int ia = sys.nodeBegin; ia < sys.nodeEnd; ++ia) {
    const OverlapAtom &atom = sys.atoms[ia];
    // An atom that is skipped keeps the zero gradient set at the start.
    if (!OverlapAtomValid(atom)) continue;
    const int n = atom.par->natorb;
    const long row = atom.first - sys.firstColumn;
    for (int k = 0; k < 3; ++k) {
      double E = 0.0;
      for (int mu = 0; mu < n; ++mu) {
        const double *p = P + (row + mu) * T;
        const double *dk = D[k] + (row + mu) * T;
        for (int nu = 0; nu < T; ++nu) E += p[nu] * dk[nu];
      }
      // The factor 2 counts H(mu, nu) together with its mirror H(nu, mu), as only rows of this
      // atom are summed. P = 0.5 with D = -0.3 adds -0.3.
      g[k][ia - sys.nodeBegin] += 2.0 * E;
    }
  }
  if (debug != 0) {
    LogPrint("Derivatives of Overlap Integrals");
    LogPrint("Atom        dE/dx             dE/dy             dE/dz");
    for (int ia = sys.nodeBegin; ia < sys.nodeEnd; ++ia) {
      const int i = ia - sys.nodeBegin;
      // The printed number counts from 1 within the node's range, so it is not the atom's index in
      // sys.atoms.
      FormatTo(debugbuff, sizeof debugbuff, "%4d    %16.10f  %16.10f  %16.10f", i + 1, gx[i], gy[i],
               gz[i]);
      LogPrint(debugbuff);
    }
  }
  return 0;
}
