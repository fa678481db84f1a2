// The dipole operator between CI configurations: point charges at the atoms plus each atom's sp
// and pd hybrid terms, relative to fMassCenter, in atomic units.
#include <algorithm>
#include <cstring>

#include "lib/util/edition.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

constexpr double kHybridToBohr = 0.19672647151400693;

// One atom of the quantum region as the dipole sums see it.
struct DipoleAtom {
  int first = 0;     // first basis orbital (0-based)
  int count = 0;     // orbitals
  bool p = false, d = false;
  double sp = 0, pd = 0;  // charge separations, bohr
  double core = 0;
  double delta[3] = {};   // position relative to fMassCenter, working length unit
};

// Collects the atoms of the task's range, turning 1-based positions and orbital numbers into
// 0-based ones. Entries with an atomic number below 1 are left out, so the result may be shorter
// than the range.
std::vector<DipoleAtom> Atoms() {
  std::vector<DipoleAtom> out;
  const int method = extra->method;
  // In this case the hybrid tables are indexed by the atom's position in the task, otherwise by
  // its element.
  const bool byPosition = IsPelmoEdition() && (method == 1 || method == 2 || method == 5);
  for (int i = task->iatbegin - 1; i <= task->iatend - 1; ++i) {
    const AtomRecord &A = atom[task->indexreal[i] - 1];
    const int Z = A.atnum;
    if (Z < 1) continue;
    DipoleAtom a;
    a.first = molorb->icolb[i] - 1;
    // icole is the last orbital, inclusive: icolb = 5, icolsp = 8, icole = 13 gives first = 4,
    // count = 9, with both p and d present.
    a.count = molorb->icole[i] - molorb->icolb[i] + 1;
    a.p = molorb->icolsp[i] > molorb->icolb[i];
    a.d = molorb->icole[i] > molorb->icolsp[i];
    const size_t r = static_cast<size_t>(byPosition ? i : Z - 1);
    // An index beyond the table leaves the separation at 0, so the atom has no such hybrid term.
    if (r < HybridParam->sp.size()) a.sp = kHybridToBohr * HybridParam->sp[r];
    if (r < HybridParam->pd.size()) a.pd = kHybridToBohr * HybridParam->pd[r];
    a.core = com_core[Z - 1];
    const double *x = &datom[3 * static_cast<size_t>(task->indexreal[i] - 1)];
    for (int c = 0; c < 3; ++c) a.delta[c] = x[c] - fMassCenter[c];
    out.push_back(a);
  }
  return out;
}

// Scales only the position-dependent terms. The hybrid separations were already converted in Atoms
// and must not be multiplied by it again.
double UnitFactor(int method) {
  if (IsNddoFamily(method)) return 1.889725985;
  if (IsGammaFamily(method)) return 1.0;
  return 0.0;
}

// The pd hybrid vector of an atom whose s orbital is o, with P(i, j) a symmetric pair function.
template <class F>
void PdTerm(int o, const F &P, double out[3]) {
  // The formulas fix the order of the d orbitals: z2, xz, yz, x2-y2, xy after s and the three p.
  // Another order in the basis would mix up the components.
  const int px = o + 1, py = o + 2, pz = o + 3, d1 = o + 4, d2 = o + 5, d3 = o + 6, d4 = o + 7, d5 = o + 8;
  out[0] = P(d5, py) + P(d4, px) + P(d2, pz) - 0.5773503 * P(d1, px);
  out[1] = P(d5, px) - P(d4, py) + P(d3, pz) - 0.5773503 * P(d1, py);
  out[2] = P(d3, py) + P(d2, px) + 1.1547005 * P(d1, pz);
}

}  // namespace

