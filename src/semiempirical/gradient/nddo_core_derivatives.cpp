/*
 * Differentiates the electron-core attraction of the NDDO family and MINDO/3 with respect to the
 * atom positions, contracts it with the density, and forms the matching derivatives of the
 * two-electron integrals. MyCoreDerivatives leaves those integral derivatives in the stores for
 * the two-electron terms that follow, while DirectNddoDerivatives uses up each pair's block at
 * once and needs no stores. DirectNddoGradientApplies has to hold before the direct route is
 * taken, because that route walks over all task atoms and works in fixed-size blocks. Where a pair
 * is calculated once, the second atom receives the first one's attraction term with the sign
 * changed.
 */
#include "semiempirical/gradient/nddo_core_derivatives.hpp"

#include <algorithm>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/gradient/nddo_pair_derivatives.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_spd_pair.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/setup/node_split.hpp"

using namespace gradient_detail;

namespace {

constexpr EMD kEmdBufferOverflow = 0x6200;
constexpr int kMINDO3 = 3;

// sum over i, j < n of w(i, j) P(row0 + i, col0 + j) for the symmetric block w given as the packed
// lower triangle e.
double PackedContraction(const double *e, const double *P, size_t Tn, int row0, int col0, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double *pi = P + static_cast<size_t>(row0 + i) * Tn + col0;
    // An off-diagonal element stands for both (i, j) and (j, i), so it multiplies the sum of the
    // two density elements; for n = 2, element (1, 0) meets P(1, 0) + P(0, 1). The diagonal is
    // added once, below.
    for (int j = 0; j < i; ++j) sum += e[Packed(i, j)] * (pi[j] + P[static_cast<size_t>(row0 + j) * Tn + col0 + i]);
    sum += e[Packed(i, i)] * pi[i];
  }
  return sum;
}

}  // namespace

// The method sets the starting width, and one owned atom of this node with more than four orbitals
// raises it to 9. The work arrays have to be sized with the same v that is used here, since
// MyCoreDerivatives clears v x v and v x MaxLocalOrbitals values in them.
int NddoBlockWidth(int method) {
  int v = (method == 4 || method == 7 || method == 10) ? 9 : 4;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView a = TaskAtomAt(G);
    if (a.owns && a.n > v) v = 9;
  }
  return v;
}

