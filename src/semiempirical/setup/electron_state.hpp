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

// Clears the fields of the results record that every job starts from: rTotalEnergy to
// rRmsGradient, rTemperature to rTime, and nCycle to the word after nNegativeEigenvalues (bytes
// 0-247, 272-319 and 320-343 of the record). The owner of the results record installs it.
inline void (*ClearResultsOfJob)() = nullptr;

inline void ResetElectronState() {
  NumElecs = NumAlphaElecs = NumBetaElecs = NumClosedShell = NumOpenShell = 0;
  CIOption = NumConfig = NumScfIter = FinalOutput = 0;
  fPreviousLocalOrbitals = 0;
}
