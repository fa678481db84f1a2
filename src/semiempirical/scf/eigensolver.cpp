#include "semiempirical/scf/eigensolver.hpp"

#include <algorithm>
#include <cmath>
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

// Householder reduction of the triangle i <= j of A to the tridiagonal matrix with diagonal d
// and off-diagonal e. Step k keeps H_k in A(k, k) and its vector u_k (rows k + 1 .. n - 1) both
// in row k right of the diagonal and, contiguous for the back-transformation, in the unused
// lower part of column k.
void Tridiagonalise(double *A, int n, double *d, double *e) {
  double *u = d;  // the Householder vector shares d beyond position k
  for (int k = 0; k <= n - 3; ++k) {
    double *colk = A + static_cast<size_t>(k) * n;
    d[k] = colk[k];
    double s = 0.0;
    for (int i = k + 1; i < n; ++i) {
      u[i] = A[static_cast<size_t>(i) * n + k];
      s += u[i] * u[i];
    }
    double sigma = std::sqrt(s);
    if (u[k + 1] < 0) sigma = -sigma;
    e[k] = -sigma;
    u[k + 1] += sigma;
    A[static_cast<size_t>(k + 1) * n + k] = u[k + 1];
    const double H = u[k + 1] * sigma;
    if (std::fabs(H) >= 1e-30) {
      // p = (A u) / H over the trailing block, kept in e[k + 1 ..].
      for (int j = k + 1; j < n; ++j) e[j] = 0.0;
      for (int j = k + 1; j < n; ++j) {
        const double *col = A + static_cast<size_t>(j) * n;
        const double uj = u[j];
        const double sum = Dot(u + k + 1, col + k + 1, j - k - 1);
        for (int i = k + 1; i < j; ++i) e[i] += uj * col[i];
        e[j] += sum + u[j] * col[j];
      }
      double K = 0.0;
      for (int j = k + 1; j < n; ++j) {
        e[j] /= H;
        K += u[j] * e[j];
      }
      const double half = K / (2.0 * H);
      for (int j = k + 1; j < n; ++j) e[j] = u[j] * half - e[j];
      for (int j = k + 1; j < n; ++j) {
        double *col = A + static_cast<size_t>(j) * n;
        const double uj = u[j], ej = e[j];
        for (int i = k + 1; i <= j; ++i) col[i] += u[i] * ej + uj * e[i];
      }
    }
    colk[k] = H;
    for (int i = k + 1; i < n; ++i) colk[i] = u[i];
  }
  d[n - 2] = A[static_cast<size_t>(n - 2) * n + n - 2];
  d[n - 1] = A[static_cast<size_t>(n - 1) * n + n - 1];
  e[n - 2] = A[static_cast<size_t>(n - 1) * n + n - 2];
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

// At most five passes of inverse iteration on the factorised matrix (multipliers d, upper
// factor dd, u1, f) from the start vector x, each pass scaled to a largest element of 1e-5.
// Returns the growth of the last pass (above 1 once x lies in the eigenspace).
double InverseIteration(double *x, int n, const double *d, const double *f, const double *u1, const double *dd) {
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
    double g = 1e-20;
    for (int i = 0; i < n; ++i) g = std::max(g, std::fabs(x[i]));
    const double scale = 1e-5 / g;
    for (int i = 0; i < n; ++i) x[i] *= scale;
    if (pass >= 2 && g > 1.0) return g;
    last = g;
  }
  return last;
}

