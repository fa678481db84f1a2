#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr unsigned kEmdBufferOverflow = 0x6200;
constexpr int kMaxAtomOrbitals = 16;

enum Shells { SS, SD, DS, DD };  // (A shell, B shell): s/p or d

// The four derivative vectors d gamma(a_A, b_B) / d r_B of a pair.
struct PairSlopes {
  double v[4][3] = {};
};

// aFirst: A comes later in the task than B, so that A's shell is the member's first centre
// when the two shells have the same principal number, as in the gamma matrix; the blocks of
// (A, B) and (B, A) are then exact negatives.
using SlopeFunction = bool (*)(const GammaAtom &A, const AtomParams &pa, const GammaAtom &B, const AtomParams &pb,
                               const double d[3], double R, bool aFirst, PairSlopes &out);

// d gamma / d r_B of the shells (nA, zA) on A and (nB, zB) on B, d = r_B - r_A.
void ShellSlope(int nA, double zA, int nB, double zB, const double d[3], double R, bool aFirst, double out[3]) {
  if (std::min(nA, 5) != std::min(nB, 5) || aFirst) {
    SlaterShellCoulombGradient(nA, zA, nB, zB, d, R, out);
    return;
  }
  const double back[3] = {-d[0], -d[1], -d[2]};
  SlaterShellCoulombGradient(nB, zB, nA, zA, back, R, out);
  for (int k = 0; k < 3; ++k) out[k] = -out[k];
}

// Slater s densities: each shell pair by the member of its principal numbers, as the gammas.
// Distant pairs (100 bohr and beyond) have the point-charge gamma 1/R.
bool SlaterSlopes(const GammaAtom &A, const AtomParams &, const GammaAtom &B, const AtomParams &, const double d[3],
                  double R, bool aFirst, PairSlopes &out) {
  if (R <= kGammaNearDistance) return false;
  const bool dA = A.orbitals > 4, dB = B.orbitals > 4;
  if (R >= kGammaFarDistance) {
    const double w = -1.0 / (R * R * R);
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 3; ++k) out.v[s][k] = w * d[k];
    return true;
  }
  ShellSlope(A.n, A.zs, B.n, B.zs, d, R, aFirst, out.v[SS]);
  if (dB) ShellSlope(A.n, A.zs, B.n - 1, B.zd, d, R, aFirst, out.v[SD]);
  if (dA) ShellSlope(A.n - 1, A.zd, B.n, B.zs, d, R, aFirst, out.v[DS]);
  if (dA && dB) ShellSlope(A.n - 1, A.zd, B.n - 1, B.zd, d, R, aFirst, out.v[DD]);
  return true;
}

// Mataga-Nishimoto: every distance but coincident atoms (the gamma has no cut-off).
bool MatagaSlopes(const GammaAtom &, const AtomParams &pa, const GammaAtom &, const AtomParams &pb, const double d[3],
                  double R, bool, PairSlopes &out) {
  if (R <= kGammaNearDistance) return false;
  const auto one = [](const AtomParams &p, int k) { return p.zindos ? p.zindos[k] : 0.0; };
  const double G[4] = {(one(pa, 0) + one(pb, 0)) / kEvPerHartree, (one(pa, 0) + one(pb, 2)) / kEvPerHartree,
                       (one(pa, 2) + one(pb, 0)) / kEvPerHartree, (one(pa, 2) + one(pb, 2)) / kEvPerHartree};
  for (int s = 0; s < 4; ++s) {
    if (s == DD && std::fabs(G[s]) < 1e-10) continue;  // the constant gamma of that case
    const double f = MatagaNishimotoSlope(R, G[s]) / R;
    for (int k = 0; k < 3; ++k) out.v[s][k] = f * d[k];
  }
  return true;
}

enum class Metal { None, FirstRow, SecondRow };
Metal MetalRow(int slot) {
  if (slot >= 21 && slot <= 29) return Metal::FirstRow;
  if (slot >= 39 && slot <= 47) return Metal::SecondRow;
  return Metal::None;
}

// Derivative with respect to r_A of the attraction between an electron in a shell and the core
// of atom Y, from the slopes toward that shell of Y's s/p (sp) and d (dd) shells: the ZINDO
// methods split a transition metal's core between its d and s shells by configuration.
void Attraction(int method, const AtomParams &Y, const double *sp, const double *dd, double W[3]) {
  const double Zc = Y.core;
  const Metal metal = method >= 8 ? MetalRow(Y.slot) : Metal::None;
  if (metal == Metal::None) {
    for (int k = 0; k < 3; ++k) W[k] = Zc * sp[k];
    return;
  }
  const double *z = Y.zindo;
  const double h1 = z ? z[kZindoHc1] : 0.0, h2 = z ? z[kZindoHc2] : 0.0, h3 = z ? z[kZindoHc3] : 0.0;
  for (int k = 0; k < 3; ++k) {
    W[k] = h1 * ((Zc - 2) * dd[k] + 2 * sp[k]) + h2 * ((Zc - 1) * dd[k] + sp[k]);
    if (metal == Metal::SecondRow) W[k] += h3 * Zc * dd[k];
  }
}

