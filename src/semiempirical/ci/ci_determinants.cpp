/*
 * Builds the Hamiltonian matrix over configurations held as alpha and beta occupation rows, and
 * evaluates S(S+1) of its eigenvectors. The routines share global arrays, so order matters: the
 * integral cache and ReferenceOccupations come before BareEnergies, DiagonalElements needs the
 * bare energies and CIEref, and AssembleCIMatrix reads the CIDiagon that DiagonalElements leaves.
 * CIElement counts the places where two configurations differ and picks the matching routine,
 * whose sign comes from counting electrons passed over. StateSpinSquared relies on the tables made
 * by SpinPartners.
 */
#include "semiempirical/ci/ci_determinants.hpp"

#include <algorithm>
#include <cmath>

#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/scf/method_family.hpp"

namespace {

int Parity(int c) { return (c & 1) ? -1 : 1; }

// First and second place where two rows differ.
void TwoPlaces(const int32_t *x, const int32_t *y, int m, int *first, int *second) {
  *first = *second = -1;
  // Rows differing in fewer than two places leave -1 behind, which is no valid orbital index, so
  // CIElement and SpinPartners check RowDifference before they get here.
  for (int k = 0; k < m; ++k)
    if (x[k] != y[k]) {
      if (*first < 0) {
        *first = k;
      } else {
        *second = k;
        return;
      }
    }
}

// The place occupied in x only and the place occupied in y only, ordered pairs (two of each).
void Differences(const int32_t *x, const int32_t *y, int m, int *xOnly, int *yOnly) {
  int nx = 0, ny = 0;
  for (int k = 0; k < m; ++k) {
    if (x[k] && !y[k]) xOnly[nx++] = k;
    if (y[k] && !x[k]) yOnly[ny++] = k;
  }
}

// Both end orbitals are excluded; callers add the electrons at the ends that the spin order puts
// in the way.
int Between(const int32_t *a, const int32_t *b, int from, int to) {
  int c = 0;
  for (int k = from + 1; k < to; ++k) c += a[k] + b[k];
  return c;
}

}  // namespace

// Solves S(S+1) = x for S: x = 3.75 gives (4 - 1) / 2 = 1.5.
double SpinFromSquared(double x) { return (std::sqrt(4 * x + 1) - 1) / 2; }

double CIInt(int i, int j, int k, int l) {
  return CIijkl[static_cast<size_t>(i) + static_cast<size_t>(j) * MO1 + static_cast<size_t>(k) * MO2 +
                static_cast<size_t>(l) * MO3];
}

void ReferenceOccupations(int o, int m, int NO, int NC, int multiplicity, int excited) {
  CIocup.assign(static_cast<size_t>(m), 0.0);
  // The excited singlet spreads one electron pair evenly over orbitals o - 1 and o: o = 3 gives 1,
  // 1, 0.5, 0.5 per spin.
  if (multiplicity == 1 && excited == 1) {
    for (int k = 0; k < m; ++k) CIocup[k] = k < o - 1 ? 1.0 : (k == o - 1 || k == o) ? 0.5 : 0.0;
    CINa = CINb = o;
    return;
  }
  // d counts the doubly occupied active orbitals. With NO = 10, NC = 8 and o = 4, d = 2:
  // occupations 1, 1, 0.5, 0.5, four alpha and two beta electrons. A negative d means no closed
  // shell lies in the active space.
  const int d = o + NC - NO;
  for (int k = 0; k < m; ++k) CIocup[k] = k < d ? 1.0 : (k >= std::max(d, 0) && k < o) ? 0.5 : 0.0;
  CINa = o;
  CINb = std::max(d, 0);
}

void BareEnergies(int m) {
  for (int u = 0; u < m; ++u) {
    double sum = 0;
    // Takes the mean field of the active electrons out of the orbital energy, since the matrix
    // elements add their repulsion explicitly. It works in place, so a second call would subtract
    // it again.
    for (int w = 0; w < m; ++w) sum += CIocup[w] * (2 * CIInt(u, u, w, w) - CIInt(u, w, u, w));
    HFEigen[u] -= sum;
  }
  double E = 0;
  for (int u = 0; u < m; ++u) {
    E += 2 * HFEigen[u] * CIocup[u] + CIocup[u] * CIocup[u] * CIInt(u, u, u, u);
    for (int w = u + 1; w < m; ++w) E += 2 * CIocup[u] * CIocup[w] * (2 * CIInt(u, u, w, w) - CIInt(u, w, u, w));
  }
  CIEref = E;
}

