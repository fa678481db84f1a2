// Per-job settings of the semi-empirical back ends: the quantum and compute settings as
// received (with the changes made on receipt), the values derived from them, and the records
// that a following job's clean-up would read.
#pragma once
#include <cstdint>

#include "lib/commun/common/records.hpp"

// The quantum settings; after receipt the plot coordinates are in bohr, nFieldAxis1 is 0-based,
// PrintLevel holds the log level when logging is on, and nLevelShiftStart is one lower once
// the task has arrived.
inline QuantumInfoRecord QuantumInfo;
// The compute settings as received.
inline ComputeInfoRecord ComputeInfo;

// Half the periodic box edges (Angstrom).
inline double halfBoxX = 0, halfBoxY = 0, halfBoxZ = 0;

// Method code of the parameters received (the method word as the edition reads it).
inline int32_t fPreviousMethod = 0;
// 1 once a job has begun in this process (CleanUp).
inline int32_t fPrevious = 0;
// Settings of the job, kept for the clean-up of a following job.
inline int32_t fPreviousuhf = 0;
inline int32_t fPreviousAccelerator = 0;
inline int32_t fPreviousCI = 0;
inline int32_t fPreviousCalType = 0;

// Returns everything above to its state at process start.
inline void ResetSettingsState() {
  QuantumInfo = QuantumInfoRecord{};
  ComputeInfo = ComputeInfoRecord{};
  halfBoxX = halfBoxY = halfBoxZ = 0;
  fPreviousMethod = 0;
  fPrevious = 0;
  fPreviousuhf = fPreviousAccelerator = fPreviousCI = fPreviousCalType = 0;
}
