/*
 * Evaluates the electrostatic potential that a product of two Slater orbitals on one atom produces
 * at distance R. Build turns the quantum numbers of a pair into a small table of angular
 * constants, either while compiling for the named members or at run time through
 * MakeEspPolynomial. EspValue combines such a table with the exponents and R, adding an inner and
 * an outer radial part for the L terms that survive. The macros wrap it as one function per shell
 * pair, and getesp picks among these by n and the two l. The code keeps no state of its own;
 * results go into the caller's two arrays of 20 doubles.
 */
#include "semiempirical/properties/esp_integrals.hpp"

#include <cmath>
#include <cstdlib>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// Polynomials in t = cos(theta) of degree up to 8, c[k] the coefficient of t^k.
struct Poly {
  double c[9] = {};
};

// Products above t^8 are dropped, which loses nothing here: two d parts reach t^4 together, and
// the Legendre polynomial of L = 4 adds four more powers.
constexpr Poly Mul(const Poly &a, const Poly &b) {
  Poly r;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; i + j < 9; ++j) r.c[i + j] += a.c[i] * b.c[j];
  return r;
}

// The polar part of a harmonic of l and |m|, without the factor (1 - t^2)^(|m|/2):
// s 1; p0 t; d0 3t^2 - 1; p1 1; d1 t; d2 1.
constexpr Poly Polar(int l, int absm) {
  Poly r;
  if ((l == 1 && absm == 0) || (l == 2 && absm == 1)) {
    r.c[1] = 1;
  } else if (l == 2 && absm == 0) {
    r.c[0] = -1;
    r.c[2] = 3;
  } else {
    r.c[0] = 1;
  }
  return r;
}

// The default branch is P_4. Build asks for no L above la + lb, at most 4, so a higher L must get
// its own case before l is allowed to grow.
constexpr Poly Legendre(int L) {
  Poly r;
  switch (L) {
    case 0: r.c[0] = 1; break;
    case 1: r.c[1] = 1; break;
    case 2: r.c[0] = -0.5, r.c[2] = 1.5; break;
    case 3: r.c[1] = -1.5, r.c[3] = 2.5; break;
    default: r.c[0] = 0.375, r.c[2] = -3.75, r.c[4] = 4.375; break;
  }
  return r;
}

// Integral of the polynomial over -1 .. 1.
constexpr double Integral(const Poly &p) {
  double s = 0;
  // Odd powers cancel over the symmetric range, so k runs over even powers. For t^2 the sum is 2 *
  // 1 / 3 = 2/3.
  for (int k = 0; k < 9; k += 2) s += 2 * p.c[k] / (k + 1);
  return s;
}

// g^2 of the pair: the product of the two harmonics' normalisations and the azimuthal integral.
constexpr double AngularSquare(int la, int lb, int absm) {
  // The pair is symmetric, so the table below lists la <= lb alone. The values can be checked
  // through the overlap of an orbital with itself: for s with s, I_0 is 2 and sqrt(0.25) * 2 = 1;
  // for p with p at m = 0, I_0 is 2/3 and sqrt(9/4) * 2/3 = 1.
  if (la > lb) return AngularSquare(lb, la, absm);
  if (la == 0 && lb == 0) return 0.25;
  if (la == 0 && lb == 1) return 0.75;
  if (la == 0 && lb == 2) return 5.0 / 16.0;
  if (la == 1 && lb == 1) return absm == 0 ? 9.0 / 4.0 : 9.0 / 16.0;
  if (la == 1 && lb == 2) return absm == 0 ? 15.0 / 16.0 : 45.0 / 16.0;
  if (absm == 0) return 25.0 / 64.0;
  return absm == 1 ? 225.0 / 16.0 : 225.0 / 256.0;
}

