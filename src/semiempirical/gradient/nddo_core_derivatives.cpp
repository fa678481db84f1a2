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
    for (int j = 0; j < i; ++j) sum += e[Packed(i, j)] * (pi[j] + P[static_cast<size_t>(row0 + j) * Tn + col0 + i]);
    sum += e[Packed(i, i)] * pi[i];
  }
  return sum;
}

}  // namespace

int NddoBlockWidth(int method) {
  int v = (method == 4 || method == 7 || method == 10) ? 9 : 4;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView a = TaskAtomAt(G);
    if (a.owns && a.n > v) v = 9;
  }
  return v;
}

void MyCoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gxs, double *gys,
                       double *gzs, const int32_t *index) {
  const int method = extra->method;
  const int v = NddoBlockWidth(method);
  const int T = TotalOrbitals, S = SelectedAtoms, M = MaxLocalOrbitals;
  const auto Tn = static_cast<size_t>(T), Mn = static_cast<size_t>(M);
  const int first = task->icolbegin - 1;
  double *wA[3] = {s.data(), fa.data(), paold1.data()};
  double *wB[3] = {dhdx.data(), dhdy.data(), dhdz.data()};
  double *acc[3] = {ax, ay, az};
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

  std::vector<TaskAtomView> atoms(static_cast<size_t>(S) + 1);
  for (int pos = 1; pos <= S; ++pos) atoms[static_cast<size_t>(pos)] = TaskAtomAt(pos);
  AttractionDerivatives e;
  double ri[22], drix[22], driy[22], driz[22];
  const bool direct = !debug && method != kMINDO3;
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    for (int k = 0; k < 3; ++k) {
      std::fill(wA[k], wA[k] + v * v, 0.0);
      std::fill(wB[k], wB[k] + v * Mn, 0.0);
    }
    for (int pos = 1; pos <= S; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      if (!B.owns || B.number == A.number || !(Distance2(A.xyz, B.xyz) > 1e-6)) continue;
      const int offset = index[static_cast<size_t>(G - task->iatbegin) * S + (pos - 1)];
      const int reverse = (method == kMINDO3 || pos > G)
                              ? -1
                              : index[static_cast<size_t>(pos - task->iatbegin) * S + (G - 1)];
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
          const double S = PackedContraction(e.a[k], ptot, Tn, oA, first + oA, nA) +
                           PackedContraction(e.b[k], ptot, Tn, NB, first + NB, nB);
          acc[k][G - task->iatbegin] += S;
          acc[k][pos - task->iatbegin] -= S;
        }
        continue;
      }
      if (A.par->natorb <= 8 && B.par->natorb <= 8)
        CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, gxs + offset, gys + offset, gzs + offset, &count, e,
                          ri, drix, driy, driz, 1e10, reverse);
      else
        NddoD2C2EDerivative(*A.par, *B.par, A.xyz, B.xyz, &count, e.a[0], e.a[1], e.a[2], e.b[0], e.b[1], e.b[2],
                            gxs + offset, gys + offset, gzs + offset, reverse);
      const int nA = std::min(A.n, v), nB = std::min(B.n, v);
      const int NB = B.first - first;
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
