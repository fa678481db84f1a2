// Electron counts, occupation and run flags of a job, as the set-up leaves them for the SCF, the
// CI, the optimisers and the orbital results.
#pragma once
#include <cstdint>

inline int32_t NumElecs = 0;       // valence electrons of the quantum region
inline int32_t NumAlphaElecs = 0;  // UHF only
inline int32_t NumBetaElecs = 0;   // UHF only
inline int32_t NumClosedShell = 0; // RHF doubly occupied levels
inline int32_t NumOpenShell = 0;   // RHF: all occupied levels (doubly plus singly) after the set-up
inline int32_t CIOption = 0;       // 1 when a CI follows the RHF SCF
inline int32_t NumConfig = 0;      // CI configurations (orbitals chosen by counts)
inline int32_t NumScfIter = 0;     // -1 after the set-up; the SCF increments it before each cycle
inline int32_t FinalOutput = 0;    // 1 for single points and vibrations
inline int32_t fPreviousLocalOrbitals = 0;

inline void ResetElectronState() {
  NumElecs = NumAlphaElecs = NumBetaElecs = NumClosedShell = NumOpenShell = 0;
  CIOption = NumConfig = NumScfIter = FinalOutput = 0;
  fPreviousLocalOrbitals = 0;
}
