// The eigenvector-following step (Newton-Raphson, rational-function and trust-radius shifts),
// the choice of the followed mode, the Powell and BFGS updates, and the reaction-path vectors of
// synchronous transit, checked against linear solves, brute-force evaluations of the shift
// equations and the geometry of the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "frame/text_fixture.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

using Vec = std::vector<double>;

double Dot(const double *a, const double *b, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}
double Norm(const Vec &v) { return std::sqrt(Dot(v.data(), v.data(), static_cast<int>(v.size()))); }

// n orthonormal vectors (vector k from k * n), by Gram-Schmidt from fixed pseudo-random ones.
Vec Basis(int n, unsigned seed) {
  Vec V(static_cast<size_t>(n) * n);
  unsigned s = seed;
  for (double &x : V) {
    s = s * 1103515245u + 12345u;
    x = ((s >> 8) % 20001) / 10000.0 - 1.0;
  }
  for (int i = 0; i < n; ++i) {
    double *v = &V[static_cast<size_t>(i) * n];
    for (int j = 0; j < i; ++j) {
      const double *u = &V[static_cast<size_t>(j) * n];
      const double p = Dot(v, u, n);
      for (int k = 0; k < n; ++k) v[k] -= p * u[k];
    }
    const double l = std::sqrt(Dot(v, v, n));
    for (int k = 0; k < n; ++k) v[k] /= l;
  }
  return V;
}

// The n axis vectors: overlaps with them are the components of the other vector.
Vec AxisVectors(int n) {
  Vec V(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) V[static_cast<size_t>(i) * n + i] = 1.0;
  return V;
}

// A vector and the mode its overlaps with the axis vectors should pick.
struct OverlapCase {
  Vec v;
  int mode;
};

// Eigen-decomposed model Hessian: eigenvalues b, vectors V, and a gradient g in the span of the
// first m vectors with the components F along them (0 beyond m, as the caller leaves them).
struct Modes {
  int n, m;
  Vec b, V, F, g;
  Modes(int n_, int m_, Vec bm, Vec Fm, unsigned seed = 7) : n(n_), m(m_), b(n_, 1.0), V(Basis(n_, seed)), F(n_, 0.0) {
    for (int i = 0; i < m; ++i) {
      b[i] = bm[i];
      F[i] = Fm[i];
    }
    g.assign(n, 0.0);
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < n; ++k) g[k] += F[i] * v(i)[k];
  }
  const double *v(int i) const { return &V[static_cast<size_t>(i) * n]; }
  double c(const Vec &d, int i) const { return Dot(d.data(), v(i), n); }
  // The full Hessian, the modes beyond m with eigenvalue 1.
  Vec H() const {
    Vec h(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < n; ++r)
        for (int s = 0; s < n; ++s) h[r * n + s] += b[i] * v(i)[r] * v(i)[s];
    return h;
  }
};

// Solves A x = rhs by Gaussian elimination with partial pivoting.
Vec Solve(Vec A, Vec rhs) {
  const int n = static_cast<int>(rhs.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[p * n + c])) p = r;
    for (int k = 0; k < n; ++k) std::swap(A[c * n + k], A[p * n + k]);
    std::swap(rhs[c], rhs[p]);
    for (int r = c + 1; r < n; ++r) {
      const double f = A[r * n + c] / A[c * n + c];
      for (int k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
      rhs[r] -= f * rhs[c];
    }
  }
  Vec x(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = rhs[r];
    for (int k = r + 1; k < n; ++k) s -= A[r * n + k] * x[k];
    x[r] = s / A[r * n + r];
  }
  return x;
}

struct StepOut {
  int result = 0, newMode = 0, reject = 0;
  double scale = 0, dNorm = 0, lambda = 0, lambda0 = 0;
  Vec d, prevMode;
};

StepOut RunFormDir(const Modes &md, int ts, int mode, int cycle, double dMax, int tryNR = 1, int scaleOnly = 0,
                   Vec prevMode = {}) {
  StepOut o;
  o.d.assign(md.n, 0.0);
  o.prevMode = prevMode.empty() ? Vec(md.n, 0.0) : prevMode;
  o.result = FormDir(ts, mode, md.n, md.m, cycle, &o.newMode, md.b.data(), md.V.data(), md.F.data(),
                     o.prevMode.data(), o.d.data(), dMax, 0.1, 0.005, tryNR, scaleOnly, &o.reject, &o.scale, &o.dNorm,
                     &o.lambda, &o.lambda0);
  return o;
}

// Rational-function equation of the minimised modes (all but it): f(x) - x.
long double RfoResidual(const Modes &md, int it, double x) {
  long double f = 0;
  for (int i = 0; i < md.m; ++i)
    if (i != it) f += (long double)md.F[i] * md.F[i] / (x - md.b[i]);
  return f - x;
}

double FollowedShift(double b, double F) { return 0.5 * (b + std::sqrt(b * b + 4 * F * F)); }

// A symmetric Hessian, a step and two gradients for the updates.
struct UpdateCase {
  Vec H, g, g0, d;
};