constexpr EspPolynomial Build(int na, int la, int nb, int lb, int absm) {
  EspPolynomial p;
  // Requiring l < n does more than reject impossible orbitals: it keeps la + lb at or below na +
  // nb - 2, so the outer radial power in EspValue never falls below 1.
  const bool valid = na >= 1 && na <= kEspMaxN && nb >= 1 && nb <= kEspMaxN && la >= 0 && la <= 2 && lb >= 0 &&
                     lb <= 2 && la < na && lb < nb && absm >= 0 && absm <= la && absm <= lb;
  if (!valid) return p;
  Poly w = Mul(Polar(la, absm), Polar(lb, absm));
  Poly sin2;  // 1 - t^2
  sin2.c[0] = 1;
  sin2.c[2] = -1;
  // Both orbitals carry (1 - t^2)^(|m|/2), so their product holds the whole power |m| and stays a
  // polynomial.
  for (int k = 0; k < absm; ++k) w = Mul(w, sin2);
  p.valid = true;
  p.na = na;
  p.nb = nb;
  p.g2 = AngularSquare(la, lb, absm);
  // Entries above la + lb keep their initial 0, which EspValue takes as a term to skip.
  for (int L = 0; L <= la + lb; ++L) p.I[L] = Integral(Mul(w, Legendre(L)));
  return p;
}