// Goes through the ordered pairs (A, B) with A on this node. A pair either adds its contracted
// terms to both accumulators at once, or collects its blocks in wA and wB, which are contracted
// after A's last partner. The accumulators are added to, not cleared.
void MyCoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gxs, double *gys,
                       double *gzs, const int32_t *index) {
  const int method = extra->method;
  const int v = NddoBlockWidth(method);
  const int T = TotalOrbitals, S = SelectedAtoms, M = MaxLocalOrbitals;
  const auto Tn = static_cast<size_t>(T), Mn = static_cast<size_t>(M);
  // Columns of the density count over all orbitals and rows only over this node's, so a local row
  // r belongs to column first + r. icolbegin counts from 1: a node that begins at orbital 1 has
  // first = 0.
  const int first = task->icolbegin - 1;
  // The previous contents of s, fa and paold1 are overwritten, so nothing still needed may be in
  // them when this runs.
  double *wA[3] = {s.data(), fa.data(), paold1.data()};
  double *wB[3] = {dhdx.data(), dhdy.data(), dhdz.data()};
  double *acc[3] = {ax, ay, az};
  // The real size is known only when the caller passes the process-wide store; for another buffer
  // CoulombBuffer is taken as its length, so such a buffer must hold at least that many values.
  const size_t capacity = gx.data() == gxs ? gx.size() : static_cast<size_t>(CoulombBuffer);

  if (debug) {
    const long msglength = (static_cast<long>(LocalOrbitals) * LocalOrbitals + 2) * 8;
    FormatTo(debugbuff, sizeof debugbuff, "msglength = %ld atombegin = %ld atomend = %ld", msglength,
             task->iatbegin, task->iatend);
    DebugPrint(debugbuff);
    for (int i = 0; i < myjob->m; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "buffer= %.10f", ptot[i]);
      DebugPrint(debugbuff);
    }
  }

  // Positions count from 1, so slot 0 stays unused.
  std::vector<TaskAtomView> atoms(static_cast<size_t>(S) + 1);
  for (int pos = 1; pos <= S; ++pos) atoms[static_cast<size_t>(pos)] = TaskAtomAt(pos);
  AttractionDerivatives e;
  double ri[22], drix[22], driy[22], driz[22];
  const bool direct = !debug && method != kMINDO3;
  // Local row of A's first orbital. It is built up from the orbital counts of the owned atoms
  // already passed, so these atoms must follow one another in the density without gaps.
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    // Clearing for each A matters twice: no earlier atom's blocks leak in, and pairs handled by
    // the shortcut below leave zeros here, so the contraction at the end of the turn doesn't count
    // them again.
    for (int k = 0; k < 3; ++k) {
      std::fill(wA[k], wA[k] + v * v, 0.0);
      std::fill(wB[k], wB[k] + v * Mn, 0.0);
    }
    for (int pos = 1; pos <= S; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      // The limit is on the squared distance, so 1e-6 corresponds to a separation of 1e-3 A.
      // Written as a negated comparison, the test also skips a pair whose distance is not a
      // number.
      if (!B.owns || B.number == A.number || !(Distance2(A.xyz, B.xyz) > 1e-6)) continue;
      const int offset = index[static_cast<size_t>(G - task->iatbegin) * S + (pos - 1)];
      // Offset of the block (B, A), formed when B was the first atom; -1 says that there is none
      // to reuse, as for a partner that comes later than A or for MINDO/3.
      const int reverse = (method == kMINDO3 || pos > G)
                              ? -1
                              : index[static_cast<size_t>(pos - task->iatbegin) * S + (G - 1)];
      // Number of values the pair will occupy: MINDO/3 has one per pair, the others one for each
      // pair of distributions. Two atoms with four orbitals have 10 distributions each and take
      // 100 values, so an offset of 950 in a store of 1000 stops the job before anything is
      // written.
      const size_t block = method == kMINDO3 ? 1
                                             : static_cast<size_t>(std::max(
                                                   1, NddoDistributions(A.par->natorb) * NddoDistributions(B.par->natorb)));
      if (offset < 0 || static_cast<size_t>(offset) + block > capacity) {
        szErrorFileGlobal = "corederi";
        _Error(kEmdBufferOverflow);
      }
      int count = offset;
      // Outside the debug listing, which shows every atom's summed blocks, a pair of atoms with s
      // and p orbitals within the node is calculated once, when A comes first: its terms depend
      // on A - B only, so B's are A's with the sign changed, and the block of (B, A) is the
      // negated transpose of that of (A, B).
      if (direct && A.par->natorb <= 8 && B.par->natorb <= 8 && pos <= task->iatend && pos >= task->iatbegin) {
        // The attraction terms of this pair were added to both atoms when B came first, so only
        // the block of integral derivatives is still to be filled. Adding e here as well would
        // count the pair twice.
        if (pos < G) {
          if (reverse >= 0)
            dwValues(*A.par, *B.par, gxs + offset, gys + offset, gzs + offset, reverse, &count);
          else
            CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, gxs + offset, gys + offset, gzs + offset, &count,
                              e, ri, drix, driy, driz, 1e10, -1);
          continue;
        }
        CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, gxs + offset, gys + offset, gzs + offset, &count, e,
                          ri, drix, driy, driz, 1e10, -1);
        const int nA = std::min(A.n, v), nB = std::min(B.n, v);
        const int NB = B.first - first;
        for (int k = 0; k < 3; ++k) {
          // Both contractions are derivatives with respect to A: e.a belongs to the distributions
          // on A, e.b to those on B.
          const double S = PackedContraction(e.a[k], ptot, Tn, oA, first + oA, nA) +
                           PackedContraction(e.b[k], ptot, Tn, NB, first + NB, nB);
          acc[k][G - task->iatbegin] += S;
          acc[k][pos - task->iatbegin] -= S;
        }
        continue;
      }
      // Reached by MINDO/3, the debug listing, atoms with d orbitals and partners outside the
      // node. Each atom of the node gets its derivative in its own turn as A, so nothing is
      // subtracted from the partner here.
      if (A.par->natorb <= 8 && B.par->natorb <= 8)
        CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, gxs + offset, gys + offset, gzs + offset, &count, e,
                          ri, drix, driy, driz, 1e10, reverse);
      else
        NddoD2C2EDerivative(*A.par, *B.par, A.xyz, B.xyz, &count, e.a[0], e.a[1], e.a[2], e.b[0], e.b[1], e.b[2],
                            gxs + offset, gys + offset, gzs + offset, reverse);
      const int nA = std::min(A.n, v), nB = std::min(B.n, v);
      const int NB = B.first - first;
      // The packed triangles are spread to full squares, the diagonal going in once. A's square
      // sums over the partners, whereas each partner's square keeps its own columns, starting at
      // NB, in the rows of wB; the contraction below reads them at the same place.
      for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < nA; ++i)
          for (int j = 0; j <= i; ++j) {
            const double x = e.a[k][Packed(i, j)];
            wA[k][i * v + j] += x;
            if (i != j) wA[k][j * v + i] += x;
          }
        for (int i = 0; i < nB; ++i)
          for (int j = 0; j <= i; ++j) {
            const double x = e.b[k][Packed(i, j)];
            wB[k][i * Mn + NB + j] += x;
            if (i != j) wB[k][j * Mn + NB + i] += x;
          }
      }
    }

    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivatives of E-N(Atom %ld) Interaction", G);
      DebugPrint(debugbuff);
      const int sp = molorb->icolsp[static_cast<size_t>(G - 1)] - molorb->icolb[static_cast<size_t>(G - 1)] + 1;
      const char *titles[3] = {"dh/dx", "dh/dy", "dh/dz"};
      for (int k = 0; k < 3; ++k) {
        DebugPrint(titles[k]);
        PrintMatrix(wA[k], v, sp);
      }
      for (int k = 0; k < 3; ++k) {
        DebugPrint(titles[k]);
        PrintMatrix(wB[k], M, v);
      }
    }

    // A's own block, then every partner's block, contracted with the total density.
    const int i = G - task->iatbegin;
    // Partners that were skipped or took the shortcut still have zero columns in wB, so the loop
    // needs no second distance test.
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int mu = 0; mu < std::min(A.n, v); ++mu) {
        const double *p = ptot + static_cast<size_t>(oA + mu) * Tn + first + oA;
        for (int nu = 0; nu < std::min(A.n, v); ++nu) sum += p[nu] * wA[k][mu * v + nu];
      }
      for (int pos = 1; pos <= S; ++pos) {
        const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
        if (!B.owns) continue;
        const int NB = B.first - first, nB = std::min(B.n, v);
        for (int lam = 0; lam < nB; ++lam) {
          const double *p = ptot + static_cast<size_t>(NB + lam) * Tn + first + NB;
          const double *w = wB[k] + lam * Mn + NB;
          for (int sig = 0; sig < nB; ++sig) sum += p[sig] * w[sig];
        }
      }
      acc[k][i] += sum;
    }
    // Atoms without ownership leave the loop before this point and so take up no rows.
    oA += A.n;
  }

  if (debug) {
    DebugPrint("Derivatives of Core Hamitonian Matrix");
    LogPrint("Atom      dE/dx        dE/dy        dE/dz");
    for (int G = task->iatbegin; G <= task->iatend; ++G) {
      const int i = G - task->iatbegin;
      FormatTo(debugbuff, sizeof debugbuff, "  %4d    %.10f   %.10f   %.10f", i + 1, ax[i], ay[i], az[i]);
      LogPrint(debugbuff);
    }
  }
}

