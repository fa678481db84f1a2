// Reception of the debug word with the batch directory, and of the quantum and compute
// settings.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;
constexpr size_t kPathSize = sizeof szLogPath;

// Builds the three batch paths from the directory, a text of received bytes. The directory must
// end with its zero within the message and leave room for the longest of the file names; a
// directory that does not end in its separator gets one, so that the files go into it rather
// than beside it.
void BuildBatchPaths(const char (&dir)[kPathSize], int received) {
  const size_t within = received > 0 ? std::min(static_cast<size_t>(received), kPathSize) : 0;
  const void *end = std::memchr(dir, 0, within);
  char name[32];
  const size_t nameLen = FormatTo(name, sizeof name, "Batch%d.txt", BatchIndex);
  const size_t dirLen = end ? static_cast<size_t>(static_cast<const char *>(end) - dir) : kPathSize;
  const char *sep = dirLen > 0 && dirLen < kPathSize && dir[dirLen - 1] != '/' ? "/" : "";
  if (!end || received > static_cast<int>(kPathSize) || dirLen + std::strlen(sep) + nameLen >= kPathSize) {
    // Without a batch file the error can only go to the front end.
    ComputeMode = 0;
    _Error(kEmdBatchDirectory);
  }
  FormatTo(szLogPath, kPathSize, "%s%sBatch%d.txt", dir, sep, BatchIndex);
  FormatTo(szExtPath, kPathSize, "%s%sBatch%d.ext", dir, sep, BatchIndex);
  FormatTo(szSnpPath, kPathSize, "%s%sBatch%d.snp", dir, sep, BatchIndex);
}

}  // namespace

int32_t PelmoMethodCode(int32_t nPelmoLevel) {
  if (nPelmoLevel == 2) return 2;
  if (nPelmoLevel == 3) return 5;
  return 1;
}

void RecvDebug() {
  unsigned char word[4] = {};
  WaitBlock(MSG_CONTROL, word, 4, "debug word");
  const uint32_t w = static_cast<uint32_t>(GetI32(word, Foreign()));
  debug = static_cast<int32_t>(w >> 28);
  ComputeMode = static_cast<int32_t>((w >> 24) & 0xF);
  BatchIndex = static_cast<int32_t>(w & 0xFFFFFF);
  if (ComputeMode == 1) {
    char dir[kPathSize] = {};
    const int received = PullVariableBlock(MSG_CONTROL, dir, static_cast<int>(kPathSize));
    BuildBatchPaths(dir, received);
  }
  if (IsMechanicsEdition()) {
    if (debug == 1) {
      FormatTo(debugbuff, sizeof debugbuff, "hello world\ndebug=%ld\n", debug);
      DebugPrint(debugbuff);
    }
  } else if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "hello new world\ndebug=%ld", debug);
    DebugPrint(debugbuff);
  }
}

void SetLoggingFromPrintLevel(int32_t &printLevel) {
  WillLogPrint = printLevel & 0xFFFF;
  WillStatusPrint = static_cast<int32_t>(static_cast<uint32_t>(printLevel) >> 16);
  fLogging = WillLogPrint != 0 ? 1 : 0;
  if (fLogging) printLevel = WillLogPrint;
}

void RecvQuantumInfo() {
  unsigned char wire[QUANTUM_INFO_BYTES] = {};
  PullBlock(MSG_DATA, wire, QUANTUM_INFO_BYTES, "QuantumInfo");
  QuantumInfoRecord q;
  DecodeRecord(kQuantumInfoWire, wire, &q, Foreign());
  CheckQuantumValues(q);

  for (double *c : {&q.X0, &q.Y0, &q.Z0, &q.XH, &q.YH, &q.ZH, &q.XV, &q.YV, &q.ZV}) *c *= kBohrPerAngstrom;
  q.nFieldAxis1 -= 1;

  SetLoggingFromPrintLevel(q.PrintLevel);
  QuantumInfo = q;

  // The orbital arrays hold one set of orbitals for RHF and two for UHF; any other value
  // would size them for one and fill two.
  if (q.nHFMethod != 0 && q.nHFMethod != 1) _Error(kEmdHFMethod, q.nHFMethod);

  if (IsPelmoEdition()) {
    extra->method = PelmoMethodCode(q.nPelmoLevel);
    // The parameters already received belong to the method word; a level that asks for
    // another method would compute with tables that were never sent.
    if (extra->method != fPreviousMethod) _Error(kEmdPelmoLevelMismatch, fPreviousMethod, q.nPelmoLevel, extra->method);
  }
}

void RecvComputeInfo() {
  unsigned char wire[COMPUTE_INFO_BYTES] = {};
  PullBlock(MSG_DATA, wire, COMPUTE_INFO_BYTES, "ComputeInfo");
  DecodeRecord(kComputeInfoWire, wire, &ComputeInfo, Foreign());
  halfBoxX = 0.5 * ComputeInfo.rBoxX;
  halfBoxY = 0.5 * ComputeInfo.rBoxY;
  halfBoxZ = 0.5 * ComputeInfo.rBoxZ;
  fSendWarnings = ComputeInfo.fSendWarnings;
}
