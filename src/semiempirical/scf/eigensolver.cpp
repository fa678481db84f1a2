#include "semiempirical/scf/eigensolver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"

VECTORISE_HOT_LOOPS

namespace {

// The QR sweeps converge in a few sweeps per eigenvalue; this bound only keeps a matrix whose
// values are not numbers from looping for ever.
constexpr int kMaxSweepsPerEigenvalue = 1000;

void EnsureWorkVectors(int n) {
  for (std::vector<double> *w : {&w0, &w1, &w2, &w3, &w4})
    if (static_cast<int>(w->size()) < n) w->resize(static_cast<size_t>(n));
}

// Reflections per block of the reduction and of the back-transformation.
constexpr int kPanel = 16;
constexpr int kBackBlock = 64;

// Householder reduction of the triangle i <= j of A to the tridiagonal matrix with diagonal d
// and off-diagonal e. The triangle is first mirrored into the lower one, where the vector of
// step k (row k right of the diagonal) is column k below the diagonal. The steps run in panels
// of kPanel columns: within a panel, the rank-2 updates of its steps are kept as columns of U
// and W (A + U W^T + W U^T is the current matrix) and applied to a column only when that column
// is reached; after the panel they are applied to the trailing triangle as one product. On
// return column k holds H_k on the diagonal and u_k below it.
void Tridiagonalise(double *A, int n, double *d, double *e) {
  MirrorUpper(A, n);
  const auto N = static_cast<size_t>(n);
  // U and W side by side (rows from the panel's first column on), then W and U for the
  // product, then the vector of products.
  double *const UW = ScfScratch(2, 4 * N * kPanel + N);
  double *const WU = UW + 2 * N * kPanel;
  double *const p = WU + 2 * N * kPanel;
  for (int k0 = 0; k0 <= n - 3; k0 += kPanel) {
    const int kEnd = std::min(k0 + kPanel, n - 2);
    const int nb = kEnd - k0;
    const auto ld = static_cast<size_t>(n - k0);  // rows k0 .. n - 1
    double *const U = UW, *const W = UW + ld * kPanel;
    for (int l = 0; l < nb; ++l) {
      const int k = k0 + l;
      double *const col = A + static_cast<size_t>(k) * N;
      // Column k (rows k ..) brought up to date with the earlier steps of the panel.
      for (int q = 0; q < l; ++q) {
        const double *Uq = U + q * ld - k0, *Wq = W + q * ld - k0;
        const double wk = Wq[k], uk = Uq[k];
        for (int i = k; i < n; ++i) col[i] += Uq[i] * wk + Wq[i] * uk;
      }
      d[k] = col[k];
      double s = 0.0;
      for (int i = k + 1; i < n; ++i) s += col[i] * col[i];
      double sigma = std::sqrt(s);
      if (col[k + 1] < 0) sigma = -sigma;
      e[k] = -sigma;
      col[k + 1] += sigma;
      const double H = col[k + 1] * sigma;
      double *const Ul = U + l * ld - k0, *const Wl = W + l * ld - k0;
      for (int i = k0; i <= k; ++i) Ul[i] = Wl[i] = 0.0;
      for (int i = k + 1; i < n; ++i) Ul[i] = col[i];
      const double *const u = col;  // u_k at rows k + 1 ..
      if (std::fabs(H) >= 1e-30) {
        // p = (A u) / H with the current A: the stored trailing triangle plus the panel's
        // updates so far.
        SymmetricLowerTimesVector(n - k - 1, A + (k + 1) * (N + 1), n, u + k + 1, p + k + 1);
        for (int q = 0; q < l; ++q) {
          const double *Uq = U + q * ld - k0, *Wq = W + q * ld - k0;
          double wu = 0.0, uu = 0.0;
          for (int i = k + 1; i < n; ++i) {
            wu += Wq[i] * u[i];
            uu += Uq[i] * u[i];
          }
          for (int i = k + 1; i < n; ++i) p[i] += Uq[i] * wu + Wq[i] * uu;
        }
        double K = 0.0;
        for (int i = k + 1; i < n; ++i) {
          p[i] /= H;
          K += u[i] * p[i];
        }
        const double half = K / (2.0 * H);
        for (int i = k + 1; i < n; ++i) Wl[i] = u[i] * half - p[i];
      } else {
        for (int i = k + 1; i < n; ++i) Wl[i] = 0.0;
      }
      col[k] = H;
    }
    // The trailing triangle (columns kEnd ..): A += [U W] [W U]^T.
    const int rest = n - kEnd;
    const size_t off = static_cast<size_t>(kEnd - k0);
    for (int q = 0; q < nb; ++q) {
      std::copy(W + q * ld, W + (q + 1) * ld, WU + q * ld);
      std::copy(U + q * ld, U + (q + 1) * ld, WU + (nb + q) * ld);
    }
    if (nb < kPanel) std::copy(W, W + nb * ld, U + nb * ld);  // U and W adjacent for the product
    MultiplyAddUnfused(rest, rest, 2 * nb, StridedMatrix{UW + off, 1, static_cast<ptrdiff_t>(ld)},
                StridedMatrix{WU + off, static_cast<ptrdiff_t>(ld), 1}, A + kEnd * (N + 1), n, Part::Lower);
  }
  d[n - 2] = A[static_cast<size_t>(n - 2) * N + n - 2];
  d[n - 1] = A[static_cast<size_t>(n - 1) * N + n - 1];
  e[n - 2] = A[static_cast<size_t>(n - 2) * N + n - 1];
  e[n - 1] = 0.0;
}

// Shifted QR sweeps on the tridiagonal matrix (diagonal E, off-diagonal f) until every
// off-diagonal element is below tol in magnitude.
void TridiagonalEigenvalues(double *E, double *f, int n, double tol) {
  int m = n - 1;
  int sweeps = 0;
  while (m > 0) {
    int l = m;
    while (l > 0 && std::fabs(f[l - 1]) >= tol) --l;
    if (l == m || sweeps >= kMaxSweepsPerEigenvalue) {
      --m;
      sweeps = 0;
      continue;
    }
    ++sweeps;
    const double mu = (E[m - 1] + E[m]) / 2.0;
    const double delta = E[m] - mu;
    double root = std::sqrt(delta * delta + f[m - 1] * f[m - 1]);
    if (delta < 0) root = -root;
    const double sigma = mu + root;
    double p = E[l] - sigma;
    E[l] = p;
    double z = f[l];
    double rho = std::sqrt(p * p + z * z);
    double c = 0.0, s = 0.0;
    for (int i = l; i < m; ++i) {
      if (i > l) {
        rho = std::sqrt(E[i] * E[i] + f[i] * f[i]);
        f[i - 1] = s * rho;
        p = E[i] * c;
        z = f[i] * c;
      }
      c = E[i] / rho;
      s = f[i] / rho;
      const double t = E[i + 1] - sigma;
      E[i] = (z * c + t * s) * s + p + sigma;
      E[i + 1] = c * t - s * z;
    }
    f[m - 1] = E[m] * s;
    E[m] = E[m] * c + sigma;
  }
}

// Removes from x (n entries) its components along the count orthonormal vectors at basis.
void OrthogonaliseAgainst(double *x, int n, const double *basis, int count) {
  for (int i = 0; i < count; ++i) {
    const double *v = basis + static_cast<size_t>(i) * n;
    double dot = 0.0;
    for (int r = 0; r < n; ++r) dot += x[r] * v[r];
    for (int r = 0; r < n; ++r) x[r] -= dot * v[r];
  }
}

// At most five passes of inverse iteration on the factorised matrix (multipliers d, upper
// factor dd, u1, f) from the start vector x (largest element 1e-5), each pass freed of the
// count orthonormal vectors at basis and scaled to a largest element of 1e-5. It stops after
// two passes in a row have each grown x more than 1e5-fold, and returns the growth of the last
// pass (above 1 once x lies in the eigenspace). A start vector with almost nothing along the
// eigenvector (one whose block the reduction left coupled at the rounding level only) first
// grows by that once; the second pass removes what the first left of the other directions.
// Taking the known vectors out in every pass, not only at the end, matters where the shift is
// closer to the eigenvalue of a known vector than to that of the vector sought (two equal
// eigenvalues from blocks the reduction left nearly uncoupled): the known direction would
// otherwise outgrow the other by orders of magnitude a pass.
double InverseIteration(double *x, int n, const double *d, const double *f, const double *u1, const double *dd,
                        const double *basis, int count) {
  double last = 0.0;
  for (int pass = 1; pass <= 5; ++pass) {
    if (pass >= 2) {
      for (int i = 0; i < n - 1; ++i) {
        if (std::fabs(f[i]) >= 1e-30) std::swap(x[i], x[i + 1]);
        x[i + 1] += d[i] * x[i];
      }
    }
    x[n - 1] /= dd[n - 1];
    x[n - 2] = (x[n - 2] - u1[n - 2] * x[n - 1]) / dd[n - 2];
    for (int i = n - 3; i >= 0; --i) x[i] = (x[i] - u1[i] * x[i + 1] - f[i] * x[i + 2]) / dd[i];
    OrthogonaliseAgainst(x, n, basis, count);
    double g = 1e-20;
    for (int i = 0; i < n; ++i) g = std::max(g, std::fabs(x[i]));
    const double scale = 1e-5 / g;
    for (int i = 0; i < n; ++i) x[i] *= scale;
    if (pass >= 2 && g > 1.0 && last > 1.0) return g;
    last = g;
  }
  return last;
}

// Eight eigenvectors at a time: the factorisation of T - E[k] I and the passes of inverse
// iteration are recurrences along the rows, so eight of them run side by side in the lanes of
// a vector, each lane doing exactly the operations of the one-vector code above (both branches
// of a pivot choice are formed and one is selected).
constexpr int kLanes = 8;
typedef double Lanes8 __attribute__((vector_size(64)));
typedef long long Mask8 __attribute__((vector_size(64)));

// Lane arrays, element i of lane j at [i * kLanes + j]: the upper factor dd, u1, f and the
// multipliers m of each lane's factorisation, and its vector x.
struct LaneArrays {
  double *dd, *u1, *f, *m, *x;
};

// Helpers on the lane vectors, written as macros: a function that returns a 64-byte vector
// changes the calling convention between vector units.
#define Load8(p) (*reinterpret_cast<const Lanes8Unaligned *>(p))
#define Store8(p, v) (*reinterpret_cast<Lanes8Unaligned *>(p) = (v))
#define Abs8(v) ((v) < 0 ? -(v) : (v))
#define Splat8(x) (Lanes8{} + (x))
typedef double Lanes8Unaligned __attribute__((vector_size(64), aligned(8), may_alias));

// Factorises T - lambda_j I for the eight lanes (T with diagonal diag and off-diagonal e, n >= 2)
// and runs inverse iteration from the start vectors in x. A lane that finishes (from pass 2
// on, when its growth exceeds 1, or after pass 5) has its vector copied to out[j] and its growth
// to growth[j]; lanes with a null out[j] are computed and dropped.
ORLO_ALWAYS_INLINE void FactoriseAndIterate8(int n, const double *diag, const double *e, const double *lambda, double pivot,
                                       const LaneArrays &w, double *const *out, double *growth) {
  const Lanes8 lam = Load8(lambda), piv = Splat8(pivot), zero = Splat8(0.0);
  Lanes8 curdd = diag[0] - lam, curu1 = Splat8(e[0]);
  for (int i = 0; i < n - 1; ++i) {
    const double ei = e[i];
    const Lanes8 eiv = Splat8(ei);
    const Lanes8 nextdd = diag[i + 1] - lam, nextu1 = Splat8(e[i + 1]);
    const Mask8 swap = Abs8(curdd) < std::fabs(ei);
    // With the interchange.
    const Lanes8 mS = -curdd / ei;
    const Lanes8 fS = Abs8(nextu1) < 1e-30 ? piv : nextu1;
    // Without it.
    const Lanes8 ddN = Abs8(curdd) < 1e-30 ? piv : curdd;
    const Lanes8 mN = -ei / ddN;
    const Lanes8 dd = swap ? eiv : ddN;
    const Lanes8 m = swap ? mS : mN;
    const Lanes8 u1 = swap ? nextdd : curu1;
    const Lanes8 f = swap ? fS : zero;
    Lanes8 ndd = swap ? curu1 : nextdd;
    Lanes8 nu1 = swap ? zero : nextu1;
    nu1 += m * f;
    ndd += m * u1;
    double *at = w.dd + static_cast<size_t>(i) * kLanes;
    Store8(at, dd);
    Store8(w.u1 + static_cast<size_t>(i) * kLanes, u1);
    Store8(w.f + static_cast<size_t>(i) * kLanes, f);
    Store8(w.m + static_cast<size_t>(i) * kLanes, m);
    curdd = ndd;
    curu1 = nu1;
  }
  const size_t last = static_cast<size_t>(n - 1) * kLanes;
  Store8(w.dd + last, Abs8(curdd) < 1e-30 ? piv : curdd);
  Store8(w.u1 + last, curu1);
  Store8(w.f + last, zero);

  Mask8 active = Mask8{} - 1;  // all lanes
  for (int j = 0; j < kLanes; ++j)
    if (!out[j]) active[j] = 0;
  double *const X = w.x;
  const auto finish = [&](const Lanes8 &g, int j) {
    for (int i = 0; i < n; ++i) out[j][i] = X[static_cast<size_t>(i) * kLanes + j];
    growth[j] = g[j];
    active[j] = 0;
  };
  Lanes8 g = zero;
  for (int pass = 1; pass <= 5; ++pass) {
    if (pass >= 2) {
      Lanes8 xi = Load8(X);
      for (int i = 0; i < n - 1; ++i) {
        const Lanes8 xn = Load8(X + static_cast<size_t>(i + 1) * kLanes);
        const Mask8 s = Abs8(Load8(w.f + static_cast<size_t>(i) * kLanes)) >= 1e-30;
        const Lanes8 a = s ? xn : xi;
        Lanes8 b = s ? xi : xn;
        b += Load8(w.m + static_cast<size_t>(i) * kLanes) * a;
        Store8(X + static_cast<size_t>(i) * kLanes, a);
        xi = b;
      }
      Store8(X + last, xi);
    }
    Lanes8 x2 = Load8(X + last) / Load8(w.dd + last);
    Store8(X + last, x2);
    const size_t l1 = last - kLanes;
    Lanes8 x1 = (Load8(X + l1) - Load8(w.u1 + l1) * x2) / Load8(w.dd + l1);
    Store8(X + l1, x1);
    for (int i = n - 3; i >= 0; --i) {
      const size_t o = static_cast<size_t>(i) * kLanes;
      const Lanes8 x0 = (Load8(X + o) - Load8(w.u1 + o) * x1 - Load8(w.f + o) * x2) / Load8(w.dd + o);
      Store8(X + o, x0);
      x2 = x1;
      x1 = x0;
    }
    g = Splat8(1e-20);
    for (int i = 0; i < n; ++i) {
      const Lanes8 a = Abs8(Load8(X + static_cast<size_t>(i) * kLanes));
      g = g < a ? a : g;
    }
    const Lanes8 scale = 1e-5 / g;
    for (int i = 0; i < n; ++i) {
      double *at = X + static_cast<size_t>(i) * kLanes;
      Store8(at, Load8(at) * scale);
    }
    bool any = false;
    for (int j = 0; j < kLanes; ++j) {
      if (!active[j]) continue;
      if (pass >= 2 && g[j] > 1.0)
        finish(g, j);
      else
        any = true;
    }
    if (!any) return;
  }
  for (int j = 0; j < kLanes; ++j)
    if (active[j]) finish(g, j);
}

#undef Load8
#undef Store8
#undef Abs8
#undef Splat8

void Batch8Baseline(int n, const double *diag, const double *e, const double *lambda, double pivot,
                    const LaneArrays &w, double *const *out, double *growth) {
  FactoriseAndIterate8(n, diag, e, lambda, pivot, w, out, growth);
}
ORLO_TARGET("avx2")
void Batch8Avx2(int n, const double *diag, const double *e, const double *lambda, double pivot, const LaneArrays &w,
                double *const *out, double *growth) {
  FactoriseAndIterate8(n, diag, e, lambda, pivot, w, out, growth);
}
ORLO_TARGET("avx512f")
void Batch8Avx512(int n, const double *diag, const double *e, const double *lambda, double pivot, const LaneArrays &w,
                  double *const *out, double *growth) {
  FactoriseAndIterate8(n, diag, e, lambda, pivot, w, out, growth);
}

void Batch8(int n, const double *diag, const double *e, const double *lambda, double pivot, const LaneArrays &w,
            double *const *out, double *growth) {
  CallForUnit(Batch8Avx512, Batch8Avx2, Batch8Baseline, n, diag, e, lambda, pivot, w, out, growth);
}

// Applies the Householder reflections kept in A (H_j on the diagonal, u_j below it) to every
// column of V: V := H_0 H_1 ... H_{n-3} V with H_j = I - u_j u_j^T / H_j (the identity when
// |H_j| is not above 1e-30). The reflections go in blocks of kBackBlock, each block as
// I - Y T Y^T (Y the vectors, T upper triangular), applied by two products, last block first.
// The reflections are orthogonal, so the vectors may be orthogonalised and normalised before.
void BackTransform(const double *A, int n, double *V) {
  if (n < 3) return;
  const auto N = static_cast<size_t>(n);
  const int last = n - 3;
  double *const Y = ScfScratch(2, N * kBackBlock + 2 * kBackBlock * N + kBackBlock * kBackBlock);
  double *const Z = Y + N * kBackBlock;
  double *const Z2 = Z + kBackBlock * N;
  double *const Tm = Z2 + kBackBlock * N;  // column-major kBackBlock x kBackBlock
  for (int b0 = (last / kBackBlock) * kBackBlock; b0 >= 0; b0 -= kBackBlock) {
    const int nb = std::min(kBackBlock, last + 1 - b0);
    const int r0 = b0 + 1;  // first row any vector of the block touches
    const auto rows = static_cast<size_t>(n - r0);
    double tau[kBackBlock];
    for (int l = 0; l < nb; ++l) {
      const int j = b0 + l;
      const double *colj = A + static_cast<size_t>(j) * N;
      double *y = Y + l * rows - r0;
      for (int i = r0; i <= j; ++i) y[i] = 0.0;
      for (int i = j + 1; i < n; ++i) y[i] = colj[i];
      tau[l] = std::fabs(colj[j]) > 1e-30 ? 1.0 / colj[j] : 0.0;
    }
    // T: T(l, l) = tau_l, T(0..l-1, l) = -tau_l T(0..l-1, 0..l-1) Y(:, 0..l-1)^T y_l.
    for (int l = 0; l < nb; ++l) {
      double *Tl = Tm + l * kBackBlock;
      double t[kBackBlock];
      const double *yl = Y + l * rows;
      for (int q = 0; q < l; ++q) t[q] = Dot(Y + q * rows, yl, static_cast<int>(rows));
      for (int q = 0; q < l; ++q) {
        double v = 0.0;
        for (int r = q; r < l; ++r) v += Tm[r * kBackBlock + q] * t[r];
        Tl[q] = -tau[l] * v;
      }
      Tl[l] = tau[l];
      for (int q = l + 1; q < kBackBlock; ++q) Tl[q] = 0.0;
    }
    // Z = Y^T V (rows r0 ..), Z2 = -T Z, V += Y Z2.
    MultiplyAddUnfused(nb, n, static_cast<int>(rows), StridedMatrix{Y, static_cast<ptrdiff_t>(rows), 1},
                StridedMatrix{V + r0, 1, n}, Z, nb, Part::All, true);
    for (int l = 0; l < nb; ++l)
      for (int q = 0; q <= l; ++q) Tm[l * kBackBlock + q] = -Tm[l * kBackBlock + q];
    MultiplyAddUnfused(nb, n, nb, StridedMatrix{Tm, 1, kBackBlock}, StridedMatrix{Z, 1, nb}, Z2, nb, Part::All, true);
    MultiplyAddUnfused(static_cast<int>(rows), n, nb, StridedMatrix{Y, 1, static_cast<ptrdiff_t>(rows)},
                StridedMatrix{Z2, 1, nb}, V + r0, n);
  }
}

}  // namespace

