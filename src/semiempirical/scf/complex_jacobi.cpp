#include "semiempirical/scf/complex_jacobi.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr double kSkip = 1e-40;   // an off-diagonal entry not above this is left alone
constexpr double kRatio = 1e-20;  // convergence: off-diagonal sum over diagonal sum
constexpr double kFlush = 1e-20;  // rotated parts below this become 0

int SweepLimit(int n) {
  if (n <= 15) return 10;
  if (n <= 63) return 12;
  if (n <= 255) return 14;
  if (n <= 1023) return 16;
  return 18;
}

double Flush(double x) { return std::fabs(x) < kFlush ? 0.0 : x; }

}  // namespace

void transff(double c, double s1, double s2, double xr, double xi, double yr, double yi, double *outr,
             double *outi) {
  *outr = Flush(c * xr + s1 * yr - s2 * yi);
  *outi = Flush(c * xi + s2 * yr + s1 * yi);
}

bool ComplexJacobi(double *AR, double *AI, double *VR, double *VI, double *eigenvalues, int n) {
  if (n < 0 || n > kComplexJacobiMaxOrder) return false;
  if (n == 0) return true;
  if (!AR || !AI || !VR || !VI || !eigenvalues) return false;
  const size_t N = static_cast<size_t>(n);
  // Element (row k, column m) of the vectors; the upper entry M(m, o), m < o, of the matrix.
  const auto at = [N](size_t k, size_t m) { return k + m * N; };
  const auto up = [N](size_t m, size_t o) { return o + m * N; };

  if (debug) {
    DebugPrint("Matrix to Be Diagnalized");
    DebugPrint("Real Part:");
    PrintMatrix(AR, n, n);
    DebugPrint("Imaginary Part:");
    PrintMatrix(AI, n, n);
  }

  // Only the diagonal and the lower triangle are read: they must be finite. They are scaled
  // by a power of two so that the largest magnitude lies in [0.5, 1).
  double largest = 0.0;
  for (size_t m = 0; m < N; ++m) {
    const double d = AR[at(m, m)];
    if (!std::isfinite(d)) return false;
    largest = std::max(largest, std::fabs(d));
    for (size_t o = m + 1; o < N; ++o) {
      const double a = AR[up(m, o)], b = AI[up(m, o)];
      if (!std::isfinite(a) || !std::isfinite(b)) return false;
      largest = std::max({largest, std::fabs(a), std::fabs(b)});
    }
  }
  int exponent = 0;
  if (largest > 0.0) std::frexp(largest, &exponent);
  const auto scale = [&](double x, int e) { return std::ldexp(x, e); };
  for (size_t m = 0; m < N; ++m) {
    AR[at(m, m)] = scale(AR[at(m, m)], -exponent);
    for (size_t o = m + 1; o < N; ++o) {
      AR[up(m, o)] = scale(AR[up(m, o)], -exponent);
      AI[up(m, o)] = scale(AI[up(m, o)], -exponent);
    }
  }

  for (size_t k = 0; k < N * N; ++k) VR[k] = VI[k] = 0.0;
  for (size_t k = 0; k < N; ++k) VR[at(k, k)] = 1.0;

  bool converged = false;
  const int limit = SweepLimit(n);
  for (int sweep = 0; sweep < limit && !converged; ++sweep) {
    for (size_t m = 0; m + 1 < N; ++m) {
      for (size_t o = m + 1; o < N; ++o) {
        const double a = AR[up(m, o)], b = AI[up(m, o)];
        if (std::fabs(a) + std::fabs(b) <= kSkip) continue;
        const double App = AR[at(m, m)], Aqq = AR[at(o, o)];
        const double diff = App - Aqq;
        const double r = std::sqrt(diff * diff + 4.0 * (a * a + b * b));
        const double den = std::fabs(diff + r) > std::fabs(diff - r) ? diff + r : diff - r;
        const double tr = 2.0 * a / den, ti = 2.0 * b / den;
        const double c = 1.0 / std::sqrt(tr * tr + 1.0 + ti * ti);
        const double sR = c * tr, sI = c * ti;
        const double U = (a * sR + b * sI) * 2.0 * c;
        const double c2 = c * c, s2 = sR * sR + sI * sI;
        AR[at(m, m)] = U + App * c2 + Aqq * s2;
        AR[at(o, o)] = Aqq * c2 + App * s2 - U;
        AR[up(m, o)] = AI[up(m, o)] = 0.0;

        // Rows and columns m and o; each pair from its old values.
        for (size_t k = 0; k < m; ++k) {
          const size_t km = up(k, m), ko = up(k, o);
          const double xr = AR[km], xi = AI[km], yr = AR[ko], yi = AI[ko];
          transff(c, sR, -sI, xr, xi, yr, yi, &AR[km], &AI[km]);
          transff(c, -sR, -sI, yr, yi, xr, xi, &AR[ko], &AI[ko]);
        }
        for (size_t k = m + 1; k < o; ++k) {
          const size_t mk = up(m, k), ko = up(k, o);
          const double xr = AR[mk], xi = AI[mk], yr = AR[ko], yi = AI[ko];
          // M(k, o) := c M(k, o) - s conj(M(m, k)); M(m, k) := c M(m, k) + s conj(M(k, o)).
          transff(c, -sR, -sI, yr, yi, xr, -xi, &AR[ko], &AI[ko]);
          transff(c, sR, sI, xr, xi, yr, -yi, &AR[mk], &AI[mk]);
        }
        for (size_t k = o + 1; k < N; ++k) {
          const size_t mk = up(m, k), ok = up(o, k);
          const double xr = AR[mk], xi = AI[mk], yr = AR[ok], yi = AI[ok];
          transff(c, sR, sI, xr, xi, yr, yi, &AR[mk], &AI[mk]);
          transff(c, -sR, sI, yr, yi, xr, xi, &AR[ok], &AI[ok]);
        }
        for (size_t k = 0; k < N; ++k) {
          const size_t km = at(k, m), ko = at(k, o);
          const double xr = VR[km], xi = VI[km], yr = VR[ko], yi = VI[ko];
          transff(c, sR, -sI, xr, xi, yr, yi, &VR[km], &VI[km]);
          transff(c, -sR, -sI, yr, yi, xr, xi, &VR[ko], &VI[ko]);
        }
      }
    }
    // Converged when the off-diagonal part is gone or negligible against the diagonal. Every
    // diagonal entry counts once, so that a matrix whose diagonal lies in its last entry is not
    // taken as converged while coupling remains.
    double off = 0.0, diag = 0.0;
    for (size_t m = 0; m < N; ++m) {
      diag += std::fabs(AR[at(m, m)]);
      for (size_t o = m + 1; o < N; ++o) off += std::fabs(AR[up(m, o)]) + std::fabs(AI[up(m, o)]);
    }
    if (!std::isfinite(off) || !std::isfinite(diag)) return false;
    converged = off == 0.0 || off <= kRatio * diag;
  }
  if (!converged) return false;

  for (size_t m = 0; m < N; ++m) {
    eigenvalues[m] = scale(AR[at(m, m)], exponent);
    if (!std::isfinite(eigenvalues[m])) return false;
  }

  if (debug) {
    DebugPrint("Eigenvalues And Eigenvectors in ComplexJacobi");
    for (int m = 0; m < n; ++m) {
      FormatTo(debugbuff, sizeof debugbuff, "%3d  %15.7f", m + 1, eigenvalues[m]);
      LogPrint(debugbuff);
    }
    DebugPrint("Real Part:");
    PrintMatrix(VR, n, n);
    DebugPrint("Imaginary Part:");
    PrintMatrix(VI, n, n);
  }
  return true;
}
