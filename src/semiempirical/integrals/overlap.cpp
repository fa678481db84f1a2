/*
 * Builds the overlap matrix of Slater valence orbitals one atom pair at a time. Shell data chosen
 * by method give reduced overlaps in the pair's local frame, and a direction matrix turns these
 * into a 9 x 9 block in the molecular frame. Double-zeta d functions need several such blocks,
 * merged with the d coefficients before the d rows and columns are permuted. ZINDO weights may
 * then scale the p-p elements, and the finished block is copied into the matrix. Work passes
 * through arrays the caller owns; the debug setting only switches log output.
 */
#include "semiempirical/integrals/overlap.hpp"

#include <cmath>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/overlap_frame.hpp"
#include "semiempirical/integrals/overlap_internal.hpp"
#include "semiempirical/integrals/reduced_overlap.hpp"

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;

}  // namespace

using namespace overlap_detail;

bool IsNddoMethod(int method) {
  switch (method) {
    case 3: case 4: case 5: case 7: case 10: return true;
    case 6: return IsNdoEdition();
    default: return false;
  }
}

int DShellPrincipal(int method, int slot, int n) {
  // Methods 4 and 10 lower the d shell for these slots only, the others for every slot above 18:
  // slot 35 with n = 4 gives 4 under method 4 but 3 under method 3.
  const bool transition = (slot >= 21 && slot <= 30) || (slot >= 39 && slot <= 48) ||
                          (slot >= 57 && slot <= 80);
  if (method == 4 || method == 10) return transition ? n - 1 : n;
  return slot <= 18 ? n : n - 1;
}

void OverlapShellsOf(int method, const OverlapAtom &atom, OverlapShells &set1, OverlapShells &set2,
                     double &c1, double &c2, bool &doubleZeta) {
  set1 = OverlapShells{};
  c1 = 1.0;
  c2 = 0.0;
  const AtomParams *par = atom.par;
  if (par) {
    set1.slot = par->slot;
    set1.natorb = par->natorb;
    set1.n = atom.n;
    set1.nd = DShellPrincipal(method, par->slot, atom.n);
    const double *row = nullptr;
    // The assignment inside each condition doubles as the null test, so a missing parameter row
    // leaves row null for the check below.
    if ((method == 1 || method == 2) && (row = par->cindo)) {
      set1.zeta[0] = row[kXs];
      set1.zeta[1] = row[kXp];
      set1.zeta[2] = row[kXd];
    } else if (IsNddoMethod(method) && (row = par->kelvo)) {
      set1.zeta[0] = row[kZetaS];
      set1.zeta[1] = row[kZetaP];
      set1.zeta[2] = row[kZetaD];
    } else if ((method == 8 || method == 9) && (row = par->zindo)) {
      set1.zeta[0] = row[0];
      set1.zeta[1] = row[1];
      set1.zeta[2] = row[9];
      c1 = row[10];
      c2 = row[12];
    }
    if (!row) set1.n = 0;  // no exponents for this method: no overlap
  }
  // The two sets differ at most in the d exponent, so s and p overlaps are the same with either;
  // FormMyOverlapIntegral relies on this.
  set2 = set1;
  if (par && (method == 8 || method == 9) && par->zindo) set2.zeta[2] = par->zindo[11];
  doubleZeta = std::fabs(c1) > 1e-5 && std::fabs(c2) > 1e-5;
}

