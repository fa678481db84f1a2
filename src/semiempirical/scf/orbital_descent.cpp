#include "semiempirical/scf/orbital_descent.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "semiempirical/scf/dense_kernels.hpp"

namespace {

using Vec = std::vector<double>;

// Longest rotation (radians) of one orbital pair in a step before the line search.
constexpr double kMaxRotation = 0.5;
// Stored step pairs of the quasi-Newton update.
constexpr size_t kMemory = 12;
// Gaps below this (hartree) are taken as this in the preconditioner: the diagonal of the
// energy's second derivative is 4 (w_i - w_j)(e_j - e_i), which a near-degenerate pair makes
// small or negative while the true curvature there comes from the two-electron terms.
constexpr double kMinGap = 0.02;

// Largest element of the energy's derivative by the rotations (hartree per radian) at a minimum.
// Near a degenerate level the energy is so flat along one rotation that its own change stops far
// from the minimum, while the half-electron correction moves to first order with the orbitals:
// the orbitals are settled by their derivative as well.
constexpr double kGradientLimit = 1e-9;
// Relative rounding of the energy below which a change of it is not read.
constexpr double kResolution = 1e-13;

struct Pair {
  int i, j;  // i < j
};

double Dot(const Vec &a, const Vec &b) {
  double s = 0.0;
  for (size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return s;
}

double MaxAbs(const Vec &a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::fabs(x));
  return m;
}

// P := sum_k w[k] C(:, k) C(:, k)^T.
void FormWeightedDensity(const double *C, const Vec &w, int T, double *P) {
  const size_t Tn = static_cast<size_t>(T);
  Vec X, Y;
  int m = 0;
  for (int k = 0; k < T; ++k) {
    if (w[k] == 0.0) continue;
    X.insert(X.end(), C + k * Tn, C + (k + 1) * Tn);
    Y.insert(Y.end(), C + k * Tn, C + (k + 1) * Tn);
    for (size_t r = 0; r < Tn; ++r) X[m * Tn + r] *= w[k];
    ++m;
  }
  std::fill(P, P + Tn * Tn, 0.0);
  if (m > 0)
    MultiplyAdd(T, T, m, StridedMatrix{X.data(), 1, T}, StridedMatrix{Y.data(), T, 1}, P, T, Part::All, true);
}

// Ft := C^T F C.
void ToOrbitalBasis(const double *C, const double *F, int T, Vec &Ft) {
  const size_t Tn = static_cast<size_t>(T);
  Vec Z(Tn * Tn);
  Ft.assign(Tn * Tn, 0.0);
  MultiplyAdd(T, T, T, StridedMatrix{F, 1, T}, StridedMatrix{C, 1, T}, Z.data(), T, Part::All, true);
  MultiplyAdd(T, T, T, StridedMatrix{C, T, 1}, StridedMatrix{Z.data(), 1, T}, Ft.data(), T, Part::All, true);
}

// U := exp(K) for the antisymmetric T x T matrix K: Taylor series of K / 2^s, squared s times.
void Exponential(const Vec &K, int T, Vec &U) {
  const size_t Tn = static_cast<size_t>(T), N = Tn * Tn;
  double norm = 0.0;
  for (int c = 0; c < T; ++c) {
    double sum = 0.0;
    for (int r = 0; r < T; ++r) sum += std::fabs(K[c * Tn + r]);
    norm = std::max(norm, sum);
  }
  int s = 0;
  while (norm > 0.25 && s < 60) norm *= 0.5, ++s;
  const double scale = std::ldexp(1.0, -s);
  Vec A(N), term(N), next(N);
  for (size_t k = 0; k < N; ++k) A[k] = K[k] * scale;
  U.assign(N, 0.0);
  term.assign(N, 0.0);
  for (int d = 0; d < T; ++d) U[d * Tn + d] = term[d * Tn + d] = 1.0;
  for (int n = 1; n <= 12; ++n) {
    MultiplyAdd(T, T, T, StridedMatrix{term.data(), 1, T}, StridedMatrix{A.data(), 1, T}, next.data(), T, Part::All,
                true);
    for (size_t k = 0; k < N; ++k) {
      term[k] = next[k] / n;
      U[k] += term[k];
    }
  }
  for (int q = 0; q < s; ++q) {
    MultiplyAdd(T, T, T, StridedMatrix{U.data(), 1, T}, StridedMatrix{U.data(), 1, T}, next.data(), T, Part::All,
                true);
    U.swap(next);
  }
}

}  // namespace

