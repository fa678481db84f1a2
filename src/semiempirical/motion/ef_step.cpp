// The eigenvector-following step in the eigenvector basis of the Hessian: a pure Newton-Raphson
// step when the Hessian has the wanted shape and the step fits the trust radius, else a
// (partitioned) rational-function step, else a step whose level shift makes it as long as the
// trust radius; the shifts are found by bisection. Also the choice of the followed mode by
// overlap with the last one, and the Powell and BFGS updates of the Hessian.
#include <cmath>
#include <cstddef>

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"

namespace {

constexpr double kShiftStep = 0.05;       // first half-width of a shift bracket
constexpr double kTolerance = 1e-8;       // the bisection ends when its midpoint moves less
constexpr double kLimitFactor = 1000.0;   // lowest shift: -max(|b_low|, 1000) * 1000
constexpr double kEpsilon = 1e-12;        // relative distance a shift keeps below its pole
constexpr double kFallbackShift = 10.0;   // shift used when no root can be bracketed
constexpr double kTrustSlack = 1e-6;      // a step this much longer than dMax still fits
constexpr double kSoftMode = 0.01;        // modes softer than this take no unshifted step
constexpr int kMaxBisections = 1000;
// Iterations the trust-radius bisection may go on after kMaxBisections. Each iteration halves
// the interval or leaves it (and so the midpoint) as it was, which ends the bisection; in double
// precision neither bound is met in practice, they only make the end of the loop evident.
constexpr int kExtraBisections = 2000;

const double *Vec(const double *vectors, int n, int k) { return vectors + static_cast<size_t>(k) * n; }

double Norm(const double *v, int n) { return std::sqrt(nDot(v, v, n)); }

// The vector after a debug line: one row, six values a line, through the log print-out.
void DebugVector(const double *v, int n) {
  if (debug != 0) PrintMatrix(v, 1, n);
}

// What differs between the step of eigenvector following and that of synchronous transit.
struct StepKind {
  int it;          // followed mode (0-based), -1 for a minimisation
  bool tryNR;      // try the unshifted step first
  bool scaleOnly;  // scale a too long rational-function step instead of shifting further
  const char *failText;  // error-sink text of a trust-radius bisection that does not settle
};

struct Step {
  double scale = 1, dNorm = 0, lambda = 0, lambda0 = 0;
};

// The eigen-decomposition a step is formed from.
struct Modes {
  int n, m;
  const double *b, *vectors, *F;

  // The lowest eigenvalue of the minimised modes (0 when the followed mode is the only one).
  double LowestOther(int it) const {
    bool any = false;
    double low = 0;
    for (int i = 0; i < m; ++i)
      if (i != it && (!any || b[i] < low)) {
        low = b[i];
        any = true;
      }
    return low;
  }

  // Coefficient of mode i in the step with the shifts lambda (minimised modes) and lambda0
  // (followed mode it). A denominator of exactly 0 gives no contribution.
  double Coefficient(int i, int it, double lambda, double lambda0) const {
    double den;
    if (i == it) {
      den = lambda0 - b[i];
    } else {
      if (std::fabs(lambda) < 1e-20 && std::fabs(b[i]) < kSoftMode) return 0;
      den = lambda - b[i];
    }
    return den == 0 ? 0 : F[i] / den;
  }

  // d = sum of the coefficients times the eigenvectors; returns |d|.
  double Combine(int it, double lambda, double lambda0, double *d) const {
    for (int k = 0; k < n; ++k) d[k] = 0;
    for (int i = 0; i < m; ++i) {
      const double c = Coefficient(i, it, lambda, lambda0);
      if (c == 0) continue;
      const double *v = Vec(vectors, n, i);
      for (int k = 0; k < n; ++k) d[k] += c * v[k];
    }
    return Norm(d, n);
  }