int diagonal(double *A, double *V, double *E, int n, int mode) {
  const int cols = (myjob->m > 0 && myjob->m <= n) ? myjob->m : n;
  if (debug) {
    DebugPrint(" got in of diagonal ");
    DebugPrint("Matrix to Be Diagonalized");
    PrintMatrix(A, n, cols);
  }
  if (mode == 1) SerialDiagonal(A, V, E, n);
  if (debug) {
    DebugPrint("My Part of the Eigen Vectors");
    PrintMatrix(V, n, cols);
    DebugPrint(" got out of diagonal ");
  }
  return 0;
}

void OrientDegenerateVectors(double *V, const double *E, int n, double tolerance, int pattern) {
  if (n < 2 || !(tolerance > 0.0)) return;
  const auto N = static_cast<size_t>(n);
  std::vector<double> kept, g(N), v(N);
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && E[end] - E[end - 1] <= tolerance) ++end;
    const auto count = static_cast<size_t>(end - first);
    const double *const span = V + static_cast<size_t>(first) * N;
    kept.clear();
    // Fixed vectors with no pattern among their components, seeded by the pattern.
    for (size_t m = 0; count > 1 && m < 2 * count && kept.size() < count * N; ++m) {
      const auto seed = static_cast<double>(m + 1 + 16 * static_cast<size_t>(pattern));
      for (size_t r = 0; r < N; ++r) {
        const double t = std::sin(12.9898 * static_cast<double>(r + 1) + 78.233 * seed) * 43758.5453;
        g[r] = t - std::floor(t) - 0.5;
      }
      std::fill(v.begin(), v.end(), 0.0);
      for (size_t k = 0; k < count; ++k) {
        double d = 0.0;
        for (size_t r = 0; r < N; ++r) d += span[k * N + r] * g[r];
        for (size_t r = 0; r < N; ++r) v[r] += d * span[k * N + r];
      }
      for (int pass = 0; pass < 2; ++pass)
        for (size_t b = 0; b < kept.size(); b += N) {
          double d = 0.0;
          for (size_t r = 0; r < N; ++r) d += kept[b + r] * v[r];
          for (size_t r = 0; r < N; ++r) v[r] -= d * kept[b + r];
        }
      double norm = 0.0;
      for (size_t r = 0; r < N; ++r) norm += v[r] * v[r];
      // Kept (its squared length, projected onto a span of `count` vectors, is about count / 12)
      // wherever it is not lost in rounding.
      if (!(norm >= 1e-6)) continue;
      norm = 1.0 / std::sqrt(norm);
      for (size_t r = 0; r < N; ++r) kept.push_back(v[r] * norm);
    }
    if (count > 1 && kept.size() == count * N) std::copy(kept.begin(), kept.end(), V + static_cast<size_t>(first) * N);
    first = end;
  }
}

