#include "semiempirical/scf/pulay.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

VECTORISE_HOT_LOOPS

namespace {

// The stores hold each matrix as its upper triangle, packed by columns: element (i, j), i <= j,
// at j (j + 1) / 2 + i. Fock and error matrices are symmetric and antisymmetric, so the
// triangle is the whole matrix (the error matrix's diagonal is 0).
size_t PackedSize(int T) { return static_cast<size_t>(T) * (static_cast<size_t>(T) + 1) / 2; }

// The inner product of each of the first M packed error matrices of the store with b in one
// pass over b: for antisymmetric matrices the sum over one triangle, which DotProduct gives.
template <int M>
void DotProducts(const double *store, size_t N, const double *b, double *out) {
  double all[M] = {};
  for (size_t i = 0; i < N; ++i) {
    const double bi = b[i];
    for (int m = 0; m < M; ++m) all[m] += store[m * N + i] * bi;
  }
  for (int m = 0; m < M; ++m) out[m] = all[m];
}

// F's upper triangle (packed) := sum of c_k times slot k over the first M slots, each element
// summed in slot order from 0.
template <int M>
void Combine(const double *store, size_t N, const double *c, double *F) {
  for (size_t i = 0; i < N; ++i) {
    double v = 0.0;
    for (int k = 0; k < M; ++k) v += c[k] * store[k * N + i];
    F[i] = v;
  }
}

// Packs the upper triangle of the T x T matrix M (column-major).
void PackUpper(const double *M, int T, double *out) {
  const auto Tn = static_cast<size_t>(T);
  for (int j = 0; j < T; ++j) {
    const double *col = M + j * Tn;
    for (int i = 0; i <= j; ++i) *out++ = col[i];
  }
}

// Columns of the error matrix formed per pass: the scratch holds two panels of T x kPanel.
constexpr int kPanel = 192;

// The packed upper triangle of the error matrix P F - F P of the symmetric T x T matrices P and
// F (column-major), column panel by column panel: element (i, j), i < j, is (P F)(i, j) minus
// (F P)(i, j) = (P F)(j, i), each the plain sum over the inner index in increasing order; the
// diagonal is 0. Only the triangle is formed, and the scratch is two panels, not a matrix.
void ErrorMatrix(const double *P, const double *F, int T, double *out) {
  const auto Tn = static_cast<size_t>(T);
  double *const X = ScfScratch(0, 2 * Tn * kPanel);
  double *const Y = X + Tn * kPanel;
  for (int j0 = 0; j0 < T; j0 += kPanel) {
    const int w = std::min(kPanel, T - j0), m = j0 + w;
    // Rows above the panel whole, the panel's own rows as a triangle.
    MultiplyAdd(j0, w, T, StridedMatrix{P, 1, T}, StridedMatrix{F + j0 * Tn, 1, T}, X, m, Part::All, true);
    MultiplyAdd(j0, w, T, StridedMatrix{F, 1, T}, StridedMatrix{P + j0 * Tn, 1, T}, Y, m, Part::All, true);
    MultiplyAdd(w, w, T, StridedMatrix{P + j0, 1, T}, StridedMatrix{F + j0 * Tn, 1, T}, X + j0, m, Part::Upper,
                true);
    MultiplyAdd(w, w, T, StridedMatrix{F + j0, 1, T}, StridedMatrix{P + j0 * Tn, 1, T}, Y + j0, m, Part::Upper,
                true);
    for (int c = 0; c < w; ++c) {
      const int j = j0 + c;
      double *dst = out + static_cast<size_t>(j) * (j + 1) / 2;
      const double *x = X + static_cast<size_t>(c) * m, *y = Y + static_cast<size_t>(c) * m;
      for (int i = 0; i < j; ++i) dst[i] = x[i] - y[i];
      dst[j] = 0.0;
    }
  }
}

}  // namespace


void MatrixProduct(const double *A, const double *B, double *C, int) {
  const int T = TotalOrbitals;
  const size_t N = static_cast<size_t>(T) * T;
  double *b = ScfScratch(0, N);
  std::memcpy(b, B, N * sizeof(double));
  // C[i T + j] = sum_k A[i T + k] B[k T + j]: column i of C is B times column i of A.
  MultiplyAdd(T, T, T, StridedMatrix{b, 1, T}, StridedMatrix{A, 1, T}, C, T, Part::All, true);
}

void DotProduct(const double *a, const double *b, double *out) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const size_t N = static_cast<size_t>(T) * L;
  double all = 0.0, diag = 0.0;
  for (size_t i = 0; i < N; ++i) all += a[i] * b[i];
  for (int c = 0; c < L; ++c) {
    const size_t d = static_cast<size_t>(c) * T + (myjob->indexm - 1 + c);
    diag += a[d] * b[d];
  }
  *out = 0.5 * (all + diag);
}