void DiagonalElement(const int32_t *a, const int32_t *b, const double *eps, int m, double *out) {
  double E = 0;
  for (int i = 0; i < m; ++i) {
    if (a[i]) {
      E += eps[i];
      for (int j = 0; j < m; ++j) {
        const double J = CIInt(i, i, j, j);
        // Alpha pairs are met twice, hence the half; alpha-beta pairs are met only here and count
        // in full. For j == i, J and exchange cancel.
        E += 0.5 * a[j] * (J - CIInt(i, j, i, j)) + b[j] * J;
      }
    }
    if (b[i]) {
      E += eps[i];
      // Stopping at i counts each beta pair once, so no half is needed.
      for (int j = 0; j <= i; ++j) E += b[j] * (CIInt(i, i, j, j) - CIInt(i, j, i, j));
    }
  }
  *out = E;
}

// One spin-orbital i -> j within one spin; `same` is the row of that spin in I, `other` the other.
static double SingleValue(const int32_t *same, const int32_t *other, int i, int j, int m) {
  double v = 0;
  for (int k = 0; k < m; ++k) {
    const double ijkk = CIInt(i, j, k, k);
    // Subtracting CIocup stands in for the bare one-electron coupling of i and j: the SCF orbitals
    // have no off-diagonal Fock element, so that coupling is minus the reference field.
    v += (ijkk - CIInt(i, k, j, k)) * (same[k] - CIocup[k]) + ijkk * (other[k] - CIocup[k]);
  }
  return v;
}

double aababc(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *, int m) {
  int i, j;
  TwoPlaces(aI, aJ, m, &i, &j);
  // An alpha electron going from i up to j passes the beta electron at i, because alpha comes
  // first within an orbital, and everything between.
  return Parity(bI[i] + Between(aI, bI, i, j)) * SingleValue(aI, bI, i, j, m);
}

double babbbc(const int32_t *aI, const int32_t *bI, const int32_t *, const int32_t *bJ, int m) {
  int i, j;
  TwoPlaces(bI, bJ, m, &i, &j);
  // A beta electron passes the alpha at j instead of the one at i.
  return Parity(Between(aI, bI, i, j) + aI[j]) * SingleValue(bI, aI, i, j, m);
}

double aabacd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m) {
  int I[2], J[2];
  Differences(aI, aJ, m, I, J);
  const int k = I[0], i = I[1], l = J[0], j = J[1];
  // Counts, in each determinant, the electrons separating its two moved alphas; bringing both
  // pairs together gives the sign.
  const int c = bJ[l] + Between(aJ, bJ, l, j) + bI[k] + Between(aI, bI, k, i);
  return Parity(c) * (CIInt(l, k, j, i) - CIInt(l, i, k, j));
}

double babbcd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m) {
  int I[2], J[2];
  Differences(bI, bJ, m, I, J);
  const int k = I[0], i = I[1], l = J[0], j = J[1];
  const int c = Between(aJ, bJ, l, j) + aJ[j] + Between(aI, bI, k, i) + aI[i];
  return Parity(c) * (CIInt(l, k, j, i) - CIInt(l, i, j, k));
}

double aabbcd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m) {
  int p = -1, pp = -1, q = -1, qq = -1;
  for (int k = 0; k < m; ++k) {
    if (aI[k] && !aJ[k]) p = k;
    if (aJ[k] && !aI[k]) pp = k;
    if (bI[k] && !bJ[k]) q = k;
    if (bJ[k] && !bI[k]) qq = k;
  }
  int c = ((q < p) != (qq < pp)) ? 1 : 0;
  // The inclusive sum below also takes in the alpha at q and the beta at p, which lie outside the
  // pair when q < p; adding them again cancels them. The moved electrons themselves add 2. With q
  // = 0, p = 1, aI = 1 1, bI = 1 0: 1 + 3 = 4, even, as nothing lies between.
  if (q < p) c += aI[q] + bI[p];
  if (qq < pp) c += aJ[qq] + bJ[pp];
  if (p != q)
    for (int x = std::min(p, q); x <= std::max(p, q); ++x) c += aI[x] + bI[x];
  if (pp != qq)
    for (int x = std::min(pp, qq); x <= std::max(pp, qq); ++x) c += aJ[x] + bJ[x];
  return Parity(c) * CIInt(p, pp, q, qq);
}

int aabbcdSpin(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m) {
  int j, i, l, k;
  TwoPlaces(aI, aJ, m, &j, &i);
  TwoPlaces(bI, bJ, m, &l, &k);
  return (j == l && i == k && aI[j] != bI[j]) ? 1 : 0;
}