// Works in three stages: the fixed contributions of the cores and the frozen orbitals, a table mu
// of dipoles between active orbitals, then the configuration matrices from that table. C and H
// hold one orbital per T consecutive values.
int TwoSlaterExpect(const double *, const double *, const double *C, const double *H, const int32_t *a,
                    const int32_t *b, int m, int N, double *dx, double *dy, double *dz, int T, int NO, int o,
                    double core[3], double frozen[3]) {
  const auto Tn = static_cast<size_t>(T);
  const int method = extra->method;
  const double D = UnitFactor(method);
  const std::vector<DipoleAtom> atoms = Atoms();

  // The doubly occupied orbitals below the active space: the first NO - o energy positions.
  // Taken by position rather than by an energy range, so degenerate levels that straddle the
  // active space are not counted twice.
  const int nCore = std::clamp(NO - o, 0, T);
  std::vector<const double *> coreVectors;
  for (int k = 0; k < nCore; ++k) {
    // order translates an energy position into the orbital's index in C; a position it does not
    // cover is used as the index itself.
    const int w = static_cast<size_t>(k) < MAOResults->order.size() ? MAOResults->order[k] : k;
    coreVectors.push_back(C + static_cast<size_t>(w) * Tn);
  }
  // Density matrix element of the frozen orbitals, two electrons in each, summed on demand instead
  // of storing a T x T matrix.
  auto P = [&coreVectors](int i, int j) {
    double v = 0;
    for (const double *c : coreVectors) v += 2 * c[i] * c[j];
    return v;
  };
  double rowCore[3] = {}, rowElec[3] = {}, rowSp[3] = {}, rowPd[3] = {};
  for (const DipoleAtom &A : atoms) {
    double q = 0;
    // The electron count of the atom is the plain sum of diagonal elements, with no overlap terms
    // between orbitals.
    for (int k = 0; k < A.count; ++k) q += P(A.first + k, A.first + k);
    for (int c = 0; c < 3; ++c) {
      rowCore[c] += A.core * A.delta[c];
      rowElec[c] -= q * A.delta[c];
    }
    // The 2 covers both the (s, p) and the (p, s) element of the symmetric density; the minus sign
    // is the electron charge.
    if (A.p)
      for (int c = 0; c < 3; ++c) rowSp[c] += -2 * A.sp * P(A.first + 1 + c, A.first);
    if (A.d) {
      double v[3];
      PdTerm(A.first, P, v);
      for (int c = 0; c < 3; ++c) rowPd[c] += -2 * A.pd * v[c];
    }
  }
  // The two parts stay apart because frozen goes into the matrix diagonals below, while core is
  // added later by OscillatorStrength, and only for the dipole of a state.
  for (int c = 0; c < 3; ++c) {
    core[c] = D * rowCore[c];
    frozen[c] = D * rowElec[c] + rowSp[c] + rowPd[c];
  }

  // Dipole of every pair of active orbitals.
  const auto M = static_cast<size_t>(m);
  // Entry (Q, R) has its x, y, z at (Q * M + R) * 3, and both triangles are filled, so lookups
  // need not order the pair. The electron's negative charge is already included.
  std::vector<double> mu(M * M * 3, 0.0);
  for (int Q = 0; Q < m; ++Q)
    for (int R = 0; R <= Q; ++R) {
      const double *hQ = H + Q * Tn, *hR = H + R * Tn;
      double v[3] = {};
      for (const DipoleAtom &A : atoms) {
        double tau = 0;
        for (int k = 0; k < A.count; ++k) tau += hQ[A.first + k] * hR[A.first + k];
        for (int c = 0; c < 3; ++c) v[c] -= D * tau * A.delta[c];
        const int s = A.first;
        if (A.p)
          for (int c = 0; c < 3; ++c) v[c] -= A.sp * (hQ[s] * hR[s + 1 + c] + hQ[s + 1 + c] * hR[s]);
        if (A.d) {
          double t[3];
          // This pair function already adds both orders of i and j, so the factor 2 of the frozen
          // part must not appear here.
          PdTerm(s, [hQ, hR](int i, int j) { return hQ[i] * hR[j] + hQ[j] * hR[i]; }, t);
          for (int c = 0; c < 3; ++c) v[c] -= A.pd * t[c];
        }
      }
      for (int c = 0; c < 3; ++c) mu[(Q * M + R) * 3 + c] = mu[(R * M + Q) * 3 + c] = v[c];
    }

  const auto n = static_cast<size_t>(N);
  double *d[3] = {dx, dy, dz};
  for (int u = 0; u < N; ++u) {
    const int32_t *au = a + u * M, *bu = b + u * M;
    for (int v = 0; v < u; ++v) {
      const int32_t *av = a + v * M, *bv = b + v * M;
      const int da = RowDifference(au, av, m), db = RowDifference(bu, bv, m);
      double val[3] = {};
      // A one-electron operator couples configurations only when a single electron has moved,
      // which shows as two differing places in one spin row.
      if (da + db == 2) {
        const int32_t *x = da == 2 ? au : bu, *y = da == 2 ? av : bv;
        int Q = -1, R = -1;
        for (int k = 0; k < m; ++k)
          if (x[k] != y[k]) (Q < 0 ? Q : R) = k;
        int c = 0;
        for (int k = Q + 1; k < R; ++k) c += au[k] + bu[k];
        // Same sign rule as in the Hamiltonian elements, which must agree or the CI vectors would
        // combine with wrong signs. A beta move from orbital 0 to 1 with an alpha in 1 gives c = 1
        // and sign -1.
        c += da == 2 ? bu[Q] : au[R];
        const double sign = (c & 1) ? -1.0 : 1.0;
        for (int e = 0; e < 3; ++e) val[e] = sign * mu[(Q * M + R) * 3 + e];
      }
      // Uncoupled pairs get an explicit zero, so the output matrices need no clearing beforehand.
      for (int e = 0; e < 3; ++e) d[e][u * n + v] = d[e][v * n + u] = val[e];
    }
    // The diagonal starts from the frozen electrons and adds each active orbital's dipole once per
    // electron in it, twice when doubly occupied.
    double diag[3] = {frozen[0], frozen[1], frozen[2]};
    for (int h = 0; h < m; ++h) {
      const int nh = au[h] + bu[h];
      if (nh == 0) continue;
      for (int e = 0; e < 3; ++e) diag[e] += nh * mu[(h * M + h) * 3 + e];
    }
    for (int e = 0; e < 3; ++e) d[e][u * n + u] = diag[e];
  }
  return N;
}

