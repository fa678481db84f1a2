// The Wilson B matrix of the Z-matrix coordinates (derivatives of every stretch, bend and
// torsion with respect to the Cartesian coordinates of the atoms that define it, four atoms a
// row) and the transform of internal force constants to a Cartesian Hessian, Bt F B.
//
// A row's slot that names record r covers the Cartesian components 3 * zmtPosition[r - 1] + x,
// the task position of that record's atom, so the blocks line up with the gradient and the step
// vectors even when an atom without a positive atnum (which has no record) stands before it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/zmatrix_walk.hpp"
#include "semiempirical/scf/pulay.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

const double *RecordCoords(int r) { return &datom[3 * static_cast<size_t>(ZMatrixAtom(r))]; }

// e = (q - p)/|q - p|; returns the length (e untouched when it is 0).
double Unit(const double *p, const double *q, double e[3]) {
  double d[3];
  for (int x = 0; x < 3; ++x) d[x] = q[x] - p[x];
  const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Coincident points give the zero vector: defined, and the callers leave their row zero.
  for (int x = 0; x < 3; ++x) e[x] = L > 0 ? d[x] / L : 0.0;
  return L;
}

double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double *a, const double *b, double *c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The sine of an angle from its cosine, the cosine first held to [-1, 1] so that rounding
// cannot make 1 - c^2 negative.
double SineOf(double &c) {
  c = std::clamp(c, -1.0, 1.0);
  return std::sqrt(1.0 - c * c);
}

void ClearRow(double *row, int32_t *idx) {
  std::fill(row, row + 12, 0.0);
  std::fill(idx, idx + 4, 0);
}

// The sparse B rows of the Z-matrix, at most `rows` of them, into b and bIdx (cleared first).
void FormB(double *b, int32_t *bIdx, int rows) {
  std::fill(b, b + 12 * static_cast<size_t>(rows), 0.0);
  std::fill(bIdx, bIdx + 4 * static_cast<size_t>(rows), 0);
  ForEachInternalCoordinate([&](int i, InternalKind kind, int k) {
    if (i >= rows) return;
    const ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    double *row = b + 12 * static_cast<size_t>(i);
    int32_t *idx = bIdx + 4 * static_cast<size_t>(i);
    switch (kind) {
      case InternalKind::Stretch:
        Stretchs(k + 1, z.na, row, idx);
        if (z.rBondLength < 0) aneg(12, row);
        break;
      case InternalKind::Bend:
        Bends(k + 1, z.na, z.nb, row, idx);
        if (z.rBondAngle < 0) aneg(12, row);
        break;
      case InternalKind::Torsion:
        Torsions(k + 1, z.na, z.nb, z.nc, row, idx);
        break;
    }
  });
}

void LogBMatrix(const double *b, const int32_t *bIdx, int rows) {
  LogPrint("bIdx matrix:");
  for (int i = 0; i < rows; ++i) {
    const int32_t *idx = bIdx + 4 * static_cast<size_t>(i);
    FormatTo(debugbuff, sizeof debugbuff, "i = %3d   %3d  %3d  %3d  %3d", i + 1, idx[0], idx[1], idx[2], idx[3]);
    LogPrint(debugbuff);
  }
  LogPrint("\nb-matrix:");
  for (int i = 0; i < rows; ++i) {
    const double *row = b + 12 * static_cast<size_t>(i);
    FormatTo(debugbuff, sizeof debugbuff, "i = %3d   %11.7f  %11.7f  %11.7f  %11.7f", i + 1, row[0], row[3], row[6],
             row[9]);
    LogPrint(debugbuff);
    for (int x = 1; x < 3; ++x) {
      FormatTo(debugbuff, sizeof debugbuff, "          %11.7f  %11.7f  %11.7f  %11.7f", row[x], row[3 + x], row[6 + x],
               row[9 + x]);
      LogPrint(debugbuff);
    }
  }
}

// B for `rows` coordinates, then G = B Bt in gMat, inverted in place. A singular G keeps the
// inversion's partial result: nothing reads the inverse.
void FormBG(double *b, int32_t *bIdx, int rows) {
  const size_t n = static_cast<size_t>(rows);
  std::vector<int> rowIndex(n), colIndex(n);
  FormB(b, bIdx, rows);
  gMat.assign(n * n, 0.0);
  if (rows == 0) return;
  if (debug) LogBMatrix(b, bIdx, rows);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double sum = 0;
      for (int s = 0; s < 4; ++s) {
        const int32_t r = bIdx[4 * i + s];
        if (r == 0) continue;
        for (int t = 0; t < 4; ++t)
          if (bIdx[4 * j + t] == r) sum += Dot(b + 12 * i + 3 * s, b + 12 * j + 3 * t);
      }
      gMat[i * n + j] = gMat[j * n + i] = sum;
    }
  if (debug) {
    LogPrint("\ng-matrix:");
    PrintMatrix(gMat.data(), rows, rows);
  }
  double det = 0;
  InvertMatrix(gMat.data(), rows, &det, rowIndex.data(), colIndex.data());
  if (debug) {
    LogPrint("\ng-matrix inversion:");
    PrintMatrix(gMat.data(), rows, rows);
  }
}

}  // namespace

void aneg(int n, double *v) {
  for (int i = 0; i < n; ++i) v[i] = -v[i];
}

