// Hybridisation dipole constants of the PELMO edition, one per task position.
#include "semiempirical/setup/hybrid_params.hpp"

#include <algorithm>
#include <cmath>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/parameter_files.hpp"

namespace {

// x^n by repeated multiplication.
double IntPow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// sp and pd of a CNDO/INDO atom of valence shell n with exponents xs, xp, xd. The sp constants
// are 2.5416 (2n + 1) / sqrt(3); the pd constants 2.5416 * 2 / sqrt(5) times the radial integral
// of r between the p shell and the d shell below it (shell 3 for n = 3).
void CindoConstants(int n, double xs, double xp, double xd, double &sp, double &pd) {
  static const double kSp[] = {7.33697, 10.27175, 13.20654, 16.141328};
  if (n < 2 || n > 5) return;
  if (xs != 0.0) sp = kSp[n - 2] / xs;
  const double sum = xp + xd;
  if (n == 2 || sum == 0.0) return;
  const double prod = xp * xd;
  if (n == 3) pd = 2036.8554 * std::sqrt(IntPow(prod, 7)) / IntPow(sum, 8);
  else if (n == 4) pd = 4354.9801 * std::sqrt(IntPow(prod, 7) * xp * xp) / IntPow(sum, 9);
  else pd = 22083.78 * std::sqrt(IntPow(prod, 9) * xp * xp) / IntPow(sum, 11);
}

}  // namespace

void HybridizationParams() {
  if (debug != 0) DebugPrint("got in HybridizationParams.");
  std::fill(HybridParam->sp.begin(), HybridParam->sp.end(), 0.0);
  std::fill(HybridParam->pd.begin(), HybridParam->pd.end(), 0.0);
  const int code = extra->method;
  const size_t count = std::min({HybridParam->sp.size(), HybridParam->pd.size(), task->indexreal.size()});
  for (size_t i = 0; i < count; ++i) {
    const int32_t number = task->indexreal[i];
    if (number < 1 || number > natoms) continue;
    const AtomRecord &a = atom[static_cast<size_t>(number - 1)];
    if (!ValidSlot(a.atnum)) continue;
    const int row = TypeRowOfAtom(a);
    if (row < 0) continue;
    const int n = com_natorb[a.atnum - 1 + NUM_ELEMENT_SLOTS];
    if (code == 1 || code == 2) {
      if (static_cast<size_t>(row + 1) * CINDO_WIDTH > CINDOParam.size()) continue;
      const double *c = &CINDOParam[static_cast<size_t>(row) * CINDO_WIDTH];
      CindoConstants(n, c[kXs], c[kXp], c[kXd], HybridParam->sp[i], HybridParam->pd[i]);
    } else if (code == 5) {
      if (static_cast<size_t>(row + 1) * KELVO_WIDTH > KELVOParam.size()) continue;
      HybridParam->sp[i] = 5.0832 * KELVOParam[static_cast<size_t>(row) * KELVO_WIDTH + kChargeSepSP];
    }
  }
}
