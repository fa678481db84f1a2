#include "semiempirical/gradient/fock_derivatives.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/nddo_core_derivatives.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/setup/node_split.hpp"

using namespace gradient_detail;

namespace {

constexpr int kMINDO3 = 3;
const char *const kComponents[3] = {"x - component", "y - component", "z - component"};

void Print(bool log, const char *text) {
  if (log)
    LogPrint(text);
  else
    DebugPrint(text);
}

// The task's atoms by 1-based position (entry 0 unused).
std::vector<TaskAtomView> TaskAtoms() {
  std::vector<TaskAtomView> atoms(static_cast<size_t>(SelectedAtoms) + 1);
  for (int pos = 1; pos <= SelectedAtoms; ++pos) atoms[static_cast<size_t>(pos)] = TaskAtomAt(pos);
  return atoms;
}

// The derivative Fock matrices: zeroed, in fa (x), s (y), paold1 (z).
struct FockMatrices {
  double *F[3];
  FockMatrices() : F{fa.data(), s.data(), paold1.data()} {
    const size_t n = static_cast<size_t>(LocalOrbitals) * TotalOrbitals;
    for (double *f : F) std::fill(f, f + n, 0.0);
  }
};

void PrintAccumulators(bool log, const char *title, const double *ax, const double *ay, const double *az) {
  Print(log, title);
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const int i = G - task->iatbegin;
    FormatTo(debugbuff, sizeof debugbuff, "%4d  %17.10f %17.10f %17.10f", i, ax[i], ay[i], az[i]);
    Print(log, debugbuff);
  }
}

// Upper blocks from the lower ones, F(c, r) = -F(r, c), so that every row holds derivatives with
// respect to its own atom; then the exchange contraction sum over A's rows and all columns of
// F(r, c) P(r, c) into A's accumulators.
void ExchangeContraction(double *const F[3], const double *P, const std::vector<TaskAtomView> &atoms, bool log,
                         double *acc[3]) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  for (double *f : {F[0], F[1], F[2]})
    for (int r = 0; r < L; ++r)
      for (int c = 0; c < r; ++c) f[static_cast<size_t>(c) * Tn + r] = -f[static_cast<size_t>(r) * Tn + c];
  if (debug) {
    Print(log, "Off-Diagonal Fock Matrix Element");
    for (int k = 0; k < 3; ++k) {
      Print(log, kComponents[k]);
      PrintMatrix(F[k], T, L);
    }
  }
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    const size_t from = static_cast<size_t>(oA) * Tn, to = static_cast<size_t>(oA + A.n) * Tn;
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (size_t q = from; q < to; ++q) sum += F[k][q] * P[q];
      acc[k][G - task->iatbegin] += sum;
    }
    oA += A.n;
  }
  if (debug) PrintAccumulators(log, "Derivatives of Off-Diagonal Fock Matrix", acc[0], acc[1], acc[2]);
}

// sum over mu, nu < n of w(mu, nu) P(first + mu, first + nu), w with row length u.
double OneCentreContraction(const double *w, int u, const double *P, int first, int n) {
  const auto Tn = static_cast<size_t>(TotalOrbitals);
  const int column = task->icolbegin - 1;
  double sum = 0.0;
  for (int mu = 0; mu < n; ++mu) {
    const double *p = P + static_cast<size_t>(first + mu) * Tn + column + first;
    for (int nu = 0; nu < n; ++nu) sum += w[mu * u + nu] * p[nu];
  }
  return sum;
}

// One exchange pair of the task: A a task atom of this node (its rows from oA in the local
// density), B an earlier atom (its columns from b0), nA and nB their orbitals within the block
// width, offset the pair's first integral derivative.
struct ExchangePair {
  int G, pos, oA, b0, nA, nB, offset;
};

// Calls visit(pair) for every pair (A, B) with B before A in task order that has integrals.
template <class Offset, class Paired, class Visit>
void ForEachExchangePair(const std::vector<TaskAtomView> &atoms, int u, const Offset &pairOffset,
                         const Paired &paired, const Visit &visit) {
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    for (int pos = 1; pos < G; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      if (!paired(A, B)) continue;
      visit(ExchangePair{G, pos, oA, B.first, std::min(A.n, u), std::min(B.n, u), pairOffset(G, pos)});
    }
    oA += A.n;
  }
}

