// Assembly of the local spd block from multipole interactions, the sp part from the sp scheme,
// and the rotation of the block (and of its derivatives) to the molecular frame.
//
// The rotation works on distributions: with T block diagonal in s, p and d, a local distribution
// ij mixes only with molecular distributions of its own class (ss, ps, pp, ds, dp, dd), with
// coefficients F[ij][IJ] = T[i][I] T[j][J] + T[j][I] T[i][J] (i != j) or T[i][I] T[i][J]
// (i == j). The molecular block is W = F_A^T L F_B, which equals the four-index transformation
// (IJ|KL) = sum T[i][I] T[j][J] T[k][K] T[l][L] (ij|kl) over all i, j, k, l.
#include "semiempirical/integrals/nddo_spd_pair_local.hpp"

#include <cstdio>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double k2OverSqrt3 = (2.0 / 3.0) * kSqrt3;
constexpr double k1OverSqrt3 = kSqrt3 / 3.0;

// Multipole components of one atom.
enum Comp {
  qss, qpp, qdd, uxsp, uxpd, uysp, uypd, uzsp, uzpd,
  Qzzpp, Qzzsd, Qzzdd, Qxzpp, Qxzsd, Qxzdd, Qyzpp, Qyzsd, Qyzdd,
  Qxxpp, Qxxsd, Qxxdd, Qxypp, Qxysd, Qxydd, kNumComp
};

struct DistContent {
  int n;
  int comp[3];
  double w[3];
};

// Components and weights of the 45 distributions in the local frame (same on A and on B).
constexpr DistContent kContent[45] = {
    {1, {qss}, {1.0}},                                      // 0 s s
    {1, {uxsp}, {1.0}},                                     // 1 x s
    {3, {qpp, Qzzpp, Qxxpp}, {1.0, -2.0 / 3.0, 1.0}},       // 2 x x
    {1, {uysp}, {1.0}},                                     // 3 y s
    {1, {Qxypp}, {1.0}},                                    // 4 y x
    {3, {qpp, Qzzpp, Qxxpp}, {1.0, -2.0 / 3.0, -1.0}},      // 5 y y
    {1, {uzsp}, {1.0}},                                     // 6 z s
    {1, {Qxzpp}, {1.0}},                                    // 7 z x
    {1, {Qyzpp}, {1.0}},                                    // 8 z y
    {2, {qpp, Qzzpp}, {1.0, 4.0 / 3.0}},                    // 9 z z
    {1, {Qzzsd}, {k2OverSqrt3}},                            // 10 z2 s
    {1, {uxpd}, {-k1OverSqrt3}},                            // 11 z2 x
    {1, {uypd}, {-k1OverSqrt3}},                            // 12 z2 y
    {1, {uzpd}, {k2OverSqrt3}},                             // 13 z2 z
    {2, {qdd, Qzzdd}, {1.0, 4.0 / 3.0}},                    // 14 z2 z2
    {1, {Qxzsd}, {1.0}},                                    // 15 xz s
    {1, {uzpd}, {1.0}},                                     // 16 xz x
    {0, {}, {}},                                            // 17 xz y
    {1, {uxpd}, {1.0}},                                     // 18 xz z
    {1, {Qxzdd}, {k1OverSqrt3}},                            // 19 xz z2
    {3, {qdd, Qzzdd, Qxxdd}, {1.0, 2.0 / 3.0, 1.0}},        // 20 xz xz
    {1, {Qyzsd}, {1.0}},                                    // 21 yz s
    {0, {}, {}},                                            // 22 yz x
    {1, {uzpd}, {1.0}},                                     // 23 yz y
    {1, {uypd}, {1.0}},                                     // 24 yz z
    {1, {Qyzdd}, {k1OverSqrt3}},                            // 25 yz z2
    {1, {Qxydd}, {1.0}},                                    // 26 yz xz
    {3, {qdd, Qzzdd, Qxxdd}, {1.0, 2.0 / 3.0, -1.0}},       // 27 yz yz
    {1, {Qxxsd}, {1.0}},                                    // 28 x2-y2 s
    {1, {uxpd}, {1.0}},                                     // 29 x2-y2 x
    {1, {uypd}, {-1.0}},                                    // 30 x2-y2 y
    {0, {}, {}},                                            // 31 x2-y2 z
    {1, {Qxxdd}, {-k2OverSqrt3}},                           // 32 x2-y2 z2
    {1, {Qxzdd}, {1.0}},                                    // 33 x2-y2 xz
    {1, {Qyzdd}, {-1.0}},                                   // 34 x2-y2 yz
    {2, {qdd, Qzzdd}, {1.0, -4.0 / 3.0}},                   // 35 x2-y2 x2-y2
    {1, {Qxysd}, {1.0}},                                    // 36 xy s
    {1, {uypd}, {1.0}},                                     // 37 xy x
    {1, {uxpd}, {1.0}},                                     // 38 xy y
    {0, {}, {}},                                            // 39 xy z
    {1, {Qxydd}, {-k2OverSqrt3}},                           // 40 xy z2
    {1, {Qyzdd}, {1.0}},                                    // 41 xy xz
    {1, {Qxzdd}, {1.0}},                                    // 42 xy yz
    {0, {}, {}},                                            // 43 xy x2-y2
    {2, {qdd, Qzzdd}, {1.0, -4.0 / 3.0}},                   // 44 xy xy
};

