#include "semiempirical/ci/ci_integrals.hpp"

#include <algorithm>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/slater_work.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

const AtomRecord &TaskAtom(int position) { return atom[static_cast<size_t>(task->indexreal[position - 1] - 1)]; }

// First orbital (0-based) and orbital count of the atom at a 1-based task position.
int FirstOrbital(int position) { return molorb->icolb[position - 1] - 1; }
int OrbitalCount(int position) { return molorb->icole[position - 1] - molorb->icolb[position - 1] + 1; }

constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// Work space of the NDDO two-centre sum: per task position the products of two vectors over
// the atom's charge distributions (mu >= nu, mu outer), (p_mu q_nu + p_nu q_mu) off the
// diagonal. Reused from call to call; it carries nothing between them.
std::vector<double> gPQ, gRS;
std::vector<int> gDistOffset;

void DistributionProducts(const double *a, const double *b, int o, int n, double *out) {
  for (int mu = 0; mu < n; ++mu) {
    for (int nu = 0; nu < mu; ++nu) *out++ = a[o + mu] * b[o + nu] + a[o + nu] * b[o + mu];
    *out++ = a[o + mu] * b[o + mu];
  }
}

// The one-centre integrals of an atom with s and p orbitals, by kind.
struct SpOneCentre {
  double ss;     // (ss|ss)
  double sp;     // (ss|pp)
  double pp;     // (pp|pp)
  double p2;     // (pp|p'p')
  double hsp;    // (sp|sp)
  double pp2;    // (pp'|pp')
};

// sum p_i q_j r_k s_l (ij|kl) over an atom whose s orbital is o, with p orbitals o+1..o+3
// when hasP.
double SpOneCentreSum(const double *p, const double *q, const double *r, const double *s, int o, bool hasP,
                      const SpOneCentre &v) {
  double sum = p[o] * q[o] * r[o] * s[o] * v.ss;
  if (!hasP) return sum;
  const int x[3] = {o + 1, o + 2, o + 3};
  double pppp = 0, rs = 0, pq = 0, cross = 0, hsp = 0, ex = 0;
  for (int a = 0; a < 3; ++a) {
    const int i = x[a];
    pppp += p[i] * q[i] * r[i] * s[i];
    rs += r[i] * s[i];
    pq += p[i] * q[i];
    hsp += (p[o] * q[i] + p[i] * q[o]) * (r[i] * s[o] + r[o] * s[i]);
    for (int b = 0; b < 3; ++b) {
      if (a == b) continue;
      const int j = x[b];
      cross += p[i] * q[i] * r[j] * s[j];
      ex += p[i] * q[j] * (r[i] * s[j] + r[j] * s[i]);
    }
  }
  return sum + pppp * v.pp + (p[o] * q[o] * rs + r[o] * s[o] * pq) * v.sp + cross * v.p2 + hsp * v.hsp +
         ex * v.pp2;
}

}  // namespace

