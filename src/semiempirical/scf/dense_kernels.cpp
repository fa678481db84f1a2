#include "semiempirical/scf/dense_kernels.hpp"

VECTORISE_HOT_LOOPS

#include <algorithm>
#include <cstring>
#include <memory>

#include "semiempirical/scf/dense_kernels_impl.hpp"

// This file is compiled without fused multiply-add: its products and matrix-vector products give
// the bits of the plain loops on every vector unit. The fused products and the rotations are in
// dense_kernels_fused.cpp.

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

}  // namespace

double *PackBufferA(size_t n) { return packA.Reserve(n); }
double *PackBufferB(size_t n) { return packB.Reserve(n); }

namespace {

// y := A x, A symmetric with its lower triangle stored, four columns c .. c + 3 per pass over
// the rows. Column c + j adds A(r, c + j) x[c + j] to y[r] for r > c + j, in column order, and
// its dot product with x to y[c + j]: the rows from c + 4 on in eight lanes (row c + 4 + 8 i + l
// in lane l), each lane in row order, the lanes summed pairwise, then the leftover rows, then
// the rows c + j .. c + 3. The same source runs unfused on every vector unit, so every unit
// gives the same bits.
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
  if (!__builtin_cpu_supports("fma")) return VectorUnit::Baseline;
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

void MultiplyAddUnfused(int m, int n, int k, StridedMatrix A, StridedMatrix B, double *C, int ldc, Part part,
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
