/*
 * Computes the distance-dependent overlap of two Slater functions in elliptic coordinates, as sums
 * of products A_i B_j of the one-dimensional tables that abint or abintR fill. Two routes share
 * this scheme: a general binomial expansion for s, p and d shells, and tabulated closed forms for
 * s and p shells of slots 1 to 18. On both routes the tables must be built for the current
 * exponents and R before any sum is taken. A derivative form follows each route, applying the
 * product rule to the power of R, to A and to B.
 */
#include "semiempirical/integrals/reduced_overlap.hpp"

#include <cmath>

#include "lib/util/numeric.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/aux_integrals.hpp"
#include "semiempirical/integrals/slater_work.hpp"

namespace {

// Angular coefficients a(l, m, i) at index l + 3m + 9i.
constexpr double aff[27] = {
    1.0, 1.0, 1.5, 0.0, 1.0, 1.73205, 0.0, 0.0, 1.224745,  // i = 0
    0.0, 0.0, 0.0, 0.0, 0.0, 0.0,     0.0, 0.0, 0.0,       // i = 1
    0.0, 0.0, -0.5, 0.0, 0.0, 0.0,    0.0, 0.0, 0.0};      // i = 2

// Binomial coefficients C(n, k) for 0 <= k <= n <= 12 into ab[k][n].
void FillBinomials() {
  // Both edges of the triangle go in first, because the recurrence below reads them: C(2,1) comes
  // from ab[1][1] + ab[0][1] = 2.
  for (int n = 0; n <= 12; ++n) {
    ab[0][n] = 1.0;
    ab[n][n] = 1.0;
  }
  for (int n = 1; n < 12; ++n)
    for (int k = 0; k < n; ++k) ab[k + 1][n + 1] = ab[k + 1][n] + ab[k][n];
}

// The angular-radial sum of the general formula over the tables P (powers of the coordinate
// from 1 to infinity) and Q (from -1 to 1); with (P, Q) = (dA, B) and (A, dB) it gives the
// derivative sums.
double GeneralSum(int nA, int nB, int lA, int lB, int m, const double *P, const double *Q) {
  // Expands (x+y)^p (x-y)^pp (1+xy)^q (1-xy)^qq ((x^2-1)(1-y^2))^m term by term, a power of x
  // picking from P and a power of y from Q. The ab table must be filled beforehand. If m exceeds
  // either l the loops do not run and the sum is 0.
  double total = 0.0;
  // Angular powers drop in steps of two: l = 2, m = 0 has 1.5 at i = 0 and -0.5 at i = 2, which is
  // (3 cos^2 - 1) / 2.
  for (int i = 0; i <= lA - m; i += 2) {
    const double ai = aff[lA + 3 * m + 9 * i];
    if (ai == 0.0) continue;
    for (int j = 0; j <= lB - m; j += 2) {
      const double aj = aff[lB + 3 * m + 9 * j];
      if (aj == 0.0) continue;
      // The power of each cosine, q or qq, takes the same power of the distance out of its radial
      // factor, hence nA - lA + i. This needs n >= l. The highest index reached in P or Q is nA +
      // nB, so that sum must stay within the 20 entries.
      const int p = nA - lA + i, q = lA - m - i;
      const int pp = nB - lB + j, qq = lB - m - j;
      double t = 0.0;
      for (int k1 = 0; k1 <= p; ++k1)
        for (int k2 = 0; k2 <= pp; ++k2)
          for (int k3 = 0; k3 <= q; ++k3)
            for (int k4 = 0; k4 <= qq; ++k4) {
              const double c4 = ab[k1][p] * ab[k2][pp] * ab[k3][q] * ab[k4][qq];
              for (int k5 = 0; k5 <= m; ++k5)
                for (int k6 = 0; k6 <= m; ++k6) {
                  // Minus signs come from the y in (x-y), the xy in (1-xy), and one term each of
                  // (x^2-1) and (1-y^2). Since cosines enter as (1+xy) for A and (1-xy) for B,
                  // each p lobe counts as positive towards the other atom.
                  const int sign = (k2 + k4 + m + k5 + k6) % 2 ? -1 : 1;
                  t += sign * c4 * ab[k5][m] * ab[k6][m] *
                       P[p + pp - k1 - k2 + k3 + k4 + 2 * k5] * Q[k1 + k2 + k3 + k4 + 2 * k6];
                }
            }
      total += ai * aj * t;
    }
  }
  return total;
}

// The factor of the general formula without its power of R.
double GeneralPrefactor(int nA, int nB, int lA, int lB, int m, double zA, double zB) {
  // Normalisation of both radial and angular parts. For two 1s functions it reduces to (zA zB)^1.5
  // / 4, the same as case 1 of CaseFactor.
  return powi(zA, nA) * powi(zB, nB) / powi(2.0, m + 1) *
         std::sqrt(zA * zB * (2 * lA + 1) * (2 * lB + 1) / (com_fact[2 * nA] * com_fact[2 * nB]));
}

// Closed forms: each integral is K / divisor times a fixed combination of A_i B_j.
struct Term {
  signed char coef, i, j;
};
struct ClosedIntegral {
  int lF, lS, m;  // shells of the first and second atom, m
  double divisor;
  const Term *terms;
  int count;
};

// These lists are the product in GeneralSum multiplied out with the sign of y reversed, because
// the closed forms build B from z2 - z1 rather than z1 - z2. Odd B_j change sign with that
// argument, so k12ss has +A2 B1 where the general sum has -A2 B1. Changing one convention without
// the other breaks the terms with odd j.
constexpr Term k11ss[] = {{1, 2, 0}, {-1, 0, 2}};
constexpr Term k12ss[] = {{1, 3, 0}, {1, 2, 1}, {-1, 1, 2}, {-1, 0, 3}};
constexpr Term k12sp[] = {{1, 2, 0}, {-1, 0, 2}, {1, 3, 1}, {-1, 1, 3}};
constexpr Term k13ss[] = {{1, 4, 0}, {2, 3, 1}, {-2, 1, 3}, {-1, 0, 4}};
constexpr Term k13sp[] = {{1, 3, 0}, {-1, 0, 3}, {-1, 1, 2}, {1, 2, 1}, {-1, 1, 4},
                          {1, 4, 1}, {-1, 2, 3}, {1, 3, 2}};
constexpr Term k22ss[] = {{1, 4, 0}, {-2, 2, 2}, {1, 0, 4}};
constexpr Term k22sp[] = {{1, 3, 0}, {1, 0, 3}, {1, 4, 1}, {1, 1, 4},
                          {-1, 1, 2}, {-1, 2, 1}, {-1, 2, 3}, {-1, 3, 2}};
constexpr Term k22ps[] = {{1, 3, 0}, {-1, 0, 3}, {1, 1, 4}, {-1, 4, 1},
                          {-1, 1, 2}, {1, 2, 1}, {1, 2, 3}, {-1, 3, 2}};
constexpr Term k22pp[] = {{1, 2, 0}, {-1, 0, 2}, {1, 2, 4}, {-1, 4, 2}};
constexpr Term k22pi[] = {{1, 4, 0}, {-1, 2, 0}, {1, 0, 2}, {-1, 4, 2}, {1, 2, 4}, {-1, 0, 4}};
constexpr Term k23ss[] = {{1, 5, 0}, {1, 4, 1}, {-2, 3, 2}, {-2, 2, 3}, {1, 1, 4}, {1, 0, 5}};
constexpr Term k23sp[] = {{1, 4, 0}, {1, 0, 4}, {1, 5, 1}, {1, 1, 5}, {-2, 2, 2}, {-2, 3, 3}};
constexpr Term k23ps[] = {{1, 4, 0}, {-1, 0, 4}, {-2, 1, 3}, {2, 3, 1},
                          {1, 1, 5}, {-1, 5, 1}, {2, 2, 4}, {-2, 4, 2}};
constexpr Term k23pp[] = {{1, 3, 0}, {-1, 0, 3}, {1, 2, 1}, {-1, 1, 2},
                          {1, 2, 5}, {-1, 5, 2}, {1, 3, 4}, {-1, 4, 3}};
constexpr Term k23pi[] = {{-1, 3, 0}, {1, 0, 3}, {-1, 2, 1}, {1, 1, 2}, {1, 5, 0}, {-1, 0, 5},
                          {1, 4, 1}, {-1, 1, 4}, {1, 2, 5}, {-1, 5, 2}, {1, 3, 4}, {-1, 4, 3}};
constexpr Term k33ss[] = {{1, 6, 0}, {-3, 4, 2}, {3, 2, 4}, {-1, 0, 6}};
constexpr Term k33sp[] = {{1, 5, 0}, {-1, 0, 5}, {1, 1, 4}, {-1, 4, 1}, {-1, 1, 6}, {1, 6, 1},
                          {2, 2, 3}, {-2, 3, 2}, {1, 2, 5}, {-1, 5, 2}, {2, 3, 4}, {-2, 4, 3}};
constexpr Term k33ps[] = {{1, 5, 0}, {1, 0, 5}, {1, 1, 4}, {1, 4, 1}, {-1, 1, 6}, {-1, 6, 1},
                          {-2, 2, 3}, {-2, 3, 2}, {-1, 2, 5}, {-1, 5, 2}, {2, 3, 4}, {2, 4, 3}};
constexpr Term k33pp[] = {{1, 4, 0}, {1, 0, 4}, {-2, 2, 2}, {-1, 2, 6}, {-1, 6, 2}, {2, 4, 4}};
constexpr Term k33pi[] = {{1, 6, 0}, {1, 0, 6}, {-1, 4, 0}, {-1, 0, 4}, {2, 2, 2},
                          {-1, 2, 4}, {-1, 4, 2}, {-1, 2, 6}, {-1, 6, 2}, {2, 4, 4}};

template <int N>
constexpr ClosedIntegral Closed(int lF, int lS, int m, double divisor, const Term (&t)[N]) {
  // The term count is taken from the array type, so a list can change length without a separate
  // count to keep in step.
  return {lF, lS, m, divisor, t, N};
}

constexpr double kSqrt3 = 1.7320508;

constexpr ClosedIntegral kCase11[] = {Closed(0, 0, 0, 1.0, k11ss)};
constexpr ClosedIntegral kCase12[] = {Closed(0, 0, 0, kSqrt3, k12ss), Closed(0, 1, 0, 1.0, k12sp)};
constexpr ClosedIntegral kCase13[] = {Closed(0, 0, 0, kSqrt3, k13ss), Closed(0, 1, 0, 1.0, k13sp)};
// The pi entry has to follow the p-p sigma entry directly: ClosedForms then finds the same
// exponents and reuses the tables already built.
constexpr ClosedIntegral kCase22[] = {Closed(0, 0, 0, 3.0, k22ss), Closed(0, 1, 0, kSqrt3, k22sp),
                                      Closed(1, 0, 0, kSqrt3, k22ps), Closed(1, 1, 0, 1.0, k22pp),
                                      Closed(1, 1, 1, 2.0, k22pi)};
constexpr ClosedIntegral kCase23[] = {Closed(0, 0, 0, 3.0, k23ss), Closed(0, 1, 0, kSqrt3, k23sp),
                                      Closed(1, 0, 0, kSqrt3, k23ps), Closed(1, 1, 0, 1.0, k23pp),
                                      Closed(1, 1, 1, 2.0, k23pi)};
constexpr ClosedIntegral kCase33[] = {Closed(0, 0, 0, 3.0, k33ss), Closed(0, 1, 0, kSqrt3, k33sp),
                                      Closed(1, 0, 0, kSqrt3, k33ps), Closed(1, 1, 0, 1.0, k33pp),
                                      Closed(1, 1, 1, 2.0, k33pi)};

struct ClosedCase {
  const ClosedIntegral *integrals;
  int count;
  int order;  // abint order: the sum of the two principal quantum numbers
};

// The closed-form case of the product of the two principal quantum numbers.
ClosedCase CaseOf(int product) {
  // Quantum numbers from inmb run from 1 to 3, so the product identifies the unordered pair: 4 can
  // only be 2 and 2. The order equals the highest A or B index in the case's term lists, so a
  // longer list with higher indices needs a higher order here.
  switch (product) {
    case 1: return {kCase11, 1, 2};
    case 2: return {kCase12, 2, 3};
    case 3: return {kCase13, 2, 4};
    case 4: return {kCase22, 5, 4};
    case 6: return {kCase23, 5, 5};
    case 9: return {kCase33, 5, 6};
    default: return {nullptr, 0, 0};
  }
}

// K without its power of R, and that power, for a case and the ordered exponents.
double CaseFactor(int product, double z1, double z2, int &power) {
  // The power is the sum of the two quantum numbers plus one. Check for case 1 with z1 = z2 = 1
  // and R = 2: K = 0.25 * 8 = 2, A2 = 0.16917, A0 = 0.06767, B0 = 2, B2 = 2/3, giving 2 * (0.33834
  // - 0.04511) = 0.5865.
  switch (product) {
    case 1: power = 3; return std::sqrt(z1 * z1 * z1 * z2 * z2 * z2) * 0.25;
    case 2: power = 4; return std::sqrt(z1 * z1 * z1 * z2 * z2 * z2 * z2 * z2) * 0.125;
    case 3: power = 5; return std::sqrt(z1 * z1 * z1 * z2 * z2 * z2 * z2 * z2 * z2 * z2 / 7.5) * 0.0625;
    case 4: {
      power = 5;
      const double z = z1 * z2;
      return std::sqrt(z * z * z * z * z) * 0.0625;
    }
    case 6: {
      power = 6;
      const double z1_5 = z1 * z1 * z1 * z1 * z1, z2_7 = z2 * z2 * z2 * z2 * z2 * z2 * z2;
      return std::sqrt(z1_5 * z2_7 / 7.5) * 0.03125;
    }
    case 9: {
      power = 7;
      const double z = z1 * z2;
      return std::sqrt(z * z * z * z * z * z * z) * 0.00208333333;
    }
    default: power = 0; return 0.0;
  }
}

// Principal quantum number of a light slot (1 to 18), 0 beyond.
int inmb(int slot) {
  if (slot >= 1 && slot <= 2) return 1;
  if (slot >= 3 && slot <= 10) return 2;
  if (slot >= 11 && slot <= 18) return 3;
  return 0;
}

double Combine(const ClosedIntegral &c, const double *P, const double *Q) {
  // The sum is linear in each table, so passing dA with B, or A with dB, yields one half of the
  // product rule.
  double sum = 0.0;
  for (int t = 0; t < c.count; ++t) sum += c.terms[t].coef * P[c.terms[t].i] * Q[c.terms[t].j];
  return sum;
}

void DebugTables(int slotA, int slotB, int product, const double *table, const double *A,
                 const double *B) {
  if (debug == 0) return;
  FormatTo(debugbuff, sizeof debugbuff, "overlap: na=%ld nb=%ld ii=%ld", slotA - 1, slotB - 1, product);
  DebugPrint(debugbuff);
  // Entries that the current case does not write are printed as the caller passed them in, and A
  // and B below belong to the last exponent pair only.
  FormatTo(debugbuff, sizeof debugbuff, "%lf %lf %lf %lf %lf %lf %lf %lf", table[0], table[1],
           table[3], table[4], table[9], table[10], table[12], table[13]);
  DebugPrint(debugbuff);
  FormatTo(debugbuff, sizeof debugbuff, "%lf %lf %lf %lf %lf %lf %lf %lf", A[0], A[1], A[2], A[3],
           B[0], B[1], B[2], B[3]);
  DebugPrint(debugbuff);
}

// Shared body of the closed forms; dtable, dA and dB are null for the value-only form.
void ClosedForms(int slotA, double zsA, double zpA, double R, int slotB, double zsB, double zpB,
                 double *table, double *dtable, double *A, double *B, double *dA, double *dB) {
  const int nA = inmb(slotA), nB = inmb(slotB);
  // A slot beyond 18 leaves table and dtable untouched rather than zeroed, so the caller must not
  // read the result as a zero overlap.
  if (nA == 0 || nB == 0) return;
  // This test must match the swap in OrderPair, since the unequal cases expect the lower shell
  // first. With slotA = 6 and slotB = 1, the s-p entry of kCase12 becomes lA = 1, lB = 0, with z1
  // = zsB and z2 = zpA.
  const bool aFirst = !(slotA > slotB);
  const int product = nA * nB;
  const ClosedCase cc = CaseOf(product);
  // Negative start values cannot equal a real exponent, so the first integral never counts as
  // having tables.
  double lastZ[2] = {-1.0, -1.0};
  for (int k = 0; k < cc.count; ++k) {
    const ClosedIntegral &c = cc.integrals[k];
    // Shell of A and of B that this integral belongs to.
    const int lA = aFirst ? c.lF : c.lS;
    const int lB = aFirst ? c.lS : c.lF;
    const double za = lA == 0 ? zsA : zpA;
    const double zb = lB == 0 ? zsB : zpB;
    double z1, z2;
    int i1, i2;
    // The pi integral uses the exponents of the sigma integral before it: keep its tables.
    if (!(c.m == 1 && lastZ[0] == za && lastZ[1] == zb)) {
      if (dtable)
        setupRAB(za, zb, slotA, slotB, R, A, B, dA, dB, z1, z2, i1, i2, cc.order);
      else
        setupAB(za, zb, slotA, slotB, R, A, B, z1, z2, i1, i2, cc.order);
      lastZ[0] = za;
      lastZ[1] = zb;
    } else {
      // No setup call runs on this path, so the exponent order is restored by hand for CaseFactor.
      z1 = aFirst ? za : zb;
      z2 = aFirst ? zb : za;
    }
    int power = 0;
    const double k0 = CaseFactor(product, z1, z2, power) / c.divisor;
    // The lower power is formed first and multiplied up, which gives the derivative its
    // R^(power-1) without dividing by R.
    const double rp1 = powi(R, power - 1), rp = rp1 * R;
    const double sum = Combine(c, A, B);
    const int at = ReducedIndex(lA, lB, c.m);
    table[at] = k0 * rp * sum;
    if (dtable) {
      // Needs dA and dB already scaled to derivatives along R, as setupRAB leaves them.
      const double dsum = Combine(c, dA, B) + Combine(c, A, dB);
      dtable[at] = k0 * (power * rp1 * sum + rp * dsum);
    }
  }
  DebugTables(slotA, slotB, product, table, A, B);
}

}  // namespace