int MyCIIntegrals(const double *p, const double *q, const double *r, const double *s, const double *g,
                  double *out) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  double sum = 0.0;

  // Two-centre part. Every ordered pair is visited and the sum halved: the four symmetric
  // products of each stored (mu nu|lam sig) reduce to PQ_A(mu nu) RS_B(lam sig) +
  // RS_A(mu nu) PQ_B(lam sig) over the distributions of the two atoms.
  if (IsNddoProper(method)) {
    gDistOffset.assign(static_cast<size_t>(S) + 1, 0);
    for (int R = 1; R <= S; ++R)
      gDistOffset[R] = gDistOffset[R - 1] + (TaskAtom(R).atnum > 0 ? Dist(OrbitalCount(R) - 1, OrbitalCount(R) - 1) + 1 : 0);
    gPQ.resize(static_cast<size_t>(gDistOffset[S]));
    gRS.resize(static_cast<size_t>(gDistOffset[S]));
    for (int R = 1; R <= S; ++R) {
      if (TaskAtom(R).atnum <= 0) continue;
      DistributionProducts(p, q, FirstOrbital(R), OrbitalCount(R), &gPQ[gDistOffset[R - 1]]);
      DistributionProducts(r, s, FirstOrbital(R), OrbitalCount(R), &gRS[gDistOffset[R - 1]]);
    }
    for (int u = task->iatbegin; u <= task->iatend; ++u) {
      if (TaskAtom(u).atnum <= 0) continue;
      const double *pqA = &gPQ[gDistOffset[u - 1]], *rsA = &gRS[gDistOffset[u - 1]];
      const int cA = gDistOffset[u] - gDistOffset[u - 1];
      for (int R = 1; R <= S; ++R) {
        if (!NddoPairHasBlock(u, R)) continue;
        const double *v = g + indexg[static_cast<size_t>((u - task->iatbegin) * S + R - 1)];
        const double *pqB = &gPQ[gDistOffset[R - 1]], *rsB = &gRS[gDistOffset[R - 1]];
        const int cB = gDistOffset[R] - gDistOffset[R - 1];
        for (int k = 0; k < cA; ++k, v += cB) {
          double toRs = 0.0, toPq = 0.0;
          for (int l = 0; l < cB; ++l) {
            toRs += v[l] * rsB[l];
            toPq += v[l] * pqB[l];
          }
          sum += pqA[k] * toRs + rsA[k] * toPq;
        }
      }
    }
  } else if (method == MethodMINDO3) {
    // One gamma per pair for every orbital of A with every orbital of B.
    for (int u = task->iatbegin; u <= task->iatend; ++u) {
      if (TaskAtom(u).atnum <= 0) continue;
      double pqA = 0, rsA = 0;
      for (int mu = FirstOrbital(u), e = mu + OrbitalCount(u); mu < e; ++mu) {
        pqA += p[mu] * q[mu];
        rsA += r[mu] * s[mu];
      }
      for (int R = 1; R <= S; ++R) {
        if (!NddoPairHasBlock(u, R)) continue;
        const double gamma = g[indexg[static_cast<size_t>((u - task->iatbegin) * S + R - 1)]];
        double pqB = 0, rsB = 0;
        for (int la = FirstOrbital(R), e = la + OrbitalCount(R); la < e; ++la) {
          pqB += p[la] * q[la];
          rsB += r[la] * s[la];
        }
        sum += gamma * (pqA * rsB + pqB * rsA);
      }
    }
  }
  sum *= 0.5;

  // One-centre part: the MNDO/d set for atoms with d orbitals, otherwise the sp set of the
  // atom's NDDO row. Each atom's orbitals are taken from the orbital map, so the atoms after
  // an atom with d orbitals are addressed at their own orbitals.
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (TaskAtom(u).atnum <= 0) continue;
    const AtomParams &A = TaskAtomParam(u - 1);
    const int o = FirstOrbital(u), n = OrbitalCount(u);
    if (n > 4 && A.nddoD) {
      NddoDCIOneCenterIntegral(u, r, s);
      const int m = std::min(n, 20);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) sum += p[o + i] * q[o + j] * ab[i][j];
    } else if (A.kelvo) {
      const double *k = A.kelvo;
      sum += SpOneCentreSum(p, q, r, s, o, n >= 4,
                            {k[kGss], k[kGsp], k[kGpp], k[kGp2], k[kHsp], 0.5 * (k[kGpp] - k[kGp2])});
    }
  }
  ringsum(&sum, 1, out);
  return 1;
}

void NddoDCIOneCenterIntegral(int position, const double *r, const double *s) {
  const AtomParams &A = TaskAtomParam(position - 1);
  const int f = FirstOrbital(position);
  const int n = std::min(OrbitalCount(position), 20);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ab[i][j] = 0.0;
  if (!A.nddoD) return;

  double V[58], W[45 * 45];
  MndoDSlaterCondonValues(A, V);
  MndoDOneCentreBlock(V, W);
  // The s, p and d orbitals of the atom (any further orbitals have no one-centre integrals).
  const int m = std::min(n, 9);
  double rs[45];
  for (int k = 0; k < m; ++k)
    for (int l = 0; l <= k; ++l)
      rs[Dist(k, l)] = k == l ? r[f + k] * s[f + k] : r[f + k] * s[f + l] + r[f + l] * s[f + k];
  const int dists = Dist(m - 1, m - 1) + 1;
  for (int i = 0; i < m; ++i)
    for (int j = i; j < m; ++j) {
      const double *w = W + Dist(i, j) * 45;
      double t = 0.0;
      for (int d = 0; d < dists; ++d) t += w[d] * rs[d];
      ab[i][j] = ab[j][i] = t;
    }
  if (debug > 0) {
    DebugPrint("One Center CI Integrals in NddoDCIOneCenterIntegral");
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        FormatTo(debugbuff, sizeof debugbuff, "i = %2d   j = %2d  int = %13.7f", i, j, ab[i][j]);
        LogPrint(debugbuff);
      }
  }
}

