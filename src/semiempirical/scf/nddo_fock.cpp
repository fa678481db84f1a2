#include "semiempirical/scf/nddo_fock.hpp"

#include <algorithm>
#include <vector>

#include "lib/commun/common/wire.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_core_hamiltonian.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

const AtomRecord &TaskAtom(int position) { return atom[task->indexreal[position - 1] - 1]; }

// Exchange of the NDDO block of (A, B), B's orbitals before A's: F(lam, mu) -= sum over nu on A
// and sig on B of P(sig, nu) (mu nu|lam sig), written above the diagonal only. The pair's parts
// of F and P are copied into local blocks, updated there in the same order, and written back.
// NA and NB are the orbital counts when known at compile time (then the loops unroll), else 0.
template <int NA, int NB>
void ExchangeBlockOf(double *F, const double *P, size_t T, const double *block, int a0, int nA, int b0, int nB) {
  if (NA) nA = NA;
  if (NB) nB = NB;
  double Fl[9][9], Pl[9][9];  // [orbital of A][orbital of B]
  for (int mu = 0; mu < nA; ++mu) {
    const double *f = F + (a0 + mu) * T + b0, *p = P + (a0 + mu) * T + b0;
    for (int lam = 0; lam < nB; ++lam) {
      Fl[mu][lam] = f[lam];
      Pl[mu][lam] = p[lam];
    }
  }
  const double *v = block;
  for (int mu = 0; mu < nA; ++mu)
    for (int nu = 0; nu <= mu; ++nu) {
      const double half = mu == nu ? 0.5 : 1.0;
      double *Fmu = Fl[mu], *Fnu = Fl[nu];
      const double *Pmu = Pl[mu], *Pnu = Pl[nu];
      for (int lam = 0; lam < nB; ++lam) {
        for (int sig = 0; sig < lam; ++sig) {
          const double x = *v++ * half;
          Fmu[lam] -= Pnu[sig] * x;
          Fmu[sig] -= Pnu[lam] * x;
          Fnu[lam] -= Pmu[sig] * x;
          Fnu[sig] -= Pmu[lam] * x;
        }
        const double x = *v++ * half;
        Fmu[lam] -= Pnu[lam] * x;
        Fnu[lam] -= Pmu[lam] * x;
      }
    }
  for (int mu = 0; mu < nA; ++mu) {
    double *f = F + (a0 + mu) * T + b0;
    for (int lam = 0; lam < nB; ++lam) f[lam] = Fl[mu][lam];
  }
}

void ExchangeBlock(double *F, const double *P, size_t T, const double *block, int a0, int nA, int b0, int nB) {
  if (nA == 4 && nB == 4)
    ExchangeBlockOf<4, 4>(F, P, T, block, a0, nA, b0, nB);
  else if (nA == 4 && nB == 1)
    ExchangeBlockOf<4, 1>(F, P, T, block, a0, nA, b0, nB);
  else if (nA == 1 && nB == 4)
    ExchangeBlockOf<1, 4>(F, P, T, block, a0, nA, b0, nB);
  else if (nA == 1 && nB == 1)
    ExchangeBlockOf<1, 1>(F, P, T, block, a0, nA, b0, nB);
  else
    ExchangeBlockOf<0, 0>(F, P, T, block, a0, nA, b0, nB);
}

// The task's atoms as the two-centre terms read them: first orbital, orbital count, and
// whether the atom has orbitals at all.
struct FockAtom {
  int first, count;
  bool real;
  const double *xyz;
  int number;
};
std::vector<FockAtom> fockAtoms;

void PrepareFockAtoms() {
  const int S = SelectedAtoms;
  fockAtoms.resize(static_cast<size_t>(S));
  for (int k = 0; k < S; ++k) {
    FockAtom &a = fockAtoms[k];
    a.number = task->indexreal[k];
    a.real = atom[a.number - 1].atnum > 0;
    a.first = molorb->icolb[k] - 1;
    a.count = molorb->icole[k] - a.first;
    a.xyz = &datom[3 * static_cast<size_t>(a.number - 1)];
  }
}

// Every atom's total density by charge distribution (45 per atom), off-diagonal pairs counted
// twice: the weights of the Coulomb sums. D is the density block of the exchange buffer, nm
// columns of nm rows from the node's first orbital `first0` (0-based).
std::vector<double> fockDensities;