namespace overlap_detail {

// Takes the lower of two limits: n - 1 capped at 2, and the l that the orbital count allows. n = 2
// with 9 orbitals gives 1, as does n = 3 with 4 orbitals. n = 0 gives -1, so loops running up to
// the result do nothing.
int HighestShell(const OverlapShells &a) {
  int l = a.n >= 3 ? 2 : a.n - 1;
  const int byOrbitals = a.natorb >= 5 ? 2 : a.natorb >= 2 ? 1 : 0;
  return l < byOrbitals ? l : byOrbitals;
}

void FillReducedTable(const OverlapShells &a, const OverlapShells &b, double R, double red[27],
                      double dred[27], double A[20], double B[20]) {
  // AssembleBlock reads the m = 1 and m = 2 entries even for an s-s pair, so entries that are not
  // computed below must be 0.
  for (int k = 0; k < 27; ++k) red[k] = 0.0;
  if (dred)
    for (int k = 0; k < 27; ++k) dred[k] = 0.0;
  if (a.natorb > 8 || b.natorb > 8 || a.slot > 18 || b.slot > 18) {
    const int la = HighestShell(a), lb = HighestShell(b);
    for (int lA = 0; lA <= la; ++lA) {
      const int nA = lA == 2 ? a.nd : a.n;
      // A d exponent of 0.3 or less, 0 included, is raised to 0.3; s and p exponents pass
      // unchanged.
      const double zA = lA == 2 && a.zeta[2] <= 0.3 ? 0.3 : a.zeta[lA];
      for (int lB = 0; lB <= lb; ++lB) {
        const int nB = lB == 2 ? b.nd : b.n;
        const double zB = lB == 2 && b.zeta[2] <= 0.3 ? 0.3 : b.zeta[lB];
        const int mMax = lA < lB ? lA : lB;
        for (int m = 0; m <= mMax; ++m) {
          // The table index counts l and m from 0, while the overlap functions take both counted
          // from 1.
          const int at = ReducedIndex(lA, lB, m);
          if (dred)
            ReducedOverlap_spdR(nA, nB, lA + 1, lB + 1, m + 1, zA, zB, R, A, B, red[at], dred[at]);
          else
            red[at] = ReducedOverlap_spd(nA, nB, lA + 1, lB + 1, m + 1, zA, zB, R, A, B);
        }
      }
    }
  } else if (dred) {
    ReducedOverlap_spR(a.slot, a.zeta[0], a.zeta[1], R, b.slot, b.zeta[0], b.zeta[1], red, dred, A,
                       B);
  } else {
    ReducedOverlap_sp(a.slot, a.zeta[0], a.zeta[1], R, b.slot, b.zeta[0], b.zeta[1], red, A, B);
  }
}

}  // namespace overlap_detail

void OverlapTransformMatrix(const double posA[3], const double posB[3], double R, int nA, int nB,
                            double T[75]) {
  for (int k = 0; k < 75; ++k) T[k] = 0.0;
  const double dx = posB[0] - posA[0], dy = posB[1] - posA[1], dz = posB[2] - posA[2];
  const double rho = std::sqrt(dx * dx + dy * dy);
  double cf, sf, ct, st;
  // For a pair vector (3, 0, 4) with R = 5, rho is 3, giving cf = 1, sf = 0, ct = 0.8 and st =
  // 0.6. Below the threshold the pair lies along z and the azimuth is undefined, so the other
  // branch avoids dividing by rho and takes the sign of dz for both cosines.
  if (rho >= 1e-10) {
    cf = dx / rho;
    sf = dy / rho;
    ct = dz / R;
    st = rho / R;
  } else {
    sf = st = 0.0;
    cf = ct = dz > 0.0 ? 1.0 : dz < 0.0 ? -1.0 : 0.0;
  }
  const int nMax = nA > nB ? nA : nB;
  FillDirectionMatrix<double>(cf, sf, ct, st, nMax > 1, nMax >= 3, T);
}

void DiatomOverlapIntegrals(const OverlapShells &a, const OverlapShells &b, const double posA[3],
                            const double posB[3], double block[81], double A[20], double B[20]) {
  for (int k = 0; k < 81; ++k) block[k] = 0.0;
  const double dx = posB[0] - posA[0], dy = posB[1] - posA[1], dz = posB[2] - posA[2];
  const double R = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Must come before the direction matrix, which divides by R; the block is already zeroed, so
  // callers get a valid result.
  if (a.n == 0 || b.n == 0 || R >= 100.0 || R < 0.001) return;
  double T[75];
  // T gets its d entries only from a principal number of 3 up, which is enough because
  // HighestShell returns 2 only for n >= 3.
  OverlapTransformMatrix(posA, posB, R, a.n, b.n, T);
  double red[27];
  FillReducedTable(a, b, R, red, nullptr, A, B);
  AssembleBlock(HighestShell(a), HighestShell(b), red, T, block);
}

