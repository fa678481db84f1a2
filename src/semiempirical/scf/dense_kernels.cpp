#include "semiempirical/scf/dense_kernels.hpp"

VECTORISE_HOT_LOOPS

#include <algorithm>
#include <vector>

namespace {

std::vector<double> scratch[2];

// Rows and inner indices per block: a block of A (256 x 64 doubles) stays in the L2 cache while
// every column of C passes it.
constexpr int kRowBlock = 256;
constexpr int kInnerBlock = 64;

void Kernel4(int rows, int k, const double *A, int lda, const double *b, int bRow, int bCol, double *C, int ldc) {
  double *__restrict c0 = C;
  double *__restrict c1 = C + ldc;
  double *__restrict c2 = C + 2 * static_cast<size_t>(ldc);
  double *__restrict c3 = C + 3 * static_cast<size_t>(ldc);
  for (int p = 0; p < k; ++p) {
    const double *__restrict a = A + static_cast<size_t>(p) * lda;
    const double *bp = b + static_cast<size_t>(p) * bRow;
    const double b0 = bp[0], b1 = bp[bCol], b2 = bp[2 * static_cast<size_t>(bCol)], b3 = bp[3 * static_cast<size_t>(bCol)];
    for (int i = 0; i < rows; ++i) {
      const double ai = a[i];
      c0[i] += ai * b0;
      c1[i] += ai * b1;
      c2[i] += ai * b2;
      c3[i] += ai * b3;
    }
  }
}

void Kernel1(int rows, int k, const double *A, int lda, const double *b, int bRow, double *C) {
  double *__restrict c = C;
  for (int p = 0; p < k; ++p) {
    const double *__restrict a = A + static_cast<size_t>(p) * lda;
    const double bp = b[static_cast<size_t>(p) * bRow];
    for (int i = 0; i < rows; ++i) c[i] += a[i] * bp;
  }
}

}  // namespace

void MultiplyAdd(int m, int n, int k, const double *A, int lda, const double *b, int bRow, int bCol, double *C, int ldc,
                 bool upperOnly) {
  for (int p0 = 0; p0 < k; p0 += kInnerBlock) {
    const int kb = std::min(kInnerBlock, k - p0);
    const double *Ap = A + static_cast<size_t>(p0) * lda;
    const double *bp = b + static_cast<size_t>(p0) * bRow;
    for (int i0 = 0; i0 < m; i0 += kRowBlock) {
      const int ib = std::min(kRowBlock, m - i0);
      int j = 0;
      // Columns whose rows i <= j within this row block are formed; with upperOnly a column
      // block that lies entirely above the row block is skipped.
      if (upperOnly) j = std::max(0, i0 - 3) & ~3;
      if (upperOnly) j = std::min(j, n);
      for (; j + 4 <= n; j += 4) {
        const int rows = upperOnly ? std::min(ib, j + 4 - i0) : ib;
        if (rows <= 0) continue;
        Kernel4(rows, kb, Ap + i0, lda, bp + static_cast<size_t>(j) * bCol, bRow, bCol,
                C + static_cast<size_t>(j) * ldc + i0, ldc);
      }
      for (; j < n; ++j) {
        const int rows = upperOnly ? std::min(ib, j + 1 - i0) : ib;
        if (rows <= 0) continue;
        Kernel1(rows, kb, Ap + i0, lda, bp + static_cast<size_t>(j) * bCol, bRow, C + static_cast<size_t>(j) * ldc + i0);
      }
    }
  }
}

double Dot(const double *a, const double *b, int n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

double *ScfScratch(int slot, size_t n) {
  std::vector<double> &s = scratch[slot];
  if (s.size() < n) s.resize(n);
  return s.data();
}

void ReleaseScfScratch() {
  scratch[0] = {};
  scratch[1] = {};
}
