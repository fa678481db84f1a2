#include "semiempirical/integrals/slater_coulomb.hpp"

#include <cmath>

#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/aux_integrals.hpp"
#include "semiempirical/integrals/slater_coulomb_series.hpp"
#include "semiempirical/integrals/slater_coulomb_tables.hpp"
#include "semiempirical/integrals/slater_work.hpp"

namespace {

// A member: its tables, the order of the auxiliary integrals and of the product table, and its
// debug line. A product order of 20 or more marks the member whose tables reach beyond the
// 20 x 20 work array; it leaves ab and the caller's powers alone.
struct Member {
  int pair;
  int auxOrder;
  int productOrder;
  const char *debugFormat;
};

constexpr int kLocalStride = 22;  // cells and powers of the largest tables, i + j <= 21
constexpr int kMaxSeriesDegree = 64;
constexpr double kSeriesAlpha = 2.0;    // the series for alpha up to this, whatever t
constexpr double kDoubleTableT = 0.12;  // the table from double products below this t

void Products(int n, const double *A, const double *B, double *AB) {
  for (int i = 0; i <= n; ++i)
    for (int k = 0; k <= n; ++k) AB[20 * i + k] = B[k] * A[i];
}

void Powers(int n, double alpha, double beta, double *powA, double *powB) {
  powA[0] = powB[0] = 1.0;
  for (int k = 0; k < n; ++k) {
    powA[k + 1] = powA[k] * alpha;
    powB[k + 1] = powB[k] * beta;
  }
}

// The products A_p B_q with p + q <= n (all that a table of n + 1 anti-diagonals reads), at
// 20 p + q.
void ExtendedProducts(int n, const long double *A, const long double *B, long double *AB) {
  for (int i = 0; i <= n; ++i)
    for (int k = 0; k <= n - i; ++k) AB[20 * i + k] = B[k] * A[i];
}

// The polynomial of one table from the products AB (double or long double), each cell and the
// sum formed in extended precision.
template <class Product>
long double TableSum(const SlaterCoulombTable &t, const Product *AB, long double alpha,
                     long double beta) {
  long double powA[kLocalStride], powB[kLocalStride];
  powA[0] = powB[0] = 1;
  for (int k = 1; k < t.diagonals; ++k) {
    powA[k] = powA[k - 1] * alpha;
    powB[k] = powB[k - 1] * beta;
  }
  const double *c = t.coefficients;
  const uint16_t *p = t.products;
  long double sum = t.constant;
  for (int k = 0; k < t.cellCount; ++k) {
    const SlaterCoulombCell &cell = t.cells[k];
    long double s = 0;
    for (int m = 0; m < cell.terms; ++m) s += static_cast<long double>(c[m]) * AB[p[m]];
    sum += powA[cell.i] * powB[cell.j] * s;
    c += cell.terms;
    p += cell.terms;
  }
  return sum;
}

// R J / alpha (derivative false) or R^2 dJ/dR / alpha (true) by the expansion about R = 0:
// the sum over d of alpha^(d-1) h_d(t), times d - 1 for the derivative (h_0 is 0).
long double SeriesSum(const SlaterCoulombSeries &s, long double alpha, long double t, bool derivative) {
  long double h[kMaxSeriesDegree + 1];
  const long double *c = s.coefficients;
  const int step = static_cast<int>(std::ceil(2 * alpha)) - 1;
  const int degree = step < 0 ? 1 : step > 7 ? s.degree : s.degreeFor[step];
  for (int d = 0; d <= degree; ++d) {
    long double v = 0;
    for (int k = s.count[d] - 1; k >= 0; --k) v = v * t + c[k];
    for (int k = 0; k < s.low[d]; ++k) v *= t;
    h[d] = derivative ? (d - 1) * v : v;
    c += s.count[d];
  }
  long double sum = 0;
  for (int d = degree; d >= 1; --d) sum = sum * alpha + h[d];
  return sum;
}

// R J or R^2 dJ/dR by the exponential form.
long double ExponentialSum(const SlaterCoulombExponential &e, long double alpha, long double beta,
                           bool derivative) {
  constexpr int kMid = 24;  // powers -24..24
  long double pa[2 * kMid + 1], pb[2 * kMid + 1];
  pa[kMid] = pb[kMid] = 1;
  const long double ia = 1 / alpha, ib = 1 / beta;
  for (int k = 1; k <= kMid; ++k) {
    pa[kMid + k] = pa[kMid + k - 1] * alpha;
    pb[kMid + k] = pb[kMid + k - 1] * beta;
    pa[kMid - k] = pa[kMid - k + 1] * ia;
    pb[kMid - k] = pb[kMid - k + 1] * ib;
  }
  long double sv = 0, su = 0, dv = 0, du = 0;
  for (int k = 0; k < e.count; ++k) {
    const SlaterCoulombMonomial &m = e.monomials[k];
    const long double x = pa[kMid + m.i] * pb[kMid + m.j];
    sv += m.cv * x;
    su += m.cu * x;
    if (derivative) {
      dv += (m.i + m.j - 1) * (m.cv * x);
      du += (m.i + m.j - 1) * (m.cu * x);
    }
  }
  const long double u = alpha + beta, v = alpha - beta;
  const long double ev = std::exp(-v), eu = std::exp(-u);
  if (!derivative) return 1 + ev * sv + eu * su;
  return -1 + ev * (dv - v * sv) + eu * (du - u * su);
}

enum class Form { PointCharge, Series, Exponential, Table, ExtendedTable };

// Where each form keeps its digits (t = |beta| / alpha, 0 for equal exponents, near 1 where one
// exponent is many times the other). The cells of a table cancel the more the smaller alpha and
// the larger t: at small t the table in double precision holds 1e-13, up to moderate t the table
// formed from products in extended precision; the series takes small alpha, the exponential
// form large t.
Form ChooseForm(double alpha, double beta) {
  if (!(alpha < 1000.0)) return Form::PointCharge;  // the densities' overlap is below e^-1000
  const double t = std::fabs(beta) / alpha;
  if (alpha <= 4.0 && (alpha <= kSeriesAlpha || t >= 0.25)) return Form::Series;
  if (t >= 0.6 || (t >= 0.45 && alpha >= 10.0) || (t >= 0.3 && alpha >= 25.0)) return Form::Exponential;
  return t < kDoubleTableT ? Form::Table : Form::ExtendedTable;
}

void Evaluate(const Member &m, double xab, double yab, double zab, double r, double zta,
              double ztb, int dir, double *res, double *B, double *powA, double *powB,
              double *AB) {
  // Each product rounded first, so that equal exponents give beta exactly 0.
  const double c = zta * r;
  const double d = ztb * r;
  const double alpha = c + d;
  const double beta = c - d;
  // The caller sees the auxiliary integrals of abint in res and B.
  abint(res, B, alpha, beta, m.auxOrder);
  const Form form = ChooseForm(alpha, beta);

  // RJ = R J and R2dJ = R^2 dJ/dR, in extended precision.
  long double RJ = 1, R2dJ = -1;
  double oneCentre = 0.0;  // J at R = 0, which the series alone can give
  const bool derivative = dir > 0;
  switch (form) {
    case Form::PointCharge:
      break;
    case Form::Series: {
      const SlaterCoulombSeries &s = kSlaterCoulombForms[m.pair].series;
      if (alpha == 0.0) {
        // R = 0: the one-centre limit of J, (zta + ztb) h_1(t).
        const long double zs = static_cast<long double>(zta) + ztb;
        const long double t = (static_cast<long double>(zta) - ztb) / zs;
        oneCentre = static_cast<double>(zs * SeriesSum(s, 0, t, false));
        R2dJ = 0;
      } else {
        const long double t = static_cast<long double>(beta) / alpha;
        if (derivative)
          R2dJ = alpha * SeriesSum(s, alpha, t, true);
        else
          RJ = alpha * SeriesSum(s, alpha, t, false);
      }
      break;
    }
    case Form::Exponential: {
      const SlaterCoulombExponential &e = kSlaterCoulombForms[m.pair].exponential;
      if (derivative)
        R2dJ = ExponentialSum(e, alpha, beta, true);
      else
        RJ = ExponentialSum(e, alpha, beta, false);
      break;
    }
    case Form::Table: {
      // The products of aTbValue, which also clears the corner of ab that the tables span.
      const SlaterCoulombPairTables &t = kSlaterCoulombTables[m.pair];
      if (m.productOrder < 20)
        aTbValue(m.productOrder, alpha, beta, res, B, powA, powB, AB);
      else
        Products(19, res, B, AB);
      const long double K = t.value.constant;
      if (derivative)
        R2dJ = TableSum(t.derivative, AB, alpha, beta) / K;
      else
        RJ = TableSum(t.value, AB, alpha, beta) / K;
      break;
    }
    case Form::ExtendedTable: {
      // The auxiliary integrals and their products in extended precision as well; the tables
      // read A_p B_q with p + q <= 2 (nA + nB) - 1 only.
      const SlaterCoulombPairTables &t = kSlaterCoulombTables[m.pair];
      const int order = t.value.diagonals - 2;
      long double Ax[21], Bx[21], ABx[400];
      abintExtended(Ax, Bx, alpha, beta, order);
      ExtendedProducts(order, Ax, Bx, ABx);
      const long double K = t.value.constant;
      if (derivative)
        R2dJ = TableSum(t.derivative, ABx, alpha, beta) / K;
      else
        RJ = TableSum(t.value, ABx, alpha, beta) / K;
      break;
    }
  }

  double J = 0.0, dJ = 0.0;
  if (dir == 0) J = r == 0.0 ? oneCentre : static_cast<double>(RJ / r);
  if (derivative) dJ = static_cast<double>(R2dJ / (static_cast<long double>(r) * r));
  coulombintegral(xab, yab, zab, r, J, dJ, res, dir);

  if (debug != 0) {
    const double shown = (dir >= 0 && dir < 20) ? res[dir] : 0.0;
    FormatTo(debugbuff, sizeof debugbuff, m.debugFormat, dir, xab, yab, zab, r, zta, ztb, shown);
    DebugPrint(debugbuff);
  }
}

#define SLATER_DEBUG(name) \
  "dir=%ld xab=%lf yab=%lf zab=%lf r=%lf zta=%lf ztb=%lf " name "=%lf"

constexpr Member k11{SlaterCoulombPairIndex(1, 1), 7, 6, SLATER_DEBUG("s11s11") "\n"};
constexpr Member k12{SlaterCoulombPairIndex(1, 2), 9, 8, SLATER_DEBUG("s11s22") "\n"};
constexpr Member k13{SlaterCoulombPairIndex(1, 3), 10, 9, SLATER_DEBUG("s11s33") "\n"};
constexpr Member k14{SlaterCoulombPairIndex(1, 4), 12, 11, SLATER_DEBUG("s11s44") "\n"};
constexpr Member k15{SlaterCoulombPairIndex(1, 5), 14, 13, SLATER_DEBUG("s11s55") "\n"};
constexpr Member k22{SlaterCoulombPairIndex(2, 2), 10, 9, SLATER_DEBUG("s22s22") "\n"};
constexpr Member k23{SlaterCoulombPairIndex(2, 3), 13, 12, SLATER_DEBUG("s22s33") "\n"};
constexpr Member k24{SlaterCoulombPairIndex(2, 4), 14, 13, SLATER_DEBUG("s22s44") "\n"};
constexpr Member k25{SlaterCoulombPairIndex(2, 5), 16, 15, SLATER_DEBUG("s22s55") "\n"};
constexpr Member k33{SlaterCoulombPairIndex(3, 3), 14, 13, SLATER_DEBUG("s33s33") "\n"};
constexpr Member k34{SlaterCoulombPairIndex(3, 4), 16, 15, SLATER_DEBUG("s33s44")};
constexpr Member k35{SlaterCoulombPairIndex(3, 5), 18, 17, SLATER_DEBUG("s33s55") "\n"};
constexpr Member k44{SlaterCoulombPairIndex(4, 4), 18, 17, SLATER_DEBUG("s44s44") "\n"};
constexpr Member k45{SlaterCoulombPairIndex(4, 5), 19, 19, SLATER_DEBUG("s44s55") "\n"};
constexpr Member k55{SlaterCoulombPairIndex(5, 5), 19, 20, SLATER_DEBUG("s55s55") "\n"};

#undef SLATER_DEBUG

}  // namespace

