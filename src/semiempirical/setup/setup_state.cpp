/*
 * Clears the per-job values by calling the reset function of each module included here, so that a
 * later job in the same process does not see those of the last one. A module that gains such state
 * needs its reset added to this list.
 */
#include "semiempirical/setup/setup_state.hpp"

#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "semiempirical/setup/parameter_files.hpp"

void ResetSetupState() {
  ResetElementTables();
  ResetNddoDerived();
  ResetParameterFileState();
  ResetAtomParams();
  ResetHybridParams();
  ResetOrbitalMap();
  ResetElectronState();
  ResetNodeSplit();
  ResetOrbitalBasis();
  ResetOrbitalResults();
  ResetJobArrays();
}