// The 24 x 24 interaction matrix of components (A row, B column) from the 132 slots.
void InteractionMatrix(const double M[132], double C[kNumComp][kNumComp]) {
  for (int a = 0; a < kNumComp; ++a)
    for (int b = 0; b < kNumComp; ++b) C[a][b] = 0.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      C[qss + a][qss + b] = M[3 * a + b];
      C[Qzzpp + a][qss + b] = M[60 + 3 * a + b];
      C[qss + a][Qzzpp + b] = M[15 + 3 * b + a];
      C[Qzzpp + a][Qzzpp + b] = M[75 + 3 * a + b];
      C[Qxzpp + a][Qxzpp + b] = M[90 + 3 * a + b];
      C[Qyzpp + a][Qyzpp + b] = M[105 + 3 * a + b];
      C[Qxxpp + a][Qxxpp + b] = M[114 + 3 * a + b];
      C[Qxypp + a][Qxypp + b] = M[123 + 3 * a + b];
    }
    for (int y = 0; y < 2; ++y) {
      C[qss + a][uzsp + y] = M[9 + 3 * y + a];
      C[Qzzpp + a][uzsp + y] = M[69 + 2 * a + y];
      C[Qxzpp + a][uxsp + y] = M[84 + 2 * a + y];
      C[Qyzpp + a][uysp + y] = M[99 + 2 * a + y];
    }
  }
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) {
      C[uxsp + x][uxsp + y] = M[24 + 2 * x + y];
      C[uysp + x][uysp + y] = M[34 + 2 * x + y];
      C[uzsp + x][uzsp + y] = M[50 + 2 * x + y];
    }
    for (int w = 0; w < 3; ++w) {
      C[uxsp + x][Qxzpp + w] = M[28 + 3 * x + w];
      C[uysp + x][Qyzpp + w] = M[38 + 3 * x + w];
      C[uzsp + x][Qzzpp + w] = M[54 + 3 * x + w];
      C[uzsp + x][qss + w] = M[44 + 3 * x + w];
    }
  }
}

// Logs the leading part of a block, rows and columns counted from 1.
void LogBlock(const char *format, const double *block, int rows, int cols, int stride) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      std::snprintf(debugbuff, sizeof debugbuff, format, i + 1, j + 1, block[i * stride + j]);
      LogPrint(debugbuff);
    }
  }
}

// Classes of distributions that the rotation keeps apart: ss, ps, pp, ds, dp, dd (an atom of
// highest l 0, 1, 2 has the first 1, 3, 6 of them).
struct DistClass {
  int n;        // members
  int offset;   // start of the class's coefficient block in a DistRotation
  int idx[15];  // distribution indexes
};
constexpr int kNumClasses = 6;
constexpr DistClass kClasses[kNumClasses] = {
    {1, 0, {0}},
    {3, 1, {1, 3, 6}},
    {6, 10, {2, 4, 5, 7, 8, 9}},
    {5, 46, {10, 15, 21, 28, 36}},
    {15, 71, {11, 12, 13, 16, 17, 18, 22, 23, 24, 29, 30, 31, 37, 38, 39}},
    {15, 296, {14, 19, 20, 25, 26, 27, 32, 33, 34, 35, 40, 41, 42, 43, 44}},
};
constexpr int kRotationSize = 521;  // sum of the squared class sizes