// Calls f(mu, nu, lam, sig, n, c) for the integral derivatives (mu nu | lam sig) of a pair in
// store order (n from 0), c halving each distribution of one orbital with itself.
template <class F>
void ForEachPairIntegral(int nA, int nB, const F &f) {
  int n = 0;
  for (int mu = 0; mu < nA; ++mu)
    for (int nu = 0; nu <= mu; ++nu)
      for (int lam = 0; lam < nB; ++lam)
        for (int sig = 0; sig <= lam; ++sig, ++n)
          f(mu, nu, lam, sig, n, (mu == nu ? 0.5 : 1.0) * (lam == sig ? 0.5 : 1.0));
}

// The exchange terms of every pair straight into the accumulators. For the pair (A, B), B before
// A, the derivative Fock block F(A, B) is contracted with P over A's rows, and its mirror
// F(B, A) = -F(A, B) with the symmetric P over B's rows: A gains the contraction S, B loses it.
// Each integral derivative h of (mu nu | lam sig) takes -h from F at (mu, lam), (mu, sig),
// (nu, lam) and (nu, sig) weighted by P at (nu, sig), (nu, lam), (mu, sig) and (mu, lam), so
// S = -2 sum h (P(nu, sig) P(mu, lam) + P(nu, lam) P(mu, sig)).
template <class Offset, class Paired>
void ExchangeTerms(const double *P, const double *const g[3], const std::vector<TaskAtomView> &atoms, int method,
                   int u, const Offset &pairOffset, const Paired &paired, double *acc[3]) {
  const auto Tn = static_cast<size_t>(TotalOrbitals);
  ForEachExchangePair(atoms, u, pairOffset, paired, [&](const ExchangePair &e) {
    const int G = e.G, pos = e.pos, oA = e.oA, b0 = e.b0, nA = e.nA, nB = e.nB, offset = e.offset;
    const auto at = [&](int mu, int lam) { return P[static_cast<size_t>(oA + mu) * Tn + b0 + lam]; };
    double S[3] = {0.0, 0.0, 0.0};
    if (method == kMINDO3) {
      double q = 0.0;
      for (int mu = 0; mu < nA; ++mu)
        for (int lam = 0; lam < nB; ++lam) q += at(mu, lam) * at(mu, lam);
      for (int k = 0; k < 3; ++k) S[k] = -g[k][offset] * q;
    } else {
      const double *gk[3] = {g[0] + offset, g[1] + offset, g[2] + offset};
      ForEachPairIntegral(nA, nB, [&](int mu, int nu, int lam, int sig, int n, double c) {
        const double t = c * (at(nu, sig) * at(mu, lam) + at(nu, lam) * at(mu, sig));
        for (int k = 0; k < 3; ++k) S[k] += gk[k][n] * t;
      });
      for (double &x : S) x *= -2.0;
    }
    for (int k = 0; k < 3; ++k) {
      acc[k][G - task->iatbegin] += S[k];
      if (pos >= task->iatbegin) acc[k][pos - task->iatbegin] -= S[k];
    }
  });
}

}  // namespace

