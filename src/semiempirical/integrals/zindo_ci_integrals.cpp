/*
 * Evaluates one two-electron integral over molecular orbitals as a two-centre sum over gamma rows
 * plus a one-centre sum. The second loop has the half-contracted block of one atom built in ab and
 * contracts it with ci and cj before the next atom overwrites it. Rows of g are local to the node,
 * while its columns and the coefficient vectors are global, so row indices shift by icolbegin - 1.
 */
#include "semiempirical/integrals/zindo_ci_integrals.hpp"

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/integrals/slater_work.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

bool Skipped(int position) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(position - 1)] - 1)].atnum < 1; }
int First(int position) { return molorb->icolb[static_cast<size_t>(position - 1)] - 1; }
// icolb and icole are 1-based and inclusive: 5 and 8 give First = 4 and a count of 4.
int Count(int position) { return molorb->icole[static_cast<size_t>(position - 1)] - First(position); }

}  // namespace

void ZINDOCIOneCenterIntegral(int position, int diag, const double *ck, const double *cl, const double *g) {
  const int n = Count(position) < 9 ? Count(position) : 9;
  const int f = First(position);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ab[i][j] = 0.0;
  const double F0ss = g[diag];
  if (n == 1) {
    ab[0][0] = F0ss * ck[f] * cl[f];
    return;
  }
  // diag = k (T + 1) + the node's first column, k the atom's first local orbital.
  const int shift = task->icolbegin - 1;
  double W[2025];
  // The division recovers k from diag: with T = 6, shift = 2 and k = 1, diag is 9 and (9 - 2) / 7
  // gives 1 again.
  ZindoOneCentreBlock(TaskAtomParam(position - 1), n, g, TotalOrbitals, (diag - shift) / (TotalOrbitals + 1), shift, W);
  double rs[45];
  // W has one column for both orders of la and si, so an off-diagonal distribution must carry the
  // sum of both products.
  for (int la = 0; la < n; ++la)
    for (int si = 0; si <= la; ++si)
      rs[Dist(la, si)] = la == si ? ck[f + la] * cl[f + la] : ck[f + la] * cl[f + si] + ck[f + si] * cl[f + la];
  const int distributions = Dist(n - 1, n - 1) + 1;
  for (int mu = 0; mu < n; ++mu)
    for (int nu = 0; nu <= mu; ++nu) {
      const double *w = W + Dist(mu, nu) * 45;
      double t = 0.0;
      for (int d = 0; d < distributions; ++d) t += w[d] * rs[d];
      ab[mu][nu] = ab[nu][mu] = t;
    }
}

int ZINDOCIIntegrals(const double *ci, const double *cj, const double *ck, const double *cl, const double *g,
                     double *result) {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  const int firstRow = task->icolbegin - 1;
  double twoCentre = 0.0;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (Skipped(u)) continue;
    const int a0 = First(u), na = Count(u);
    for (int R = 1; R <= SelectedAtoms; ++R) {
      if (Skipped(R) || task->indexreal[static_cast<size_t>(R - 1)] == task->indexreal[static_cast<size_t>(u - 1)])
        continue;
      const int b0 = First(R), nb = Count(R);
      for (int mu = a0; mu < a0 + na; ++mu) {
        const double *row = g + static_cast<size_t>(mu - firstRow) * T;
        double s = 0.0;
        for (int nu = b0; nu < b0 + nb; ++nu) s += ck[nu] * cl[nu] * row[nu];
        twoCentre += ci[mu] * cj[mu] * s;
      }
    }
  }
  double oneCentre = 0.0;
  int diag = firstRow;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (Skipped(u)) continue;
    const int f = First(u), n = Count(u) < 9 ? Count(u) : 9;
    ZINDOCIOneCenterIntegral(u, diag, ck, cl, g);
    for (int mu = 0; mu < n; ++mu)
      for (int nu = 0; nu < n; ++nu) oneCentre += ci[f + mu] * cj[f + nu] * ab[mu][nu];
    // diag moves down the diagonal by the atom's full orbital count, not by the capped n, or later
    // atoms would read the wrong gammas.
    diag += Count(u) * (static_cast<int>(T) + 1);
  }
  *result = twoCentre + oneCentre;
  return 1;
}
