#include "semiempirical/scf/orbital_descent.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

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

// The rotations between orbitals of different weight, the energy's derivative by them and the
// rotated orbitals.
class Rotations {
 public:
  Rotations(const Vec &w, int T) : w_(w), T_(T), Tn_(static_cast<size_t>(T)) {
    for (int j = 0; j < T; ++j)
      for (int i = 0; i < j; ++i)
        if (w[i] != w[j]) pairs_.push_back({i, j});
  }
  size_t size() const { return pairs_.size(); }

  // The gradient by the rotation parameters kappa_ij (orbital j turned into i by C exp(K), with
  // K(i, j) = kappa_ij = -K(j, i)) is 4 Ft(i, j) (w_j - w_i), and the preconditioner's diagonal
  // (into hd, where given) the one-electron part of the second derivative.
  void Gradient(const double *C, const double *F, double hartree, Vec &grad, Vec *hd) {
    ToOrbitalBasis(C, F, T_, Ft_);
    for (size_t p = 0; p < pairs_.size(); ++p) {
      const auto [i, j] = pairs_[p];
      grad[p] = 4.0 * Ft_[j * Tn_ + i] * (w_[j] - w_[i]);
      if (!hd) continue;
      const double gap = std::max(std::fabs(Ft_[j * Tn_ + j] - Ft_[i * Tn_ + i]), kMinGap * hartree);
      (*hd)[p] = 4.0 * std::fabs(w_[i] - w_[j]) * gap;
    }
  }

  // out := C exp(K) for the rotation alpha d, and P its weighted density.
  void Rotate(const double *C, const Vec &d, double alpha, double *out, double *P) {
    K_.assign(Tn_ * Tn_, 0.0);
    for (size_t p = 0; p < pairs_.size(); ++p) {
      const auto [i, j] = pairs_[p];
      K_[j * Tn_ + i] = alpha * d[p];
      K_[i * Tn_ + j] = -alpha * d[p];
    }
    Exponential(K_, T_, U_);
    MultiplyAdd(T_, T_, T_, StridedMatrix{C, 1, T_}, StridedMatrix{U_.data(), 1, T_}, out, T_, Part::All, true);
    FormWeightedDensity(out, w_, T_, P);
  }

 private:
  const Vec &w_;
  int T_;
  size_t Tn_;
  std::vector<Pair> pairs_;
  Vec Ft_, K_, U_;
};

}  // namespace

