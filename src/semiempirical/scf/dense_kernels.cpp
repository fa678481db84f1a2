#include "semiempirical/scf/dense_kernels.hpp"

VECTORISE_HOT_LOOPS

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A buffer of doubles that grows and is never initialised: only the pages a step writes are
// ever touched.
struct Buffer {
  std::unique_ptr<double[]> data;
  size_t size = 0;
  double *Reserve(size_t n) {
    if (n > size) {
      data.reset(new double[n]);
      size = n;
    }
    return data.get();
  }
  void Release() {
    data.reset();
    size = 0;
  }
};

Buffer scratch[3];
// Packed blocks of A and B for the products.
Buffer packA, packB;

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
  double *const pb = packB.Reserve(static_cast<size_t>(nPanels) * NR * kcMax);
  double *const pa = packA.Reserve(static_cast<size_t>(mbMax) * kcMax);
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

// y := A x, A symmetric with its lower triangle stored, four columns c .. c + 3 per pass over
// the rows. Column c + j adds A(r, c + j) x[c + j] to y[r] for r > c + j, in column order, and
// its dot product with x to y[c + j]: the rows from c + 4 on in eight lanes (row c + 4 + 8 i + l
// in lane l), each lane in row order, the lanes summed pairwise, then the leftover rows, then
// the rows c + j .. c + 3. The same source runs on every vector unit, so every unit gives the
// same bits.
template <class V>
ORLO_ALWAYS_INLINE double Lanes(const V &v) {
  return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

template <class V>
ORLO_ALWAYS_INLINE void SymvLower(int n, const double *A, ptrdiff_t lda, const double *x, double *y) {
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  int c = 0;
  for (; c + 3 < n; c += 4) {
    const double *a[4] = {A + c * lda, A + (c + 1) * lda, A + (c + 2) * lda, A + (c + 3) * lda};
    const double xs[4] = {x[c], x[c + 1], x[c + 2], x[c + 3]};
    V acc[4] = {};
    int r = c + 4;
    for (; r + 8 <= n; r += 8) {
      V xv, yv;
      std::memcpy(&xv, x + r, sizeof(V));
      std::memcpy(&yv, y + r, sizeof(V));
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        V aj;
        std::memcpy(&aj, a[j] + r, sizeof(V));
        yv += aj * xs[j];
        acc[j] += aj * xv;
      }
      std::memcpy(y + r, &yv, sizeof(V));
    }
    double t[4] = {0.0, 0.0, 0.0, 0.0};
    for (; r < n; ++r)
      for (int j = 0; j < 4; ++j) {
        y[r] += a[j][r] * xs[j];
        t[j] += a[j][r] * x[r];
      }
    // The 4 x 4 block on the diagonal.
    for (int j = 0; j < 4; ++j) {
      double s = Lanes(acc[j]) + t[j];
      double head = a[j][c + j] * xs[j];
      for (int i = j + 1; i < 4; ++i) {
        y[c + i] += a[j][c + i] * xs[j];
        head += a[j][c + i] * xs[i];
      }
      y[c + j] += head + s;
    }
  }
  for (; c < n; ++c) {
    const double *a = A + c * lda;
    double s = a[c] * x[c];
    for (int r = c + 1; r < n; ++r) {
      y[r] += a[r] * x[c];
      s += a[r] * x[r];
    }
    y[c] += s;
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

void RotationsBaseline(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}
ORLO_TARGET("avx2") void RotationsAvx2(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}
ORLO_TARGET("avx512f") void RotationsAvx512(double *C, int n, size_t ldc, const double *list, size_t count) {
  Rotations<32>(C, n, ldc, list, count);
}

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

void ProductBaseline(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc,
                     Part part, bool overwrite) {
  Product<V2, 2, 4>(m, n, k, A, B, C, ldc, part, overwrite);
}
ORLO_TARGET("avx2")
void ProductAvx2(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc, Part part,
                 bool overwrite) {
  Product<V4, 2, 6>(m, n, k, A, B, C, ldc, part, overwrite);
}
ORLO_TARGET("avx512f")
void ProductAvx512(int m, int n, int k, const StridedMatrix &A, const StridedMatrix &B, double *C, int ldc, Part part,
                   bool overwrite) {
  Product<V8, 2, 12>(m, n, k, A, B, C, ldc, part, overwrite);
}

void SymvBaseline(int n, const double *A, ptrdiff_t lda, const double *x, double *y) { SymvLower<V8>(n, A, lda, x, y); }
ORLO_TARGET("avx2") void SymvAvx2(int n, const double *A, ptrdiff_t lda, const double *x, double *y) {
  SymvLower<V8>(n, A, lda, x, y);
}
ORLO_TARGET("avx512f") void SymvAvx512(int n, const double *A, ptrdiff_t lda, const double *x, double *y) {
  SymvLower<V8>(n, A, lda, x, y);
}

VectorUnit FindWidestVectorUnit() {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return VectorUnit::Avx512;
  if (__builtin_cpu_supports("avx2")) return VectorUnit::Avx2;
#endif
  return VectorUnit::Baseline;
}

VectorUnit &CurrentVectorUnit() {
  static VectorUnit unit = FindWidestVectorUnit();
  return unit;
}

}  // namespace

VectorUnit ActiveVectorUnit() { return CurrentVectorUnit(); }

VectorUnit UseVectorUnit(VectorUnit unit) {
  const VectorUnit before = CurrentVectorUnit();
  CurrentVectorUnit() = std::min(unit, FindWidestVectorUnit());
  return before;
}

void MultiplyAdd(int m, int n, int k, StridedMatrix A, StridedMatrix B, double *C, int ldc, Part part,
                 bool overwrite) {
  CallForUnit(ProductAvx512, ProductAvx2, ProductBaseline, m, n, k, A, B, C, ldc, part, overwrite);
}

namespace {
constexpr int kTile = 32;
}

void MirrorUpper(double *M, int n) {
  const auto N = static_cast<size_t>(n);
  for (int j0 = 0; j0 < n; j0 += kTile)
    for (int i0 = 0; i0 <= j0; i0 += kTile) {
      // Tile (i0.., j0..) of the upper triangle into tile (j0.., i0..) of the lower one.
      const int jEnd = std::min(n, j0 + kTile), iEnd = std::min(n, i0 + kTile);
      for (int i = i0; i < iEnd; ++i) {
        double *dst = M + static_cast<size_t>(i) * N;
        for (int j = std::max(j0, i + 1); j < jEnd; ++j) dst[j] = M[static_cast<size_t>(j) * N + i];
      }
    }
}

void SubtractTranspose(double *X, int n) {
  const auto N = static_cast<size_t>(n);
  for (int j0 = 0; j0 < n; j0 += kTile)
    for (int i0 = j0; i0 < n; i0 += kTile) {
      // Tile (i0.., j0..) of the lower triangle with its mirror tile (j0.., i0..).
      const int jEnd = std::min(n, j0 + kTile), iEnd = std::min(n, i0 + kTile);
      for (int j = j0; j < jEnd; ++j) {
        double *x = X + static_cast<size_t>(j) * N;
        for (int i = std::max(i0, j); i < iEnd; ++i) {
          double &upper = X[static_cast<size_t>(i) * N + j];
          const double a = x[i], b = upper;
          x[i] = a - b;
          upper = b - a;
        }
      }
    }
}

void ApplyRotations(double *C, int n, size_t ldc, const double *rotations, size_t count) {
  CallForUnit(RotationsAvx512, RotationsAvx2, RotationsBaseline, C, n, ldc, rotations, count);
}

void SymmetricLowerTimesVector(int n, const double *A, ptrdiff_t lda, const double *x, double *y) {
  CallForUnit(SymvAvx512, SymvAvx2, SymvBaseline, n, A, lda, x, y);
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

double *ScfScratch(int slot, size_t n) { return scratch[slot].Reserve(n); }

void ReleaseScfScratch() {
  for (Buffer &b : scratch) b.Release();
  packA.Release();
  packB.Release();
}
