/*
 * Translates the electron counts into one occupation number per orbital, in the layout of the
 * result buffer. It relies on the counts and TotalOrbitals being set beforehand.
 */
#include "semiempirical/setup/orbital_results.hpp"

#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/orbital_map.hpp"

void MOOccupancies() {
  if (QuantumInfo.nCIMethod == 2 && FinalOutput != 0) return;
  std::vector<double> &occ = MAOResults->occupancies;
  const int32_t T = TotalOrbitals;
  const int32_t size = static_cast<int32_t>(occ.size());
  // Writes outside the buffer are ignored.
  auto set = [&](int32_t i, double v) {
    if (i >= 0 && i < size) occ[static_cast<size_t>(i)] = v;
  };
  if (QuantumInfo.nHFMethod == 1) {
    for (int32_t i = 0; i < T; ++i) set(i, i < NumAlphaElecs ? 1.0 : 0.0);
    for (int32_t i = 0; i < T; ++i) set(T + i, i < NumBetaElecs ? -1.0 : 0.0);
  } else if (QuantumInfo.nHFMethod == 0) {
    // NumOpenShell is the end of the singly occupied range, not its length: with 3 and 5, orbitals
    // 1 to 3 get 2 and orbitals 4 and 5 get 1.
    for (int32_t i = 0; i < T; ++i) set(i, i < NumClosedShell ? 2.0 : i < NumOpenShell ? 1.0 : 0.0);
    if (QuantumInfo.fExcitedState == 1) set(NumOpenShell - 1, -1.0);
  }
  if (debug != 0) {
    DebugPrint("Molecular Orbital Occupancies");
    for (int32_t i = 0; i < size; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "i = %4d   occupancy = %5.3f", i + 1, occ[static_cast<size_t>(i)]);
      DebugPrint(debugbuff);
    }
  }
}