void InvertMatrix(double *A, int N, double *det, int *rowIndex, int *colIndex) {
  auto a = [A, N](int i, int j) -> double & { return A[static_cast<size_t>(j - 1) * N + (i - 1)]; };
  *det = 1.0;
  for (int k = 1; k <= N; ++k) {
    double big = a(k, k);
    rowIndex[k - 1] = k;
    colIndex[k - 1] = k;
    for (int j = k; j <= N; ++j)
      for (int i = k; i <= N; ++i)
        if (std::fabs(a(i, j)) > std::fabs(big)) {
          big = a(i, j);
          rowIndex[k - 1] = i;
          colIndex[k - 1] = j;
        }
    const int r = rowIndex[k - 1];
    if (r > k)
      for (int j = 1; j <= N; ++j) {
        const double h = -a(k, j);
        a(k, j) = a(r, j);
        a(r, j) = h;
      }
    const int c = colIndex[k - 1];
    if (c > k)
      for (int i = 1; i <= N; ++i) {
        const double h = -a(i, k);
        a(i, k) = a(i, c);
        a(i, c) = h;
      }
    if (std::fabs(big) < 1e-8) {
      *det = 0.0;
      return;
    }
    for (int i = 1; i <= N; ++i)
      if (i != k) a(i, k) /= -big;
    for (int i = 1; i <= N; ++i) {
      if (i == k) continue;
      const double aik = a(i, k);
      for (int j = 1; j <= N; ++j)
        if (j != k) a(i, j) = aik * a(k, j) + a(i, j);
    }
    for (int j = 1; j <= N; ++j)
      if (j != k) a(k, j) /= big;
    *det *= big;
    a(k, k) = 1.0 / big;
  }
  for (int k = N - 1; k >= 1; --k) {
    const int i = rowIndex[k - 1];
    if (i > k)
      for (int j = 1; j <= N; ++j) {
        const double h = a(j, k);
        a(j, k) = -a(j, i);
        a(j, i) = h;
      }
    const int j = colIndex[k - 1];
    if (j > k)
      for (int r = 1; r <= N; ++r) {
        const double h = a(k, r);
        a(k, r) = -a(j, r);
        a(j, r) = h;
      }
  }
}

void PulayAccelerator(double *F, const double *P, double *errStore, double *fockStore, double *e, int *slot,
                      int *count, int *restart, double *err, int) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  if (debug) {
    DebugPrint("Fock Matrix at the Begin of PulayAccelerator");
    PrintMatrix(F, T, L);
  }
  if (*restart) {
    *count = 1;
    *slot = 1;
    *restart = 0;
  } else {
    if (*count <= 4) ++*count;
    *slot = (*slot == 5) ? 1 : *slot + 1;
  }
  const int n = *count;
  const int s = *slot - 1;
  const size_t Np = PackedSize(T);
  double *const fs = fockStore + s * Np;
  double *const es = errStore + s * Np;
  PackUpper(F, T, fs);
  ErrorMatrix(P, F, T, es);

  double dots[5];
  switch (n) {
    case 1: DotProducts<1>(errStore, Np, es, dots); break;
    case 2: DotProducts<2>(errStore, Np, es, dots); break;
    case 3: DotProducts<3>(errStore, Np, es, dots); break;
    case 4: DotProducts<4>(errStore, Np, es, dots); break;
    default: DotProducts<5>(errStore, Np, es, dots); break;
  }
  for (int m = 0; m < n; ++m) {
    e[6 * m + n] = -1.0;
    e[6 * n + m] = -1.0;
    e[6 * m + s] = dots[m];
    e[6 * s + m] = dots[m];
  }
  e[6 * n + n] = 0.0;

  const long long pairs = static_cast<long long>(T - 1) * T / 2;
  *err = e[6 * s + s] / static_cast<double>(pairs);

  // The bordered system [q B, -1; -1^T, 0] with q = 1 / B(s, s).
  const double q = e[6 * s + s] != 0.0 ? 1.0 / e[6 * s + s] : 1.0;
  const int dim = n + 1;
  double A[36];
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c) A[c * dim + r] = (r < n && c < n) ? e[6 * r + c] * q : e[6 * r + c];
  double det = 0.0;
  int rowIndex[6], colIndex[6];
  InvertMatrix(A, dim, &det, rowIndex, colIndex);

  double coefficients[5] = {};
  const bool extrapolate = std::fabs(det) >= 1e-6 && n > 1;
  if (!(std::fabs(det) >= 1e-6)) {
    *restart = 1;
  } else if (n > 1) {
    for (int k = 0; k < n; ++k) coefficients[k] = -A[n * dim + k];
    // The combination's upper triangle, packed, goes through the scratch into both triangles.
    double *const packed = ScfScratch(0, Np);
    switch (n) {
      case 2: Combine<2>(fockStore, Np, coefficients, packed); break;
      case 3: Combine<3>(fockStore, Np, coefficients, packed); break;
      case 4: Combine<4>(fockStore, Np, coefficients, packed); break;
      default: Combine<5>(fockStore, Np, coefficients, packed); break;
    }
    const auto Tn = static_cast<size_t>(T);
    const double *q = packed;
    for (int j = 0; j < T; ++j)
      for (int i = 0; i <= j; ++i) F[j * Tn + i] = *q++;
    MirrorUpper(F, T);
  }
  if (debug) {
    for (int m = 0; m <= n; ++m)
      for (int k = 0; k <= n; ++k) {
        FormatTo(debugbuff, sizeof debugbuff, "e Matrix e(%ld,%ld) = %lf", m, k, e[6 * m + k]);
        DebugPrint(debugbuff);
      }
    if (extrapolate)
      for (int k = 0; k < n; ++k) {
        FormatTo(debugbuff, sizeof debugbuff, "Coefficent Vector c(%ld) = %lf", k, coefficients[k]);
        DebugPrint(debugbuff);
      }
    DebugPrint("Fock Matrix at the End of PulayAccelerator");
    PrintMatrix(F, T, L);
  }
}