  // Rational-function equation f(x) - x with f(x) = sum over the minimised modes of F^2/(x - b).
  double RationalResidual(int it, double x) const {
    double f = 0;
    for (int i = 0; i < m; ++i) {
      if (i == it || F[i] == 0) continue;
      const double den = x - b[i];
      f += den == 0 ? HUGE_VAL : F[i] * F[i] / den;
    }
    return f - x;
  }

  // Squared step length at the shift x (the followed mode shifted by -x) minus dMax^2.
  double LengthResidual(int it, double x, double dMax) const {
    double s = 0;
    for (int i = 0; i < m; ++i) {
      if (F[i] == 0) continue;
      const double den = i == it ? b[i] + x : x - b[i];
      const double c = den == 0 ? HUGE_VAL : F[i] / den;
      s += c * c;
    }
    return s - dMax * dMax;
  }
};

// Shift of the followed mode that maximises it in the rational-function step.
double FollowedShift(double b, double F) { return 0.5 * (b + std::sqrt(b * b + 4.0 * F * F)); }

enum class Root { Found, Unbracketed, TooMany };

// Brackets and bisects a root of h below the pole `upper`, starting from [lo, hi]. The bracket
// widens until h changes sign, lo held at -limit and hi at upper - tol (also where it starts);
// both held: Unbracketed.
// The bisection ends when its midpoint moves by less than kTolerance (the first comparison is
// with 0). After kMaxBisections iterations: TooMany unless insist; with insist failText is shown
// once and the bisection goes on until the midpoint stops moving.
template <class H>
Root FindShift(H h, double lo, double hi, double upper, double limit, bool insist, const char *failText,
               double *root) {
  const double top = upper - std::fmax(kEpsilon * std::fabs(upper), 1e-11);
  limit = std::fmax(limit, kLimitFactor * std::fabs(upper));
  if (hi > top) hi = top;
  double hLo = h(lo), hHi = h(hi);
  bool loHeld = false, hiHeld = hi >= top;
  // lo doubles its distance from upper and hi halves its own at every pass, so both bounds are
  // held after a few hundred passes at most; the cap only makes that evident.
  for (int pass = 0; !(hLo * hHi < 0); ++pass) {
    if ((loHeld && hiHeld) || pass > 100000) return Root::Unbracketed;
    lo -= upper - lo;
    hi += (upper - hi) / 2;
    if (!(lo > -limit)) {
      lo = -limit;
      loHeld = true;
    }
    if (!(hi < top)) {
      hi = top;
      hiHeld = true;
    }
    hLo = h(lo);
    hHi = h(hi);
  }
  double last = 0;
  bool shown = false;
  for (int k = 1;; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (std::fabs(mid - last) < kTolerance || k > kMaxBisections + kExtraBisections) {
      *root = mid;
      return Root::Found;
    }
    if (k > kMaxBisections) {
      if (!insist) return Root::TooMany;
      if (!shown) ErrorPrint(failText);
      shown = true;
    }
    last = mid;
    const double hMid = h(mid);
    if (hMid * hHi < 0) {
      lo = mid;
      hLo = hMid;
    } else if (hLo * hMid < 0) {
      hi = mid;
      hHi = hMid;
    }
  }
}

// The step core shared by FormDir and FormSynchTransitDir; the followed mode is already known.
// false: nothing finite could be formed (d zero, dNorm 0).
bool FormShiftedStep(const StepKind &kind, const Modes &md, double *d, double dMax, Step &out) {
  const int it = kind.it;
  const bool ts = it >= 0;
  const double *b = md.b, *F = md.F;
  const double bLow = md.LowestOther(it);
  const double limit = std::fmax(std::fabs(bLow), kLimitFactor) * kLimitFactor;
  Step s;
  enum class Phase { NewtonRaphson, Rational, Trust } phase;

  auto TooLong = [&] { return !(s.dNorm < dMax + kTrustSlack); };
  auto ScaleToTrust = [&] {
    s.scale = dMax / s.dNorm;
    for (int k = 0; k < md.n; ++k) d[k] *= s.scale;
    s.dNorm = Norm(d, md.n);
  };

  const bool nrShape = ts ? (b[it] < 0 && bLow >= 0) : bLow >= 0;
  if (kind.tryNR && nrShape) {
    DebugPrint(ts ? "TS search, correct hessian, trying pure NR step."
                  : "Minimal search, correct hessian, trying pure NR step.");
    phase = Phase::NewtonRaphson;
    s.dNorm = md.Combine(it, 0, 0, d);
  } else {
    phase = Phase::Rational;
  }

  if (phase == Phase::Rational || TooLong()) {
    // Rational-function shift.
    phase = Phase::Rational;
    s.lambda = 0;
    if (ts) s.lambda0 = FollowedShift(b[it], F[it]);
    double width = kShiftStep;
    if (bLow > 0)
      width = bLow;
    else
      s.lambda = bLow - kShiftStep;
    double root = 0;
    const Root r = FindShift([&](double x) { return md.RationalResidual(it, x); }, s.lambda - width,
                             s.lambda + width / 2, bLow, limit, false, kind.failText, &root);
    if (r == Root::Found) {
      s.lambda = root;
      s.dNorm = md.Combine(it, s.lambda, s.lambda0, d);
      if (TooLong() && kind.scaleOnly) ScaleToTrust();
    }
    if (r != Root::Found || (TooLong() && !kind.scaleOnly)) phase = Phase::Trust;
  }

  if (phase == Phase::Trust) {
    // Shift that makes the step as long as the trust radius.
    s.lambda = 0;
    double width = kShiftStep;
    if (bLow <= 0) s.lambda = bLow - kShiftStep;
    if (ts && -b[it] < bLow) s.lambda = -b[it] - kShiftStep;
    if (bLow > 0) width = bLow;
    // The shift must stay below the followed mode's pole at -b[it] as well as below b_low:
    // above it the followed mode would be minimised too.
    const double upper = ts && F[it] != 0 ? std::fmin(bLow, -b[it]) : bLow;
    double root = 0;
    const Root r = FindShift([&](double x) { return md.LengthResidual(it, x, dMax); }, s.lambda - width,
                             s.lambda + width / 2, upper, limit, true, kind.failText, &root);
    if (r == Root::Found) {
      s.lambda = root;
      s.lambda0 = ts ? -root : 0;
    } else {
      s.lambda = bLow - kFallbackShift;
      s.lambda0 = ts ? b[it] + kFallbackShift : 0;
    }
    s.dNorm = md.Combine(it, s.lambda, s.lambda0, d);
    if (TooLong()) ScaleToTrust();
  }

  if (!std::isfinite(s.dNorm)) {
    for (int k = 0; k < md.n; ++k) d[k] = 0;
    out = Step{};
    return false;
  }
  out = s;
  return true;
}

// The checks before any step: sizes, finite eigenvalues, gradient components and trust radius.
bool UsableModes(const Modes &md, const double *d, double dMax) {
  if (md.n < 1 || md.m < 1 || md.m > md.n || !md.b || !md.vectors || !md.F || !d) return false;
  if (!std::isfinite(dMax) || !(dMax > 0)) return false;
  for (int i = 0; i < md.m; ++i)
    if (!std::isfinite(md.b[i]) || !std::isfinite(md.F[i])) return false;
  return true;
}

void NoStep(double *d, int n, Step &s) {
  if (d)
    for (int k = 0; k < n; ++k) d[k] = 0;
  s = Step{};
}

void PutStep(const Step &s, double *scale, double *dNorm, double *lambda, double *lambda0) {
  *scale = s.scale;
  *dNorm = s.dNorm;
  *lambda = s.lambda;
  *lambda0 = s.lambda0;
}

// Entry debug lines: the header with the sizes, then F and b.
void DebugEntry(const char *format, const Modes &md) {
  if (debug == 0) return;
  FormatTo(debugbuff, sizeof debugbuff, format, md.n, md.m);
  DebugPrint(debugbuff);
  DebugPrint("Vector FX and Eigenvalues:");
  DebugVector(md.F, md.n);
  DebugVector(md.b, md.n);
}

}  // namespace

