/*
 * Delegates to four reset functions, one per part of the SCF, and zeroes the three level-shift
 * values directly.
 */
#include "semiempirical/scf/scf_state.hpp"

#include "semiempirical/scf/complex_scf.hpp"
#include "semiempirical/scf/level_shift.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_seams.hpp"

void ResetScfState() {
  ResetResultsState();
  ResetScfSeamState();
  ResetScfDriverState();
  ResetComplexScfState();
  otshift = oshifta = oshiftb = 0.0;
}