void FormDistributionDensities(const double *D, int nm, int first0) {
  fockDensities.resize(fockAtoms.size() * 45);
  const auto stride = static_cast<size_t>(nm);
  for (size_t k = 0; k < fockAtoms.size(); ++k) {
    const FockAtom &a = fockAtoms[k];
    if (!a.real) continue;
    double *dens = &fockDensities[45 * k];
    const int o = a.first - first0;
    int d = 0;
    for (int lam = 0; lam < a.count; ++lam) {
      const double *col = D + static_cast<size_t>(o + lam) * stride + o;
      for (int sig = 0; sig < lam; ++sig) dens[d++] = 2.0 * col[sig];
      dens[d++] = col[lam];
    }
  }
}

// ---------------------------------------------------------------- the node exchange buffer

constexpr EMD kEmdBufferOverflow = 0x6200;

// The node exchange buffer `outbuffer`: BufferSize bytes, held as doubles so that the doubles
// after its 16-byte ExchangeHeader are aligned. The header's words are little-endian (PutI32);
// the doubles are the host's. It is filled and read within one Fock build, and the other users
// of the SCF's first scratch slot (densities, Pulay acceleration, pseudo-diagonalisation) hold
// the slot only inside their own calls: the buffer lives in that slot and takes no room of its
// own (a whole density matrix for the one node).
double *ExchangeBuffer() { return ScfScratch(0, (static_cast<size_t>(std::max(BufferSize, 0)) + 7) / 8); }
unsigned char *ExchangeBytes(double *buffer) { return reinterpret_cast<unsigned char *>(buffer); }

// Raises "Buffer overflow" unless `bytes` fit the exchange buffer. The node job must describe
// the node's orbital columns (every orbital on this one node), or the layout would not hold.
void CheckExchangeBuffer(long long bytes) {
  if (bytes > BufferSize || myjob->m != LocalOrbitals || myjob->indexm != task->icolbegin ||
      task->icolbegin - 1 + LocalOrbitals > TotalOrbitals) {
    szErrorFileGlobal = "myfocktw";
    _Error(kEmdBufferOverflow);
  }
}

void PutExchangeHeader(double *buffer) {
  const int32_t words[4] = {task->iatbegin, task->iatend, myjob->indexm, myjob->m};
  for (int i = 0; i < 4; ++i) PutI32(ExchangeBytes(buffer) + 4 * i, words[i]);
}

ExchangeHeader GetExchangeHeader(double *buffer) {
  const unsigned char *b = ExchangeBytes(buffer);
  return ExchangeHeader{GetI32(b), GetI32(b + 4), GetI32(b + 8), GetI32(b + 12)};
}

template <class... A>
void Show(void (*sink)(const char *), const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  sink(debugbuff);
}

// NDDO family: the header, the s/p and d charges of the node's atoms and the node's density
// slab (local column c, rows of the node's orbitals, at c * nm + row offset). Returns the
// buffer's density block and, in *h, its header. With debug set, the buffer is listed.
const double *PackNddoExchange(const double *ptot, ExchangeHeader *header) {
  const int L = LocalOrbitals, count = task->iatend - task->iatbegin + 1;
  const long long bytes = kExchangeHeaderBytes + 16LL * count + 8LL * L * L;
  CheckExchangeBuffer(bytes);
  double *const buffer = ExchangeBuffer();
  PutExchangeHeader(buffer);
  double *charges = buffer + kExchangeHeaderBytes / 8;
  for (int k = 0; k < count; ++k) {
    const auto u = static_cast<size_t>(k);
    charges[2 * k] = u < spCharge.size() ? spCharge[u] : 0.0;
    charges[2 * k + 1] = u < dCharge.size() ? dCharge[u] : 0.0;
  }
  double *D = charges + 2 * static_cast<size_t>(count);
  const auto T = static_cast<size_t>(TotalOrbitals), first = static_cast<size_t>(task->icolbegin - 1);
  for (int c = 0; c < L; ++c) {
    const double *col = ptot + static_cast<size_t>(c) * T + first;
    std::copy(col, col + L, D + static_cast<size_t>(c) * L);
  }
  const ExchangeHeader h = *header = GetExchangeHeader(buffer);
  if (debug) {
    Show(DebugPrint, "msglength = %2d atbegin = %2d atend = %2d nindex = %2d", bytes, h.atbegin, h.atend, h.nindex);
    for (int b = 0; b <= h.atend - h.atbegin; ++b) {
      Show(LogPrint, "buffer= %2d spC = %15.7f", b, charges[2 * b]);
      Show(LogPrint, "buffer= %2d dC  = %15.7f", b, charges[2 * b + 1]);
    }
    for (int b = 0; b < h.nm; ++b)
      for (int j = 0; j < h.nm; ++j) Show(LogPrint, "buffer= %2d %2d %15.7f", b, j, D[static_cast<size_t>(b) * h.nm + j]);
  }
  return D;
}