DescentOutcome DescendOrbitals(double *C, const std::vector<double> &w, int T, double *P, double *F,
                               int maxEvaluations, double tolerance, double hartree, double reach,
                               const OrbitalEnergy &energy) {
  const size_t N = static_cast<size_t>(T) * T;
  Rotations rot(w, T);
  DescentOutcome out;
  const size_t n = rot.size();

  Vec g(n), hd(n);
  const auto Gradient = [&](const double *Cc, const double *Fc, Vec &grad) { rot.Gradient(Cc, Fc, hartree, grad, &hd); };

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
  Vec d(n), trialC(N), trialP(N), trialF(N), bestC(N), bestP(N), bestF(N), gBest(n);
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
      rot.Rotate(C, d, alpha, trialC.data(), trialP.data());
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

namespace {

// x := the solution of A x = b by MINRES (A symmetric, possibly indefinite, given by its
// products), to a residual below rtol |b| or after maxProducts products; false when a product
// failed.
bool Minres(const std::function<bool(const Vec &, Vec &)> &A, const Vec &b, double rtol, int maxProducts, Vec &x) {
  const size_t n = b.size();
  x.assign(n, 0.0);
  const double beta1 = std::sqrt(Dot(b, b));
  if (!(beta1 > 0.0)) return true;
  Vec r1 = b, r2 = b, y = b, v(n), w(n, 0.0), w1(n), w2(n, 0.0), Av(n);
  double beta = beta1, oldb = 0.0, dbar = 0.0, epsln = 0.0, phibar = beta1, cs = -1.0, sn = 0.0;
  for (int itn = 1; itn <= maxProducts; ++itn) {
    for (size_t k = 0; k < n; ++k) v[k] = y[k] / beta;
    if (!A(v, Av)) return false;
    y = Av;
    if (itn >= 2)
      for (size_t k = 0; k < n; ++k) y[k] -= (beta / oldb) * r1[k];
    const double alfa = Dot(v, y);
    for (size_t k = 0; k < n; ++k) y[k] -= (alfa / beta) * r2[k];
    r1.swap(r2);
    r2 = y;
    oldb = beta;
    beta = std::sqrt(Dot(r2, r2));
    const double oldeps = epsln, delta = cs * dbar + sn * alfa, gbar = sn * dbar - cs * alfa;
    epsln = sn * beta;
    dbar = -cs * beta;
    const double gamma = std::max(std::hypot(gbar, beta), 1e-300);
    cs = gbar / gamma, sn = beta / gamma;
    const double phi = cs * phibar;
    phibar *= sn;
    w1.swap(w2);
    w2.swap(w);
    for (size_t k = 0; k < n; ++k) {
      w[k] = (v[k] - oldeps * w1[k] - delta * w2[k]) / gamma;
      x[k] += phi * w[k];
    }
    if (phibar < rtol * beta1 || !(beta > 1e-300)) break;
  }
  return true;
}

}  // namespace

DescentOutcome ConvergeOrbitals(double *C, const std::vector<double> &w, int T, double *P, double *F,
                                int maxEvaluations, double hartree, double reach, const OrbitalEnergy &energy) {
  // Newton steps on the derivative by the rotations, whose second derivative is applied to a
  // vector by the difference of the derivative along it (turns of kProbe radian at most), and
  // whose equations MINRES solves in the frame scaled by the preconditioner's diagonal. A step
  // is kept when it shrinks the derivative, halved up to five times when not; no step turns an
  // orbital pair by more than kLongestTurn.
  constexpr double kProbe = 1e-5, kLongestTurn = 0.1;
  constexpr int kNewtonSteps = 12, kProducts = 80;
  const size_t N = static_cast<size_t>(T) * T;
  Rotations rot(w, T);
  const size_t n = rot.size();
  DescentOutcome out;
  FormWeightedDensity(C, w, T, P);
  const double E0 = energy(P, F);
  out.E = E0;
  out.evaluations = 1;
  Vec g(n), hd(n), scale(n), gTrial(n), gProbe(n), rhs(n), y, d(n), trialC(N), trialP(N), trialF(N);
  rot.Gradient(C, F, hartree, g, &hd);
  int weak = 0;  // steps in a row that shrank the derivative by less than a tenth
  const double g0 = MaxAbs(g);
  for (int step = 0; step < kNewtonSteps; ++step) {
    if (MaxAbs(g) < kGradientLimit * hartree) {
      out.converged = true;
      break;
    }
    for (size_t p = 0; p < n; ++p) scale[p] = 1.0 / std::sqrt(hd[p]), rhs[p] = -g[p] * scale[p];
    // The scaled second derivative times v: the difference of the derivative along scale * v.
    const auto product = [&](const Vec &v, Vec &Av) {
      if (out.evaluations >= maxEvaluations) return false;
      for (size_t p = 0; p < n; ++p) d[p] = scale[p] * v[p];
      const double h = kProbe / std::max(MaxAbs(d), 1e-300);
      rot.Rotate(C, d, h, trialC.data(), trialP.data());
      energy(trialP.data(), trialF.data());
      ++out.evaluations;
      rot.Gradient(trialC.data(), trialF.data(), hartree, gProbe, nullptr);
      for (size_t p = 0; p < n; ++p) Av[p] = scale[p] * (gProbe[p] - g[p]) / h;
      return true;
    };
    if (!Minres(product, rhs, 1e-4, kProducts, y)) break;
    for (size_t p = 0; p < n; ++p) d[p] = scale[p] * y[p];
    const double longest = MaxAbs(d);
    double alpha = longest > kLongestTurn ? kLongestTurn / longest : 1.0;
    bool taken = false;
    const double norm = Dot(g, g);
    for (int trial = 0; trial < 6 && out.evaluations < maxEvaluations; ++trial, alpha *= 0.5) {
      rot.Rotate(C, d, alpha, trialC.data(), trialP.data());
      const double Et = energy(trialP.data(), trialF.data());
      ++out.evaluations;
      rot.Gradient(trialC.data(), trialF.data(), hartree, gTrial, &hd);
      if (Dot(gTrial, gTrial) < norm) {
        std::copy(trialC.begin(), trialC.end(), C);
        std::copy(trialP.begin(), trialP.end(), P);
        std::copy(trialF.begin(), trialF.end(), F);
        weak = MaxAbs(gTrial) > 0.9 * MaxAbs(g) ? weak + 1 : 0;
        g = gTrial;
        out.E = Et;
        taken = true;
        break;
      }
    }
    if (!taken) {
      rot.Gradient(C, F, hartree, g, &hd);  // the preconditioner of the orbitals in hand
      break;
    }
    if (std::fabs(out.E - E0) > reach) break;  // gone to another solution
    // Two steps in a row that shrink the derivative by less than a tenth, or four that do not
    // take it to a quarter: the quadratic model does not hold.
    if (weak == 2 || (step == 3 && MaxAbs(g) > 0.25 * g0)) break;
  }
  if (MaxAbs(g) < kGradientLimit * hartree) out.converged = true;
  if (std::fabs(out.E - E0) > reach) out.converged = false;
  return out;
}
