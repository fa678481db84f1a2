// The blocked product and the rotations shared by the two builds of the dense kernels (the
// fused one in dense_kernels_fused.cpp, the unfused one in dense_kernels.cpp): templates inlined
// into each unit's functions, with internal linkage in each file that includes this.
#pragma once
#include <algorithm>
#include <cstring>

#include "semiempirical/scf/dense_kernels.hpp"

// The packed blocks of A and B of the products (one pair for the job, in dense_kernels.cpp).
double *PackBufferA(size_t n);
double *PackBufferB(size_t n);

namespace {

// Inner indices and rows per block: a packed block of A (256 x 256 doubles) stays in the L2
// cache, a packed strip of B (NR columns of 256) in the L1 cache while the rows pass it.
constexpr int kInnerBlock = 256;
constexpr int kRowBlock = 256;
// Products with at most this many rows read a B that is contiguous along the inner index in
// place.
constexpr int kDirectRows = 64;

// One register tile of C, MR = RV vectors of rows by NR columns: c (leading dimension ldc) plus
// the kc products of a packed strip of A (MR per inner index) and of B (NR per inner index).
// Each element adds its products in increasing inner index, as the plain loop does. With
// Direct, B is read in place (column j at bp + j ldb, contiguous along the inner index)
// instead of from a packed strip.
template <class V, int RV, int NR, bool Direct = false>
ORLO_ALWAYS_INLINE void Tile(int kc, const double *__restrict ap, const double *__restrict bp, double *c, ptrdiff_t ldc,
                             bool load, ptrdiff_t ldb = 0) {
  constexpr int VL = sizeof(V) / sizeof(double);
  constexpr int MR = VL * RV;
  V acc[NR][RV];
#pragma GCC unroll 16
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 4
    for (int r = 0; r < RV; ++r) {
      if (load)
        std::memcpy(&acc[j][r], c + j * ldc + r * VL, sizeof(V));
      else
        acc[j][r] = V{};
    }
  for (int p = 0; p < kc; ++p) {
    V a[RV];
#pragma GCC unroll 4
    for (int r = 0; r < RV; ++r) std::memcpy(&a[r], ap + p * MR + r * VL, sizeof(V));
#pragma GCC unroll 16
    for (int j = 0; j < NR; ++j) {
      const double bj = Direct ? bp[p + j * ldb] : bp[p * NR + j];
#pragma GCC unroll 4
      for (int r = 0; r < RV; ++r) acc[j][r] += a[r] * bj;
    }
  }
#pragma GCC unroll 16
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 4
    for (int r = 0; r < RV; ++r) std::memcpy(c + j * ldc + r * VL, &acc[j][r], sizeof(V));
}

// Packs rows i0 .. i0 + mb - 1 and inner indices p0 .. p0 + kc - 1 of A into strips of MR rows
// (zero beyond m).
template <int MR>
ORLO_ALWAYS_INLINE void PackA(const StridedMatrix &A, int i0, int mb, int p0, int kc, double *out) {
  for (int s = 0; s < mb; s += MR) {
    double *strip = out + static_cast<size_t>(s / MR) * kc * MR;
    const int rows = std::min(MR, mb - s);
    if (A.row == 1) {
      for (int p = 0; p < kc; ++p) {
        const double *src = A.p + (i0 + s) + (p0 + p) * A.col;
        double *dst = strip + p * MR;
        int r = 0;
        for (; r < rows; ++r) dst[r] = src[r];
        for (; r < MR; ++r) dst[r] = 0.0;
      }
    } else {
      // Rows of A run along the inner index: read the rows side by side.
      const double *src[MR];
      for (int r = 0; r < MR; ++r) src[r] = r < rows ? A.p + (i0 + s + r) * A.row + p0 * A.col : nullptr;
      for (int p = 0; p < kc; ++p) {
        double *dst = strip + p * MR;
        for (int r = 0; r < MR; ++r) dst[r] = src[r] ? src[r][p * A.col] : 0.0;
      }
    }
  }
}

// Packs inner indices p0 .. p0 + kc - 1 of all n columns of B into strips of NR columns.
template <int NR>
ORLO_ALWAYS_INLINE void PackB(const StridedMatrix &B, int n, int p0, int kc, double *out) {
  for (int j0 = 0; j0 < n; j0 += NR) {
    double *strip = out + static_cast<size_t>(j0 / NR) * kc * NR;
    const int cols = std::min(NR, n - j0);
    if (B.col == 1) {
      // Rows of B are contiguous: copy them in pieces of NR.
      for (int p = 0; p < kc; ++p) {
        const double *src = B.p + (p0 + p) * B.row + j0;
        double *dst = strip + p * NR;
        int jj = 0;
        for (; jj < cols; ++jj) dst[jj] = src[jj];
        for (; jj < NR; ++jj) dst[jj] = 0.0;
      }
      continue;
    }
    // Columns of B run along the inner index: read the columns side by side.
    const double *src[NR];
    for (int jj = 0; jj < NR; ++jj) src[jj] = jj < cols ? B.p + p0 * B.row + (j0 + jj) * B.col : nullptr;
    for (int p = 0; p < kc; ++p) {
      double *dst = strip + p * NR;
      for (int jj = 0; jj < NR; ++jj) dst[jj] = src[jj] ? src[jj][p * B.row] : 0.0;
    }
  }
}

template <class V, int RV, int NR>
ORLO_ALWAYS_INLINE void Product(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc,
                           Part part, bool overwrite) {
  const bool upper = part == Part::Upper, lower = part == Part::Lower;
  constexpr int MR = static_cast<int>(sizeof(V) / sizeof(double)) * RV;
  static_assert(kRowBlock % MR == 0, "row blocks hold whole strips");
  if (m <= 0 || n <= 0) return;
  if (k <= 0) {
    if (overwrite)
      for (int j = 0; j < n; ++j) {
        const int begin = lower ? std::min(m, j) : 0, end = upper ? std::min(m, j + 1) : m;
        std::fill(C + static_cast<size_t>(j) * ldc + begin, C + static_cast<size_t>(j) * ldc + end, 0.0);
      }
    return;
  }
  const int kcMax = std::min(k, kInnerBlock);
  const int nPanels = (n + NR - 1) / NR;
  const int mbMax = std::min(((m + MR - 1) / MR) * MR, kRowBlock);
  double *const pb = PackBufferB(static_cast<size_t>(nPanels) * NR * kcMax);
  double *const pa = PackBufferA(static_cast<size_t>(mbMax) * kcMax);
  alignas(64) double edge[NR * MR];

  // A B contiguous along the inner index and few rows of A: B is read in place rather than
  // packed, as each strip of it would serve only a few tiles.
  const bool direct = B.row == 1 && m <= kDirectRows;
  for (int p0 = 0; p0 < k; p0 += kInnerBlock) {
    const int kc = std::min(kInnerBlock, k - p0);
    const bool load = !overwrite || p0 > 0;
    if (!direct) PackB<NR>(B, n, p0, kc, pb);
    for (int i0 = 0; i0 < m; i0 += kRowBlock) {
      if (upper && i0 > n - 1) break;
      const int mb = std::min(kRowBlock, m - i0);
      PackA<MR>(A, i0, mb, p0, kc, pa);
      const int jStart = upper ? (i0 / NR) * NR : 0;
      for (int j0 = jStart; j0 < n; j0 += NR) {
        if (lower && j0 > i0 + mb - 1) break;
        const int cols = std::min(NR, n - j0);
        const double *bs = pb + static_cast<size_t>(j0 / NR) * kc * NR;
        const bool inPlace = direct && cols == NR;
        if (direct && !inPlace) {  // the last, narrower strip is packed after all
          bs = pb;
          PackB<NR>(StridedMatrix{B.p + j0 * B.col, B.row, B.col}, cols, p0, kc, pb);
        }
        const double *bDirect = B.p + p0 + j0 * B.col;
        for (int s = lower ? std::max(0, (j0 - i0) / MR * MR) : 0; s < mb; s += MR) {
          const int gi = i0 + s;
          if (upper && gi > j0 + cols - 1) break;
          const int rows = std::min(MR, mb - s);
          const double *as = pa + static_cast<size_t>(s / MR) * kc * MR;
          double *c = C + static_cast<size_t>(j0) * ldc + gi;
          // A whole tile in place; an edge tile, or one that crosses the diagonal of a
          // triangular product, through a local copy of which only the wanted part is stored.
          const bool partial =
              rows < MR || cols < NR || (upper && gi + MR - 1 > j0) || (lower && gi < j0 + NR - 1);
          if (!partial) {
            if (inPlace)
              Tile<V, RV, NR, true>(kc, as, bDirect, c, ldc, load, B.col);
            else
              Tile<V, RV, NR>(kc, as, bs, c, ldc, load);
            continue;
          }
          const auto wanted = [&](int r, int j) {
            return r < rows && j < cols && (!upper || gi + r <= j0 + j) && (!lower || gi + r >= j0 + j);
          };
          for (int j = 0; j < NR; ++j)
            for (int r = 0; r < MR; ++r) edge[j * MR + r] = (load && wanted(r, j)) ? c[static_cast<size_t>(j) * ldc + r] : 0.0;
          if (inPlace)
            Tile<V, RV, NR, true>(kc, as, bDirect, edge, MR, true, B.col);
          else
            Tile<V, RV, NR>(kc, as, bs, edge, MR, true);
          for (int j = 0; j < NR; ++j)
            for (int r = 0; r < MR; ++r)
              if (wanted(r, j)) c[static_cast<size_t>(j) * ldc + r] = edge[j * MR + r];
        }
      }
    }
  }
}

template <int Band>
ORLO_ALWAYS_INLINE void Rotations(double *C, int n, size_t ldc, const double *list, size_t count) {
  for (int i0 = 0; i0 < n; i0 += Band) {
    const int rows = std::min(Band, n - i0);
    double *band = C + i0;
    const double *const end = list + 4 * count;
    for (const double *q = list; q != end; q += 4) {
      double *__restrict cm = band + static_cast<size_t>(q[0]) * ldc;
      double *__restrict ck = band + static_cast<size_t>(q[1]) * ldc;
      const double a = q[2], b = q[3];
      for (int i = 0; i < rows; ++i) {
        const double x = cm[i], y = ck[i];
        cm[i] = a * x + b * y;
        ck[i] = a * y - b * x;
      }
    }
  }
}

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

}  // namespace