DipoleElements NonZeroDipoles(const double *dx, const double *dy, const double *dz, int N) {
  const auto n = static_cast<size_t>(N);
  DipoleElements d;
  d.rowStart.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const double *rx = dx + i * n, *ry = dy + i * n, *rz = dz + i * n;
    for (size_t j = 0; j < n; ++j)
      if (rx[j] != 0.0 || ry[j] != 0.0 || rz[j] != 0.0) {
        d.column.push_back(static_cast<int32_t>(j));
        d.x.push_back(rx[j]);
        d.y.push_back(ry[j]);
        d.z.push_back(rz[j]);
      }
    d.rowStart[i + 1] = d.column.size();
  }
  return d;
}

void OscillatorStrength(const double *c1, const double *c2, const DipoleElements &d, int N, double *x, double *y,
                        double *z, int flag, const double core[3]) {
  const auto n = static_cast<size_t>(N);
  double sx = 0, sy = 0, sz = 0;
  for (size_t i = 0; i < n; ++i) {
    if (c1[i] == 0.0) continue;
    double tx = 0, ty = 0, tz = 0;
    for (size_t k = d.rowStart[i]; k < d.rowStart[i + 1]; ++k) {
      const double c = c2[d.column[k]];
      tx += c * d.x[k];
      ty += c * d.y[k];
      tz += c * d.z[k];
    }
    sx += c1[i] * tx;
    sy += c1[i] * ty;
    sz += c1[i] * tz;
  }
  if (flag == 0) {
    sx += core[0];
    sy += core[1];
    sz += core[2];
  }
  *x = sx;
  *y = sy;
  *z = sz;
}