int CIIntegrals(const double *p, const double *q, const double *r, const double *s, const double *g, double *out,
                int n) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  const size_t N = static_cast<size_t>(n);
  const int firstRow = task->icolbegin - 1;
  auto gamma = [&](int mu, int la) { return g[static_cast<size_t>(mu - firstRow) * N + static_cast<size_t>(la)]; };

  // Two-centre part: gamma between the orbitals of every ordered pair of different atoms.
  double sum = 0.0;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (TaskAtom(u).atnum <= 0) continue;
    const int a0 = FirstOrbital(u), nA = OrbitalCount(u);
    for (int R = 1; R <= S; ++R) {
      if (TaskAtom(R).atnum <= 0 || task->indexreal[R - 1] == task->indexreal[u - 1]) continue;
      const int b0 = FirstOrbital(R), nB = OrbitalCount(R);
      for (int mu = a0; mu < a0 + nA; ++mu) {
        const double *row = g + static_cast<size_t>(mu - firstRow) * N;
        const double pqA = p[mu] * q[mu], rsA = r[mu] * s[mu];
        for (int la = b0; la < b0 + nB; ++la) sum += row[la] * (pqA * r[la] * s[la] + p[la] * q[la] * rsA);
      }
    }
  }
  sum *= 0.5;

  // One-centre part, CNDO and INDO: F0 the atom's one-centre gamma, and the Slater-Condon G1
  // and F2 of INDO (CNDO takes kCndoSlaterCondon for both).
  if (method == 1 || method == 2) {
    for (int u = task->iatbegin; u <= task->iatend; ++u) {
      if (TaskAtom(u).atnum <= 0) continue;
      const int o = FirstOrbital(u), nA = OrbitalCount(u);
      const double F0 = gamma(o, o);
      double G1 = kCndoSlaterCondon, F2 = kCndoSlaterCondon;
      if (method == 2) {
        const double *c = TaskAtomParam(u - 1).cindo;
        G1 = c ? c[kG1] : 0.0;
        F2 = c ? c[kG2] : 0.0;
      }
      sum += SpOneCentreSum(p, q, r, s, o, nA >= 4,
                            {F0, F0, F0 + 4 * F2 / 25, F0 - 2 * F2 / 25, G1 / 3, 3 * F2 / 25});
      // d orbitals: the Coulomb integrals (mu mu|lam lam) = gamma(mu, lam) of every pair of the
      // atom's orbitals that has a d orbital in it, as in the Fock matrix of these methods.
      for (int mu = o; mu < o + nA; ++mu)
        for (int la = o; la < o + nA; ++la)
          if (mu - o >= 4 || la - o >= 4) sum += p[mu] * q[mu] * r[la] * s[la] * gamma(mu, la);
    }
  }
  ringsum(&sum, 1, out);
  return 1;
}

void CICoulExchg(int a, int b, int c, int d, const double *C, const double *g) {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  auto at = [](int i, int j, int k, int l) -> double & {
    return CIijkl[static_cast<size_t>(i) + static_cast<size_t>(j) * MO1 + static_cast<size_t>(k) * MO2 +
                  static_cast<size_t>(l) * MO3];
  };
  auto vec = [&](int i) { return C + static_cast<size_t>(i) * T; };
  // (ij|kl) into the eight entries equal to it, when its own entry is still empty.
  auto fill = [&](int i, int j, int k, int l) {
    if (at(i, j, k, l) != kCINotComputed) return;
    const double x = OrbitalPairIntegral(vec(i), vec(j), vec(k), vec(l), g);
    at(i, j, k, l) = at(j, i, k, l) = at(i, j, l, k) = at(j, i, l, k) = x;
    at(k, l, i, j) = at(l, k, i, j) = at(k, l, j, i) = at(l, k, j, i) = x;
  };
  // (ac|bd), (ab|cd), (ad|bc) in turn. Storing each before looking at the next leaves the
  // cache as computing all three first would, and transforms an integral that coincides with an
  // earlier one of the same request only once.
  fill(a, c, b, d);
  fill(a, b, c, d);
  fill(a, d, b, c);
}

void InstallCIIntegrals() {
  gScfSeams.MyCIIntegrals = [](const double *p, const double *q, const double *r, const double *s, const double *g,
                               double *out) { MyCIIntegrals(p, q, r, s, g, out); };
  gScfSeams.CIIntegrals = [](const double *p, const double *q, const double *r, const double *s, const double *g,
                             double *out, int n) { CIIntegrals(p, q, r, s, g, out, n); };
}