// MINDO/3: the header and the node's diagonal populations. Returns them and, in *h, the header.
const double *PackMindoExchange(const double *ptot, ExchangeHeader *header) {
  const int L = LocalOrbitals;
  const long long bytes = kExchangeHeaderBytes + 8LL * L;
  CheckExchangeBuffer(bytes);
  double *const buffer = ExchangeBuffer();
  PutExchangeHeader(buffer);
  double *D = buffer + kExchangeHeaderBytes / 8;
  const auto T = static_cast<size_t>(TotalOrbitals), first = static_cast<size_t>(task->icolbegin - 1);
  for (int c = 0; c < L; ++c) D[c] = ptot[static_cast<size_t>(c) * T + first + static_cast<size_t>(c)];
  const ExchangeHeader h = *header = GetExchangeHeader(buffer);
  if (debug) {
    Show(DebugPrint, "msglength = %ld atbegin = %ld atend = %ld", bytes, h.atbegin, h.atend);
    for (int j = 0; j < h.nm; ++j) Show(DebugPrint, "buffer= %lf", D[j]);
  }
  return D;
}

// Adds sums by distribution of an atom (first orbital a0, n orbitals) to the upper triangle
// of its diagonal block of F.
void AddToDiagonalBlock(double *F, size_t T, int a0, int n, const double *sums) {
  int i = 0;
  for (int mu = 0; mu < n; ++mu) {
    double *Fmu = F + (a0 + mu) * T + a0;
    for (int nu = 0; nu <= mu; ++nu) Fmu[nu] += sums[i++];
  }
}

// The Coulomb terms of the pair (A, B) in both directions from A's block (distributions of A
// by rows, of B along each row): to A, the rows times B's densities; to B, the columns times
// A's densities (the block of (B, A) is this one transposed). Each sum runs over the source's
// distributions in order.
void CoulombPair(double *F, size_t T, const double *block, const FockAtom &A, const double *dA, const FockAtom &B,
                 const double *dB) {
  const int cA = DistributionCount(A.count), cB = DistributionCount(B.count);
  double toA[45], toB[45];
  for (int j = 0; j < cB; ++j) toB[j] = 0.0;
  for (int i = 0; i < cA; ++i) {
    const double *row = block + i * cB;
    double t = 0.0;
    for (int j = 0; j < cB; ++j) t += row[j] * dB[j];
    toA[i] = t;
    const double di = dA[i];
    for (int j = 0; j < cB; ++j) toB[j] += row[j] * di;
  }
  AddToDiagonalBlock(F, T, A.first, A.count, toA);
  AddToDiagonalBlock(F, T, B.first, B.count, toB);
}

// NddoPairHasBlock on the prepared atoms (0-based positions).
bool HasBlock(const FockAtom &a, const FockAtom &b) {
  if (!a.real || !b.real || a.number == b.number) return false;
  const double dx = a.xyz[0] - b.xyz[0], dy = a.xyz[1] - b.xyz[1], dz = a.xyz[2] - b.xyz[2];
  return dx * dx + dy * dy + dz * dz > 1e-6;
}

}  // namespace

bool NddoPairHasBlock(int u, int R) {
  if (TaskAtom(u).atnum <= 0 || TaskAtom(R).atnum <= 0) return false;
  const int na = task->indexreal[u - 1], nb = task->indexreal[R - 1];
  if (na == nb) return false;
  const double *a = &datom[3 * static_cast<size_t>(na - 1)], *b = &datom[3 * static_cast<size_t>(nb - 1)];
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz > 1e-6;
}

void ResetNddoFockState() {
  fockAtoms = {};
  fockDensities = {};
}

void CoreHToFock(const double *H, double *F, int cycle) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const size_t N = static_cast<size_t>(T) * L;
  std::copy(H, H + N, F);
  double eps = 0.0;
  switch (extra->method) {
    case 0: eps = 1e-8; break;
    case 1:
    case 2: eps = 1e-6; break;
    case 8:
    case 9: eps = 1e-7; break;
    default: break;
  }
  if (eps != 0.0 && NumScfIter <= 0 && cycle <= 2) {
    const int first = task->icolbegin - 1;
    for (int c = 0; c < L; ++c)
      for (int r = 0; r < T; ++r) {
        const long J = std::max(r, first + c), I = std::min(r, first + c);
        F[static_cast<size_t>(c) * T + r] += ((J * (J + 1) / 2 + I) % 2 == 0) ? eps : -eps;
      }
  }
  if (debug) {
    DebugPrint("Perturbed Core Hamiltonian Matrix in CoreHToFock");
    PrintMatrix(F, T, L);
  }
}