UpdateCase MakeUpdateCase(int n) {
  UpdateCase c;
  c.H.assign(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) c.H[i * n + j] = c.H[j * n + i] = i == j ? 2.0 + i : 0.3 / (1 + i + j);
  for (int i = 0; i < n; ++i) {
    c.d.push_back(0.05 * std::sin(1.3 * i + 0.4));
    c.g0.push_back(1.0 * std::cos(0.7 * i));
    c.g.push_back(c.g0[i] + 0.2 * std::sin(0.9 * i + 1.0) + 1.5 * c.d[i]);
  }
  return c;
}

class EfStep : public texts_test::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    StartBatch();
    debug = 0;
    fLogging = 0;
  }
  // Lines the sinks wrote to the batch text file so far.
  std::vector<std::string> Texts() { return texts_test::Lines(BatchText()); }
  int Count(const std::string &text) {
    auto t = Texts();
    return static_cast<int>(std::count(t.begin(), t.end(), text));
  }
};

// ---------------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------------

TEST_F(EfStep, ShortNewtonRaphsonStepOfAMinimisationIsMinusTheInverseHessianTimesTheGradient) {
  // Four coordinates, three freedoms; the fourth mode carries no gradient.
  const Modes md(4, 3, {0.4, 1.5, 3.0}, {0.02, -0.05, 0.09});
  const Vec expect = [&] {
    Vec rhs = md.g;
    for (double &x : rhs) x = -x;
    return Solve(md.H(), rhs);
  }();
  const StepOut o = RunFormDir(md, 0, 0, 1, 0.3);
  EXPECT_EQ(o.result, 0);
  for (int k = 0; k < md.n; ++k) EXPECT_NEAR(o.d[k], expect[k], 1e-13) << k;
  EXPECT_EQ(o.lambda, 0.0);
  EXPECT_EQ(o.lambda0, 0.0);
  EXPECT_EQ(o.scale, 1.0);
  EXPECT_NEAR(o.dNorm, Norm(expect), 1e-14);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(EfStep, NewtonRaphsonSkipsSoftModesAndCountsAStepWithin1e6OfTheTrustRadiusAsInside) {
  Modes md(3, 3, {0.005, 1.0, 2.0}, {0.3, -0.1, 0.2});
  StepOut o = RunFormDir(md, 0, 0, 1, 1.0);
  EXPECT_NEAR(md.c(o.d, 0), 0.0, 1e-15);
  EXPECT_NEAR(md.c(o.d, 1), 0.1, 1e-14);
  EXPECT_NEAR(md.c(o.d, 2), -0.1, 1e-14);

  // |NR step| = dMax + 5e-7: still taken unshifted; 2e-6 longer: shifted.
  md = Modes(3, 3, {1.0, 2.0, 4.0}, {0.3, 0.0, 0.0});
  o = RunFormDir(md, 0, 0, 1, 0.3 - 5e-7);
  EXPECT_EQ(o.lambda, 0.0);
  EXPECT_NEAR(o.dNorm, 0.3, 1e-15);
  o = RunFormDir(md, 0, 0, 1, 0.3 - 2e-6);
  EXPECT_LT(o.lambda, 0.0);
}

TEST_F(EfStep, TooLongNewtonRaphsonStepGivesARationalFunctionStepWhoseShiftSolvesItsEquation) {
  // Unshifted |d| = 0.317; the rational-function step (about 0.28) fits dMax 0.3.
  const Modes md(4, 3, {1.0, 2.0, 4.0}, {0.3, 0.2, 0.1});
  const StepOut o = RunFormDir(md, 0, 0, 1, 0.3);
  EXPECT_LT(o.lambda, md.b[0]);
  EXPECT_LT(o.lambda, 0.0);
  EXPECT_NEAR((double)RfoResidual(md, -1, o.lambda), 0.0, 1e-8);
  for (int i = 0; i < md.m; ++i) EXPECT_NEAR(md.c(o.d, i), md.F[i] / (o.lambda - md.b[i]), 1e-12) << i;
  EXPECT_LE(o.dNorm, 0.3);
  EXPECT_GT(o.dNorm, 0.25);
  EXPECT_EQ(o.scale, 1.0);
  EXPECT_NEAR(o.dNorm, Norm(o.d), 1e-15);

  // scaleOnly: the same shift, the step scaled to the trust radius.
  const StepOut s = RunFormDir(md, 0, 0, 1, 0.1, 1, 1);
  EXPECT_NEAR(s.lambda, o.lambda, 1e-8);
  EXPECT_NEAR(Norm(s.d), 0.1, 1e-12);
  EXPECT_NEAR(s.scale, 0.1 / o.dNorm, 1e-8);
  for (int i = 0; i < md.m; ++i) EXPECT_NEAR(md.c(s.d, i), s.scale * md.F[i] / (s.lambda - md.b[i]), 1e-12);
}

TEST_F(EfStep, StepsStillTooLongTakeTheTrustRadiusShiftAndEndAtTheTrustRadius) {
  struct Case {
    const char *name;
    int ts;
    Vec b, F;
    double dMax;
  };
  const Case cases[] = {
      {"minimum", 0, {1.0, 2.0, 4.0}, {0.3, 0.2, 0.1}, 0.1},
      {"minimum, negative mode", 0, {-0.7, 0.5, 2.0, 3.0}, {0.4, -0.3, 0.2, 0.6}, 0.05},
      {"transition state", 1, {-0.5, 1.0, 3.0, 6.0}, {2.0, 1.5, -3.0, 4.0}, 0.2},
      {"transition state, two negative", 1, {-0.8, -0.2, 2.0, 3.0}, {0.5, 0.5, -0.4, 1.0}, 0.1},
      // The followed mode's pole (-0.5) lies inside the first bracket: the shift must stay
      // below it, or the followed mode would be minimised.
      {"transition state, positive followed mode", 1, {0.5, 1.0, 3.0, 6.0}, {0.03, -0.02, 0.05, -0.01}, 0.3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int m = static_cast<int>(c.b.size());
    const Modes md(m + 2, m, c.b, c.F, 11);
    const StepOut o = RunFormDir(md, c.ts, 0, 1, c.dMax);
    EXPECT_NEAR(Norm(o.d), c.dMax, 1e-6);
    EXPECT_NEAR(o.dNorm, Norm(o.d), 1e-15);
    // The shift is the root of |d(lambda)| = dMax, below the lowest minimised mode; the followed
    // mode (transition state: mode 1) is shifted by -lambda.
    const int it = c.ts ? 0 : -1;
    long double len2 = 0;
    for (int i = 0; i < m; ++i) {
      const double den = i == it ? -o.lambda - md.b[i] : o.lambda - md.b[i];
      len2 += (long double)(md.F[i] / den) * (md.F[i] / den);
      EXPECT_NEAR(md.c(o.d, i), o.scale * md.F[i] / den, 1e-9) << i;
      if (i != it) {
        EXPECT_LT(o.lambda, md.b[i]);
      }
    }
    EXPECT_NEAR((double)std::sqrt(len2) * o.scale, c.dMax, 1e-6);
    if (c.ts) {
      EXPECT_EQ(o.lambda0, -o.lambda);
      EXPECT_GT(md.c(o.d, 0) * md.F[0], 0.0);  // uphill along the followed mode
    }
    // The component along v beyond the freedoms stays 0.
    EXPECT_NEAR(md.c(o.d, m), 0.0, 1e-14);
  }
}

TEST_F(EfStep, TransitionStateStepMaximisesTheFollowedModeAndMinimisesTheOthers) {
  struct Case {
    const char *name;
    Vec b, F;
    int mode;   // FormDir's mode: 0 = the lowest
    int cycle;  // 1: the given mode is followed
  };
  const Case cases[] = {
      // No negative eigenvalue: no Newton-Raphson attempt, partitioned rational function.
      {"lowest mode, positive Hessian", {0.5, 1.0, 3.0, 6.0}, {0.3, -0.02, 0.05, -0.01}, 0, 1},
      {"mode 2 on the first cycle", {0.3, 0.8, 2.0, 5.0}, {0.02, -0.4, 0.01, 0.03}, 2, 1},
      {"negative followed mode, negative F", {-0.4, 0.2, 1.0}, {-0.05, 0.03, 0.02}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int m = static_cast<int>(c.b.size());
    const Modes md(m + 1, m, c.b, c.F, 5);
    const int it = c.mode == 0 ? 0 : c.mode - 1;
    // The negative-mode case would take the Newton-Raphson step: switch it off.
    const int tryNR = c.b[it] < 0 ? 0 : 1;
    const StepOut o = RunFormDir(md, 1, c.mode, c.cycle, 5.0, tryNR);
    EXPECT_EQ(o.result, c.mode == 0 ? 0 : c.mode);
    EXPECT_EQ(o.reject, 0);
    const double l0 = FollowedShift(md.b[it], md.F[it]);
    EXPECT_NEAR(o.lambda0, l0, 1e-14);
    // Followed mode uphill: its coefficient has the sign of its gradient component.
    const double cit = md.c(o.d, it);
    EXPECT_GT(cit * md.F[it], 0.0);
    EXPECT_NEAR(cit, md.F[it] / (l0 - md.b[it]), 1e-12);
    // The others downhill, with a shift that solves their rational-function equation.
    EXPECT_NEAR((double)RfoResidual(md, it, o.lambda), 0.0, 5e-8);
    for (int i = 0; i < m; ++i) {
      if (i == it) continue;
      EXPECT_LT(o.lambda, md.b[i]);
      EXPECT_LT(md.c(o.d, i) * md.F[i], 0.0) << i;
      EXPECT_NEAR(md.c(o.d, i), md.F[i] / (o.lambda - md.b[i]), 1e-12) << i;
    }
    if (c.mode != 0) {
      EXPECT_NEAR(Dot(o.prevMode.data(), md.v(it), md.n), 1.0, 1e-14);
    }
  }
}

TEST_F(EfStep, TransitionStateWithTheRightShapeTakesTheNewtonRaphsonStep) {
  const Modes md(5, 4, {-0.6, 0.4, 1.0, 2.5}, {0.01, 0.02, -0.03, 0.04});
  const StepOut o = RunFormDir(md, 1, 0, 1, 0.3);
  Vec rhs = md.g;
  for (double &x : rhs) x = -x;
  const Vec expect = Solve(md.H(), rhs);
  for (int k = 0; k < md.n; ++k) EXPECT_NEAR(o.d[k], expect[k], 1e-13);
  EXPECT_EQ(o.lambda, 0.0);
  EXPECT_EQ(o.lambda0, 0.0);
  // Along the negative mode the step goes up the gradient.
  EXPECT_GT(md.c(o.d, 0) * md.F[0], 0.0);
}

TEST_F(EfStep, SynchronousTransitStepFollowsTheGivenModeWithoutNewtonRaphson) {
  // The followed mode is the second (index 1); the lowest of the others is b[0].
  const Modes md(5, 4, {-0.3, 0.6, 1.5, 4.0}, {0.3, 0.4, -0.04, 0.03});
  Vec d(md.n, 0.0);
  double scale = 0, dNorm = 0, lambda = 0, lambda0 = 0;
  ASSERT_EQ(FormSynchTransitDir(1, md.b.data(), md.V.data(), md.F.data(), d.data(), md.m, md.n, 0, 0, 5.0, &scale,
                                &dNorm, &lambda, &lambda0),
            1);
  EXPECT_NEAR(lambda0, FollowedShift(0.6, 0.4), 1e-14);
  EXPECT_GT(md.c(d, 1), 0.0);
  EXPECT_LT(lambda, -0.3);
  EXPECT_NEAR((double)RfoResidual(md, 1, lambda), 0.0, 5e-8);
  for (int i : {0, 2, 3}) EXPECT_NEAR(md.c(d, i), md.F[i] / (lambda - md.b[i]), 1e-12);
  EXPECT_EQ(scale, 1.0);
  EXPECT_NEAR(dNorm, Norm(d), 1e-15);

  // Short trust radius: the step ends on it, the followed mode shifted by -lambda.
  ASSERT_EQ(FormSynchTransitDir(1, md.b.data(), md.V.data(), md.F.data(), d.data(), md.m, md.n, 0, 0, 0.01, &scale,
                                &dNorm, &lambda, &lambda0),
            1);
  EXPECT_NEAR(Norm(d), 0.01, 1e-6);
  EXPECT_EQ(lambda0, -lambda);
  EXPECT_NEAR(md.c(d, 1), scale * md.F[1] / (lambda0 - md.b[1]), 1e-12);

  // A mode index outside the freedoms forms nothing.
  for (int it : {-1, 4}) {
    d.assign(md.n, 9.0);
    EXPECT_EQ(FormSynchTransitDir(it, md.b.data(), md.V.data(), md.F.data(), d.data(), md.m, md.n, 0, 0, 0.3,
                                  &scale, &dNorm, &lambda, &lambda0),
              0);
    EXPECT_EQ(d, Vec(md.n, 0.0));
    EXPECT_EQ(dNorm, 0.0);
  }
}

TEST_F(EfStep, NonFiniteInputsFormNoStepAndSaySoToTheCaller) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    Modes md(5, 4, {-0.3, 0.6, 1.5, 4.0}, {0.02, 0.05, -0.04, 0.03});
    double dMax = 0.3;
    if (which == 0) md.b[2] = nan;
    if (which == 1) md.F[0] = inf;
    if (which == 2) md.F[3] = nan;
    if (which == 3) dMax = nan;
    if (which == 4) dMax = 0.0;
    for (int ts : {0, 1}) {
      const StepOut o = RunFormDir(md, ts, 0, 1, dMax);
      EXPECT_EQ(o.result, -1);
      EXPECT_EQ(o.newMode, -1);
      EXPECT_EQ(o.reject, 0);
      EXPECT_EQ(o.d, Vec(md.n, 0.0));
      EXPECT_EQ(o.dNorm, 0.0);
      EXPECT_EQ(o.lambda, 0.0);
    }
    Vec d(md.n, 9.0);
    double scale = 0, dNorm = 5, lambda = 0, lambda0 = 0;
    EXPECT_EQ(FormSynchTransitDir(0, md.b.data(), md.V.data(), md.F.data(), d.data(), md.m, md.n, 0, 0, dMax, &scale,
                                  &dNorm, &lambda, &lambda0),
              0);
    EXPECT_EQ(d, Vec(md.n, 0.0));
    EXPECT_EQ(dNorm, 0.0);
  }
  // A NaN beyond the freedoms is never read.
  Modes md(5, 4, {-0.3, 0.6, 1.5, 4.0}, {0.02, 0.05, -0.04, 0.03});
  md.b[4] = nan;
  md.F[4] = nan;
  EXPECT_EQ(RunFormDir(md, 1, 0, 1, 0.3).result, 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(EfStep, DebugModeTellsWhichStepWasTaken) {
  debug = 1;
  fLogging = 1;
  const Modes md(4, 3, {0.4, 1.5, 3.0}, {0.02, -0.05, 0.09});
  const StepOut o = RunFormDir(md, 0, 0, 1, 0.3);
  Vec d(5, 0.0);
  double scale, dNorm, lambda, lambda0;
  const Modes ts(5, 4, {-0.3, 0.6, 1.5, 4.0}, {0.3, 0.4, -0.04, 0.03});
  FormSynchTransitDir(1, ts.b.data(), ts.V.data(), ts.F.data(), d.data(), ts.m, ts.n, 0, 0, 5.0, &scale, &dNorm,
                      &lambda, &lambda0);
  UpdateCase c = MakeUpdateCase(3);
  Vec w0(3), w1(3);
  UpdateHessian(2, 3, c.g.data(), c.g0.data(), c.d.data(), Norm(c.d), c.H.data(), w0.data(), w1.data(), 2);
  const auto t = Texts();
  char nrLine[120], efLine[120];
  std::snprintf(nrLine, sizeof nrLine, "dNorm = %f  dmax + TMSIX = %f  lamda = %f  lamda0 = %f", o.dNorm, 0.300001,
                0.0, 0.0);
  std::snprintf(efLine, sizeof efLine, "The EF direction vector (dNorm = %15.7f):", dNorm);
  const std::vector<std::string> wanted = {
      "In FormDir: n = 4  m = 3", "Vector FX and Eigenvalues:", "Minimal search, correct hessian, trying pure NR step.",
      nrLine, "In FormDir: ndim = 5  m = 4", efLine, "Hessian is being updated using the BFGS update.",
      "New Hessian at step 2."};
  for (const std::string &want : wanted)
    EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
}

// ---------------------------------------------------------------------------------------------
// The followed mode
// ---------------------------------------------------------------------------------------------

TEST_F(EfStep, LargestOverlapPicksByMagnitudeWithTheLowerModeWinningTies) {
  const int n = 4, m = 3;
  const Vec V = AxisVectors(n);
  const OverlapCase cases[] = {
      {{0.6, 0.6, 0.2, 0.0}, 1},         // tie of 1 and 2: mode 1
      {{0.1, 0.6, 0.6, 0.0}, 2},         // tie of 2 and 3: the lower
      {{0.7, 0.7000005, 0.1, 0.0}, 1},   // mode 1 keeps its 1e-6 bonus
      {{0.7, 0.700002, 0.1, 0.0}, 2},    // beyond the bonus
      {{-0.9, 0.3, 0.1, 0.0}, 1},        // by magnitude
      {{0.2, -0.3, -0.8, 0.0}, 3},       //
      {{0.2, 0.3, 0.25, 0.95}, 2},       // a mode beyond the freedoms is not a candidate
  };
  for (const OverlapCase &c : cases) {
    Vec prev = c.v;
    int newMode = 0, reject = 7;
    LargestOverlap(1, n, m, 3, &newMode, &reject, 0.3, 0.1, 0.005, V.data(), prev.data());
    EXPECT_EQ(newMode, c.mode) << c.v[0] << " " << c.v[1];
    EXPECT_EQ(reject, 0);
    EXPECT_EQ(prev, Vec(V.begin() + (c.mode - 1) * n, V.begin() + c.mode * n));
  }
}

TEST_F(EfStep, ALowOverlapRejectsThePreviousStepUnlessTheTrustRadiusIsSmall) {
  const Modes md(4, 3, {-0.5, 1.0, 2.0}, {0.01, 0.02, 0.03});
  // Overlap 0.05 with mode 1, less with the others.
  Vec prev(md.n, 0.0);
  for (int k = 0; k < md.n; ++k) prev[k] = 0.05 * md.v(0)[k] + 0.03 * md.v(1)[k] + 0.02 * md.v(2)[k];
  const Vec sentinel(md.n, 9.0);

  int newMode = 0, reject = 0;
  Vec p = prev;
  LargestOverlap(1, md.n, md.m, 2, &newMode, &reject, 0.004, 0.1, 0.005, md.V.data(), p.data());
  EXPECT_EQ(reject, 0);
  EXPECT_EQ(newMode, 1);
  EXPECT_EQ(p, Vec(md.v(0), md.v(0) + md.n));

  p = prev;
  LargestOverlap(1, md.n, md.m, 2, &newMode, &reject, 0.3, 0.1, 0.005, md.V.data(), p.data());
  EXPECT_EQ(reject, 1);
  EXPECT_EQ(p, prev);

  // Through FormDir: the rejection returns at once with the step untouched.
  StepOut o;
  o.d = sentinel;
  o.prevMode = prev;
  o.result = FormDir(1, 1, md.n, md.m, 2, &o.newMode, md.b.data(), md.V.data(), md.F.data(), o.prevMode.data(),
                     o.d.data(), 0.3, 0.1, 0.005, 1, 0, &o.reject, &o.scale, &o.dNorm, &o.lambda, &o.lambda0);
  EXPECT_EQ(o.reject, 1);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.d, sentinel);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(EfStep, AModeSwitchIsLogged) {
  fLogging = 1;
  const Modes md(4, 3, {-0.5, 1.0, 2.0}, {0.01, 0.02, 0.03});
  const Vec prev(md.v(1), md.v(1) + md.n);
  const StepOut o = RunFormDir(md, 1, 1, 4, 0.3, 1, 0, prev);
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.newMode, 2);
  EXPECT_EQ(Count("Warning! Mode switching: the following mode was 1, now it is 2."), 1);
}

TEST_F(EfStep, AFollowedModeBeyondTheFreedomsIsRefusedWithoutReadingPastTheModes) {
  // m = 3 freedoms of n = 4 coordinates; modes 4 (an existing vector beyond the freedoms) and
  // 9 (beyond every vector) are refused alike, as is a negative one.
  const Modes md(4, 3, {-0.5, 1.0, 2.0}, {0.01, 0.02, 0.03});
  for (int mode : {4, 9, -2}) {
    SCOPED_TRACE(mode);
    const Vec prev(md.n, 0.25);
    int newMode = 0, reject = 5;
    Vec p = prev;
    LargestOverlap(mode, md.n, md.m, 1, &newMode, &reject, 0.3, 0.1, 0.005, md.V.data(), p.data());
    EXPECT_EQ(newMode, -1);
    EXPECT_EQ(reject, 0);
    EXPECT_EQ(p, prev);

    const StepOut o = RunFormDir(md, 1, mode, 1, 0.3, 1, 0, prev);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.newMode, -1);
    EXPECT_EQ(o.reject, 0);
    EXPECT_EQ(o.d, Vec(md.n, 0.0));
    EXPECT_EQ(o.dNorm, 0.0);
    EXPECT_EQ(o.prevMode, prev);
  }
  EXPECT_EQ(Count("The specified mode (4) is larger than the degree of freedom (3)."), 2);
  EXPECT_EQ(Count("The specified mode (9) is larger than the degree of freedom (3)."), 2);
}

// ---------------------------------------------------------------------------------------------
// Hessian update
// ---------------------------------------------------------------------------------------------

TEST_F(EfStep, PowellAndBfgsUpdatesMeetTheSecantConditionAndChangeOnlyTheirTwoDirections) {
  const int n = 5;
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    UpdateCase c = MakeUpdateCase(n);
    const Vec H0 = c.H;
    Vec w0(n), w1(n);
    ASSERT_EQ(UpdateHessian(kind, n, c.g.data(), c.g0.data(), c.d.data(), Norm(c.d), c.H.data(), w0.data(), w1.data(),
                            2),
              1);
    // H_new d = y = g - g0.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(Dot(&c.H[i * n], c.d.data(), n), c.g[i] - c.g0[i], 1e-13) << i;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_EQ(c.H[i * n + j], c.H[j * n + i]);
    // The change is of rank two: it annihilates every vector orthogonal to d and to its second
    // direction (Powell: y - H0 d; BFGS: y and H0 d, with d itself handled by the secant test).
    Vec y(n), Hd(n);
    for (int i = 0; i < n; ++i) {
      y[i] = c.g[i] - c.g0[i];
      Hd[i] = Dot(&H0[i * n], c.d.data(), n);
    }
    std::vector<Vec> span;
    if (kind == 1) {
      Vec r(n);
      for (int i = 0; i < n; ++i) r[i] = y[i] - Hd[i];
      span = {c.d, r};
    } else {
      span = {y, Hd};
    }
    for (int k = 0; k < n; ++k) {
      Vec z(n, 0.0);
      z[k] = 1.0;
      // Gram-Schmidt z against the span.
      std::vector<Vec> basis;
      for (Vec s : span) {
        for (const Vec &u : basis) {
          const double p = Dot(s.data(), u.data(), n);
          for (int i = 0; i < n; ++i) s[i] -= p * u[i];
        }
        const double l = Norm(s);
        for (double &x : s) x /= l;
        basis.push_back(s);
      }
      for (const Vec &u : basis) {
        const double p = Dot(z.data(), u.data(), n);
        for (int i = 0; i < n; ++i) z[i] -= p * u[i];
      }
      for (int i = 0; i < n; ++i) {
        double change = 0;
        for (int j = 0; j < n; ++j) change += (c.H[i * n + j] - H0[i * n + j]) * z[j];
        EXPECT_NEAR(change, 0.0, 1e-13);
      }
    }
  }
}