void Stretchs(int a, int na, double *row, int32_t *idx) {
  ClearRow(row, idx);
  idx[0] = a, idx[1] = na;
  double e[3];
  // Coincident atoms give no direction: the row stays zero.
  if (!(Unit(RecordCoords(a), RecordCoords(na), e) > 0)) return;
  for (int x = 0; x < 3; ++x) {
    row[x] = -e[x];
    row[3 + x] = e[x];
  }
}

void Bends(int a, int na, int nb, double *row, int32_t *idx) {
  ClearRow(row, idx);
  idx[0] = a, idx[1] = na, idx[2] = nb;
  const double *B = RecordCoords(na);
  double e1[3], e2[3];
  const double L1 = Unit(B, RecordCoords(a), e1), L2 = Unit(B, RecordCoords(nb), e2);
  if (!(L1 > 0 && L2 > 0)) return;
  double c = Dot(e1, e2);
  const double s = SineOf(c);
  if (s <= 1e-40) return;
  for (int x = 0; x < 3; ++x) {
    row[x] = (c * e1[x] - e2[x]) / (L1 * s);
    row[6 + x] = (c * e2[x] - e1[x]) / (L2 * s);
    row[3 + x] = -(row[x] + row[6 + x]);
  }
}

void Torsions(int a, int na, int nb, int nc, double *row, int32_t *idx) {
  ClearRow(row, idx);
  idx[0] = a, idx[1] = na, idx[2] = nb, idx[3] = nc;
  const double *A = RecordCoords(a), *B = RecordCoords(na), *C = RecordCoords(nb), *D = RecordCoords(nc);
  double e1[3], e2[3], e3[3];
  const double L1 = Unit(A, B, e1), L2 = Unit(B, C, e2), L3 = Unit(C, D, e3);
  if (!(L1 > 0 && L2 > 0 && L3 > 0)) return;
  double N1[3], N2[3];
  Cross(e1, e2, N1);
  Cross(e2, e3, N2);
  double cos2 = -Dot(e1, e2), cos3 = -Dot(e2, e3);
  const double sin2 = SineOf(cos2), sin3 = SineOf(cos3);
  // Terms over a vanishing sine are left out.
  const double f2 = sin2 > 1e-40 ? 1.0 / (sin2 * sin2) : 0.0;
  const double f3 = sin3 > 1e-40 ? 1.0 / (sin3 * sin3) : 0.0;
  for (int x = 0; x < 3; ++x) {
    row[x] = -N1[x] * f2 / L1;
    row[3 + x] = (L2 - L1 * cos2) * N1[x] * f2 / (L2 * L1) - cos3 * N2[x] * f3 / L2;
    row[9 + x] = N2[x] * f3 / L3;
    row[6 + x] = -(row[x] + row[3 + x] + row[9 + x]);
  }
}

void FormBGMatrix(double *b, int32_t *bIdx) { FormBG(b, bIdx, std::max(nFreedoms, 0)); }

void TransformForceConstFromCarToInt1(const double *row, double *out, int nInt, int nCart, const int32_t *bIdx,
                                      const double *b) {
  std::fill(out, out + nCart, 0.0);
  const int records = static_cast<int>(zmtPosition.size());
  for (int j = 0; j < nInt; ++j)
    for (int s = 0; s < 4; ++s) {
      const int32_t r = bIdx[4 * static_cast<size_t>(j) + s];
      if (r < 1 || r > records) continue;
      const long base = 3L * zmtPosition[static_cast<size_t>(r - 1)];
      for (int x = 0; x < 3; ++x)
        if (base + x < nCart) out[base + x] += row[j] * b[12 * static_cast<size_t>(j) + 3 * s + x];
    }
}

void TransformForceConstFromCarToInt(const double *Fq, double *Fx, int nInt, int nCart) {
  if (nCart <= 0) return;
  nInt = std::max(nInt, 0);
  const size_t ni = static_cast<size_t>(nInt), nc = static_cast<size_t>(nCart);
  std::vector<int32_t> bIdx(4 * ni);
  std::vector<double> b(12 * ni), M(nc * ni), out(nc);
  FormBG(b.data(), bIdx.data(), nInt);
  if (debug) {
    LogPrint("Initial Force Constant Matrix in Internal:");
    PrintMatrix(Fq, nInt, nInt);
  }
  // Very short bonds in a bend or torsion give huge derivatives; such entries count as 1.
  for (double &v : b)
    if (std::fabs(v) > 10.0) v = 1.0;
  // M = Bt Fq, kept as nCart rows of nInt.
  for (size_t k = 0; k < ni; ++k) {
    TransformForceConstFromCarToInt1(Fq + k * ni, out.data(), nInt, nCart, bIdx.data(), b.data());
    for (size_t c = 0; c < nc; ++c) M[c * ni + k] = out[c];
  }
  if (debug) {
    LogPrint("Initial Formce Constant Matrix in Cartesian (middle):");
    PrintMatrix(M.data(), nInt, nCart);
  }
  for (size_t c = 0; c < nc; ++c) {
    TransformForceConstFromCarToInt1(M.data() + c * ni, out.data(), nInt, nCart, bIdx.data(), b.data());
    for (size_t c2 = 0; c2 < nc; ++c2) Fx[c2 * nc + c] = out[c2];
  }
  gMat = {};
  if (debug) {
    LogPrint("Initial Formce Constant Matrix in Cartesian (last):");
    PrintMatrix(Fx, nCart, nCart);
  }
}