void LargestOverlap(int mode, int n, int m, int cycle, int *newMode, int *reject, double dMax, double omin,
                    double smallTrust, const double *vectors, double *prevMode) {
  *reject = 0;
  int picked;
  if (cycle <= 1) {
    if (mode < 1 || mode > m || m > n) {
      FormatTo(debugbuff, sizeof debugbuff, "The specified mode (%d) is larger than the degree of freedom (%d).",
               mode, m);
      ErrorPrint(debugbuff);
      *newMode = -1;
      return;
    }
    picked = mode - 1;
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "Hessian mode following switched on and the following mode is %d.",
               mode);
      DebugPrint(debugbuff);
    }
  } else {
    if (m < 1 || m > n) {
      *newMode = -1;
      return;
    }
    auto Overlap = [&](int i) { return std::fabs(nDot(Vec(vectors, n, i), prevMode, n)); };
    picked = 0;
    double best = Overlap(0) + 1e-6;
    for (int i = 1; i < m; ++i) {
      const double o = Overlap(i);
      if (o > best) {
        best = o;
        picked = i;
      }
    }
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "Overlap of the current mode (%d) with the previous mode is %6.3f.",
               picked + 1, best);
      DebugPrint(debugbuff);
    }
    if (best < omin) {
      if (dMax <= smallTrust) {
        if (debug != 0) {
          FormatTo(debugbuff, sizeof debugbuff,
                   "The overlap less than the default minimal overlap (%6.3f), but trust radius %6.3f is less than "
                   "%6.3f accepting step.",
                   omin, dMax, smallTrust);
          DebugPrint(debugbuff);
        }
      } else {
        if (debug != 0) {
          FormatTo(debugbuff, sizeof debugbuff,
                   "The overlap less than the default minimal overlap (%6.3f), rejecting previous step.", omin);
          DebugPrint(debugbuff);
        }
        *reject = 1;
      }
    }
  }
  *newMode = picked + 1;
  if (*reject) return;
  nCopy(Vec(vectors, n, picked), prevMode, n);
}