TEST_F(EfStep, VanishingOrNonFiniteUpdatesLeaveTheHessianAlone) {
  const int n = 4;
  struct Case {
    const char *name;
    int kind;
    void (*spoil)(UpdateCase &, double &dNorm);
  };
  const Case cases[] = {
      {"Powell, zero step", 1, [](UpdateCase &c, double &l) { c.d.assign(c.d.size(), 0.0), l = 0; }},
      {"BFGS, zero step", 2, [](UpdateCase &c, double &l) { c.d.assign(c.d.size(), 0.0), l = 0; }},
      {"Powell, dNorm 0 with a step", 1, [](UpdateCase &, double &l) { l = 0; }},
      {"BFGS, no gradient change", 2, [](UpdateCase &c, double &) { c.g = c.g0; }},
      {"BFGS, y orthogonal to d", 2,
       [](UpdateCase &c, double &) {
         // y = (d1, -d0, 0, ...) is orthogonal to d.
         c.g = c.g0;
         c.g[0] += c.d[1];
         c.g[1] -= c.d[0];
       }},
      {"BFGS, d.Hd = 0", 2, [](UpdateCase &c, double &) { c.H.assign(c.H.size(), 0.0); }},
      {"Powell, NaN gradient", 1, [](UpdateCase &c, double &) { c.g[2] = std::numeric_limits<double>::quiet_NaN(); }},
      {"BFGS, NaN gradient", 2, [](UpdateCase &c, double &) { c.g[2] = std::numeric_limits<double>::quiet_NaN(); }},
      {"BFGS, overflowing change", 2, [](UpdateCase &c, double &) { c.g[0] = 1e200; }},
      {"Powell, overflowing change", 1, [](UpdateCase &c, double &) { c.g[3] = 1e308; }},
      {"kind 0", 0, [](UpdateCase &, double &) {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    UpdateCase c = MakeUpdateCase(n);
    double dNorm = Norm(c.d);
    k.spoil(c, dNorm);
    const Vec H0 = c.H;
    Vec w0(n), w1(n);
    EXPECT_EQ(UpdateHessian(k.kind, n, c.g.data(), c.g0.data(), c.d.data(), dNorm, c.H.data(), w0.data(), w1.data(), 3),
              0);
    EXPECT_EQ(c.H, H0);
  }
}

// ---------------------------------------------------------------------------------------------
// Reaction-path tangents and climbing
// ---------------------------------------------------------------------------------------------

TEST_F(EfStep, LinearTangentIsTheUnitVectorFromReactantToProduct) {
  const Vec R = {0.0, 1.0, 2.0, 3.0, -1.0, 0.5}, P = {0.3, 0.6, 2.0, 3.4, -1.2, 0.5};
  Vec t(6, 0.0);
  ASSERT_EQ(LSTTandgentVector(R.data(), P.data(), t.data(), 6), 1);
  EXPECT_NEAR(Norm(t), 1.0, 1e-15);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(t[k], (P[k] - R[k]) / std::sqrt(0.45), 1e-15);

  // Identical geometries (up to 1e-10 squared): the message and the raw difference.
  Vec P2 = R;
  P2[1] += 5e-6;
  EXPECT_EQ(LSTTandgentVector(R.data(), P2.data(), t.data(), 6), 0);
  EXPECT_NEAR(t[1], 5e-6, 1e-15);
  EXPECT_EQ(Count("Both geometries of the reactant and product are identical; please define two different "
                  "geometries."),
            1);
}

TEST_F(EfStep, QuadraticTangentIsTangentToTheCircleThroughReactantCurrentAndProduct) {
  // A circle of radius 1.7 about c in the plane of two orthonormal vectors of a 6-D space.
  const int n = 6;
  const Vec B = Basis(n, 3);
  const Vec c = {0.5, -1.0, 2.0, 0.0, 1.0, 3.0};
  auto Point = [&](double angle) {
    Vec x(n);
    for (int k = 0; k < n; ++k) x[k] = c[k] + 1.7 * (std::cos(angle) * B[k] + std::sin(angle) * B[n + k]);
    return x;
  };
  const Vec R = Point(0.2), X = Point(1.1), P = Point(2.6);
  Vec t(n, 0.0);
  ASSERT_EQ(QSTTandgentVector(R.data(), P.data(), X.data(), t.data(), n), 1);
  EXPECT_NEAR(Norm(t), 1.0, 1e-9);
  Vec radius(n), along(n);
  for (int k = 0; k < n; ++k) {
    radius[k] = X[k] - c[k];
    along[k] = -std::sin(1.1) * B[k] + std::cos(1.1) * B[n + k];  // d/dangle, unit, towards P
  }
  EXPECT_NEAR(Dot(t.data(), radius.data(), n), 0.0, 1e-9);
  EXPECT_NEAR(Dot(t.data(), along.data(), n), 1.0, 1e-9);

  // X on P, X on R, R on P: the messages, and t unchanged.
  const Vec sentinel(n, 7.0);
  t = sentinel;
  EXPECT_EQ(QSTTandgentVector(R.data(), P.data(), P.data(), t.data(), n), 0);
  EXPECT_EQ(QSTTandgentVector(R.data(), P.data(), R.data(), t.data(), n), 0);
  EXPECT_EQ(QSTTandgentVector(R.data(), R.data(), X.data(), t.data(), n), 0);
  EXPECT_EQ(t, sentinel);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Current geometry if so close to the product, but transition state still isn't found; please "
                         "choose LST and try it again.",
                         "Current geometry if so close to the reactant, but transition state still isn't found; please "
                         "choose LST and try it again.",
                         "Both geometries of the reactant and product are identical; please define two different "
                         "geometries."}));
}

