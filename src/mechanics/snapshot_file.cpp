/*
 * Writes the binary snapshot file of a run from the global state sst. CreateSnapFiles opens the
 * file and puts down a provisional 16-byte count block, the settings and the atom records;
 * SnapShot appends frames; EndSnapShots seeks back to overwrite the count block with the final
 * numbers and closes. Bytes written with counting set add up in cbHeader, which thus ends as the
 * offset of the first frame. A failed write removes the file and stops the run.
 */
#include "mechanics/snapshot_file.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/commun/common/records.hpp"
#include "lib/commun/common/wire.hpp"
#include "lib/util/files.hpp"
#include "mechanics/mechanics_state.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace mech {

namespace {

size_t U(int32_t i) { return static_cast<size_t>(i); }

// The buffer holds 16 bytes, so n may be 4 at most.
void WriteInts(const int32_t *v, size_t n, int counting) {
  unsigned char b[16];
  EncodeInts(v, n, b);
  WriteSnapFile(b, static_cast<long>(4 * n), counting);
}

// The four values are copied before the write adds to cbHeader, so the first block on disk carries
// a header size of 0 until EndSnapShots rewrites it.
void WriteCounts(int counting) {
  const int32_t h[4] = {sst.nFrames, sst.cbHeader, sst.nAtoms, sst.nPeriod};
  WriteInts(h, 4, counting);
}

// A snapshot file that cannot be written: what it holds is cut short and goes, and the run stops
// with the system's reason.
[[noreturn]] void SnapFileFailed(int err) {
  // The file is closed before it is unlinked, and only a regular file goes: lstat does not follow
  // a symbolic link, so a link or a device at the path stays.
  CloseSnap();
  struct stat st {};
  if (lstat(sst.szPath, &st) == 0 && S_ISREG(st.st_mode)) unlink(sst.szPath);
  _Error(kEmdSnapshotFile, sst.szPath, std::strerror(err != 0 ? err : EIO));
}

}  // namespace

void WriteSnapFile(const void *data, long size, int counting) {
  if (data == nullptr || sst.nfd < 0 || size % 4 != 0) _Error(emdAssert);
  // Clearing errno keeps an older error from being reported: a failure that sets none arrives as 0
  // and is shown as EIO.
  errno = 0;
  if (!WriteNfdLpvCbSz(sst.nfd, data, size, szSnpPath)) SnapFileFailed(errno);
  if (counting) sst.cbHeader += static_cast<int32_t>(size);
}

void CreateSnapFiles() {
  CloseSnap();
  sst.state = kSnapOpen;
  static_assert(sizeof sst.szPath == sizeof szSnpPath);
  // The path is kept so that error messages and the removal still name this file if szSnpPath
  // changes later.
  std::memcpy(sst.szPath, szSnpPath, sizeof sst.szPath);
  sst.szPath[sizeof sst.szPath - 1] = 0;
  sst.nfd = NfdCreateSz(szSnpPath);
  if (sst.nfd < 0) _Error(kEmdSnapshotFile, sst.szPath, std::strerror(errno));
  sst.nFrames = 0;
  sst.cbHeader = 0;
  sst.nPeriod = 1;
  sst.nAtoms = e_molinfo.natoms;
  WriteCounts(1);

  // The stored settings carry 0x200 in nCalType; the job's own value is left as it was.
  ComputeInfoRecord stored = ComputeInfo;
  stored.nCalType |= 0x200;
  std::vector<unsigned char> block(COMPUTE_INFO_BYTES);
  EncodeRecord(kComputeInfoWire, &stored, block.data());
  WriteSnapFile(block.data(), static_cast<long>(block.size()), 1);

  WriteInts(&sst.nAtoms, 1, 1);
  std::vector<unsigned char> rec(ATOM_RECORD_BYTES);
  // The loop ends at the shorter of nAtoms and the atom array; the count written above stays
  // nAtoms either way.
  for (int32_t i = 0; i < sst.nAtoms && U(i) < atom.size(); ++i) {
    EncodeRecord(kAtomRecordWire, &atom[U(i)], rec.data());
    WriteSnapFile(rec.data(), static_cast<long>(rec.size()), 1);
  }
}