int FormDir(int ts, int mode, int n, int m, int cycle, int *newMode, const double *b, const double *vectors,
            const double *F, double *prevMode, double *d, double dMax, double omin, double smallTrust, int tryNR,
            int scaleOnly, int *reject, double *scale, double *dNorm, double *lambda, double *lambda0) {
  const Modes md{n, m, b, vectors, F};
  Step s;
  *reject = 0;
  auto Refuse = [&] {
    NoStep(d, n, s);
    PutStep(s, scale, dNorm, lambda, lambda0);
    *newMode = -1;
    return -1;
  };
  if (!UsableModes(md, d, dMax) || !prevMode) return Refuse();
  DebugEntry("In FormDir: n = %d  m = %d", md);

  int followed = mode;
  int it = -1;
  if (ts) {
    it = 0;
    if (mode != 0) {
      LargestOverlap(mode, n, m, cycle, newMode, reject, dMax, omin, smallTrust, vectors, prevMode);
      if (*newMode < 1) return Refuse();
      if (*reject) return *newMode;
      followed = *newMode;
      if (followed != mode && fLogging > 0) {
        FormatTo(debugbuff, sizeof debugbuff, "Warning! Mode switching: the following mode was %d, now it is %d.",
                 mode, followed);
        LogPrint(debugbuff);
      }
      it = followed - 1;
    }
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "TS mode is number %d with eigenvalue %9.1f and components:", it + 1,
               b[it]);
      DebugPrint(debugbuff);
      DebugVector(Vec(vectors, n, it), n);
    }
  }
  *newMode = followed;

  const StepKind kind{it, tryNR != 0, scaleOnly != 0, "Cannot find an acceptable lamda.  Eigenvector following failed."};
  if (!FormShiftedStep(kind, md, d, dMax, s)) return Refuse();
  PutStep(s, scale, dNorm, lambda, lambda0);
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "dNorm = %f  dmax + TMSIX = %f  lamda = %f  lamda0 = %f", s.dNorm,
             dMax + kTrustSlack, s.lambda, s.lambda0);
    DebugPrint(debugbuff);
  }
  return followed;
}

