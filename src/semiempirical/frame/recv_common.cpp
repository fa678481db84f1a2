/*
 * Receives blocks from the host in one pattern: take the block, end the job if the link failed,
 * then hold the length from infocount() against the one expected. Restraint records arrive through
 * the same path, piece by piece.
 */
#include "semiempirical/frame/recv_common.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lib/commun/serial/link.hpp"

namespace {

[[noreturn]] void EndAsTheLinkDoes() {
  std::fflush(nullptr);
  std::exit(0);
}

// The length of the block just received, refused when it is not len.
void CheckLength(int len, const char *what) {
  const int got = infocount();
  if (got != len) _Error(kEmdBlockLength, what, static_cast<long>(got), static_cast<long>(len));
}

}  // namespace

void PullBlock(int type, void *buf, int len, const char *what) {
  RecvFromHost(type, buf, len);
  // Tested before the length, so a lost link ends the job with status 0 instead of being reported
  // as a wrong block length.
  if (LinkFailed()) EndAsTheLinkDoes();
  CheckLength(len, what);
}

void WaitBlock(int type, void *buf, int len, const char *what) {
  crecv(type, buf, len);
  if (LinkFailed()) EndAsTheLinkDoes();
  CheckLength(len, what);
}

int PullVariableBlock(int type, void *buf, int len) {
  RecvFromHost(type, buf, len);
  if (LinkFailed()) EndAsTheLinkDoes();
  // No length check here: the caller must compare the result with len, as BuildBatchPaths does.
  return infocount();
}

void PullRestraintRecords(std::vector<RestraintRecord> &list, int32_t n, EMD emd) {
  // Emptied first, so a count of zero leaves no records from an earlier call.
  list = {};
  if (n <= 0) return;
  const size_t bytes = static_cast<size_t>(n) * RESTRAINT_RECORD_BYTES;
  std::vector<unsigned char> stream;
  AllocateOr(stream, bytes, emd);
  AllocateOr(list, static_cast<size_t>(n), emd);
  for (size_t done = 0; done < bytes;) {
    // The last piece is only what remains: CHUNK_BYTES + 10 bytes take two pulls, the second of
    // exactly 10.
    const size_t len = std::min<size_t>(CHUNK_BYTES, bytes - done);
    PullBlock(MSG_DATA, stream.data() + done, static_cast<int>(len), "restraint");
    done += len;
  }
  // Decoding waits for the whole stream, since a record split between two pieces is contiguous
  // only then.
  for (size_t r = 0; r < list.size(); ++r)
    DecodeRecord(kRestraintRecordWire, stream.data() + r * RESTRAINT_RECORD_BYTES, &list[r], Foreign());
}