void FormMyTwoFock(double *F, const double *ptot, const double *P, const double *g, const int32_t *indexg) {
  const int method = extra->method;
  const int T = TotalOrbitals, L = LocalOrbitals, S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(T);
  const bool nddo = IsNddoProper(method), mindo = method == MethodMINDO3;

  PrepareFockAtoms();
  const int first = task->iatbegin, last = task->iatend;

  // NDDO with every atom on this node (the one-node system), when the exchange buffer holds the
  // node's density: one pass over the pairs B < A, each block read once for the exchange and for
  // the Coulomb terms in both directions, the Coulomb weights taken from the buffer. Every
  // diagonal block still receives its Coulomb sums in the order of the source atoms, and they go
  // to the upper triangle only, which the mirror then copies: F is the same as below.
  const bool fits = kExchangeHeaderBytes + 16LL * (last - first + 1) + 8LL * L * L <=
                    static_cast<long long>(BufferSize);
  if (nddo && first == 1 && last == S && fits) {
    ExchangeHeader h;
    const double *D = PackNddoExchange(ptot, &h);
    FormDistributionDensities(D, h.nm, h.nindex - 1);
    for (int u = 1; u <= S; ++u) {
      const FockAtom &A = fockAtoms[u - 1];
      const double *dA = &fockDensities[45 * static_cast<size_t>(u - 1)];
      for (int R = 1; R < u; ++R) {
        const FockAtom &B = fockAtoms[R - 1];
        if (!HasBlock(A, B)) continue;
        const double *block = g + indexg[(u - 1) * S + R - 1];
        ExchangeBlock(F, P, Tn, block, A.first, A.count, B.first, B.count);
        CoulombPair(F, Tn, block, A, dA, B, &fockDensities[45 * static_cast<size_t>(R - 1)]);
      }
    }
    MirrorUpper(F, T);
    if (debug) {
      DebugPrint("Fock Matrix in FormMyTwoFock");
      PrintMatrix(F, T, L);
    }
    return;
  }

  // 1. Exchange with every atom at an earlier position.
  if (nddo || mindo) {
    for (int u = first; u <= last; ++u) {
      const FockAtom &A = fockAtoms[u - 1];
      const int a0 = A.first, nA = A.count;
      for (int R = 1; R < u; ++R) {
        const FockAtom &B = fockAtoms[R - 1];
        if (!HasBlock(A, B)) continue;
        const double *block = g + indexg[(u - first) * S + R - 1];
        const int b0 = B.first, nB = B.count;
        if (nddo) {
          ExchangeBlock(F, P, Tn, block, a0, nA, b0, nB);
        } else {
          const double gamma = block[0];
          for (int mu = 0; mu < nA; ++mu) {
            double *Fmu = F + (a0 + mu) * Tn + b0;
            const double *Pmu = P + (a0 + mu) * Tn + b0;
            for (int lam = 0; lam < nB; ++lam) Fmu[lam] -= Pmu[lam] * gamma;
          }
        }
      }
    }
  }

  // 2. The lower triangle from the upper one.
  MirrorUpper(F, T);

  // 3, 4. Coulomb terms of the total density of every atom of the exchange buffer (the node's).
  if (nddo) {
    ExchangeHeader h;
    const double *D = PackNddoExchange(ptot, &h);
    const auto nm = static_cast<size_t>(h.nm);
    double dens[45], sums[45];
    for (int R = h.atbegin; R <= h.atend; ++R) {
      const FockAtom &B = fockAtoms[R - 1];
      if (!B.real) continue;
      const int nB = B.count, o = B.first - (h.nindex - 1);
      // B's density by distribution, off-diagonal pairs counted twice.
      int k = 0;
      for (int lam = 0; lam < nB; ++lam) {
        const double *col = D + static_cast<size_t>(o + lam) * nm + o;
        for (int sig = 0; sig < lam; ++sig) dens[k++] = 2.0 * col[sig];
        dens[k++] = col[lam];
      }
      const int cB = k;
      for (int u = first; u <= last; ++u) {
        const FockAtom &A = fockAtoms[u - 1];
        if (u == R || !HasBlock(A, B)) continue;
        const int a0 = A.first, nA = A.count;
        const int cA = DistributionCount(nA);
        const double *v = g + indexg[(u - first) * S + R - 1];
        for (int i = 0; i < cA; ++i, v += cB) {
          double t = 0.0;
          for (int j = 0; j < cB; ++j) t += v[j] * dens[j];
          sums[i] = t;
        }
        int i = 0;
        for (int mu = 0; mu < nA; ++mu) {
          double *Fmu = F + (a0 + mu) * Tn + a0;
          for (int nu = 0; nu < mu; ++nu) {
            Fmu[nu] += sums[i];
            F[(a0 + nu) * Tn + a0 + mu] += sums[i];
            ++i;
          }
          Fmu[mu] += sums[i++];
        }
      }
    }
  } else if (mindo) {
    ExchangeHeader h;
    const double *D = PackMindoExchange(ptot, &h);
    for (int R = h.atbegin; R <= h.atend; ++R) {
      const FockAtom &B = fockAtoms[R - 1];
      if (!B.real) continue;
      const int o = B.first - (h.nindex - 1);
      double Q = 0.0;
      for (int lam = 0; lam < B.count; ++lam) Q += D[o + lam];
      for (int u = first; u <= last; ++u) {
        const FockAtom &A = fockAtoms[u - 1];
        if (u == R || !HasBlock(A, B)) continue;
        const double gamma = g[indexg[(u - first) * S + R - 1]];
        const int a0 = A.first, nA = A.count;
        for (int mu = 0; mu < nA; ++mu) F[(a0 + mu) * Tn + a0 + mu] += Q * gamma;
      }
    }
  }
  if (debug) {
    DebugPrint("Fock Matrix in FormMyTwoFock");
    PrintMatrix(F, T, L);
  }
}