void aTbValue(int n, double alpha, double beta, const double *A, const double *B, double *powA,
              double *powB, double *AB) {
  Powers(n, alpha, beta, powA, powB);
  Products(n, A, B, AB);
  for (int k = 0; k <= n; ++k)
    for (int i = 0; i <= n; ++i) ab[k][i] = 0.0;
}

void fValue(int M, const double *powA, const double *powB, double *sum) {
  double total = 0.0;
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < M - i; ++j) {
      total = static_cast<double>(total + static_cast<long double>(powB[j]) * powA[i] * ab[j][i]);
      ab[j][i] = 0.0;
    }
  }
  *sum = total;
}

void coulombintegral(double xab, double yab, double zab, double r, double J, double dJ,
                     double res[20], int dir) {
  if (dir == 0) {
    res[0] = J;
  } else if (dir == 1) {
    if (r == 0.0) {
      res[1] = res[2] = res[3] = 0.0;
    } else {
      const double q = 1.0 / r;
      res[1] = dJ * (xab * q);
      res[2] = dJ * (yab * q);
      res[3] = dJ * (zab * q);
    }
  } else {
    return;
  }
  if (debug == 0) return;
  const int first = dir == 0 ? 0 : 1, last = dir == 0 ? 0 : 3;
  for (int k = first; k <= last; ++k) {
    FormatTo(debugbuff, sizeof debugbuff, "a[%d] = %lf", k, res[k]);
    DebugPrint(debugbuff);
  }
}