void SerialDiagonal(double *A, double *V, double *E, int n) {
  if (debug) DebugPrint("got in SerialDiagonal");
  HouseHolder(A, V, E, n);
  if (debug) {
    DebugPrint("Eigen Vectors");
    PrintMatrix(V, n, n);
    DebugPrint("got out SerialDiagonal");
  }
}

void HouseHolder(double *A, double *V, double *E, int n) {
  if (n <= 0) return;
  if (n == 1) {
    E[0] = A[0];
    V[0] = 1.0;
    return;
  }
  EnsureWorkVectors(n);
  double *const e = w0.data();  // off-diagonal
  double *const d = w1.data();  // diagonal, later the elimination multipliers
  double *const f = w2.data();  // working off-diagonal, later the second super-diagonal
  double *const u1 = w3.data();
  double *const dd = w4.data();

  Tridiagonalise(A, n, d, e);

  double t = std::fabs(e[0]) + std::fabs(d[0]);
  for (int k = 0; k <= n - 2; ++k) t = std::max(t, std::fabs(e[k + 1]) + std::fabs(e[k]) + std::fabs(d[k + 1]));
  const double tol = t * 1e-8;
  // A coupling at the rounding level between two equal diagonal elements is set to zero,
  // splitting the matrix there. Left in, it gives a pivot of its square's size in the
  // factorisation, which amplifies one direction of the degenerate set so much more than the
  // others that inverse iteration finds only that one.
  for (int k = 0; k < n - 1; ++k)
    if (std::fabs(e[k]) <= 2.220446049250313e-16 * (std::fabs(d[k]) + std::fabs(d[k + 1])) &&
        std::fabs(d[k] - d[k + 1]) <= tol)
      e[k] = 0.0;

  for (int i = 0; i < n; ++i) {
    f[i] = e[i];
    E[i] = d[i];
  }
  if (std::fabs(tol) >= 1e-30) TridiagonalEigenvalues(E, f, n, tol);
  // A vanishing pivot of the factorisation is replaced by tol; for a zero matrix tol itself
  // vanishes and would make the vectors 0/0, so the replacement is at least 1e-30 there.
  const double pivot = std::fabs(tol) >= 1e-30 ? tol : 1e-30;

  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (E[i] > E[j]) std::swap(E[i], E[j]);

  // The vectors, eight at a time: the start vectors (one sequence running across the vectors),
  // the factorisations and inverse iterations side by side, then one vector after the other
  // the orthogonalisation within its cluster and the normalisation.
  const auto N = static_cast<size_t>(n);
  double *const diag = ScfScratch(2, N + 5 * N * kLanes);
  std::copy(d, d + n, diag);
  const LaneArrays lanes{diag + N, diag + N + N * kLanes, diag + N + 2 * N * kLanes, diag + N + 3 * N * kLanes,
                         diag + N + 4 * N * kLanes};
  double seq = 0.0;
  int cluster = 0;
  for (int k0 = 0; k0 < n; k0 += kLanes) {
    const int nb = std::min(kLanes, n - k0);
    double lambda[kLanes], growth[kLanes];
    double *out[kLanes];
    for (int j = 0; j < kLanes; ++j) {
      lambda[j] = E[k0 + std::min(j, nb - 1)];
      out[j] = j < nb ? V + static_cast<size_t>(k0 + j) * n : nullptr;
    }
    for (int j = 0; j < nb; ++j)
      for (int i = 0; i < n; ++i) {
        seq += 6.180339887485e-9;
        if (seq >= 1e-8) seq -= 1e-8;
        lanes.x[static_cast<size_t>(i) * kLanes + j] = seq;
      }
    Batch8(n, diag, e, lambda, pivot, lanes, out, growth);

    for (int j = 0; j < nb; ++j) {
      const int k = k0 + j;
      double *const x = V + static_cast<size_t>(k) * n;
      for (int i = cluster; i <= k; ++i)
        if (std::fabs(E[i] - E[k]) < 0.05) {
          cluster = i;
          break;
        }
      // Within a cluster of equal eigenvalues the start vectors can be linearly dependent on
      // the earlier vectors, so that orthogonalisation leaves nothing; the iteration is then
      // repeated from unit vectors, the cluster's earlier vectors taken out in every pass, until
      // an independent direction remains.
      for (int attempt = 0; attempt <= n && cluster != k; ++attempt) {
        if (attempt > 0) {
          if (attempt == 1)  // this lane's factorisation for the one-vector iteration
            for (int i = 0; i < n; ++i) {
              const size_t o = static_cast<size_t>(i) * kLanes + j;
              dd[i] = lanes.dd[o];
              u1[i] = lanes.u1[o];
              f[i] = lanes.f[o];
              d[i] = lanes.m[o];
            }
          for (int i = 0; i < n; ++i) x[i] = 0.0;
          x[(k + attempt - 1) % n] = 1e-5;
          const double *const known = V + static_cast<size_t>(cluster) * n;
          growth[j] = InverseIteration(x, n, d, f, u1, dd, known, k - cluster);
          if (!(growth[j] > 1.0)) continue;  // the unit vector misses the eigenspace
        }
        double before = 0.0;
        for (int r = 0; r < n; ++r) before += x[r] * x[r];
        OrthogonaliseAgainst(x, n, V + static_cast<size_t>(cluster) * n, k - cluster);
        double after = 0.0;
        for (int r = 0; r < n; ++r) after += x[r] * x[r];
        if (after > 1e-12 * before) break;
      }

      double norm = 0.0;
      for (int r = 0; r < n; ++r) norm += x[r] * x[r];
      norm = std::sqrt(1e-40 + norm);
      for (int r = 0; r < n; ++r) x[r] /= norm;
    }
  }
  BackTransform(A, n, V);
}

