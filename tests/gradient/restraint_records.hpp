// Restraint records for the gradient tests, and their entry into the job's restraint lists.
#pragma once
#include <vector>

#include "lib/commun/common/records.hpp"
#include "semiempirical/frame/molecule_state.hpp"

namespace gradient_test {

// A restraint of a kind on 0-based atoms, with its force constant and target (for a tether the
// point x, y, z).
inline RestraintRecord MakeRestraint(int kind, std::vector<int> atoms, double k, double target, double y = 0,
                                     double z = 0) {
  RestraintRecord r;
  r.kind = kind;
  for (size_t i = 0; i < atoms.size() && i < 4; ++i) r.atoms[i] = atoms[i];
  r.rForceConstant = k;
  r.rTarget = target;
  r.rTargetY = y;
  r.rTargetZ = z;
  return r;
}

// Appends r to the list of its own kind, or to `list` when one is given.
inline void AppendRestraint(const RestraintRecord &r, int list = -1) {
  const int k = list >= 0 ? list : r.kind;
  preRestraint[k].push_back(r);
  rgcNumRestraints[k] += 1;
}

}  // namespace gradient_test
