/*
 * Applies the two-electron integral matrix between atomic charge distributions to a set of vectors
 * without ever building that matrix whole. MakeCIDistributions fixes the row layout,
 * CIDistributionProducts expands orbital pairs into those rows, and ApplyDistributionIntegrals
 * multiplies by the integrals atom by atom. The two-centre part is read from the SCF store g, in a
 * form that depends on the method family; the one-centre part is formed per atom as a small dense
 * block. The same layout object must be used throughout, and it goes stale when the atoms or their
 * orbitals change.
 */
#include "semiempirical/scf/distribution_integrals.hpp"

#include <algorithm>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// Position of an orbital pair in a packed lower triangle, the same for either order: Dist(2, 1) =
// Dist(1, 2) = 4. Pairs of the first n orbitals fill the first n(n+1)/2 places, so 4 orbitals give
// 10 distributions and 9 give 45, and a smaller set is a prefix of a larger one.
constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

bool Skipped(int position) { return atom[static_cast<size_t>(task->indexreal[position - 1] - 1)].atnum <= 0; }

// First orbital (0-based) and orbital count of the atom at a 1-based task position.
int FirstOrbital(int position) { return molorb->icolb[position - 1] - 1; }
int OrbitalCount(int position) { return molorb->icole[position - 1] - molorb->icolb[position - 1] + 1; }

// The one-centre integrals of an atom with s and p orbitals between its distributions (c x c,
// c = 1 or 10): (ss|ss), (ss|pp), (pp|pp), (pp|p'p'), (sp|sp) and (pp'|pp').
void SpOneCentreBlock(double ss, double sp, double pp, double p2, double hsp, double pp2, int c, double *W) {
  std::fill_n(W, static_cast<size_t>(c) * c, 0.0);
  W[0] = ss;
  if (c < 10) return;
  auto at = [&](int d, int e) -> double & { return W[static_cast<size_t>(d) * c + e]; };
  // With s as 0 and p as 1 to 3, the pp distributions sit at 2, 5, 9, the sp ones at 1, 3, 6 and
  // the pp' ones at 4, 7, 8.
  for (int i = 1; i <= 3; ++i) {
    at(Dist(i, i), Dist(i, i)) = pp;
    at(0, Dist(i, i)) = at(Dist(i, i), 0) = sp;
    at(Dist(i, 0), Dist(i, 0)) = hsp;
    for (int j = 1; j <= 3; ++j)
      if (j != i) {
        at(Dist(i, i), Dist(j, j)) = p2;
        if (j < i) at(Dist(i, j), Dist(i, j)) = pp2;
      }
  }
}

// Copies the leading distributions of a packed 45 x 45 block into the c x c block W.
void FromPacked45(const double *P45, int c, double *W) {
  std::fill_n(W, static_cast<size_t>(c) * c, 0.0);
  // The prefix order of Dist lets a corner of the packed block serve an atom with fewer orbitals.
  const int k = std::min(c, 45);
  for (int d = 0; d < k; ++d)
    for (int e = 0; e < k; ++e) W[static_cast<size_t>(d) * c + e] = P45[d * 45 + e];
}

