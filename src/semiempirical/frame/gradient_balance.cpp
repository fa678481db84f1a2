#include "semiempirical/frame/gradient_balance.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr EMD kEmdUnbalancedGradient = 0x6155;

}  // namespace

bool RigidMotionChangesEnergy() {
  const QuantumInfoRecord &q = QuantumInfo;
  for (const auto &[strength, axis] : {std::pair{q.rFieldStrength1, q.nFieldAxis1}, {q.rFieldStrength2, q.nFieldAxis2}})
    if (strength != 0.0 && axis >= 0 && axis <= 2) return true;
  const auto outside = [](int32_t a) {
    return a >= 0 && a < natoms && static_cast<size_t>(a) < atom.size() && atom[static_cast<size_t>(a)].unselected != 0;
  };
  for (int kind = 0; kind < NUM_RESTRAINT_KINDS; ++kind) {
    const size_t count = std::min(static_cast<size_t>(std::max(rgcNumRestraints[kind], 0)), preRestraint[kind].size());
    for (size_t r = 0; r < count; ++r) {
      const RestraintRecord &rec = preRestraint[kind][r];
      if (rec.rForceConstant == 0.0 || rec.kind < kTether || rec.kind > kTorsion) continue;
      if (rec.kind == kTether) return true;
      for (int j = 0; j < kRestraintAtoms[rec.kind]; ++j)
        if (outside(rec.atoms[j])) return true;
    }
  }
  for (const AtomRecord &a : atom)
    if (a.unselected != 0 && a.atnum >= 1 && (a.unselected < 0 || std::fabs(a.charge) > 1e-5)) return true;
  return false;
}

bool GradientNetForce(double *force) {
  *force = 0.0;
  const int32_t positions = task->iatend - task->iatbegin + 1;
  // Only the gradient of every atom of the molecule, from one task of all of them, is balanced.
  if (natoms <= 0 || NumOnBoundary != 0 || SelectedAtoms != natoms || task->iatbegin != 1 || positions != natoms)
    return false;
  const size_t n = static_cast<size_t>(natoms);
  if (gradient.size() < 3 * n || task->indexreal.size() < n || atom.size() < n) return false;
  double f[3] = {0, 0, 0};
  for (size_t p = 0; p < n; ++p) {
    const int32_t number = task->indexreal[p];
    if (number < 1 || number > natoms || atom[static_cast<size_t>(number - 1)].unselected != 0) return false;
    for (int c = 0; c < 3; ++c) f[c] += gradient[3 * p + c];
  }
  // The CNDO/INDO/ZINDO family works per bohr.
  const bool bohr = InMask(kCindoMask | kZindoMask, extra->method);
  *force = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) / (bohr ? kBohrToAngstrom : 1.0);
  return true;
}

void RefuseUnbalancedGradient() {
  double force = 0;
  if (RigidMotionChangesEnergy() || QuantumInfo.rMagneticField != 0.0 || !GradientNetForce(&force)) return;
  // A non-finite gradient is refused with the results' own text.
  if (!std::isfinite(force) || force < kGradientBalanceLimit) return;
  szErrorFileGlobal = kSendResultsFile;
  _Error(kEmdUnbalancedGradient, force, kGradientBalanceLimit);
}