// Applies the Householder reflections kept in A (H_j on the diagonal, u_j below it) to every
// column of V, a block of columns at a time so that each u_j is read once per block. The
// reflections are orthogonal, so the vectors may be orthogonalised and normalised before.
void BackTransform(const double *A, int n, double *V) {
  constexpr int kBlock = 32;
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int kb = std::min(kBlock, n - k0);
    for (int j = n - 3; j >= 0; --j) {
      const double *colj = A + static_cast<size_t>(j) * n;
      const double H = colj[j];
      if (!(std::fabs(H) > 1e-30)) continue;
      for (int k = k0; k < k0 + kb; ++k) {
        double *x = V + static_cast<size_t>(k) * n;
        const double q = Dot(colj + j + 1, x + j + 1, n - j - 1) / H;
        for (int i = j + 1; i < n; ++i) x[i] -= colj[i] * q;
      }
    }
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

  double *const diagCopy = V + static_cast<size_t>(n - 1) * n;
  for (int i = 0; i < n; ++i) {
    f[i] = e[i];
    E[i] = d[i];
    diagCopy[i] = d[i];
  }
  if (std::fabs(tol) >= 1e-30) TridiagonalEigenvalues(E, f, n, tol);
  // A vanishing pivot of the factorisation is replaced by tol; for a zero matrix tol itself
  // vanishes and would make the vectors 0/0, so the replacement is at least 1e-30 there.
  const double pivot = std::fabs(tol) >= 1e-30 ? tol : 1e-30;

  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (E[i] > E[j]) std::swap(E[i], E[j]);

  double seq = 0.0;
  int cluster = 0;
  for (int k = 0; k < n; ++k) {
    double *const x = V + static_cast<size_t>(k) * n;
    for (int i = 0; i < n; ++i) {
      f[i] = 0.0;
      u1[i] = e[i];
      dd[i] = diagCopy[i] - E[k];
    }
    // Gaussian elimination of T - E[k] I with row interchanges: upper factor in dd (diagonal),
    // u1 and f (first and second super-diagonal), multipliers in d.
    for (int i = 0; i < n - 1; ++i) {
      if (std::fabs(dd[i]) < std::fabs(e[i])) {
        d[i] = -dd[i] / e[i];
        dd[i] = e[i];
        std::swap(dd[i + 1], u1[i]);
        f[i] = u1[i + 1];
        if (std::fabs(f[i]) < 1e-30) f[i] = pivot;
        u1[i + 1] = 0.0;
      } else {
        if (std::fabs(dd[i]) < 1e-30) dd[i] = pivot;
        d[i] = -e[i] / dd[i];
      }
      u1[i + 1] += d[i] * f[i];
      dd[i + 1] += d[i] * u1[i];
    }
    if (std::fabs(dd[n - 1]) < 1e-30) dd[n - 1] = pivot;

    for (int j = cluster; j <= k; ++j)
      if (std::fabs(E[j] - E[k]) < 0.05) {
        cluster = j;
        break;
      }
    // Inverse iteration from the start vector. Within a cluster of equal eigenvalues the start
    // vectors can be linearly dependent on the earlier vectors, so that orthogonalisation
    // leaves nothing; the iteration is then repeated from unit vectors until an independent
    // direction remains.
    for (int attempt = 0; attempt <= n; ++attempt) {
      if (attempt == 0) {
        for (int i = 0; i < n; ++i) {
          seq += 6.180339887485e-9;
          if (seq >= 1e-8) seq -= 1e-8;
          x[i] = seq;
        }
      } else {
        for (int i = 0; i < n; ++i) x[i] = 0.0;
        x[(k + attempt - 1) % n] = 1e-8;
      }
      const double growth = InverseIteration(x, n, d, f, u1, dd);
      if (cluster == k) break;
      if (attempt > 0 && !(growth > 1.0)) continue;  // the unit vector misses the eigenspace
      double before = 0.0;
      for (int r = 0; r < n; ++r) before += x[r] * x[r];
      for (int i = cluster; i < k; ++i) {
        const double *vi = V + static_cast<size_t>(i) * n;
        double dot = 0.0;
        for (int r = 0; r < n; ++r) dot += x[r] * vi[r];
        for (int r = 0; r < n; ++r) x[r] -= dot * vi[r];
      }
      double after = 0.0;
      for (int r = 0; r < n; ++r) after += x[r] * x[r];
      if (after > 1e-12 * before) break;
    }

    double norm = 0.0;
    for (int r = 0; r < n; ++r) norm += x[r] * x[r];
    norm = std::sqrt(1e-40 + norm);
    for (int r = 0; r < n; ++r) x[r] /= norm;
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