void MyFockDerivatives(const double *ptot, const double *P, const double *gxs, const double *gys,
                       const double *gzs, const int32_t *index, double *ax, double *ay, double *az, double *wx,
                       double *wy, double *wz) {
  const int method = extra->method;
  const int u = NddoBlockWidth(method);
  const int T = TotalOrbitals, L = LocalOrbitals, S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(T);
  const double *g[3] = {gxs, gys, gzs};
  double *acc[3] = {ax, ay, az};
  double *w[3] = {wx, wy, wz};
  if (debug) {
    LogPrint("Density matrix in FockDeri");
    PrintMatrix(P, T, L);
  }
  const std::vector<TaskAtomView> atoms = TaskAtoms();
  const auto pairOffset = [&](int G, int pos) {
    return index[static_cast<size_t>(G - task->iatbegin) * S + (pos - 1)];
  };
  const auto paired = [&](const TaskAtomView &A, const TaskAtomView &B) {
    return B.owns && B.number != A.number && Distance2(A.xyz, B.xyz) > 1e-6;
  };

  if (!debug) {
    ExchangeTerms(P, g, atoms, method, u, pairOffset, paired, acc);
  } else {
    // The same terms through the derivative Fock matrices, which the debug listing shows.
    const FockMatrices fm;
    double *const *F = fm.F;
    // Exchange part: the lower blocks (B before A in task order).
    ForEachExchangePair(atoms, u, pairOffset, paired, [&](const ExchangePair &e) {
      const int oA = e.oA, b0 = e.b0, nA = e.nA, nB = e.nB, offset = e.offset;
      const auto at = [&](int mu, int lam) { return static_cast<size_t>(oA + mu) * Tn + b0 + lam; };
      if (method == kMINDO3) {
        for (int k = 0; k < 3; ++k) {
          const double gk = g[k][offset];
          for (int mu = 0; mu < nA; ++mu)
            for (int lam = 0; lam < nB; ++lam) F[k][at(mu, lam)] -= gk * P[at(mu, lam)];
        }
        return;
      }
      const double *gk[3] = {g[0] + offset, g[1] + offset, g[2] + offset};
      ForEachPairIntegral(nA, nB, [&](int mu, int nu, int lam, int sig, int n, double c) {
        const size_t ml = at(mu, lam), ms = at(mu, sig), nl = at(nu, lam), ns = at(nu, sig);
        const double Pns = P[ns], Pnl = P[nl], Pms = P[ms], Pml = P[ml];
        for (int k = 0; k < 3; ++k) {
          const double h = c * gk[k][n];
          F[k][ml] -= Pns * h;
          F[k][ms] -= Pnl * h;
          F[k][nl] -= Pms * h;
          F[k][ns] -= Pml * h;
        }
      });
    });
    ExchangeContraction(F, P, atoms, true, acc);
  }

  // Coulomb part: each partner's total density seen by A's one-centre block.
  if (debug && method == kMINDO3) {
    FormatTo(debugbuff, sizeof debugbuff, "msglength = %ld atbegin = %ld atend = %ld",
             static_cast<long>(16) * (L + 1), task->iatbegin, task->iatend);
    DebugPrint(debugbuff);
    for (int i = 0; i < myjob->m; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "buffer= %.10f", ptot[static_cast<size_t>(i) * Tn + i]);
      DebugPrint(debugbuff);
    }
  } else if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "msglength = %3d atbegin = %3d atend = %3d index = %3d nm = %3d",
             16 * (L * L + (task->iatend - task->iatbegin + 1) + 1), task->iatbegin, task->iatend, myjob->indexm,
             myjob->m);
    LogPrint(debugbuff);
    for (int i = 0; i <= task->iatend - task->iatbegin; ++i) {
      const auto at = static_cast<size_t>(i);
      FormatTo(debugbuff, sizeof debugbuff, "%2d s-ch: %15.7f  d-ch: %15.7f", i,
               at < spCharge.size() ? spCharge[at] : 0.0, at < dCharge.size() ? dCharge[at] : 0.0);
      LogPrint(debugbuff);
    }
    LogPrint("Total density");
    PrintMatrix(ptot, T, L);
    LogPrint("Density");
    PrintMatrix(P, T, L);
  }
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    const int nA = std::min(A.n, u);
    for (int k = 0; k < 3; ++k) std::fill(w[k], w[k] + u * u, 0.0);
    for (int pos = 1; pos <= S; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      if (!paired(A, B)) continue;
      const int b0 = B.first, nB = std::min(B.n, u);
      const int offset = pairOffset(G, pos);
      const auto D = [&](int lam, int sig) { return ptot[static_cast<size_t>(b0 + lam) * Tn + b0 + sig]; };
      if (method == kMINDO3) {
        double Q = 0.0;
        for (int lam = 0; lam < nB; ++lam) Q += D(lam, lam);
        for (int k = 0; k < 3; ++k)
          for (int mu = 0; mu < nA; ++mu) w[k][mu * u + mu] += g[k][offset] * Q;
        continue;
      }
      int n = offset;
      for (int mu = 0; mu < nA; ++mu)
        for (int nu = 0; nu <= mu; ++nu)
          for (int lam = 0; lam < nB; ++lam)
            for (int sig = 0; sig <= lam; ++sig, ++n) {
              const double f = (mu == nu ? 1.0 : 2.0) * (lam == sig ? 0.5 : 1.0) * D(lam, sig);
              for (int k = 0; k < 3; ++k) {
                const double x = g[k][n] * f;
                w[k][mu * u + nu] += x;
                w[k][nu * u + mu] += x;
              }
            }
    }
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff,
               method == kMINDO3 ? "Diagonal Fock Matrix Element, Atom %ld" : "Diagonal Fock matrix Element, Atom %ld",
               G);
      LogPrint(debugbuff);
      for (int k = 0; k < 3; ++k) {
        LogPrint(kComponents[k]);
        PrintMatrix(w[k], u, A.n);
      }
    }
    for (int k = 0; k < 3; ++k) acc[k][G - task->iatbegin] += OneCentreContraction(w[k], u, P, oA, nA);
    oA += A.n;
  }
  if (debug) PrintAccumulators(true, "Derivative of Fock Matrix", ax, ay, az);
}