void FormMyOneFock(double *F, const double *ptot, const double *P, const double *Q, int) {
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  auto at = [Tn](const double *M, int r, int c) { return M[static_cast<size_t>(c) * Tn + r]; };
  auto add = [Tn, F](int r, int c, double v) { F[static_cast<size_t>(c) * Tn + r] += v; };
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    const int Z = TaskAtom(u).atnum;
    if (Z <= 0) continue;
    if (molorb->icolsp[u - 1] != molorb->icole[u - 1]) continue;  // d atoms: MNDO/d one-centre terms
    const AtomParams &A = TaskAtomParam(u - 1);
    if (!A.kelvo) continue;
    const double Gss = A.kelvo[kGss], Gsp = A.kelvo[kGsp], Gpp = A.kelvo[kGpp], Gp2 = A.kelvo[kGp2],
                 Hsp = A.kelvo[kHsp];
    const int s = molorb->icolb[u - 1] - 1;
    const int n = molorb->icole[u - 1] - s;
    double pT = 0.0, pS = 0.0;
    if (n > 1) {
      pT = spCharge[u - task->iatbegin] - at(ptot, s, s);
      for (int p = s + 1; p <= s + 3; ++p) pS += at(P, p, p);
    }
    add(s, s, Gss * (at(ptot, s, s) - at(P, s, s)) + Gsp * pT - Hsp * pS);
    if (Z < 3 || n < 4) continue;
    for (int p = s + 1; p <= s + 3; ++p) {
      const double sp = 2.0 * Hsp * at(ptot, s, p) - (Hsp + Gsp) * at(P, s, p);
      add(s, p, sp);
      add(p, s, sp);
      add(p, p, Gsp * at(ptot, s, s) - Hsp * at(P, s, s) + Gpp * at(Q, p, p) + Gp2 * (pT - at(ptot, p, p)) -
                    0.5 * (Gpp - Gp2) * (pS - at(P, p, p)));
    }
    for (int p = s + 1; p <= s + 3; ++p)
      for (int q = p + 1; q <= s + 3; ++q) {
        const double v = (Gpp - Gp2) * at(ptot, p, q) - 0.5 * (Gpp + Gp2) * at(P, p, q);
        add(p, q, v);
        add(q, p, v);
      }
  }
  if (debug) {
    DebugPrint("Fock Matrix in FormMyOneFock");
    PrintMatrix(F, T, LocalOrbitals);
  }
}

void PrepareNodeAtoms() {
  nodeAtomParams.clear();
  for (int u = task->iatbegin; u <= task->iatend; ++u) nodeAtomParams.push_back(TaskAtomParam(u - 1));
}

void AddDOneCentreFock(double *F, const double *ptot, const double *P) {
  if (molorb->ndheavy <= 0) return;
  MndoDOneCenterFock(F, ptot, P, TotalOrbitals, nodeAtomParams.data(), static_cast<int>(nodeAtomParams.size()),
                     task->icolbegin);
}