int RowDifference(const int32_t *x, const int32_t *y, int m) {
  int d = 0;
  for (int k = 0; k < m; ++k) d += x[k] != y[k];
  return d;
}

double CIElement(int I, int J, int m) {
  const int32_t *aI = &CImicroa[static_cast<size_t>(I) * m], *bI = &CImicrob[static_cast<size_t>(I) * m];
  const int32_t *aJ = &CImicroa[static_cast<size_t>(J) * m], *bJ = &CImicrob[static_cast<size_t>(J) * m];
  const int da = RowDifference(aI, aJ, m), db = RowDifference(bI, bJ, m);
  // Configurations have equal electron counts per spin, so one moved electron shows as two
  // differing places. More than two moved electrons give zero.
  if (da + db == 0) return CIDiagon[I];
  if (da == 2 && db == 0) return aababc(aI, bI, aJ, bJ, m);
  if (da == 0 && db == 2) return babbbc(aI, bI, aJ, bJ, m);
  if (da == 4 && db == 0) return aabacd(aI, bI, aJ, bJ, m);
  if (da == 0 && db == 4) return babbcd(aI, bI, aJ, bJ, m);
  if (da == 2 && db == 2) return aabbcd(aI, bI, aJ, bJ, m);
  return 0.0;
}

void DiagonalElements(int N, int m) {
  for (int t = 0; t < N; ++t) {
    double E;
    DiagonalElement(&CImicroa[static_cast<size_t>(t) * m], &CImicrob[static_cast<size_t>(t) * m], HFEigen.data(), m,
                    &E);
    CIDiagon[t] = E - CIEref;
  }
}

void AssembleCIMatrix(int N, int m) {
  const auto n = static_cast<size_t>(N);
  CIMatrix.assign(n * n, 0.0);
  const double pairs = 0.5 * N * (N + 1.0);
  long last = -1;
  for (int t = 0; t < N; ++t) {
    for (int u = 0; u <= t; ++u) {
      const double v = CIElement(t, u, m);
      CIMatrix[t * n + u] = v;
      CIMatrix[u * n + t] = v;
    }
    // Row t completes (t + 1)(t + 2) / 2 elements of the triangle: for N = 4, 3 of 10 after t = 1.
    CIProgress(N, 0.5 * (t + 1.0) * (t + 2.0), pairs, last);
  }
}

void SpinPartners(int N, int m) {
  const auto n = static_cast<size_t>(N);
  CIab.assign(n * n, 0);
  const double dn = CINa - CINb;
  for (int t = 0; t < N; ++t) {
    const int32_t *aI = &CImicroa[t * static_cast<size_t>(m)], *bI = &CImicrob[t * static_cast<size_t>(m)];
    double s = 0;
    for (int k = 0; k < m; ++k) s += aI[k] * bI[k];
    CISpin[t] = s - dn * dn / 4;
    int count = 1;
    for (int u = 0; u < t; ++u) {
      const int32_t *aJ = &CImicroa[u * static_cast<size_t>(m)], *bJ = &CImicrob[u * static_cast<size_t>(m)];
      if (RowDifference(aI, aJ, m) != 2 || RowDifference(bI, bJ, m) != 2) continue;
      // Partners are listed only for u < t, so a pair appears once; StateSpinSquared makes up for
      // it with the factor 2.
      if (aabbcdSpin(aI, bI, aJ, bJ, m)) CIab[count++ * n + t] = u;
    }
    CIab[t] = count;
  }
}

double StateSpinSquared(const double *c, int N) {
  const auto n = static_cast<size_t>(N);
  // Expects normalised c. For 10/01 and 01/10 with equal coefficients 1/sqrt(2), X = 1 + 2 * 0.5 =
  // 2, a triplet; opposite signs give 0, a singlet.
  double X = (CINa + CINb) / 2.0;
  for (int u = 0; u < N; ++u) {
    X -= CISpin[u] * c[u] * c[u];
    for (int r = 1; r < CIab[u]; ++r) X += 2 * c[u] * c[CIab[r * n + u]];
  }
  // A singlet's sum may fall below zero by rounding; S(S+1) is never negative.
  return std::max(X, 0.0);
}

double TargetSpinSquared(int multiplicity) {
  static const double kTargets[] = {0, 0.75, 2, 3.75, 6, 8.75, 12};
  return multiplicity >= 1 && multiplicity <= 7 ? kTargets[multiplicity - 1] : -0.5;
}

double KcalPerUnit(int method) { return IsGammaFamily(method) ? 627.509551577 : 23.061; }