TEST_F(EfStep, ClimbingModeIsTheLargestSignedOverlapAboveEightTenths) {
  const int n = 4, m = 3;
  const Vec V = AxisVectors(n);
  const OverlapCase cases[] = {
      {{-0.95, 0.3, 0.1, 0.0}, 1},   // against the tangent: not chosen; best 0.3: mode 1
      {{0.1, -0.95, 0.29, 0.0}, 1},  //
      {{0.1, 0.2, 0.97, 0.0}, 3},    //
      {{0.3, 0.81, 0.5, 0.0}, 2},    //
      {{0.1, 0.8, 0.59, 0.0}, 1},    // exactly 0.8 is not enough
      {{0.0, 0.0, 0.1, 0.99}, 1},    // a mode beyond the freedoms does not count
  };
  for (const OverlapCase &c : cases) EXPECT_EQ(FindEigenModeToFollow(c.v.data(), V.data(), m, n), c.mode) << c.v[0];
  // Equal overlaps: the first one stays.
  Vec W(n * n, 0.0);
  W[1 * n + 2] = W[2 * n + 2] = 1.0;
  const Vec t = {0.0, 0.0, 1.0, 0.0};
  EXPECT_EQ(FindEigenModeToFollow(t.data(), W.data(), m, n), 2);
}

