// Hybridisation dipole constants: PELMO edition one per task position, NDO edition one per
// element slot.
#include "semiempirical/setup/hybrid_params.hpp"

#include <algorithm>
#include <cmath>

#include "lib/util/edition.hpp"
#include "lib/util/numeric.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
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

// ---- NDO edition: constants of every element slot (0-based slot s is element s + 1) ----

// Row `slot` of a table of `width` values, or none when the table does not hold it.
const double *SlotRow(const std::vector<double> &table, int slot, int width) {
  if (slot < 0 || static_cast<size_t>(slot + 1) * static_cast<size_t>(width) > table.size()) return nullptr;
  return &table[static_cast<size_t>(slot) * static_cast<size_t>(width)];
}

// Shell rows of the slot ranges: elements 2-10 row 2, 11-18 row 3, 19-36 row 4, 38-54 row 5 (the
// first element of a range is its first slot + 1; slot 0 and slot 36 belong to none), and for
// MINDO/3 55-86 row 6 and 87 on row 7. A capping pass shifts each range by 105.
struct SlotRange {
  int first, last, row;
};
constexpr SlotRange kShellRanges[] = {{1, 9, 2}, {10, 17, 3}, {18, 35, 4}, {37, 53, 5}, {54, 85, 6}, {86, 209, 7}};
constexpr SlotRange kCappingRanges[] = {{106, 114, 2}, {115, 122, 3}, {123, 140, 4}, {142, 158, 5}, {159, 190, 6}, {191, 209, 7}};

// MINDO/3: C sqrt((zetaS zetaP)^k) / (zetaS + zetaP)^(k + 1) by shell row.
void Mindo3Constant(int row, const double *v, double &sp) {
  static const struct { double c; int k; } kRow[] = {{469.56193322, 5},   {2629.107682607, 7}, {13523.498, 9},
                                                      {66114.879, 11},     {312543.0631, 13},   {1442506.451, 15}};
  const double sum = v[kZetaS] + v[kZetaP];
  if (sum == 0.0) return;
  const auto &r = kRow[row - 2];
  sp = r.c * std::sqrt(powi(v[kZetaS] * v[kZetaP], r.k)) / powi(sum, r.k + 1);
}

// ZINDO: the s-p constant from zs, the p-d one from zp and the d shell (double zeta from row 4 on).
void ZindoConstants(int row, const double *z, double &sp, double &pd) {
  enum { zs, zp, zd, zd1 = 9, cd1, zd2, cd2 };
  static const double kSp[] = {7.33697, 10.27175, 13.20654, 16.141328};
  if (z[zs] != 0.0) sp = kSp[row - 2] / z[zs];
  const double p = z[zp];
  if (row == 3) {
    if (p + z[zd] != 0.0) pd = 2036.8554 * std::sqrt(powi(p * z[zd], 7)) / powi(p + z[zd], 8);
  } else if (row == 4) {
    auto t = [p](double d) { return p + d == 0.0 ? 0.0 : std::sqrt(powi(p * d, 7) * p * p) / powi(p + d, 9); };
    pd = 4354.9801 * (z[cd1] * t(z[zd1]) + z[cd2] * t(z[zd2]));
  } else if (row == 5) {
    auto u = [p](double d) { return p + d == 0.0 ? 0.0 : std::sqrt(powi(p * d, 9) * p * p) / powi(p + d, 11); };
    pd = 22083.78 * (z[cd1] * u(z[zd1]) + z[cd2] * u(z[zd2]));
  }
}

// The constants of one slot of shell row `row` for a CNDO/INDO, MINDO/3 or ZINDO code.
void RowConstants(int code, int slot, int row, double &sp, double &pd) {
  sp = pd = 0.0;
  if (code == 1 || code == 2) {
    if (const double *c = SlotRow(CINDOParam, slot, CINDO_WIDTH)) CindoConstants(row, c[kXs], c[kXp], c[kXd], sp, pd);
  } else if (code == 3) {
    if (const double *v = SlotRow(KELVOParam, slot, KELVO_WIDTH)) Mindo3Constant(row, v, sp);
  } else if (code == 8 || code == 9) {
    if (const double *z = SlotRow(ZINDOParam, slot, ZINDO_WIDTH)) ZindoConstants(row, z, sp, pd);
  }
}

void SlotHybridizationParams(int code) {
  std::vector<double> &sp = HybridParam->sp, &pd = HybridParam->pd;
  const int slots = static_cast<int>(std::min(sp.size(), pd.size()));
  auto fill = [&](const SlotRange *ranges, size_t count) {
    for (size_t r = 0; r < count; ++r)
      for (int s = ranges[r].first; s <= ranges[r].last && s < slots; ++s)
        RowConstants(code, s, ranges[r].row, sp[static_cast<size_t>(s)], pd[static_cast<size_t>(s)]);
  };
  const bool mindo3 = code == 3;
  if (code == 1 || code == 2 || code == 3 || code == 8 || code == 9) {
    const size_t ranges = mindo3 ? 6 : 4;
    fill(kShellRanges, ranges);
    if (NumOnBoundary != 0) fill(kCappingRanges, ranges);
  } else if (code == 4 || code == 5 || code == 6 || code == 7 || code == 10) {
    for (int s = 1; s < slots; ++s) {
      if (const double *v = SlotRow(KELVOParam, s, KELVO_WIDTH)) sp[static_cast<size_t>(s)] = 5.0832 * v[kChargeSepSP];
      if (static_cast<size_t>(s) < NddoDParam.size()) pd[static_cast<size_t>(s)] = 5.0832 * NddoDParam[static_cast<size_t>(s)].Dpd;
    }
  }
}

}  // namespace

void HybridizationParams() {
  if (debug != 0) DebugPrint("got in HybridizationParams.");
  std::fill(HybridParam->sp.begin(), HybridParam->sp.end(), 0.0);
  std::fill(HybridParam->pd.begin(), HybridParam->pd.end(), 0.0);
  const int code = extra->method;
  if (IsNdoEdition()) {
    SlotHybridizationParams(code);
    return;
  }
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