void Derivatives(const char *title, SlopeFunction slopes, const double *ptot, double *ax, double *ay, double *az,
                 double *gx, double *gy, double *gz) {
  const int method = extra->method;
  const int L = LocalOrbitals;
  const size_t T = static_cast<size_t>(TotalOrbitals);
  const long long needed = (static_cast<long long>(L) * L + 2) * 8;
  if (needed > BufferSize) {
    szErrorFileGlobal = "corederi";
    _Error(kEmdBufferOverflow);
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "msglength = %ld atombegin = %ld atomend = %ld", needed, task->iatbegin,
             task->iatend);
    DebugPrint(debugbuff);
    for (int k = 0; k < myjob->m; ++k) {
      FormatTo(debugbuff, sizeof debugbuff, "buffer= %.10f", ptot[static_cast<size_t>(task->icolbegin - 1 + k)]);
      DebugPrint(debugbuff);
    }
  }
  double *acc[3] = {ax, ay, az};
  double *store[3] = {gx, gy, gz};
  const auto diagonal = [&](int orbital) {
    return ptot[static_cast<size_t>(orbital - (task->icolbegin - 1)) * T + static_cast<size_t>(orbital)];
  };
  for (int G = task->iatbegin, oA = 0; G <= task->iatend; ++G) {
    const GammaAtom A = GammaAtomAt(G - 1, method);
    if (A.orbitals == 0) continue;
    const AtomParams &pa = TaskAtomParam(G - 1);
    const int numA = task->indexreal[static_cast<size_t>(G - 1)];
    const double *xa = &datom[3 * static_cast<size_t>(numA - 1)];
    double side[kMaxAtomOrbitals][3] = {};
    double partner[3] = {0, 0, 0};
    // The debug listing shows the partners' terms per orbital (entry N_B + k for the k-th orbital
    // of partner B) before they meet the density.
    std::vector<double> listed[3];
    if (debug)
      for (std::vector<double> &v : listed) v.assign(static_cast<size_t>(std::max(myjob->m, 0)), 0.0);
    int nextNB = 0;
    for (int e = task->iatbegin - 1; e < task->iatend; ++e) {
      const GammaAtom B = GammaAtomAt(e, method);
      if (B.orbitals == 0) continue;
      const int NB = nextNB;
      nextNB += B.orbitals;
      const AtomParams &pb = TaskAtomParam(e);
      const int numB = task->indexreal[static_cast<size_t>(e)];
      const double *xb = &datom[3 * static_cast<size_t>(numB - 1)];
      const double d[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
      const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      PairSlopes D;
      const bool live = numB != numA && slopes(A, pa, B, pb, d, R, G - 1 > e, D);
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < A.orbitals; ++i) {
          double *row = store[c] + static_cast<size_t>(oA + i) * T + static_cast<size_t>(B.first);
          for (int j = 0; j < B.orbitals; ++j) row[j] = live ? -D.v[(i >= 4 ? 2 : 0) + (j >= 4 ? 1 : 0)][c] : 0.0;
        }
      if (!live) continue;
      // CNDO and INDO take every orbital's attraction from the gamma of the atoms' s/p shells.
      const bool shellSplit = method >= 8;
      double WA[2][3], WB[2][3];  // [s/p, d] shells of A against B's core, of B against A's core
      Attraction(method, pb, D.v[SS], shellSplit ? D.v[SD] : D.v[SS], WA[0]);
      Attraction(method, pb, shellSplit ? D.v[DS] : D.v[SS], shellSplit ? D.v[DD] : D.v[SS], WA[1]);
      Attraction(method, pa, D.v[SS], shellSplit ? D.v[DS] : D.v[SS], WB[0]);
      Attraction(method, pa, shellSplit ? D.v[SD] : D.v[SS], shellSplit ? D.v[DD] : D.v[SS], WB[1]);
      for (int i = 0; i < A.orbitals && i < kMaxAtomOrbitals; ++i)
        for (int c = 0; c < 3; ++c) side[i][c] += WA[i >= 4][c];
      for (int j = 0; j < B.orbitals; ++j) {
        const double p = diagonal(B.first + j);
        for (int c = 0; c < 3; ++c) partner[c] += WB[j >= 4][c] * p;
        if (debug && static_cast<size_t>(NB + j) < listed[0].size())
          for (int c = 0; c < 3; ++c) listed[c][static_cast<size_t>(NB + j)] = WB[j >= 4][c];
      }
    }
    const size_t at = static_cast<size_t>(G - task->iatbegin);
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int i = 0; i < A.orbitals && i < kMaxAtomOrbitals; ++i) sum += side[i][c] * diagonal(A.first + i);
      acc[c][at] += sum + partner[c];
    }
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivative of E-N(Atom %ld) Interaction", G);
      DebugPrint(debugbuff);
      const char *names[3] = {"dh/dx", "dh/dy", "dh/dz"};
      // A's terms in the node's orbital row (its own orbitals from o_A on, the rest 0), then the
      // partners'.
      std::vector<double> own(static_cast<size_t>(std::max(L, 0)), 0.0);
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < A.orbitals && i < kMaxAtomOrbitals && oA + i < L; ++i)
          own[static_cast<size_t>(oA + i)] = side[i][c];
        DebugPrint(names[c]);
        PrintMatrix(own.data(), 1, L);
      }
      for (int c = 0; c < 3; ++c) {
        DebugPrint(names[c]);
        PrintMatrix(listed[c].data(), 1, static_cast<int>(listed[c].size()));
      }
    }
    oA += A.orbitals;
  }
  if (debug) {
    DebugPrint(title);
    DebugPrint("Atom      dE/dx        dE/dy        dE/dz");
    for (int k = 1; k <= task->iatend - task->iatbegin + 1; ++k) {
      FormatTo(debugbuff, sizeof debugbuff, "  %4d    %.10f   %.10f   %.10f", k, ax[k - 1], ay[k - 1], az[k - 1]);
      DebugPrint(debugbuff);
    }
  }
}

}  // namespace

void CoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy, double *gz) {
  Derivatives("Derivatives of Core Hamitonian Matrix", SlaterSlopes, ptot, ax, ay, az, gx, gy, gz);
}

void INDOSCoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy,
                          double *gz) {
  Derivatives("Derivatives of INDO/S Core Hamitonian Matrix", MatagaSlopes, ptot, ax, ay, az, gx, gy, gz);
}
