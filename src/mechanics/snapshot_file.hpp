// The snapshot file of a batch-mode dynamics, Langevin or Monte Carlo run: a header (the 16
// counting bytes, the compute settings with 0x200 in nCalType, the atom count and the atom
// records as received), then one frame per report (coordinates and velocity of every atom, then
// a 400-byte results record). All numbers in this machine's own byte order, no padding.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "lib/util/error.hpp"

namespace mech {

// A snapshot file that cannot be created or written (path).
inline constexpr EMD kEmdSnapshotFile = 0xf220;

inline constexpr int32_t kSnapCountBytes = 16;
inline constexpr int32_t kSnapResultsBytes = 400;
inline constexpr int32_t kSnapOpen = 2;

// The state of the snapshot file: the 16 header bytes first (frames counted so far, header bytes
// written so far, atoms, steps between two frames), then the descriptor (-1 when closed), the
// state (kSnapOpen while open for writing) and the path.
struct SnapState {
  int32_t nFrames = 0;
  int32_t cbHeader = 0;
  int32_t nAtoms = 0;
  int32_t nPeriod = 0;
  int nfd = -1;
  int32_t state = 0;
  char szPath[256] = {};
};
inline SnapState sst;
// Report calls per frame (first entry); all 1.
inline std::array<int32_t, 4> rgwPeriod{1, 1, 1, 1};
// Velocities (A/ps) of the current report, three per atom, left by the dynamics drivers.
inline std::vector<double> dveloc;

// Creates the file at szSnpPath and writes everything up to the first frame. A file that cannot
// be created is a fatal error naming the path.
void CreateSnapFiles();
// Appends a frame when the file is open; counts the call in any case.
void SnapShot();
// Rewrites the 16 header bytes with the final counts and closes the file.
void EndSnapShots();
// Closes the file when it is open.
void CloseSnap();
// Writes size bytes (a multiple of 4) to the open file; counting adds them to cbHeader. A write
// that fails is a fatal error naming the path.
void WriteSnapFile(const void *data, long size, int counting);
// The 400-byte results record of a frame from ComResults.
std::array<unsigned char, kSnapResultsBytes> SnapResultsRecord();

// Closes an open file and returns the state to that of process start.
void ResetSnapshotState();

}  // namespace mech
