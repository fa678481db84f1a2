/*
 * Computes an energy correction for the singly occupied orbitals and, on the way, their squared
 * coefficients per atom. The orbitals are copied out of the coefficient columns into a compact
 * set, sorted by eigenvalue, and turned into a table of pair integrals, which the multiplicity
 * then weights into one number. Sorting has to come before the integrals, because the final
 * formulas pick orbitals by position in that table.
 */
#include "semiempirical/scf/half_electron.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {
constexpr EMD kEmdSpinMemory = 0x6000;
constexpr EMD kEmdOutOfMemory = 0x6001;
}  // namespace

void HalfElectronEnergyCorrect(const double *eigenvalues, const double *, const double *C, const double *g,
                               const int32_t *, double *result, int) {
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  try {
    // Starting from cleared records keeps spin densities from adding up over repeated calls.
    spinatom.assign(static_cast<size_t>(natoms), AtomSpin{});
  } catch (const std::bad_alloc &) {
    spinatom = {};
    _Error(kEmdSpinMemory);
  }
  if (debug) DebugPrint("got in HalfElectronEnergyCorrect");
  // The clamp turns a negative difference into no open shells and keeps every later index inside
  // K.
  const int n = std::clamp(NumOpenShell - NumClosedShell, 0, kMaxOpenShells);
  std::vector<double> HFVector, HFEigen;
  try {
    HFVector.assign(Tn * n, 0.0);
    HFEigen.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc &) {
    _Error(kEmdOutOfMemory);
  }

  // The singly occupied orbitals and their spin density.
  int c = 0;
  const int firstColumn = myjob->indexm - 1, lastColumn = myjob->indexm + myjob->m - 2;
  for (int p = NumClosedShell; p < NumClosedShell + n; ++p) {
    // Positions count levels in energy order; `order` translates them to column numbers, and a
    // position beyond its end is used as the column number itself.
    const int l = static_cast<size_t>(p) < MAOResults->order.size() ? MAOResults->order[p] : p;
    if (l < firstColumn || l > lastColumn || l >= T) continue;
    // l is 0-based and icolbegin 1-based: with icolbegin 5, column 4 is the first one stored in C.
    const double *col = C + static_cast<size_t>(l - task->icolbegin + 1) * Tn;
    std::copy(col, col + T, HFVector.begin() + static_cast<size_t>(c) * Tn);
    for (int e = 0; e < T; ++e) {
      const int owner = OwnerAtom[e];
      if (owner < 1 || owner > natoms) continue;
      const double sq = col[e] * col[e];
      spinatom[owner - 1].rSpinTotal += sq;
      if (orbtyp[e] == 1) spinatom[owner - 1].rSpinS += sq;
    }
    HFEigen[c] = eigenvalues[l];
    ++c;
  }
  // Only c columns were filled, fewer than n when some were skipped, so c is passed as the count.
  bcasteigens(&c, HFVector.data(), HFEigen.data(), nullptr, T);

  // K[i][j], j <= i: (ij|ij) over the singly occupied orbitals; the whole table starts clear.
  double K[kMaxOpenShells][kMaxOpenShells] = {};
  for (int i = 0; i < c; ++i)
    for (int j = 0; j <= i; ++j) {
      const double *vi = HFVector.data() + static_cast<size_t>(i) * Tn, *vj = HFVector.data() + static_cast<size_t>(j) * Tn;
      K[i][j] = OrbitalPairIntegral(vi, vj, vi, vj, g);
    }

  double r = 0.0;
  const int M = QuantumInfo.nMultiplicity;
  if (M == 1) {
    if (QuantumInfo.fExcitedState == 1 && c >= 2) r = -0.25 * (K[0][0] + K[1][1]) + 1.5 * K[1][0];
  } else if (M >= 2) {
    // Limits the sum to the orbitals found. A triplet with two gives -0.25 * (K[0][0] + K[1][1]) -
    // 0.5 * K[1][0]; with none the correction is zero.
    const int m = std::min(M - 1, c);
    double diag = 0.0, off = 0.0;
    for (int i = 0; i < m; ++i) {
      diag += K[i][i];
      for (int j = 0; j < i; ++j) off += K[i][j];
    }
    r = -0.25 * diag - 0.5 * off;
  }
  *result = r;

  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Number of Singly Occupied Orbitals = %d", c);
    LogPrint(debugbuff);
    LogPrint("Coulomb and Exchange Integrals of MO");
    for (int i = 1; i <= c; ++i)
      for (int j = 1; j <= i; ++j) {
        FormatTo(debugbuff, sizeof debugbuff, " i = %2d  j = %2d   Kij = %13.6f", i, j, K[i - 1][j - 1]);
        LogPrint(debugbuff);
      }
    for (int i = 0; i < c; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "Initial Eigenvalue = %f", HFEigen[i]);
      LogPrint(debugbuff);
      for (int e = 0; e < T; ++e) {
        FormatTo(debugbuff, sizeof debugbuff, "Initial Eigenvactor (%d,%d) = %f", i, e, HFVector[i * Tn + e]);
        LogPrint(debugbuff);
      }
    }
  }
}
