// Reception of a molecular-mechanics job (orlovarmex): the fuzzer's input is the byte stream
// the front end sends on the link (the parameter file first), taken in as the program's main
// does, then the force field is set up for the molecule as the job's first step does; a dynamics
// job that takes its start velocities from the front end then pulls them as the dynamics does.
#include <vector>

#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "mechanics/mechanics_main.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parameter_assignment.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// The check OrloVarmex makes before it sets the force field up: every atom's type must name a
// row of the type tables (1 .. maxtypes - 1).
void RefuseTypesOutsideTheTables() {
  const mech::MolInfo &m = mech::e_molinfo;
  for (int32_t i = 0; i < m.natoms; ++i) {
    const int32_t t = m.type[static_cast<size_t>(i)];
    if (t < 1 || t >= maxtypes) _Error(mech::kEmdMechAtomType, i + 1, t, maxtypes - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::Mechanics;
  InstallTextSeam();
  fuzz::RunOverLink(data, size, [] {
    mech::ReceiveJob();
    RefuseTypesOutsideTheTables();
    mech::Setup();
    const int32_t type = ComputeInfo.nCalType;
    if (ComputeInfo.fRestartVelocities != 0 && (type == 2 || type == 7)) {
      std::vector<double> v(3 * static_cast<size_t>(mech::e_molinfo.natoms));
      mech::RecvVelocity(v.data());
    }
  });
  mech::Cleanup();
  mech::ResetMechanicsState();
  mech::ResetRingsLists();
  mech::ResetParameterAssignment();
  ResetParameters();
  ResetReceptionState();
  fuzz::ResetCommon();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  return fuzz::MutateLinkStream(data, size, maxSize, seed);
}