constexpr int kNumClassesOf[3] = {1, 3, 6};

// Orbital pair (i >= j) of each distribution.
struct OrbitalPairs {
  int i[45] = {}, j[45] = {};
  constexpr OrbitalPairs() {
    for (int a = 0, d = 0; a < 9; ++a)
      for (int b = 0; b <= a; ++b, ++d) i[d] = a, j[d] = b;
  }
};
constexpr OrbitalPairs kPairs;

// Coefficients F[a][b] of each class (a local, b molecular member), row-major per class.
struct DistRotation {
  double f[kRotationSize];
};

void BuildDistRotation(const double T[81], int l, DistRotation &F) {
  for (int c = 0; c < kNumClassesOf[l]; ++c) {
    const DistClass &k = kClasses[c];
    double *f = F.f + k.offset;
    for (int a = 0; a < k.n; ++a) {
      const int i = kPairs.i[k.idx[a]], j = kPairs.j[k.idx[a]];
      for (int b = 0; b < k.n; ++b) {
        const int I = kPairs.i[k.idx[b]], J = kPairs.j[k.idx[b]];
        f[a * k.n + b] = i != j ? T[i * 9 + I] * T[j * 9 + J] + T[j * 9 + I] * T[i * 9 + J]
                                : T[i * 9 + I] * T[i * 9 + J];
      }
    }
  }
}

// Derivative of the coefficients for a derivative dT of T.
void BuildDistRotationDeriv(const double T[81], const double dT[81], int l, DistRotation &F) {
  for (int c = 0; c < kNumClassesOf[l]; ++c) {
    const DistClass &k = kClasses[c];
    double *f = F.f + k.offset;
    for (int a = 0; a < k.n; ++a) {
      const int i = kPairs.i[k.idx[a]], j = kPairs.j[k.idx[a]];
      for (int b = 0; b < k.n; ++b) {
        const int I = kPairs.i[k.idx[b]], J = kPairs.j[k.idx[b]];
        double v = dT[i * 9 + I] * T[j * 9 + J] + T[i * 9 + I] * dT[j * 9 + J];
        if (i != j) v += dT[j * 9 + I] * T[i * 9 + J] + T[j * 9 + I] * dT[i * 9 + J];
        f[a * k.n + b] = v;
      }
    }
  }
}

// Y (+)= F_A^T X over A's distributions: Y[IJ][0..nB) = sum over ij of F[ij][IJ] X[ij][0..nB).
// X and Y have row stride 45. Columns go in groups of eight summed in registers.
void LeftRotate(const DistRotation &F, int lA, int nB, const double *X, double *Y, bool add) {
  const int nFull = nB - nB % 8;
  for (int c = 0; c < kNumClassesOf[lA]; ++c) {
    const DistClass &k = kClasses[c];
    const double *f = F.f + k.offset;
    for (int b = 0; b < k.n; ++b) {
      double *y = Y + k.idx[b] * kNddoBlockDim;
      for (int col = 0; col < nFull; col += 8) {
        double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int a = 0; a < k.n; ++a) {
          const double coef = f[a * k.n + b];
          const double *x = X + k.idx[a] * kNddoBlockDim + col;
          for (int t = 0; t < 8; ++t) acc[t] += coef * x[t];
        }
        for (int t = 0; t < 8; ++t) y[col + t] = add ? y[col + t] + acc[t] : acc[t];
      }
      for (int col = nFull; col < nB; ++col) {
        double acc = 0.0;
        for (int a = 0; a < k.n; ++a) acc += f[a * k.n + b] * X[k.idx[a] * kNddoBlockDim + col];
        y[col] = add ? y[col] + acc : acc;
      }
    }
  }
}

