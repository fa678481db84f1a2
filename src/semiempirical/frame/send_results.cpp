// The results record, the chunked sending of every result block, and the per-atom charges and
// spin densities.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/gradient_balance.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"

namespace {

// Sends natoms doubles, value(i) for atom i, as one run of pieces of the given type.
template <class F>
void SendPerAtom(int type, std::vector<unsigned char> &wire, F value, const char *what) {
  const size_t n = static_cast<size_t>(natoms);
  for (size_t i = 0; i < n; ++i) {
    const double v = value(i);
    if (!std::isfinite(v)) RefuseNonFiniteValue(what);
    PutF64(wire.data() + 8 * i, v, Foreign());
  }
  CsendInChunks(type, wire.data(), static_cast<long>(8 * n), Host, HostPid);
}

}  // namespace

void CsendInChunks(int type, const void *data, long length, int node, int pid) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (long at = 0; at < length; at += CHUNK_BYTES) {
    const long n = std::min<long>(CHUNK_BYTES, length - at);
    csend(type, p + at, static_cast<int>(n), node, pid);
  }
}

void RefuseNonFiniteValue(const char *what) {
  // The text is shown here, so that every program shows it whatever its message table holds.
  FormatTo(debugbuff, sizeof debugbuff, "The results hold a value that is not a finite number (%s); they are not sent.",
           what);
  ErrorPrint(debugbuff);
  SetErrorMessage(0);
  _Error(kEmdResultsNotFinite);
}

void RefuseNonFiniteValues(const double *values, size_t n, const char *what) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) RefuseNonFiniteValue(what);
}

void RefuseNonFiniteResults() {
  const char *field = NonFiniteField(kComResultsWire, &ComResults);
  if (!field) return;
  ComResults.fConverged = 0;
  szErrorFileGlobal = kSendResultsFile;
  RefuseNonFiniteValue(field);
}

void SendAnswers() {
  if (RingNode != 0) return;
  RefuseNonFiniteResults();
  RefuseUnbalancedGradient();
  unsigned char wire[COM_RESULTS_BYTES];
  EncodeRecord(kComResultsWire, &ComResults, wire, Foreign());
  csend(MSG_DATA, wire, static_cast<int>(COM_RESULTS_BYTES), Host, HostPid);
}

void SendCharges() {
  if (MyNode != 0 || natoms <= 0) return;
  szErrorFileGlobal = kSendResultsFile;
  std::vector<unsigned char> wire;
  AllocateOr(wire, 8 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  const size_t have = atom.size();
  SendPerAtom(MSG_CHARGES, wire, [&](size_t i) { return i < have ? atom[i].charge : 0.0; }, "atomic charges");
}

void SendSpins() {
  if (MyNode != 0 || natoms <= 0) return;
  szErrorFileGlobal = kSendResultsFile;
  std::vector<unsigned char> wire;
  AllocateOr(wire, 8 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  // Atoms outside the quantum region, and every atom before the first SCF has written the
  // spin records, have spin 0.
  const size_t have = spinatom.size();
  // Both arrays are checked before either is sent.
  for (size_t i = 0; i < have && i < static_cast<size_t>(natoms); ++i)
    if (!std::isfinite(spinatom[i].rSpinS) || !std::isfinite(spinatom[i].rSpinTotal)) RefuseNonFiniteValue("spin densities");
  SendPerAtom(MSG_SPINS, wire, [&](size_t i) { return i < have ? spinatom[i].rSpinS : 0.0; }, "spin densities");
  SendPerAtom(MSG_SPINS, wire, [&](size_t i) { return i < have ? spinatom[i].rSpinTotal : 0.0; }, "spin densities");
}