double ReducedOverlap_spd(int nA, int nB, int lA1, int lB1, int m1, double zA, double zB, double R,
                          double A[20], double B[20]) {
  // Shells and m arrive counted from one, so an s shell is 1 and sigma is 1; the sums below count
  // from zero.
  const int lA = lA1 - 1, lB = lB1 - 1, m = m1 - 1;
  abint(A, B, (zA + zB) * R / 2.0, (zA - zB) * R / 2.0, 19);
  FillBinomials();
  const double sum = GeneralSum(nA, nB, lA, lB, m, A, B);
  return sum * GeneralPrefactor(nA, nB, lA, lB, m, zA, zB) * powi(R, nA + nB + 1);
}

void ReducedOverlap_spdR(int nA, int nB, int lA1, int lB1, int m1, double zA, double zB, double R,
                         double A[20], double B[20], double &S, double &dS) {
  const int lA = lA1 - 1, lB = lB1 - 1, m = m1 - 1;
  double dA[20], dB[20];
  abintR(A, B, dA, dB, (zA + zB) * R / 2.0, (zA - zB) * R / 2.0, 19);
  // abintR differentiates with respect to its arguments, and these factors turn that into
  // derivatives along R. With equal exponents the B argument stays 0 at every R, and sb = 0
  // correctly removes dB.
  const double sa = (zA + zB) / 2.0, sb = (zA - zB) / 2.0;
  for (int k = 0; k < 20; ++k) {
    dA[k] *= sa;
    dB[k] *= sb;
  }
  FillBinomials();
  const double sum = GeneralSum(nA, nB, lA, lB, m, A, B);
  const double dsum = GeneralSum(nA, nB, lA, lB, m, dA, B) + GeneralSum(nA, nB, lA, lB, m, A, dB);
  const double P = GeneralPrefactor(nA, nB, lA, lB, m, zA, zB);
  const int N = nA + nB + 1;
  const double rp1 = powi(R, N - 1), rp = rp1 * R;
  S = rp * P * sum;
  // Derivative of R^N times the sum: N R^(N-1) sum + R^N dsum, with the prefactor P independent of
  // R.
  dS = P * (N * rp1 * sum + rp * dsum);
}