// The same for a sparse X (a local block, whose entries vanish unless the symmetries about the
// axis match): each row's non-zero entries are gathered once and spread to the class members.
void LeftRotateSparse(const DistRotation &F, int lA, int nB, const double *X, double *Y,
                      bool add) {
  if (!add) {
    for (int r = 0; r < kNddoDistCount[lA]; ++r)
      for (int col = 0; col < nB; ++col) Y[r * kNddoBlockDim + col] = 0.0;
  }
  int cols[kNddoBlockDim];
  double vals[kNddoBlockDim];
  for (int c = 0; c < kNumClassesOf[lA]; ++c) {
    const DistClass &k = kClasses[c];
    const double *f = F.f + k.offset;
    for (int a = 0; a < k.n; ++a) {
      const double *x = X + k.idx[a] * kNddoBlockDim;
      int nz = 0;
      for (int col = 0; col < nB; ++col)
        if (x[col] != 0.0) cols[nz] = col, vals[nz++] = x[col];
      if (nz == 0) continue;
      for (int b = 0; b < k.n; ++b) {
        const double coef = f[a * k.n + b];
        double *y = Y + k.idx[b] * kNddoBlockDim;
        for (int t = 0; t < nz; ++t) y[cols[t]] += coef * vals[t];
      }
    }
  }
}

// W (+)= Y F_B over B's distributions, for the first nA rows of Y (stride 45); W is packed with
// row stride nDistB. Y is transposed first so that the rotation runs along contiguous rows.
void RightRotate(const DistRotation &F, int lB, int nA, const double *Y, double *W, bool add) {
  const int nB = kNddoDistCount[lB];
  double Yt[kNddoBlockSize] = {}, Wt[kNddoBlockSize];
  for (int r = 0; r < nA; ++r)
    for (int c = 0; c < nB; ++c) Yt[c * kNddoBlockDim + r] = Y[r * kNddoBlockDim + c];
  LeftRotate(F, lB, nA, Yt, Wt, false);
  for (int r = 0; r < nA; ++r) {
    double *w = W + r * nB;
    if (add)
      for (int c = 0; c < nB; ++c) w[c] += Wt[c * kNddoBlockDim + r];
    else
      for (int c = 0; c < nB; ++c) w[c] = Wt[c * kNddoBlockDim + r];
  }
}

bool ValidPair(int lA, int lB) {
  if (lA < 0 || lA > 2 || lB < 0 || lB > 2) return false;
  return !(lA == 0 && lB == 0);
}

// Number of non-s functions and of their pair distributions for highest l 0, 1, 2.
constexpr int kNonS[3] = {0, 3, 8};

void LogEntry(const char *tag, int lA, int lB, int count, const double T[81], const double *L) {
  LogPrint(tag);
  LogPrint("Transformation Matrix.");
  PrintMatrix(T, 9, 9);
  std::snprintf(debugbuff, sizeof debugbuff, "lij = %4d %4d  kr = %4d", lA, lB, count);
  LogPrint(debugbuff);
  LogBlock("ij = %3d %3d  a = %15.7f", L, kNddoDistCount[lA], kNddoDistCount[lB], kNddoBlockDim);
}

void LogExit(int lA, int lB, int count, const double *W) {
  std::snprintf(debugbuff, sizeof debugbuff, "lij = %3d %3d  ILR1 = %3d %3d  k1 = %3d %3d", lA, lB,
                kNonS[lA], kNonS[lB], count, count);
  LogPrint(debugbuff);
  LogPrint("2c2e integrals.");
  LogBlock("ij = %3d %3d  a = %15.7f", W, kNddoDistCount[lA], kNddoDistCount[lB],
           kNddoDistCount[lB]);
}

}  // namespace

int Nddo2C2ELocInt(int lA, int lB, const double M[132], double L[2025]) {
  for (int i = 0; i < kNddoBlockSize; ++i) L[i] = 0.0;
  if (lA < 0 || lA > 2 || lB < 0 || lB > 2) return 0;
  double C[kNumComp][kNumComp];
  InteractionMatrix(M, C);
  const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
  for (int ij = 0; ij < nA; ++ij) {
    const DistContent &a = kContent[ij];
    if (a.n == 0) continue;
    // Row of A's distribution against every component of B.
    double v[kNumComp];
    for (int cb = 0; cb < kNumComp; ++cb) {
      double s = 0.0;
      for (int t = 0; t < a.n; ++t) s += a.w[t] * C[a.comp[t]][cb];
      v[cb] = s;
    }
    double *row = L + ij * kNddoBlockDim;
    for (int kl = 0; kl < nB; ++kl) {
      const DistContent &b = kContent[kl];
      double s = 0.0;
      for (int t = 0; t < b.n; ++t) s += b.w[t] * v[b.comp[t]];
      row[kl] = s;
    }
  }
  if (debug != 0) {
    const int rows = nA < 10 ? nA : 10, cols = nB < 10 ? nB : 10;
    LogBlock("ij = %3d %3d  a = %15.7f", L, rows, cols, kNddoBlockDim);
  }
  return 1;
}