DescentOutcome DescendOrbitals(double *C, const std::vector<double> &w, int T, double *P, double *F,
                               int maxEvaluations, double tolerance, double hartree, double reach,
                               const OrbitalEnergy &energy) {
  const size_t Tn = static_cast<size_t>(T), N = Tn * Tn;
  std::vector<Pair> pairs;
  for (int j = 0; j < T; ++j)
    for (int i = 0; i < j; ++i)
      if (w[i] != w[j]) pairs.push_back({i, j});
  DescentOutcome out;
  const size_t n = pairs.size();

  Vec Ft, g(n), hd(n);
  // The gradient by the rotation parameters kappa_ij (orbital j turned into i by C exp(K), with
  // K(i, j) = kappa_ij = -K(j, i)) is 4 Ft(i, j) (w_j - w_i), and the preconditioner's diagonal
  // the one-electron part of the second derivative.
  const auto Gradient = [&](const double *Cc, const double *Fc, Vec &grad) {
    ToOrbitalBasis(Cc, Fc, T, Ft);
    for (size_t p = 0; p < n; ++p) {
      const auto [i, j] = pairs[p];
      grad[p] = 4.0 * Ft[j * Tn + i] * (w[j] - w[i]);
      const double gap = std::max(std::fabs(Ft[j * Tn + j] - Ft[i * Tn + i]), kMinGap * hartree);
      hd[p] = 4.0 * std::fabs(w[i] - w[j]) * gap;
    }
  };

  FormWeightedDensity(C, w, T, P);
  double E = energy(P, F);
  out.evaluations = 1;
  Gradient(C, F, g);
  if (n == 0) {
    out.E = E, out.converged = true;
    return out;
  }

  std::deque<Vec> S, Y;
  std::deque<double> rho;
  Vec d(n), K(N), U, trialC(N), trialP(N), trialF(N), bestC(N), bestP(N), bestF(N), gBest(n);
  const double floor = E - reach;
  while (out.evaluations < maxEvaluations && !(E < floor)) {
    // Quasi-Newton direction by the two-loop recursion over the stored pairs.
    Vec q = g;
    std::vector<double> a(S.size());
    for (size_t k = S.size(); k-- > 0;) {
      a[k] = rho[k] * Dot(S[k], q);
      for (size_t p = 0; p < n; ++p) q[p] -= a[k] * Y[k][p];
    }
    for (size_t p = 0; p < n; ++p) q[p] /= hd[p];
    for (size_t k = 0; k < S.size(); ++k) {
      const double b = rho[k] * Dot(Y[k], q);
      for (size_t p = 0; p < n; ++p) q[p] += S[k][p] * (a[k] - b);
    }
    for (size_t p = 0; p < n; ++p) d[p] = -q[p];
    double slope = Dot(g, d);
    if (!(slope < 0.0)) {  // not downhill: start the update afresh
      S.clear(), Y.clear(), rho.clear();
      for (size_t p = 0; p < n; ++p) d[p] = -g[p] / hd[p];
      slope = Dot(g, d);
    }
    // The energy still to gain on the quadratic model.
    const double gain = -0.5 * slope;
    if (gain < tolerance && MaxAbs(g) < kGradientLimit * hartree) {
      out.converged = true;
      break;
    }
    const double longest = MaxAbs(d);
    if (longest > kMaxRotation) {
      for (double &x : d) x *= kMaxRotation / longest;
      slope *= kMaxRotation / longest;
    }

    // The energy at C exp(alpha D), its density and Fock matrix into the trial arrays.
    const auto Try = [&](double alpha) {
      std::fill(K.begin(), K.end(), 0.0);
      for (size_t p = 0; p < n; ++p) {
        const auto [i, j] = pairs[p];
        K[j * Tn + i] = alpha * d[p];
        K[i * Tn + j] = -alpha * d[p];
      }
      Exponential(K, T, U);
      MultiplyAdd(T, T, T, StridedMatrix{C, 1, T}, StridedMatrix{U.data(), 1, T}, trialC.data(), T, Part::All, true);
      FormWeightedDensity(trialC.data(), w, T, trialP.data());
      ++out.evaluations;
      return energy(trialP.data(), trialF.data());
    };

    double alpha = 1.0, Ebest = HUGE_VAL, alphaBest = 0.0, slopeBest = 0.0;
    const auto Keep = [&](double Et, double at) {
      Ebest = Et, alphaBest = at;
      bestC = trialC, bestP = trialP, bestF = trialF;
      Gradient(bestC.data(), bestF.data(), gBest);
      return Dot(gBest, d);
    };
    if (gain < kResolution * std::max(1.0, std::fabs(E))) {
      // The energy to gain is below the rounding of the energy, which can no longer judge a step:
      // the derivative along the direction does. The step ends where it has fallen to a tenth
      // (secant steps on it; an exact quadratic model takes the first).
      double lo = 0.0, slopeLo = slope;
      for (int trial = 0; trial < 8 && out.evaluations < maxEvaluations; ++trial) {
        const double slopeAt = Keep(Try(alpha), alpha);
        if (std::fabs(slopeAt) <= 0.1 * std::fabs(slope)) break;
        double next = slopeAt < slopeLo ? 4.0 * alpha : alpha - slopeAt * (alpha - lo) / (slopeAt - slopeLo);
        if (slopeAt < 0.0) lo = alpha, slopeLo = slopeAt;
        alpha = std::clamp(next, 0.1 * alpha, 4.0 * alpha);
      }
      if (alphaBest == 0.0 || !(std::fabs(Dot(gBest, d)) < std::fabs(slope))) {
        out.converged = gain < tolerance;
        break;
      }
    } else {
      // Backtracking to a sufficient decrease.
      for (int trial = 0; trial < 12 && out.evaluations < maxEvaluations; ++trial) {
        const double Et = Try(alpha);
        if (Et < E && Et <= E + 1e-4 * alpha * slope) {
          slopeBest = Keep(Et, alpha);
          break;
        }
        // The minimum of the parabola through E, the slope and Et, kept within [0.1, 0.5] alpha.
        const double curvature = Et - E - slope * alpha;
        double next = curvature > 0.0 ? -slope * alpha * alpha / (2.0 * curvature) : 0.1 * alpha;
        alpha = std::clamp(next, 0.1 * alpha, 0.5 * alpha);
      }
      if (alphaBest == 0.0) {
        // No decrease found: at the level of the energies' rounding, a minimum.
        out.converged = gain < 100.0 * tolerance;
        break;
      }
      // While the energy falls along the direction as steeply as at its start (a nearly flat or
      // concave stretch, such as the way down from a saddle), longer steps are tried.
      for (int grow = 0; grow < 8 && out.evaluations < maxEvaluations; ++grow) {
        if (!(slopeBest < 0.0 && slopeBest / slope > 0.7) || 4.0 * alphaBest * MaxAbs(d) > 2.0) break;
        const double Et = Try(4.0 * alphaBest);
        if (!(Et < Ebest)) break;
        slopeBest = Keep(Et, 4.0 * alphaBest);
      }
    }

    // The step and the change of the gradient (the rotation's own direction is the same in the
    // orbitals before and after it).
    Vec s(n), y(n);
    for (size_t p = 0; p < n; ++p) s[p] = alphaBest * d[p], y[p] = gBest[p] - g[p];
    const double sy = Dot(s, y);
    if (sy > 1e-14 * std::sqrt(Dot(s, s) * Dot(y, y))) {
      if (S.size() == kMemory) S.pop_front(), Y.pop_front(), rho.pop_front();
      S.push_back(s), Y.push_back(y), rho.push_back(1.0 / sy);
    }
    E = Ebest;
    std::copy(bestC.begin(), bestC.end(), C);
    std::copy(bestP.begin(), bestP.end(), P);
    std::copy(bestF.begin(), bestF.end(), F);
    g = gBest;  // the preconditioner hd is already that of the new orbitals
  }
  out.E = E;
  return out;
}