double interact(double *a, double *b, double *Aa, double *Ab, int n) {
  double h = 0.0;
  for (int i = 0; i < n; ++i) h += Aa[i] * b[i];
  if (!(std::fabs(h) >= 1e-8)) return h;
  double theta = 0.0;
  for (int i = 0; i < n; ++i) theta += (Aa[i] * a[i] - Ab[i] * b[i]) * 0.5 / h;
  double t = 1.0 / (std::sqrt(theta * theta + 1.0) + std::fabs(theta));
  if (theta < 0) t = -t;
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = t * c;
  for (int i = 0; i < n; ++i) {
    const double ai = a[i], bi = b[i], Aai = Aa[i], Abi = Ab[i];
    a[i] = c * ai + s * bi;
    b[i] = -s * ai + c * bi;
    Aa[i] = c * Aai + s * Abi;
    Ab[i] = -s * Aai + c * Abi;
  }
  return h;
}

void bcasteigens(const int *N, double *V, double *E, const double *, int T) {
  const int count = *N;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Got in bcasteigens\nMy Singly Occupied Orbitals = %d", count);
    DebugPrint(debugbuff);
  }
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j)
      if (E[i] > E[j]) {
        std::swap(E[i], E[j]);
        std::swap_ranges(V + static_cast<size_t>(i) * T, V + static_cast<size_t>(i + 1) * T,
                         V + static_cast<size_t>(j) * T);
      }
  if (debug) {
    DebugPrint("Broadcasted Eigenvalue and Eigenvectorn");
    FormatTo(debugbuff, sizeof debugbuff, "Total Singly Occupied Orbitals = %d", count);
    DebugPrint(debugbuff);
    for (int j = 0; j < count; ++j) {
      FormatTo(debugbuff, sizeof debugbuff, "eigenvalue %ld = %lf", j, E[j]);
      DebugPrint(debugbuff);
    }
    PrintMatrix(V, T, count);
  }
}

void sorteign(double *E, double *X, double *Y, int *map, int count) {
  for (int i = 0; i < count; ++i) map[i] = i;
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j)
      if (E[i] > E[j]) {
        std::swap(E[i], E[j]);
        std::swap(X[i], X[j]);
        std::swap(Y[i], Y[j]);
        std::swap(map[i], map[j]);
      }
}