void IntDdexPdex(const double ri[22], double L[2025]) {
  // (row distribution, column distribution) of each sp value; -1 ends a list.
  static constexpr int kPos[22][2][2] = {
      {{0, 0}, {-1, -1}}, {{6, 0}, {-1, -1}}, {{9, 0}, {-1, -1}}, {{2, 0}, {5, 0}},
      {{0, 6}, {-1, -1}}, {{6, 6}, {-1, -1}}, {{1, 1}, {3, 3}},   {{9, 6}, {-1, -1}},
      {{2, 6}, {5, 6}},   {{7, 1}, {8, 3}},   {{0, 9}, {-1, -1}}, {{0, 2}, {0, 5}},
      {{6, 9}, {-1, -1}}, {{6, 2}, {6, 5}},   {{1, 7}, {3, 8}},   {{9, 9}, {-1, -1}},
      {{2, 9}, {5, 9}},   {{9, 2}, {9, 5}},   {{2, 2}, {5, 5}},   {{7, 7}, {8, 8}},
      {{2, 5}, {5, 2}},   {{4, 4}, {-1, -1}},
  };
  for (int v = 0; v < 22; ++v) {
    for (int e = 0; e < 2; ++e) {
      if (kPos[v][e][0] < 0) break;
      L[kPos[v][e][0] * kNddoBlockDim + kPos[v][e][1]] = ri[v];
    }
  }
}

int Tr2C2EIntLocMol(const double T[81], int lA, int lB, int *count, const double L[2025],
                    double *out) {
  if (!ValidPair(lA, lB)) return 0;
  if (debug != 0) LogEntry("Got in Tr2C2EIntLocMol.", lA, lB, *count, T, L);
  const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
  DistRotation FA, FB;
  BuildDistRotation(T, lA, FA);
  BuildDistRotation(T, lB, FB);
  double Y[kNddoBlockSize];
  LeftRotateSparse(FA, lA, nB, L, Y, false);
  RightRotate(FB, lB, nA, Y, out, false);
  *count = nA * nB;
  if (debug != 0) LogExit(lA, lB, *count, out);
  return 1;
}

int Tr2C2EDevaIntLocMol(const double T[81], const double Tx[81], const double Ty[81],
                        const double Tz[81], int lA, int lB, int *count, const double L[2025],
                        const double Lx[2025], const double Ly[2025], const double Lz[2025],
                        double *wx, double *wy, double *wz) {
  if (!ValidPair(lA, lB)) return 0;
  if (debug != 0) LogEntry("Got in Tr2C2EDevaIntLocMol.", lA, lB, *count, T, L);
  const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
  DistRotation FA, FB, dF;
  BuildDistRotation(T, lA, FA);
  BuildDistRotation(T, lB, FB);
  // Y0 = F_A^T L, shared by the three directions.
  double Y0[kNddoBlockSize], Yk[kNddoBlockSize];
  LeftRotateSparse(FA, lA, nB, L, Y0, false);
  const double *dT[3] = {Tx, Ty, Tz};
  const double *dL[3] = {Lx, Ly, Lz};
  double *w[3] = {wx, wy, wz};
  for (int k = 0; k < 3; ++k) {
    // d(F_A^T L F_B) = (F_A^T dL + dF_A^T L) F_B + (F_A^T L) dF_B.
    LeftRotateSparse(FA, lA, nB, dL[k], Yk, false);
    BuildDistRotationDeriv(T, dT[k], lA, dF);
    LeftRotateSparse(dF, lA, nB, L, Yk, true);
    RightRotate(FB, lB, nA, Yk, w[k], false);
    BuildDistRotationDeriv(T, dT[k], lB, dF);
    RightRotate(dF, lB, nA, Y0, w[k], true);
  }
  *count = nA * nB;
  if (debug != 0) {
    double W[kNddoBlockSize];
    RightRotate(FB, lB, nA, Y0, W, false);
    LogExit(lA, lB, *count, W);
  }
  return 1;
}
