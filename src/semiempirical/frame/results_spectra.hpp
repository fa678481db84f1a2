// The spectra of a job as the vibrational analysis (and a transition-state search that computes
// a Hessian) and the singly excited CI leave them for the spectrum senders and the export file.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"

// Cartesian coordinates of the vibrating atoms (three per atom of the quantum region that is not
// a capping atom in a vibrational analysis, three per task position in a search), the number of
// translation and rotation modes (5 or 6), and the node's columns of the normal-mode matrix:
// LocalCoords columns from the 1-based global coordinate CoordBegin, room for MaxLocalCoords.
inline int32_t TotalCoords = 0;
inline int32_t NumTRModes = 0;
inline int32_t LocalCoords = 0;
inline int32_t CoordBegin = 0;
inline int32_t CoordEnd = 0;
inline int32_t MaxLocalCoords = 0;
// Normal-mode vectors: column j (0-based local column) holds TotalCoords doubles from
// j * TotalCoords, task atom order, x, y, z per atom.
inline std::vector<double> vector;
// TotalCoords modes, the vibrational ones first; nModeIndex names each mode's column of vector.
inline std::vector<IRModeRecord> IRResults;
// Principal moments of inertia (amu A^2).
inline double rMomentOfInertia[3] = {};

// The CI states: NumConfig records (NumConfig itself is a set-up count), record 0 the
// reference state.
inline std::vector<UVStateRecord> UVResults;

inline void ResetSpectraState() {
  TotalCoords = NumTRModes = LocalCoords = CoordBegin = CoordEnd = MaxLocalCoords = 0;
  vector = {};
  IRResults = {};
  rMomentOfInertia[0] = rMomentOfInertia[1] = rMomentOfInertia[2] = 0;
  UVResults = {};
}