namespace overlap_detail {

void AssembleBlock(int la, int lb, const double red[27], const double T[75], double block[81]) {
  for (int lA = 0; lA <= la; ++lA) {
    for (int lB = 0; lB <= lb; ++lB) {
      // For m up to lB these signs equal (-1)^(lB + m), the factor a function takes when its z
      // axis is reversed: -1 for p sigma and d pi on B, +1 otherwise.
      const double gs = lB == 1 ? -1.0 : 1.0;
      const double gp = lB == 2 ? -1.0 : 1.0;
      const double Ss = red[ReducedIndex(lA, lB, 0)] * gs;
      const double Sp = red[ReducedIndex(lA, lB, 1)] * gp;
      const double Sd = red[ReducedIndex(lA, lB, 2)];
      for (int iA = 0; iA < kShellSize[lA]; ++iA) {
        const int KA = kShellFunctions[lA][iA];
        const int a = BlockPosition(KA, lA);
        for (int iB = 0; iB < kShellSize[lB]; ++iB) {
          const int KB = kShellFunctions[lB][iB];
          const int b = BlockPosition(KB, lB);
          // Row 2 of T carries the sigma part, rows 1 and 3 the two pi components, rows 0 and 4
          // the two delta ones.
          block[9 * b + a] =
              Ss * T[TIndex(2, KA, lA)] * T[TIndex(2, KB, lB)] +
              Sp * (T[TIndex(3, KA, lA)] * T[TIndex(3, KB, lB)] +
                    T[TIndex(1, KA, lA)] * T[TIndex(1, KB, lB)]) +
              Sd * (T[TIndex(4, KA, lA)] * T[TIndex(4, KB, lB)] +
                    T[TIndex(0, KA, lA)] * T[TIndex(0, KB, lB)]);
        }
      }
    }
  }
}

// Flag 1 overwrites all of S, while flags 2 to 6 add to it, so flag 1 has to come first. With ca =
// 0.6 and cb = 0.5, flag 1 copies the s and p elements unscaled, scales d on A alone by 0.6, d on
// B alone by 0.5 and d-d by 0.3. Another flag leaves S untouched.
void MergeDoubleZeta(int flag, double ca, double cb, const double U[81], double S[81]) {
  // Weight of a block by whether its row orbital a and column orbital b are d, and which blocks
  // the flag takes; both are settled before the loops, which run over whole blocks.
  double w[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  switch (flag) {
    case 1: w[0][0] = 1.0; [[fallthrough]];
    case 2: case 6: w[0][1] = cb; w[1][0] = ca; w[1][1] = ca * cb; break;
    case 3: w[0][1] = w[1][1] = cb; break;
    case 4: w[1][0] = w[1][1] = ca; break;
    case 5: w[1][1] = ca * cb; break;
    default: return;
  }
  const bool assign = flag == 1;
  for (int b = 0; b < 9; ++b) {
    const int dB = b >= 4;
    for (int dA = 0; dA < 2; ++dA) {
      // Flags 2 and 6 take each element with a d on either atom, flag 3 those with d on B, flag 4
      // those with d on A, flag 5 only d-d.
      const bool take = assign || (flag == 3 ? dB : flag == 4 ? dA : flag == 5 ? dA && dB : dA || dB);
      if (!take) continue;
      const double f = w[dA][dB];
      double *s = S + 9 * b;
      const double *u = U + 9 * b;
      if (assign)
        for (int a = dA ? 4 : 0; a < (dA ? 9 : 4); ++a) s[a] = f * u[a];
      else
        for (int a = dA ? 4 : 0; a < (dA ? 9 : 4); ++a) s[a] += f * u[a];
    }
  }
}

void DoubleZetaDebugHeader(int flag, double ca, double cb) {
  FormatTo(debugbuff, sizeof debugbuff, "nFlag = %2d  ca = %11.7f  cb = %11.7f", flag, ca, cb);
  LogPrint(debugbuff);
}

}  // namespace overlap_detail

void DoubleZetaOverlap(int flag, double ca, double cb, const double U[81], double S[81]) {
  if (debug != 0) {
    DoubleZetaDebugHeader(flag, ca, cb);
    LogPrint("Pairs");
    PrintMatrix(U, 9, 9);
  }
  MergeDoubleZeta(flag, ca, cb, U, S);
  if (debug != 0) {
    LogPrint("P_Save");
    PrintMatrix(S, 9, 9);
  }
}

// Call it once per block: the permutation cycles three positions, so a second call does not
// restore the old order. Element [9 * 4 + 5], for instance, comes from old [9 * 6 + 5].
void ReorderDiatomicOverlap(double block[81]) {
  // New d position 4..8 takes old position kFrom[.]: z2, xz, yz, x2-y2, xy.
  constexpr int kFrom[5] = {6, 5, 7, 4, 8};
  double tmp[81];
  for (int k = 0; k < 81; ++k) tmp[k] = block[k];
  for (int b = 0; b < 9; ++b) {
    const int ob = b >= 4 ? kFrom[b - 4] : b;
    for (int a = 0; a < 9; ++a) {
      const int oa = a >= 4 ? kFrom[a - 4] : a;
      block[9 * b + a] = tmp[9 * ob + oa];
    }
  }
}

namespace overlap_detail {

bool OverlapAtomValid(const OverlapAtom &atom) { return atom.par && atom.par->slot > 0; }

void AtomPositionBohr(const OverlapSystem &sys, const OverlapAtom &atom, double pos[3]) {
  const double scale = IsNddoMethod(sys.method) ? kBohrPerAngstrom : 1.0;
  for (int k = 0; k < 3; ++k) pos[k] = atom.xyz[k] * scale;
}

bool ZindoWeighted(const OverlapSystem &sys) {
  // Weights of exactly 1 would leave the p-p block as it is, so the step is then skipped.
  return (sys.method == 8 || sys.method == 9) && (sys.sigmaWeight != 1.0 || sys.piWeight != 1.0);
}

void WeightMatrix(const OverlapSystem &sys, const double posA[3], const double posB[3], double e[3],
                  double &invR, double W[3][3]) {
  double d[3], R2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    d[k] = posB[k] - posA[k];
    R2 += d[k] * d[k];
  }
  const double R = std::sqrt(R2);
  // The cap avoids dividing by zero. Coincident atoms get e = 0 and W = wp times the identity.
  invR = R < 0.001 ? 1000.0 : 1.0 / R;
  for (int k = 0; k < 3; ++k) e[k] = d[k] * invR;
  const double ws = sys.sigmaWeight, wp = sys.piWeight;
  // W scales the component along e by ws and those across it by wp: e = (0, 0, 1), ws = 1.2 and wp
  // = 0.6 give the diagonal 0.6, 0.6, 1.2.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) W[i][j] = (i == j ? wp : 0.0) + (ws - wp) * e[i] * e[j];
}

}  // namespace overlap_detail

