/*
 * Carries the steps around a configuration-interaction run: refusing impossible or oversized
 * requests, loading the active orbitals, filling the integral cache, diagonalising and printing.
 * The steps hand data on through shared arrays, so order matters: LoadActiveOrbitals fills
 * HFVector, which FillIntegralCache transforms, and DiagonaliseCI needs a finished CIMatrix before
 * PrintCIStates can show its results.
 */
#include <algorithm>
#include <new>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/ci/ci_limits.hpp"
#include "semiempirical/ci/ci_transform.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {
constexpr EMD kEmdIntegralProgress = 0x2102;
constexpr EMD kEmdCIMatrixProgress = 0x2107;
constexpr EMD kEmdCIMemory = 0x6001;
}  // namespace

// Rounds down to tens and reports a step once, with last carried between calls by the caller: 37
// of 100 done gives 3.7, cut to 3, so 30.
void CIProgress(int N, double done, double total, long &last) {
  if (N < kCIProgressConfigurations || !(total > 0)) return;
  const long p = 10 * static_cast<long>(10 * done / total);
  if (p == last) return;
  last = p;
  Status(kEmdCIMatrixProgress, p);
}

// At least one occupied orbital is required, while v may be 0; the upper limits are the NO
// occupied and T - NO empty orbitals.
void CheckActiveCounts(int64_t o, int64_t v, int NO, int T) {
  if (o < 1) _Error(0x6050);
  if (v < 0) _Error(0x6052);
  if (o > NO) _Error(0x6051);
  if (v > int64_t{T} - NO) _Error(0x6053);
}

void CheckCIMemory(int method, int64_t m, int64_t N, int T, const char *source) {
  if (CIFitsInMemory(method, m, N, T)) return;
  szErrorFileGlobal = source;
  FormatTo(debugbuff, sizeof debugbuff, kCIBudgetText, static_cast<double>(N), m, MiBOf(CIMemoryBytes(method, m, N, T)),
           MiBOf(kCIMemoryBudget));
  StopWithText(kEmdCIMemory, debugbuff);
}

void RefuseCICriterion(int32_t criterion) {
  FormatTo(debugbuff, sizeof debugbuff, kCICriterionText, criterion);
  StopWithText(kEmdCIActiveSpace, debugbuff);
}

// Takes energy positions NO - o to NO + v - 1; with NO = 5, o = 2, v = 2, positions 3 to 6 become
// rows 0 to 3. The counts must already be checked, since k indexes C and eig directly when order
// has no entry for it.
void LoadActiveOrbitals(const double *eig, const double *C, int NO, int o, int v, int T) {
  const auto Tn = static_cast<size_t>(T);
  const int m = o + v;
  HFVector.resize(static_cast<size_t>(m) * Tn);
  HFEigen.resize(static_cast<size_t>(m));
  for (int k = NO - o, r = 0; k < NO + v; ++k, ++r) {
    const int w = static_cast<size_t>(k) < MAOResults->order.size() ? MAOResults->order[k] : k;
    std::copy(C + static_cast<size_t>(w) * Tn, C + static_cast<size_t>(w + 1) * Tn, HFVector.begin() + r * Tn);
    HFEigen[r] = eig[w];
  }
  bcasteigens(&m, HFVector.data(), HFEigen.data(), nullptr, T);
}

void FillIntegralCache(int m, const double *g, bool progress, const char *source) {
  // Within the budget m^4 fits the 32-bit index of the cache.
  if (m < 0 || CICacheBytes(m) > kCIMemoryBudget) {
    szErrorFileGlobal = source;
    _Error(kEmdCIMemory);
  }
  MO1 = m;
  MO2 = m * m;
  MO3 = MO2 * m;
  MO4 = MO3 * m;
  CIAllocate(CIijkl, static_cast<size_t>(MO4), kCINotComputed, source);
  // The status line steps by tens of the rows of the last quarter of the transformation.
  const long pairs = static_cast<long>(m) * (m + 1) / 2;
  // Starts at -1 so that a first value of 0 percent still counts as a change.
  long last = -1;
  try {
    TransformCIIntegrals(m, HFVector.data(), g, [&](long done) {
      const long p = 10 * (10 * done / pairs);
      if (p != last) {
        if (progress) Status(kEmdIntegralProgress, p);
        last = p;
      }
    });
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = source;
    _Error(kEmdCIMemory);
  }
}

void DiagonaliseCI(int N, int T) {
  const auto n = static_cast<size_t>(N);
  CIVector.assign(n * n, 0.0);
  for (size_t k = 0; k < n; ++k) CIVector[k * n + k] = 1.0;
  CIEigenv.assign(n, 0.0);
  // N can exceed T, so the work vectors are stretched for the diagonalisation and afterwards
  // returned to T zeros.
  for (auto *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(std::max(n, static_cast<size_t>(T)), 0.0);
  diagonal(CIMatrix.data(), CIVector.data(), CIEigenv.data(), N, 1);
  for (auto *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(static_cast<size_t>(T), 0.0);
}

void PrintCIMicroStates(int m, int N, int NO, int o) {
  gPrint.NumOpenShell = NO;
  gPrint.nCIOccupied = o;
  gPrint.CImicroa = CImicroa.data();
  gPrint.CImicrob = CImicrob.data();
  PrintMicroStates(m, N);
  // gPrint only borrows these arrays; clearing the pointers keeps none dangling once the vectors
  // are resized.
  gPrint.CImicroa = gPrint.CImicrob = nullptr;
}

// CIeigmap must be filled beforehand, as DiagonaliseCI sets only the vectors and energies.
void PrintCIStates(int N) {
  gPrint.nCIStates = N;
  PrintCIVectors(CIVector.data(), CIEigenv.data(), CIeigmap.data(), N);
}
