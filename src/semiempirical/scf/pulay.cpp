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

// DotProduct of each of the first M slots of the store with b, in one pass over b: every sum
// still runs over the elements in order, so each result is the one DotProduct gives.
template <int M>
void DotProducts(const double *store, size_t N, const double *b, double *out) {
  double all[M] = {};
  for (size_t i = 0; i < N; ++i) {
    const double bi = b[i];
    for (int m = 0; m < M; ++m) all[m] += store[m * N + i] * bi;
  }
  const int T = TotalOrbitals, L = LocalOrbitals;
  for (int m = 0; m < M; ++m) {
    const double *a = store + m * N;
    double diag = 0.0;
    for (int c = 0; c < L; ++c) {
      const size_t d = static_cast<size_t>(c) * T + (myjob->indexm - 1 + c);
      diag += a[d] * b[d];
    }
    out[m] = 0.5 * (all[m] + diag);
  }
}

// F := sum of c_k times slot k over the first M slots, each element summed in slot order from 0.
template <int M>
void Combine(const double *store, size_t N, const double *c, double *F) {
  for (size_t i = 0; i < N; ++i) {
    double v = 0.0;
    for (int k = 0; k < M; ++k) v += c[k] * store[k * N + i];
    F[i] = v;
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
  const size_t N = static_cast<size_t>(T) * L;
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
  double *const fs = fockStore + s * N;
  double *const es = errStore + s * N;
  std::memcpy(fs, F, N * sizeof(double));
  // The error matrix P F - F P. F and P are symmetric, so F P is the transpose of P F.
  MultiplyAdd(T, T, T, StridedMatrix{P, 1, T}, StridedMatrix{F, 1, T}, es, T, Part::All, true);
  SubtractTranspose(es, T);

  double dots[5];
  switch (n) {
    case 1: DotProducts<1>(errStore, N, es, dots); break;
    case 2: DotProducts<2>(errStore, N, es, dots); break;
    case 3: DotProducts<3>(errStore, N, es, dots); break;
    case 4: DotProducts<4>(errStore, N, es, dots); break;
    default: DotProducts<5>(errStore, N, es, dots); break;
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
    switch (n) {
      case 2: Combine<2>(fockStore, N, coefficients, F); break;
      case 3: Combine<3>(fockStore, N, coefficients, F); break;
      case 4: Combine<4>(fockStore, N, coefficients, F); break;
      default: Combine<5>(fockStore, N, coefficients, F); break;
    }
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