TEST_F(EfStep, ClimbingStepGoesUphillAlongTheModeWithTheRationalFunctionShift) {
  const int n = 5;
  const Vec B = Basis(n, 9);
  const double *v = B.data();
  struct Case {
    double b, F, dMax;
  };
  const Case cases[] = {{-0.3, 0.02, 0.3}, {0.8, -0.05, 0.3}, {0.0, 0.01, 0.3}, {-0.5, 3.0, 0.3}, {2.0, -4.0, 0.1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.b);
    // Gradient with the component F along v, plus a part orthogonal to v.
    Vec g(n);
    for (int k = 0; k < n; ++k) g[k] = c.F * v[k] + 0.7 * B[n + k] - 0.2 * B[2 * n + k];
    Vec d(n, 0.0);
    double dNorm = -1;
    ASSERT_EQ(FormClimbDir(v, g.data(), d.data(), c.b, c.dMax, &dNorm, n), 1);
    const double lambda = 0.5 * (c.b + std::sqrt(c.b * c.b + 4 * c.F * c.F));
    const double full = c.F / (lambda - c.b);  // unscaled coefficient along v
    const double expect = std::fabs(full) > c.dMax ? std::copysign(c.dMax, full) : full;
    for (int k = 0; k < n; ++k) EXPECT_NEAR(d[k], expect * v[k], 1e-13);
    EXPECT_NEAR(dNorm, std::fabs(expect), 1e-13);
    EXPECT_GT(Dot(d.data(), g.data(), n), 0.0);  // uphill
  }
  // b = lambda (no gradient along a positive mode): nothing formed, d untouched.
  Vec g(n, 0.0), d(n, 4.0);
  for (int k = 0; k < n; ++k) g[k] = B[n + k];
  double dNorm = -1;
  EXPECT_EQ(FormClimbDir(v, g.data(), d.data(), 1.0, 0.3, &dNorm, n), 0);
  EXPECT_EQ(d, Vec(n, 4.0));
  EXPECT_EQ(dNorm, -1);
}

TEST_F(EfStep, CurrentGeometryOfTheRealSelectedAtomsInSelectionOrder) {
  ResetMoleculeState();
  natoms = 4;
  atom.assign(4, AtomRecord{});
  atom[0].atnum = 6;
  atom[1].atnum = 0;  // a phoney atom: no coordinates
  atom[2].atnum = 8;
  atom[3].atnum = 1;
  SelectedAtoms = 4;
  task->indexreal = {3, 1, 2, 4};
  datom.resize(12);
  for (int q = 0; q < 12; ++q) datom[q] = q + 0.5;
  Vec X(9, -1.0);
  EXPECT_EQ(QSTCurrentX(X.data()), 1);
  EXPECT_EQ(X, (Vec{6.5, 7.5, 8.5, 0.5, 1.5, 2.5, 9.5, 10.5, 11.5}));
  // An index list shorter than the count, or pointing outside the atoms, reads nothing beyond.
  task->indexreal = {3, 9};
  X.assign(9, -1.0);
  EXPECT_EQ(QSTCurrentX(X.data()), 1);
  EXPECT_EQ(X, (Vec{6.5, 7.5, 8.5, -1, -1, -1, -1, -1, -1}));
  ResetMoleculeState();
  datom = {};
}

}  // namespace
