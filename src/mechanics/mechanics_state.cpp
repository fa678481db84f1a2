/*
 * Puts the job globals of its header back to their initial values: records are replaced by default
 * ones, numbers zeroed and lists emptied, so one job's data cannot reach the next.
 */
#include "mechanics/mechanics_state.hpp"

namespace mech {

void ResetMechanicsState() {
  MechanicsInfo = MechanicsInfoRecord{};
  fUseBond = fUseAngle = fUseTorsion = fUseNonBond = fUseElectrostatic = fUseHBond = 0;
  Roff = Roff2 = Ron2 = Roff2Less3Ron2 = InvRange3 = FourInvRange3 = 0;
  TwoInvRoff2 = FourInvRoff2 = InvRoff4 = FourInvRoff4 = 0;
  e_options = MechOptions{};
  e_molinfo = MolInfo{};
  atom.clear();
  FreeAtoms = 0;
  maxangles = 0;
  rgcNumRestraints = {};
  for (auto &list : preRestraint) list.clear();
  gradient.clear();
  dt = 0;
  ComResults = ComResultsRecord{};
  fGotQuit = 0;
}

}  // namespace mech