// The one-centre block of the atom at position u between its c distributions into W. Returns
// false when the atom has no one-centre integrals.
bool OneCentreBlock(int u, int c, int zindoDiag, const double *g, double *W) {
  const int method = extra->method;
  const AtomParams &A = TaskAtomParam(u - 1);
  const int n = OrbitalCount(u);
  double P45[2025];
  if (IsNddoFamily(method)) {
    // Four orbitals or fewer never need the d block, even if the element has d parameters.
    if (n > 4 && A.nddoD) {
      // Formed only for an atom that carries d orbitals.
      double V[58];
      MndoDSlaterCondonValues(A, V);
      MndoDOneCentreBlock(V, P45);
      FromPacked45(P45, c, W);
      return true;
    }
    // W is left unset here, so the caller must not read it after a false return.
    if (!A.kelvo) return false;
    const double *k = A.kelvo;
    // (pp'|pp') is not a separate parameter: it is half the difference of (pp|pp) and (pp|p'p'),
    // so 11 and 10 give 0.5.
    SpOneCentreBlock(k[kGss], k[kGsp], k[kGpp], k[kGp2], k[kHsp], 0.5 * (k[kGpp] - k[kGp2]), n >= 4 ? c : 1, W);
    // With c = 1 only W[0] was written; the fill starts after it to clear the rest of the block.
    if (n < 4) std::fill_n(W + 1, static_cast<size_t>(c) * c - 1, 0.0);
    return true;
  }
  const size_t T = static_cast<size_t>(TotalOrbitals);
  const int firstRow = task->icolbegin - 1, o = FirstOrbital(u);
  if (IsZindo(method)) {
    // P45 has room for the 45 distributions of nine orbitals, hence the cap.
    const int nz = std::min(n, 9);
    if (nz == 1) {
      std::fill_n(W, static_cast<size_t>(c) * c, 0.0);
      W[0] = g[zindoDiag];
      return true;
    }
    const int shift = task->icolbegin - 1;
    // Dividing by T + 1 turns the diagonal index back into a local column: with T = 10 and shift
    // 0, index 44 is column 4.
    ZindoOneCentreBlock(A, nz, g, TotalOrbitals, (zindoDiag - shift) / (TotalOrbitals + 1), shift, P45);
    FromPacked45(P45, c, W);
    return true;
  }
  // CNDO and INDO: F0 the one-centre gamma, the Slater-Condon G1 and F2 of INDO (CNDO takes
  // 0.00001 for both), and for d orbitals the Coulomb integrals gamma(mu, lam) as in the Fock
  // matrix of these methods.
  auto gamma = [&](int mu, int la) { return g[static_cast<size_t>(mu - firstRow) * T + static_cast<size_t>(la)]; };
  const double F0 = gamma(o, o);
  double G1 = 0.00001, F2 = 0.00001;
  if (method == 2) {
    const double *p = A.cindo;
    G1 = p ? p[kG1] : 0.0;
    F2 = p ? p[kG2] : 0.0;
  }
  if (n >= 4) {
    // The three p integrals satisfy the same half-difference relation: F2 = 2.5 gives F0 + 0.4, F0
    // - 0.2 and 0.3. P45 is used here as a 10 x 10 block, which is why it is copied by the loop
    // below and not by FromPacked45.
    SpOneCentreBlock(F0, F0, F0 + 4 * F2 / 25, F0 - 2 * F2 / 25, G1 / 3, 3 * F2 / 25, 10, P45);
    std::fill_n(W, static_cast<size_t>(c) * c, 0.0);
    for (int d = 0; d < 10; ++d)
      for (int e = 0; e < 10; ++e) W[static_cast<size_t>(d) * c + e] = P45[d * 10 + e];
  } else {
    std::fill_n(W, static_cast<size_t>(c) * c, 0.0);
    W[0] = F0;
  }
  // Pairs of s and p orbitals are left out because the block above already covers them; the
  // entries added to here are still zero.
  for (int mu = 0; mu < n; ++mu)
    for (int la = 0; la < n; ++la)
      if (mu >= 4 || la >= 4) W[static_cast<size_t>(Dist(mu, mu)) * c + Dist(la, la)] += gamma(o + mu, o + la);
  return true;
}

// y[0..P) += a x[0..P).
inline void Axpy(double a, const double *x, double *y, int P) {
  for (int k = 0; k < P; ++k) y[k] += a * x[k];
}

}  // namespace

CIDistributions MakeCIDistributions() {
  const int S = SelectedAtoms;
  CIDistributions l;
  l.first.assign(static_cast<size_t>(S) + 1, 0);
  l.orbital.assign(static_cast<size_t>(S), 0);
  l.count.assign(static_cast<size_t>(S), 0);
  for (int u = 1; u <= S; ++u) {
    // A skipped atom gets no orbitals and so an empty row range, which keeps positions and layout
    // in step. Atoms with 4, 1 and 1 orbitals give first = 0, 10, 11, 12 and 12 rows.
    const int n = Skipped(u) ? 0 : OrbitalCount(u);
    l.orbital[u - 1] = FirstOrbital(u);
    l.count[u - 1] = n;
    l.first[u] = l.first[u - 1] + n * (n + 1) / 2;
  }
  l.rows = l.first[S];
  return l;
}

void CIDistributionProducts(const CIDistributions &l, const double *C, int m, std::vector<double> &d) {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  const int P = m * (m + 1) / 2;
  d.assign(static_cast<size_t>(l.rows) * P, 0.0);
  const int S = static_cast<int>(l.count.size());
  for (int u = 0; u < S; ++u) {
    const int o = l.orbital[u], n = l.count[u];
    for (int mu = 0; mu < n; ++mu)
      for (int nu = 0; nu <= mu; ++nu) {
        double *row = &d[static_cast<size_t>(l.first[u] + Dist(mu, nu)) * P];
        for (int p = 0, pq = 0; p < m; ++p) {
          const double *cp = C + static_cast<size_t>(p) * T;
          for (int q = 0; q <= p; ++q, ++pq) {
            const double *cq = C + static_cast<size_t>(q) * T;
            // A pair mu > nu stands for both orders, so both products are added; the diagonal
            // occurs once. For p = q with coefficients 0.6 and 0.8 the rows are 0.36, 0.96 and
            // 0.64, adding up to (0.6 + 0.8)^2 = 1.96.
            row[pq] = mu == nu ? cp[o + mu] * cq[o + mu] : cp[o + mu] * cq[o + nu] + cp[o + nu] * cq[o + mu];
          }
        }
      }
  }
}