namespace {

// The closed forms' order of a pair of exponents: the atom whose slot is not larger first.
void OrderPair(double za, double zb, int slotA, int slotB, double &z1, double &z2, int &i1, int &i2) {
  // Equal slots keep A first. i1 and i2 report which atom, 1 for A and 2 for B, supplied z1 and
  // z2.
  const bool swap = slotA > slotB;
  z1 = swap ? zb : za;
  z2 = swap ? za : zb;
  i1 = swap ? 2 : 1;
  i2 = swap ? 1 : 2;
}

}  // namespace

void setupAB(double za, double zb, int slotA, int slotB, double R, double A[20], double B[20],
             double &z1, double &z2, int &i1, int &i2, int n) {
  OrderPair(za, zb, slotA, slotB, z1, z2, i1, i2);
  abint(A, B, (z1 + z2) * R / 2.0, (z2 - z1) * R / 2.0, n);
}

void setupRAB(double za, double zb, int slotA, int slotB, double R, double A[20], double B[20],
              double dA[20], double dB[20], double &z1, double &z2, int &i1, int &i2, int n) {
  OrderPair(za, zb, slotA, slotB, z1, z2, i1, i2);
  abintR(A, B, dA, dB, (z1 + z2) * R / 2.0, (z2 - z1) * R / 2.0, n);
  // An order outside 0 to 19 scales all 20 entries, which keeps the loop inside the arrays.
  if (n < 0 || n > 19) n = 19;
  const double sa = (z1 + z2) / 2.0, sb = (z2 - z1) / 2.0;
  for (int k = 0; k <= n; ++k) {
    dA[k] *= sa;
    dB[k] *= sb;
  }
}

void ReducedOverlap_sp(int slotA, double zsA, double zpA, double R, int slotB, double zsB,
                       double zpB, double table[27], double A[20], double B[20]) {
  // Only the entries listed for the pair's case are written; slots 1 and 6, for instance, set s-s
  // and s-p sigma and leave the rest of table as it came. On return A and B hold the tables of the
  // last exponent pair.
  ClosedForms(slotA, zsA, zpA, R, slotB, zsB, zpB, table, nullptr, A, B, nullptr, nullptr);
}

void ReducedOverlap_spR(int slotA, double zsA, double zpA, double R, int slotB, double zsB,
                        double zpB, double table[27], double dtable[27], double A[20],
                        double B[20]) {
  // The derivative tables are scratch for this call, while A and B go back to the caller.
  double dA[20], dB[20];
  ClosedForms(slotA, zsA, zpA, R, slotB, zsB, zpB, table, dtable, A, B, dA, dB);
}