#define SLATER_MEMBER(name, member)                                                             \
  void name(double xab, double yab, double zab, double r, double zta, double ztb, int dir,     \
            double res[20], double B[20], double powA[20], double powB[20], double AB[400]) { \
    Evaluate(member, xab, yab, zab, r, zta, ztb, dir, res, B, powA, powB, AB);                  \
  }

SLATER_MEMBER(s11s11, k11)
SLATER_MEMBER(s11s22, k12)
SLATER_MEMBER(s11s33, k13)
SLATER_MEMBER(s11s44, k14)
SLATER_MEMBER(s11s55, k15)
SLATER_MEMBER(s22s22, k22)
SLATER_MEMBER(s22s33, k23)
SLATER_MEMBER(s22s44, k24)
SLATER_MEMBER(s22s55, k25)
SLATER_MEMBER(s33s33, k33)
SLATER_MEMBER(s33s44, k34)
SLATER_MEMBER(s33s55, k35)
SLATER_MEMBER(s44s44, k44)
SLATER_MEMBER(s44s55, k45)
SLATER_MEMBER(s55s55, k55)

#undef SLATER_MEMBER

SlaterCoulombMember *SlaterCoulombMemberFor(int nA, int nB) {
  static constexpr SlaterCoulombMember *kMembers[15] = {
      s11s11, s11s22, s11s33, s11s44, s11s55, s22s22, s22s33, s22s44,
      s22s55, s33s33, s33s44, s33s55, s44s44, s44s55, s55s55};
  if (nA < 1 || nA > nB || nB > 5) return nullptr;
  return kMembers[SlaterCoulombPairIndex(nA, nB)];
}