void ApplyDistributionIntegrals(const CIDistributions &l, const double *g, const double *in, int P,
                                std::vector<double> &out) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  const size_t T = static_cast<size_t>(TotalOrbitals);
  const int firstRow = task->icolbegin - 1;
  // Cleared before in is read, so in must not point into out. Only the rows of atoms iatbegin to
  // iatend are filled afterwards; the others stay zero.
  out.assign(static_cast<size_t>(l.rows) * P, 0.0);
  auto outRow = [&](int u, int d) { return &out[static_cast<size_t>(l.first[u - 1] + d) * P]; };
  const double *x = in;
  auto inRow = [&](int u, int d) { return x + static_cast<size_t>(l.first[u - 1] + d) * P; };

  // Sum of the diagonal distributions (mu mu) of every atom, for the families whose two-centre
  // integrals are one gamma per atom pair.
  std::vector<double> diagonal;
  // One gamma serves every orbital pair of two atoms, so the diagonal rows of each atom R are
  // summed once and reused for each u.
  if (method == MethodMINDO3) {
    diagonal.assign(static_cast<size_t>(S) * P, 0.0);
    for (int R = 1; R <= S; ++R)
      for (int la = 0; la < l.count[R - 1]; ++la) Axpy(1.0, inRow(R, Dist(la, la)), &diagonal[(R - 1) * static_cast<size_t>(P)], P);
  }

  std::vector<double> W;
  int zindoDiag = firstRow;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (Skipped(u)) continue;
    const int cA = l.first[u] - l.first[u - 1], nA = l.count[u - 1], a0 = l.orbital[u - 1];
    // Two-centre blocks.
    if (IsNddoProper(method)) {
      for (int R = 1; R <= S; ++R) {
        if (!NddoPairHasBlock(u, R)) continue;
        // The block of a pair is stored row by row, cA rows of cB values, so v moves on by cB for
        // each distribution of u.
        const double *v = g + indexg[static_cast<size_t>((u - task->iatbegin) * S + R - 1)];
        const int cB = l.first[R] - l.first[R - 1];
        for (int k = 0; k < cA; ++k, v += cB) {
          double *o = outRow(u, k);
          for (int e = 0; e < cB; ++e)
            if (v[e] != 0.0) Axpy(v[e], inRow(R, e), o, P);
        }
      }
    } else if (method == MethodMINDO3) {
      for (int R = 1; R <= S; ++R) {
        if (!NddoPairHasBlock(u, R)) continue;
        const double gamma = g[indexg[static_cast<size_t>((u - task->iatbegin) * S + R - 1)]];
        for (int mu = 0; mu < nA; ++mu) Axpy(gamma, &diagonal[(R - 1) * static_cast<size_t>(P)], outRow(u, Dist(mu, mu)), P);
      }
    } else {
      for (int R = 1; R <= S; ++R) {
        // The atom's interaction with itself is left to the one-centre block; counting it here too
        // would double it.
        if (Skipped(R) || task->indexreal[R - 1] == task->indexreal[u - 1]) continue;
        const int b0 = l.orbital[R - 1], nB = l.count[R - 1];
        for (int mu = 0; mu < nA; ++mu) {
          // Rows of g are numbered from the node's first orbital, columns over the whole molecule.
          const double *gRow = g + static_cast<size_t>(a0 + mu - firstRow) * T;
          double *o = outRow(u, Dist(mu, mu));
          for (int la = 0; la < nB; ++la) Axpy(gRow[b0 + la], inRow(R, Dist(la, la)), o, P);
        }
      }
    }
    // One-centre block.
    W.resize(static_cast<size_t>(cA) * cA);
    // resize does not clear values left from the previous atom, so W is read only if the block was
    // really filled.
    if (OneCentreBlock(u, cA, zindoDiag, g, W.data()))
      for (int d = 0; d < cA; ++d) {
        double *o = outRow(u, d);
        for (int e = 0; e < cA; ++e)
          if (W[static_cast<size_t>(d) * cA + e] != 0.0) Axpy(W[static_cast<size_t>(d) * cA + e], inRow(u, e), o, P);
      }
    // Moves to the diagonal element of the next atom's first orbital: with T = 6 and four
    // orbitals, from 0 to 28 = 4 * 6 + 4. Skipped atoms never get here, so they must not occupy
    // columns of g.
    zindoDiag += OrbitalCount(u) * (static_cast<int>(T) + 1);
  }
}