std::array<unsigned char, kSnapResultsBytes> SnapResultsRecord() {
  std::vector<unsigned char> all(COM_RESULTS_BYTES);
  EncodeRecord(kComResultsWire, &ComResults, all.data());
  std::array<unsigned char, kSnapResultsBytes> r{};
  // rTotalEnergy .. rRmsGradient, then rTemperature, then rPotentialEnergy .. rTime and the four
  // counters and flags (nCycle .. fFinished); the last 88 bytes stay zero.
  std::memcpy(r.data(), all.data(), 248);
  // Source bytes 248 to 271 are left out, so the rest moves down by 24: 272 goes to 248, 280 to
  // 256 and 320 to 296, ending at 312.
  std::memcpy(r.data() + 248, all.data() + 272, 8);
  std::memcpy(r.data() + 256, all.data() + 280, 40);
  std::memcpy(r.data() + 296, all.data() + 320, 16);
  return r;
}

void SnapShot() {
  if (sst.state == kSnapOpen) {
    if (sst.nfd < 0) _Error(emdAssert);
    // Until EndSnapShots, nFrames counts calls, not frames. With a period of 5, calls 0, 5 and 10
    // write a frame.
    if (sst.nFrames % rgwPeriod[0] == 0) {
      const MolInfo &m = e_molinfo;
      const size_t n = U(sst.nAtoms);
      // Zero filling keeps each frame the same size even when coordinates or velocities are short.
      std::vector<double> frame(6 * n, 0.0);
      for (size_t i = 0; i < n && i < U(m.natoms); ++i) {
        frame[6 * i] = m.x[i];
        frame[6 * i + 1] = m.y[i];
        frame[6 * i + 2] = m.z[i];
        for (size_t c = 0; c < 3; ++c) frame[6 * i + 3 + c] = 3 * i + c < dveloc.size() ? dveloc[3 * i + c] : 0.0;
      }
      std::vector<unsigned char> bytes(8 * frame.size() + kSnapResultsBytes);
      EncodeDoubles(frame.data(), frame.size(), bytes.data());
      const auto results = SnapResultsRecord();
      std::memcpy(bytes.data() + 8 * frame.size(), results.data(), results.size());
      WriteSnapFile(bytes.data(), static_cast<long>(bytes.size()), 0);
    }
  }
  ++sst.nFrames;
}

void EndSnapShots() {
  // Without atoms or any report the provisional count block stays as it was created.
  if (sst.state == kSnapOpen && sst.nAtoms != 0 && sst.nFrames != 0 && sst.nfd >= 0) {
    if (lseek(sst.nfd, 0, SEEK_SET) != 0) SnapFileFailed(errno);
    sst.nPeriod = ComputeInfo.nRefreshCycles * rgwPeriod[0];
    // Turns calls into frames, rounding up: 11 calls at a period of 5 give 10 / 5 + 1 = 3.
    sst.nFrames = (sst.nFrames - 1) / rgwPeriod[0] + 1;
    WriteCounts(0);
  }
  if (sst.nfd >= 0) {
    const int nfd = sst.nfd;
    // The descriptor is forgotten before close, so that the failure path does not close it a
    // second time.
    sst.nfd = -1;
    if (close(nfd) != 0) SnapFileFailed(errno);
  }
}

void CloseSnap() {
  if (sst.nfd >= 0) {
    close(sst.nfd);
    sst.nfd = -1;
  }
}

void ResetSnapshotState() {
  // Must come first: the assignment below sets nfd to -1 and would lose an open descriptor.
  CloseSnap();
  sst = SnapState{};
  rgwPeriod = {1, 1, 1, 1};
  dveloc = {};
}

}  // namespace mech
