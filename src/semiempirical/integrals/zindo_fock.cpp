/*
 * Builds the Fock matrix of one spin on top of the core Hamiltonian already in F. FormZINDOFock
 * adds the terms between different atoms from the gamma matrix, then calls ZINDOOneCenterFock,
 * which expands each atom's full integral block and contracts it with the atom's own density
 * blocks. Both add to F, so a repeated call without restoring the core Hamiltonian would count the
 * repulsion twice. GuessZINDOFock stands apart and sets only a start diagonal.
 */
#include "semiempirical/integrals/zindo_fock.hpp"

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/node_split.hpp"

namespace {

constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// position is 0-based here, while the atom number found in indexreal is 1-based.
bool Skipped(int position) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(position)] - 1)].atnum < 1; }
int Orbitals(int position) { return TaskAtomParam(position).natorb; }

}  // namespace

void FormZINDOFock(double *F, const double *ptot, const double *Psame, const double *g, int n) {
  if (debug) DebugPrint("entering ZINDOFormFock");
  const size_t N = static_cast<size_t>(n);
  for (int a = task->iatbegin - 1, ra = 0; a < task->iatend; ++a) {
    if (Skipped(a)) continue;
    const int na = Orbitals(a);
    for (int i = 0; i < na; ++i) {
      const size_t row = static_cast<size_t>(ra + i) * N;
      double *f = F + row;
      const double *p = Psame + row, *gamma = g + row;
      double coulomb = 0.0;
      for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
        if (Skipped(b)) continue;
        const int nb = Orbitals(b);
        if (task->indexreal[static_cast<size_t>(b)] != task->indexreal[static_cast<size_t>(a)]) {
          for (int j = cb; j < cb + nb; ++j) {
            // Exchange changes the element between the two orbitals itself; the Coulomb part is
            // summed over j and reaches only the diagonal.
            f[j] -= p[j] * gamma[j];
            coulomb += ptot[static_cast<size_t>(j) * N + j] * gamma[j];
          }
        }
        cb += nb;
      }
      f[task->icolbegin - 1 + ra + i] += coulomb;
    }
    ra += na;
  }
  ZINDOOneCenterFock(F, ptot, Psame, g, n);
  if (debug) {
    DebugPrint("Fock Matrix in ZINDOFormFock");
    PrintMatrix(F, n, LocalOrbitals);
  }
}

void ZINDOOneCenterFock(double *F, const double *ptot, const double *Psame, const double *g, int n) {
  const size_t N = static_cast<size_t>(n);
  const int shift = task->icolbegin - 1;
  double W[2025];
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    if (Skipped(a)) continue;
    // Nine orbitals fill the local 9 x 9 copies and the 45 packed pairs of W; k still advances by
    // the uncapped count below.
    const int m = Orbitals(a) < 9 ? Orbitals(a) : 9;
    const size_t c0 = static_cast<size_t>(shift + k);
    const auto at = [&](const double *M, int i, int j) { return M[static_cast<size_t>(k + i) * N + c0 + j]; };
    if (m == 1) {
      // With one orbital, Coulomb and exchange share a single integral: a total density of 1 with
      // 0.5 in this spin adds 0.5 gss.
      const double gss = at(g, 0, 0);
      F[static_cast<size_t>(k) * N + c0] += (at(ptot, 0, 0) - at(Psame, 0, 0)) * gss;
    } else {
      ZindoOneCentreBlock(TaskAtomParam(a), m, g, n, k, shift, W);
      double Pt[9][9], Ps[9][9];
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) Pt[i][j] = at(ptot, i, j), Ps[i][j] = at(Psame, i, j);
      for (int mu = 0; mu < m; ++mu)
        for (int nu = 0; nu < m; ++nu) {
          // A row of W is a packed pair times 45. Coulomb fixes the pair (mu, nu), whereas
          // exchange pairs mu with la and so needs a new row for each la.
          const double *coulomb = W + Dist(mu, nu) * 45;
          double sum = 0.0;
          for (int la = 0; la < m; ++la) {
            const double *exchange = W + Dist(mu, la) * 45;
            for (int si = 0; si < m; ++si)
              sum += Pt[la][si] * coulomb[Dist(la, si)] - Ps[la][si] * exchange[Dist(nu, si)];
          }
          F[static_cast<size_t>(k + mu) * N + c0 + nu] += sum;
        }
    }
    k += Orbitals(a);
  }
  if (debug) {
    DebugPrint("Fock Matrix in ZINDOOneCenterFock");
    PrintMatrix(F, n, LocalOrbitals);
  }
}

void GuessZINDOFock(const double *hdiag, double *F, int n) {
  const int L = LocalOrbitals;
  for (int i = 0; i < L; ++i) {
    const int k = task->icolbegin + i;
    // k is a global number, so the sign pattern does not depend on how orbitals are divided among
    // nodes. hdiag = -0.5 at k = 3 gives -0.2500001; off-diagonal elements of F are not touched.
    const double delta = (k % 4 == 1 || k % 4 == 2) ? 1e-7 : -1e-7;
    F[static_cast<size_t>(i) * n + task->icolbegin - 1 + i] = hdiag[i] / 2 + delta;
  }
  if (debug) {
    DebugPrint("Guess Fock Matrix in GuessZINDOFock");
    PrintMatrix(F, n, L);
  }
}
