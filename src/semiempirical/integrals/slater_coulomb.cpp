#include "semiempirical/integrals/slater_coulomb.hpp"

#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/aux_integrals.hpp"
#include "semiempirical/integrals/slater_coulomb_tables.hpp"
#include "semiempirical/integrals/slater_work.hpp"

namespace {

// A member: its tables, the order of the auxiliary integrals and of the product table, and its
// debug line. A product order of 20 or more marks the member whose tables reach beyond the
// 20 x 20 work array; it keeps its cells and powers in locals.
struct Member {
  int pair;
  int auxOrder;
  int productOrder;
  const char *debugFormat;
};

constexpr int kLocalStride = 22;  // cells and powers of the largest tables, i + j <= 21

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

// Writes the cells of a table into cells (cell (i, j) at i + stride j): each cell's terms are
// summed in extended precision and stored once as a double.
void WriteCells(const SlaterCoulombTable &t, const double *AB, double *cells, int stride) {
  const double *c = t.coefficients;
  const uint16_t *p = t.products;
  cells[0] = t.constant;
  for (int k = 0; k < t.cellCount; ++k) {
    const SlaterCoulombCell &cell = t.cells[k];
    long double s = 0.0L;
    for (int m = 0; m < cell.terms; ++m) s += static_cast<long double>(c[m]) * AB[p[m]];
    cells[cell.i + stride * cell.j] = static_cast<double>(s);
    c += cell.terms;
    p += cell.terms;
  }
}

// The polynomial over the cells with i + j < M; every cell read is cleared.
double SumCells(int M, const double *powA, const double *powB, double *cells, int stride) {
  double sum = 0.0;
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < M - i; ++j) {
      double &cell = cells[i + stride * j];
      sum = static_cast<double>(sum + static_cast<long double>(powB[j]) * powA[i] * cell);
      cell = 0.0;
    }
  }
  return sum;
}

// The polynomial of one table at the current alpha and beta: in ab for the members whose
// tables fit it (aTbValue has cleared the corner), else in a local cell array.
double TableSum(const SlaterCoulombTable &t, const double *AB, const double *powA,
                const double *powB, double *cells, int stride) {
  WriteCells(t, AB, cells, stride);
  return SumCells(t.diagonals, powA, powB, cells, stride);
}

void Evaluate(const Member &m, double xab, double yab, double zab, double r, double zta,
              double ztb, int dir, double *res, double *B, double *powA, double *powB,
              double *AB) {
  const SlaterCoulombPairTables &t = kSlaterCoulombTables[m.pair];
  // Each product rounded first, so that equal exponents give beta exactly 0.
  const double c = zta * r;
  const double d = ztb * r;
  const double alpha = c + d;
  const double beta = c - d;
  abint(res, B, alpha, beta, m.auxOrder);

  double localCells[kLocalStride * kLocalStride];
  double localPowA[kLocalStride], localPowB[kLocalStride];
  double *cells = &ab[0][0];
  int stride = 20;
  if (m.productOrder < 20) {
    aTbValue(m.productOrder, alpha, beta, res, B, powA, powB, AB);
  } else {
    Products(19, res, B, AB);
    Powers(kLocalStride - 1, alpha, beta, localPowA, localPowB);
    for (double &v : localCells) v = 0.0;
    cells = localCells;
    stride = kLocalStride;
    powA = localPowA;
    powB = localPowB;
  }

  double J = 0.0, dJ = 0.0;
  if (dir == 0) {
    const double s = TableSum(t.value, AB, powA, powB, cells, stride);
    J = s / (t.value.constant * r);
  } else if (dir > 0) {
    const double s = TableSum(t.derivative, AB, powA, powB, cells, stride);
    dJ = s / ((t.value.constant * r) * r);
  }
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
  *sum = SumCells(M, powA, powB, &ab[0][0], 20);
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