int FormSynchTransitDir(int it, const double *b, const double *vectors, const double *F, double *d, int m, int n,
                        int tryNR, int scaleOnly, double dMax, double *scale, double *dNorm, double *lambda,
                        double *lambda0) {
  const Modes md{n, m, b, vectors, F};
  Step s;
  bool formed = UsableModes(md, d, dMax) && it >= 0 && it < m;
  if (formed) {
    DebugEntry("In FormDir: ndim = %d  m = %d", md);
    const StepKind kind{it, tryNR != 0, scaleOnly != 0,
                        "Cannot find an acceptable lamda and Eigenvector-following failed."};
    formed = FormShiftedStep(kind, md, d, dMax, s);
  }
  if (!formed) NoStep(d, n, s);
  PutStep(s, scale, dNorm, lambda, lambda0);
  if (formed && debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "The EF direction vector (dNorm = %15.7f):", s.dNorm);
    DebugPrint(debugbuff);
    DebugVector(d, n);
  }
  return formed ? 1 : 0;
}

int UpdateHessian(int kind, int n, const double *g, const double *g0, const double *d, double dNorm, double *H,
                  double *w0, double *w1, int cycle) {
  if ((kind != 1 && kind != 2) || n < 1 || !g || !g0 || !d || !H || !w0 || !w1) return 0;
  const bool powell = kind == 1;
  if (cycle == 2)
    DebugPrint(powell ? "Hessian is being updated using the Powell update."
                      : "Hessian is being updated using the BFGS update.");
  const size_t N = static_cast<size_t>(n);
  // w0 = y = g - g0 (Powell: r = y - Hd), w1 = Hd.
  double dd = 0, yd = 0, yy = 0, dHd = 0, hh = 0;
  for (size_t i = 0; i < N; ++i) {
    double h = 0;
    for (size_t j = 0; j < N; ++j) h += H[i * N + j] * d[j];
    w1[i] = h;
    w0[i] = g[i] - g0[i];
    dd += d[i] * d[i];
    yd += w0[i] * d[i];
    yy += w0[i] * w0[i];
    dHd += d[i] * h;
    hh += h * h;
  }
  // Vanishing denominators: the update would be noise or infinite, so the Hessian stays.
  // Powell divides by the squared step length as passed: the step must be longer than 1e-10
  // length units and dNorm^2 above 1e-12 times its squared length. BFGS divides by y.d and
  // d.Hd: each must exceed 1e-12 times the product of its two vectors' lengths.
  const double delta = dNorm * dNorm;
  double rd = 0;
  if (powell) {
    if (!(dd > 1e-20) || !(delta > 1e-12 * dd)) return 0;
    for (size_t i = 0; i < N; ++i) {
      w0[i] -= w1[i];
      rd += w0[i] * d[i];
    }
  } else {
    const double dn = std::sqrt(dd);
    if (!(std::fabs(yd) > 1e-12 * std::sqrt(yy) * dn) || !(std::fabs(dHd) > 1e-12 * std::sqrt(hh) * dn)) return 0;
  }
  auto Change = [&](size_t i, size_t j) {
    if (powell) return (w0[i] * d[j] + d[i] * w0[j] - d[i] * d[j] * rd / delta) / delta;
    return w0[i] * w0[j] / yd - w1[i] * w1[j] / dHd;
  };
  // Checked before anything is written, so a non-finite update leaves H as it was.
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i; j < N; ++j)
      if (!std::isfinite(H[i * N + j] + Change(i, j))) return 0;
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i; j < N; ++j) H[i * N + j] = H[j * N + i] = H[i * N + j] + Change(i, j);
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "New Hessian at step %d.", cycle);
    DebugPrint(debugbuff);
    PrintMatrix(H, n, n);
  }
  return 1;
}