// The direct route credits both atoms of a pair in one visit, so one node must hold all positions.
// Both counts are tested because natorb belongs to the parameters from which the block is formed,
// while n bounds the loops that fill the ten-element arrays: 4 orbitals give 4 * 5 / 2 = 10
// distributions.
bool DirectNddoGradientApplies(int method) {
  if (debug || method == kMINDO3 || !IsNddoProper(method)) return false;
  if (task->iatbegin != 1 || task->iatend != SelectedAtoms) return false;
  for (int pos = 1; pos <= SelectedAtoms; ++pos) {
    const TaskAtomView a = TaskAtomAt(pos);
    if (a.owns && (a.par->natorb > 4 || a.n > 4)) return false;  // the pair blocks hold 10 x 10
  }
  return true;
}

// Requires DirectNddoGradientApplies and at most two spin densities, the number pA and pB have
// room for. The results are added to core and twoElectron, which the caller must have initialised.
void DirectNddoDerivatives(const double *ptot, const double *const *spin, int spins, double *const core[3],
                           double *const twoElectron[3]) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(TotalOrbitals);
  const int first = task->icolbegin - 1;
  std::vector<TaskAtomView> atoms(static_cast<size_t>(S) + 1);
  for (int pos = 1; pos <= S; ++pos) atoms[static_cast<size_t>(pos)] = TaskAtomAt(pos);
  AttractionDerivatives e;
  double ri[22], drix[22], driy[22], driz[22];
  double block[3][100];
  // Per atom and density: h(mu, nu) P(mu, nu) over its distributions, h = 1/2 on the diagonal
  // and 1 off it, for the total density and each spin density.
  double dA[10], dB[10], pA[2][10], pB[2][10];
  // Only the lower triangle is read, so P has to be symmetric. For n = 2 the output is P(0, 0) /
  // 2, P(1, 0), P(1, 1) / 2; twice a sum over these weights equals the sum over the full square.
  const auto Weighted = [&](const double *P, int row, int col, int n, double *out) {
    int k = 0;
    for (int mu = 0; mu < n; ++mu)
      for (int nu = 0; nu <= mu; ++nu, ++k)
        out[k] = (mu == nu ? 0.5 : 1.0) * P[static_cast<size_t>(row + mu) * Tn + col + nu];
  };
  for (int G = 1; G <= S; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    const int rA = A.first - first, nA = A.n;
    Weighted(ptot, rA, A.first, nA, dA);
    for (int p = 0; p < spins; ++p) Weighted(spin[p], rA, A.first, nA, pA[p]);
    // Starting after G visits each pair once, which is why both atoms are updated in the body.
    for (int pos = G + 1; pos <= S; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      if (!B.owns || B.number == A.number || !(Distance2(A.xyz, B.xyz) > 1e-6)) continue;
      const int rB = B.first - first, nB = B.n;
      int count = 0;
      CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, block[0], block[1], block[2], &count, e, ri, drix,
                        driy, driz, 1e10, -1);
      const int i = G - 1, j = pos - 1;
      for (int k = 0; k < 3; ++k) {
        const double c = PackedContraction(e.a[k], ptot, Tn, rA, A.first, nA) +
                         PackedContraction(e.b[k], ptot, Tn, rB, B.first, nB);
        core[k][i] += c;
        core[k][j] -= c;
      }
      Weighted(ptot, rB, B.first, nB, dB);
      for (int p = 0; p < spins; ++p) Weighted(spin[p], rB, B.first, nB, pB[p]);
      for (int p = 0; p < spins; ++p) {
        const double *P = spin[p];
        const auto at = [&](int mu, int lam) { return P[static_cast<size_t>(rA + mu) * Tn + B.first + lam]; };
        // Exchange: S = -2 sum h (P(nu, sig) P(mu, lam) + P(nu, lam) P(mu, sig)) with the weights
        // of the distributions; A gains S, B loses it.
        double X[3] = {0.0, 0.0, 0.0};
        // Coulomb: A's distributions weighted with A's spin density see B's total density, and
        // B's with B's spin density see A's total density through the negated transpose.
        double CA[3] = {0.0, 0.0, 0.0}, CB[3] = {0.0, 0.0, 0.0};
        // n must step exactly as the block is laid out, with B's distributions running fastest:
        // for four orbitals on B, a = 2 and b = 3 give n = 23.
        int n = 0, a = 0;
        for (int mu = 0; mu < nA; ++mu)
          for (int nu = 0; nu <= mu; ++nu, ++a) {
            int b = 0;
            for (int lam = 0; lam < nB; ++lam)
              for (int sig = 0; sig <= lam; ++sig, ++n, ++b) {
                // With mu = nu and lam = sig, c is 0.25 and t is 0.25 * 2 P(mu, lam)^2; the factor
                // -2 below turns this into -P(mu, lam)^2, the single term that the full sum
                // contains.
                const double c = (mu == nu ? 0.5 : 1.0) * (lam == sig ? 0.5 : 1.0);
                const double t = c * (at(nu, sig) * at(mu, lam) + at(nu, lam) * at(mu, sig));
                const double ca = pA[p][a] * dB[b], cb = dA[a] * pB[p][b];
                for (int k = 0; k < 3; ++k) {
                  const double h = block[k][n];
                  X[k] += h * t;
                  CA[k] += h * ca;
                  CB[k] += h * cb;
                }
              }
          }
        // The factor 4 undoes the half weights of both atoms' distributions, 2 for each. CA and CB
        // can differ for one spin density, but their totals over the spins agree when the spin
        // densities add up to ptot.
        for (int k = 0; k < 3; ++k) {
          twoElectron[k][i] += -2.0 * X[k] + 4.0 * CA[k];
          twoElectron[k][j] += 2.0 * X[k] - 4.0 * CB[k];
        }
      }
    }
  }
}