// A double holds the largest argument used here exactly: kin reaches 7 + 7 + 4 = 18, and 18! is
// below 2^53.
double Factorial(int n) {
  double f = 1;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// The regularised incomplete gamma functions of integer order a at x >= 0: lower P and upper Q,
// each formed from a sum of positive terms.
void IncompleteGamma(int a, double x, double &P, double &Q) {
  // Q = exp(-x) sum_{j < a} x^j / j!.
  double term = std::exp(-x), q = 0;
  // When the loop ends, q is the complete sum for Q and term has moved on to exp(-x) x^a / a!, the
  // leading term of the series for P. For large x the exponential underflows to 0, giving Q = 0
  // and P = 1.
  for (int j = 0; j < a; ++j) {
    q += term;
    term *= x / (j + 1);
  }
  // For small x, Q is near 1 and 1 - Q would lose the digits of P, so P gets its own series. From
  // x = a + 1 upward Q is below one half and the subtraction is harmless.
  if (x < a + 1.0) {
    // P = exp(-x) x^a / a! (1 + x/(a+1) + x^2/((a+1)(a+2)) + ...); term holds exp(-x) x^a / a!.
    double s = 0, t = term;
    // With s still 0 the first pass runs for any positive t. At x = 0 the term is 0, the loop is
    // skipped and P is 0.
    for (int m = 1; m < 400 && t > 1e-18 * s; ++m) {
      s += t;
      t *= x / (a + m);
    }
    P = s;
  } else {
    P = 1 - q;
  }
  Q = q;
}

void Zero(double *result, double *work) {
  for (int k = 0; k < 20; ++k) result[k] = work[k] = 0;
}

// Formatting is skipped unless debug is set, since the members may be called for a great many
// points. The text goes through the shared buffer debugbuff, overwriting what it held.
template <class... A>
void Trace(const char *fmt, const A &...a) {
  if (!debug) return;
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

// The tables of the members, formed when the program is compiled.
template <int NA, int LA, int NB, int LB, int M>
inline constexpr EspPolynomial kTable = Build(NA, LA, NB, LB, M);

// Same-kind members: the value for |m| of the pair (n, l) with itself; |m| above l gives 0.
template <int N, int L>
double SameKind(double R, double za, double zb, int m, double *result, double *work) {
  // The two real harmonics of +m and -m differ by a rotation about the A-P axis, so they share one
  // value and the sign can be dropped.
  const int a = std::abs(m);
  if (a == 0) return EspValue(kTable<N, L, N, L, 0>, R, za, zb, result, work);
  if constexpr (L >= 1)
    if (a == 1) return EspValue(kTable<N, L, N, L, 1>, R, za, zb, result, work);
  if constexpr (L >= 2)
    if (a == 2) return EspValue(kTable<N, L, N, L, 2>, R, za, zb, result, work);
  for (int k = 0; k < 20; ++k) result[k] = work[k] = 0;
  return 0;
}

}  // namespace

// Run-time entry for pairs whose quantum numbers are known only from the job; it gives the same
// table as the compile-time kTable.
EspPolynomial MakeEspPolynomial(int na, int la, int nb, int lb, int absm) { return Build(na, la, nb, lb, absm); }

// For two 1s orbitals of exponent z the terms reduce to P(3, x)/R + z Q(2, x) with x = 2zR. At z =
// 1 and R = 1 this is 0.3233 + 0.4060 = 0.7293. Far away it tends to 1/R, the potential of a unit
// charge, and near the nucleus to z.
double EspValue(const EspPolynomial &p, double R, double zetaa, double zetab, double result[20], double work[20]) {
  Zero(result, work);
  // Written as !(R > 0) so that a NaN distance also returns 0; the arrays are already cleared by
  // then.
  if (!p.valid || !(R > 0)) return 0;
  const double s = zetaa + zetab, x = s * R;
  // Product of the radial normalisations.
  const double norm = std::pow(2 * zetaa, p.na) * std::pow(2 * zetab, p.nb) *
                      std::sqrt(4 * zetaa * zetab / (Factorial(2 * p.na) * Factorial(2 * p.nb)));
  const int n = p.na + p.nb;
  double v = 0;
  for (int L = 0; L <= kEspMaxL; ++L) {
    // Parity makes I_L vanish exactly when la + lb + L is odd, so roughly half the terms cost no
    // gamma functions. For s with p only L = 1 remains.
    if (p.I[L] == 0) continue;
    // Inside R: integral of r^(n+L) exp(-s r) over 0..R, over R^(L+1); outside: integral of
    // r^(n-L-1) exp(-s r) over R..infinity, times R^L. Each is k!/s^(k+1) times P or Q.
    const int kin = n + L, kout = n - L - 1;
    double Pin, Qin, Pout, Qout;
    // The order is one above the power of r, because the integral of r^k exp(-s r) is k!/s^(k+1)
    // times a gamma function of order k + 1.
    IncompleteGamma(kin + 1, x, Pin, Qin);
    IncompleteGamma(kout + 1, x, Pout, Qout);
    const double inner = Factorial(kin) / std::pow(s, kin + 1) * Pin / std::pow(R, L + 1);
    const double outer = Factorial(kout) / std::pow(s, kout + 1) * Qout * std::pow(R, L);
    v += p.I[L] * (inner + outer);
  }
  v *= std::sqrt(p.g2) * norm;
  result[0] = v;
  return v;
}

// Defines both overloads of an s-s member; the one-exponent form passes zeta twice.
#define ORLO_ESP_SS_DEF(name, n)                                                         \
  void name(double R, double zetaa, double zetab, double *result, double *work) {        \
    const double v = EspValue(kTable<n, 0, n, 0, 0>, R, zetaa, zetab, result, work);     \
    Trace("r=%lf zta=%lf " #name "=%lf", R, zetaa, v);                                   \
  }                                                                                      \
  void name(double R, double zeta, double *result, double *work) { name(R, zeta, zeta, result, work); }
#define ORLO_ESP_LL_DEF(name, n, l)                                                      \
  void name(double R, double zetaa, double zetab, int m, double *result, double *work) { \
    const double v = SameKind<n, l>(R, zetaa, zetab, m, result, work);                   \
    Trace("r=%lf zta=%lf m=%ld " #name "=%lf", R, zetaa, m, v);                          \
  }                                                                                      \
  void name(double R, double zeta, int m, double *result, double *work) { name(R, zeta, zeta, m, result, work); }
// The s orbital has m = 0, so any other m gives 0 by symmetry. EspValue clears the arrays itself,
// hence the explicit Zero in the other branch alone.
#define ORLO_ESP_SX_DEF(name, ns, nx, lx, tag)                                            \
  void name(double R, double zetas, double zetax, int m, double *result, double *work) {  \
    double v = 0;                                                                         \
    if (m == 0)                                                                           \
      v = EspValue(kTable<ns, 0, nx, lx, 0>, R, zetas, zetax, result, work);              \
    else                                                                                  \
      Zero(result, work);                                                                 \
    Trace("r=%lf zts=%lf " tag "=%lf m=%ld " #name "=%lf", R, zetas, zetax, m, v);        \
  }
// The signed m must agree: (1, -1) gives 0, while (1, 1) and (-1, -1) share the table for |m| = 1.
#define ORLO_ESP_PD_DEF(name, np, nd)                                                              \
  void name(double R, double zetap, double zetad, int mp, int md, double *result, double *work) {  \
    double v = 0;                                                                                  \
    if (mp == md && mp == 0)                                                                       \
      v = EspValue(kTable<np, 1, nd, 2, 0>, R, zetap, zetad, result, work);                        \
    else if (mp == md && (mp == 1 || mp == -1))                                                    \
      v = EspValue(kTable<np, 1, nd, 2, 1>, R, zetap, zetad, result, work);                        \
    else                                                                                           \
      Zero(result, work);                                                                          \
    Trace("r=%lf ztp=%lf ztd=%lf mp=%ld md=%ld " #name "=%lf", R, zetap, zetad, mp, md, v);        \
  }

ORLO_ESP_SS_DEF(esps1s1, 1)
ORLO_ESP_SS_DEF(esps2s2, 2)
ORLO_ESP_SS_DEF(esps3s3, 3)
ORLO_ESP_SS_DEF(esps4s4, 4)
ORLO_ESP_SS_DEF(esps5s5, 5)
ORLO_ESP_SS_DEF(esps6s6, 6)
ORLO_ESP_SS_DEF(esps7s7, 7)
ORLO_ESP_LL_DEF(espp2p2, 2, 1)
ORLO_ESP_LL_DEF(espp3p3, 3, 1)
ORLO_ESP_LL_DEF(espp4p4, 4, 1)
ORLO_ESP_LL_DEF(espp5p5, 5, 1)
ORLO_ESP_LL_DEF(espp6p6, 6, 1)
ORLO_ESP_LL_DEF(espp7p7, 7, 1)
ORLO_ESP_LL_DEF(espd3d3, 3, 2)
ORLO_ESP_LL_DEF(espd4d4, 4, 2)
ORLO_ESP_LL_DEF(espd5d5, 5, 2)
ORLO_ESP_LL_DEF(espd6d6, 6, 2)
ORLO_ESP_SX_DEF(esps2p2, 2, 2, 1, "ztp")
ORLO_ESP_SX_DEF(esps3p3, 3, 3, 1, "ztp")
ORLO_ESP_SX_DEF(esps4p4, 4, 4, 1, "ztp")
ORLO_ESP_SX_DEF(esps5p5, 5, 5, 1, "ztp")
ORLO_ESP_SX_DEF(esps6p6, 6, 6, 1, "ztp")
ORLO_ESP_SX_DEF(esps7p7, 7, 7, 1, "ztp")
ORLO_ESP_SX_DEF(esps4d3, 4, 3, 2, "ztd")
ORLO_ESP_SX_DEF(esps5d4, 5, 4, 2, "ztd")
ORLO_ESP_SX_DEF(esps6d5, 6, 5, 2, "ztd")
ORLO_ESP_SX_DEF(esps7d6, 7, 6, 2, "ztd")
ORLO_ESP_PD_DEF(espp4d3, 4, 3)
ORLO_ESP_PD_DEF(espp5d4, 5, 4)
ORLO_ESP_PD_DEF(espp6d5, 6, 5)
ORLO_ESP_PD_DEF(espp7d6, 7, 6)

namespace {

using SameFn = void (*)(double, double, double, int, double *, double *);
using SsFn = void (*)(double, double, double, double *, double *);
using SxFn = void (*)(double, double, double, int, double *, double *);
using PdFn = void (*)(double, double, double, int, int, double *, double *);

// Members by the n of the first orbital (index n - 1); empty where the table has none.
constexpr SsFn kSs[7] = {esps1s1, esps2s2, esps3s3, esps4s4, esps5s5, esps6s6, esps7s7};
// A null entry means the shell does not exist for that n, such as 1p or 2d; getesp then leaves its
// cleared result.
constexpr SameFn kPp[7] = {nullptr, espp2p2, espp3p3, espp4p4, espp5p5, espp6p6, espp7p7};
constexpr SameFn kDd[7] = {nullptr, nullptr, espd3d3, espd4d4, espd4d4, espd5d5, espd6d6};
constexpr SxFn kSp[7] = {nullptr, esps2p2, esps3p3, esps4p4, esps5p5, esps6p6, esps7p7};
// s first (0,2) and d first (2,0); n = 3 with the s first serves the 4s-3d pair as the reverse order does.
constexpr SxFn kSd[7] = {nullptr, nullptr, esps4d3, esps4d3, esps5d4, esps6d5, esps7d6};
// Indexed by the n of the d orbital. A 3d-4s pair enters at n = 3 and a 4s-3d pair enters kSd at n
// = 4, and both reach esps4d3.
constexpr SxFn kDs[7] = {nullptr, nullptr, esps4d3, esps5d4, esps5d4, esps6d5, esps7d6};
constexpr PdFn kPd[7] = {nullptr, nullptr, espp4d3, espp4d3, espp5d4, espp6d5, espp7d6};
constexpr PdFn kDp[7] = {nullptr, nullptr, espp4d3, espp5d4, espp5d4, espp6d5, espp7d6};

}  // namespace

void getesp(double Ax, double Ay, double Az, int n, int la, int ma, double zetaa, int lb, int mb, double zetab,
            double Px, double Py, double Pz, double result[20], double work[20]) {
  // Cleared first so that every early return below leaves zeros, not the values of the previous
  // call.
  Zero(result, work);
  const double dx = Px - Ax, dy = Py - Ay, dz = Pz - Az;
  const double R = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(R > 0.001 && R < 100)) return;
  if (n < 1 || n > 7) return;
  const int i = n - 1;
  // The first shell holds s alone, so l and m are not consulted.
  if (n == 1) {
    kSs[0](R, zetaa, zetab, result, work);
    return;
  }
  if (la < 0 || la > 2 || lb < 0 || lb > 2) return;
  // Orbitals of unequal m do not mix.
  if (ma != mb) return;
  // The key is la * 3 + lb, so p with d is 5 and d with p is 7. Members expect the lower l first;
  // cases 3, 6 and 7 therefore swap the exponents, and case 7 also swaps the two m.
  switch (la * 3 + lb) {
    case 0: kSs[i](R, zetaa, zetab, result, work); break;
    case 1: if (kSp[i]) kSp[i](R, zetaa, zetab, mb, result, work); break;
    case 3: if (kSp[i]) kSp[i](R, zetab, zetaa, ma, result, work); break;
    case 4: if (kPp[i]) kPp[i](R, zetaa, zetab, ma, result, work); break;
    case 2: if (kSd[i]) kSd[i](R, zetaa, zetab, mb, result, work); break;
    case 6: if (kDs[i]) kDs[i](R, zetab, zetaa, ma, result, work); break;
    case 5: if (kPd[i]) kPd[i](R, zetaa, zetab, ma, mb, result, work); break;
    case 7: if (kDp[i]) kDp[i](R, zetab, zetaa, mb, ma, result, work); break;
    case 8: if (kDd[i]) kDd[i](R, zetaa, zetab, ma, result, work); break;
    default: break;
  }
}