void FormMyOverlapIntegral(const OverlapSystem &sys, double *s, int count) {
  const int T = sys.total;
  for (long k = 0, n = static_cast<long>(count) * T; k < n; ++k) s[k] = 0.0;
  // Rows count the node's own orbitals while columns count those of the whole molecule, hence the
  // firstColumn shift.
  for (int i = 0; i < count; ++i) s[static_cast<long>(i) * T + sys.firstColumn + i] = 1.0;

  double U[81], S[81], A[20], B[20];
  ForEachOverlapPair(sys, [&](const OverlapAtom &atomA, const PairAtom &pa, const OverlapAtom &atomB,
                              const PairAtom &pb) {
    const double *dBlock = S;  // block of the d elements
    // U is overwritten by each combination of exponent sets and S collects the merged result. Flag
    // 0 means no merging, so the d elements are then read from U itself.
    ForEachDoubleZetaBlock(pa, pb, [&](const OverlapShells &sa, const OverlapShells &sb, int flag,
                                       double ca, double cb) {
      DiatomOverlapIntegrals(sa, sb, pa.pos, pb.pos, U, A, B);
      if (flag == 0)
        dBlock = U;
      else
        DoubleZetaOverlap(flag, ca, cb, U, S);
    });
    const int natA = pa.set1.natorb, natB = pb.set1.natorb;
    if (natA > 4 || natB > 4) {
      ReorderDiatomicOverlap(U);
      // When dBlock is U, the block has just been permuted and must not be permuted again.
      if (dBlock == S) ReorderDiatomicOverlap(S);
    }
    if (ZindoWeighted(sys) && natA > 1 && natB > 1) {
      double e[3], invR, W[3][3], P[3][3];
      WeightMatrix(sys, pa.pos, pb.pos, e, invR, W);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) P[i][j] = U[9 * (j + 1) + i + 1];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double v = 0.0;
          // The p-p block of a pair is symmetric, so P[j][k] stands for P[k][j] and the sum is the
          // product W P. P is a copy because U is overwritten here.
          for (int k = 0; k < 3; ++k) v += W[i][k] * P[j][k];
          U[9 * (j + 1) + i + 1] = v;
        }
    }
    const int nA = natA < 9 ? natA : 9, nB = natB < 9 ? natB : 9;
    const long row = atomA.first - sys.firstColumn;
    for (int a = 0; a < nA; ++a) {
      double *out = s + (row + a) * T + atomB.first;
      // The s and p elements come from the last U, which holds them unscaled and with any ZINDO
      // weights; elements with a d function come from the merged block.
      for (int b = 0; b < nB; ++b) out[b] = (a < 4 && b < 4) ? U[9 * b + a] : dBlock[9 * b + a];
    }
  });
  // The lower triangle wins: elements above the diagonal in the first count columns are
  // overwritten by their mirror images, so the pair blocks must be in place first.
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < i; ++j) s[static_cast<long>(j) * T + i] = s[static_cast<long>(i) * T + j];

  if (debug != 0) {
    DebugPrint("overlap matrix");
    PrintMatrix(s, T, count);
  }
}