void FockDerivatives(const double *ptot, const double *P, const double *gxs, const double *gys, const double *gzs,
                     double *ax, double *ay, double *az, double *wx, double *wy, double *wz) {
  const int T = TotalOrbitals, L = LocalOrbitals, S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(T);
  const double *g[3] = {gxs, gys, gzs};
  double *acc[3] = {ax, ay, az};
  double *w[3] = {wx, wy, wz};
  // Same-atom blocks stay zero: the matrices are cleared before the pair blocks are set.
  const FockMatrices fm;
  double *const *F = fm.F;
  const std::vector<TaskAtomView> atoms = TaskAtoms();

  // Every pair of distinct atoms, whole blocks (the gamma stores have the layout of the density).
  const auto distinct = [](const TaskAtomView &A, const TaskAtomView &B) { return B.owns && B.number != A.number; };
  ForEachExchangePair(atoms, std::numeric_limits<int>::max(), [](int, int) { return 0; }, distinct,
                      [&](const ExchangePair &e) {
                        for (int mu = 0; mu < e.nA; ++mu)
                          for (int lam = 0; lam < e.nB; ++lam) {
                            const size_t q = static_cast<size_t>(e.oA + mu) * Tn + e.b0 + lam;
                            for (int k = 0; k < 3; ++k) F[k][q] = -g[k][q] * P[q];
                          }
                      });
  ExchangeContraction(F, P, atoms, false, acc);

  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "msglength = %ld nindex = %ld nm = %ld", static_cast<long>(16) * (L + 1),
             myjob->indexm, myjob->m);
    DebugPrint(debugbuff);
    for (int i = 0; i < myjob->m; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "buffer= %.10f", ptot[static_cast<size_t>(i) * Tn + i]);
      DebugPrint(debugbuff);
    }
  }
  int oA = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    for (int k = 0; k < 3; ++k) std::fill(w[k], w[k] + L, 0.0);
    for (int pos = 1; pos <= S; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      if (!B.owns || B.number == A.number) continue;
      for (int mu = 0; mu < A.n; ++mu) {
        const size_t row = static_cast<size_t>(oA + mu) * Tn;
        for (int k = 0; k < 3; ++k) {
          double sum = 0.0;
          for (int lam = 0; lam < B.n; ++lam)
            sum += g[k][row + B.first + lam] * ptot[static_cast<size_t>(B.first + lam) * Tn + B.first + lam];
          w[k][oA + mu] += sum;
        }
      }
    }
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Diagonal Fock Matrix Element, Atom %ld", G);
      DebugPrint(debugbuff);
      for (int k = 0; k < 3; ++k) {
        DebugPrint(kComponents[k]);
        PrintMatrix(w[k], 1, L);
      }
    }
    const int column = task->icolbegin - 1;
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int mu = 0; mu < A.n; ++mu)
        sum += w[k][oA + mu] * P[static_cast<size_t>(oA + mu) * Tn + column + oA + mu];
      acc[k][G - task->iatbegin] += sum;
    }
    oA += A.n;
  }
  if (debug) PrintAccumulators(false, "Derivative of Fock Matrix", ax, ay, az);
}
