// The spectra to the front end: the IR modes with their normal-mode vectors after a vibrational
// analysis, and the UV states after a singly excited CI.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/electron_state.hpp"

namespace {

void SendCount(int32_t n) {
  unsigned char w[4];
  PutI32(w, n, Foreign());
  csend(MSG_DATA, w, 4, Host, HostPid);
}

}  // namespace

void ReOrderingAtoms(const double *src, double *dst, int count) {
  // Every vector is TotalCoords long, the length the vibrational analysis and the searches give
  // it (three per vibrating atom); a triple that would lie beyond it is left out.
  const size_t L = static_cast<size_t>(std::max(TotalCoords, 0));
  const bool vibrations = ComputeInfo.nCalType == 4;
  const int32_t lastPosition = vibrations ? SelectedAtoms - NumOnBoundary : SelectedAtoms;
  const size_t atoms = std::min({static_cast<size_t>(std::max(natoms, 0)), AtomIndex.size(), atom.size()});
  for (int v = 0; v < count; ++v) {
    const double *from = src + static_cast<size_t>(v) * L;
    double *to = dst + static_cast<size_t>(v) * L;
    size_t out = 0;
    for (size_t i = 0; i < atoms; ++i) {
      const int32_t p = AtomIndex[i];
      if (p == -1 || atom[i].atnum <= 0 || p < 1 || p > lastPosition) continue;
      const size_t at = 3 * static_cast<size_t>(p - 1);
      if (at + 3 > L || out + 3 > L) continue;
      for (int c = 0; c < 3; ++c) to[out++] = from[at + c];
    }
  }
}

void SendIRSpectrum() { SendIRSpectrumWith(ReOrderingAtoms); }

void SendIRSpectrumWith(void (*reorder)(const double *src, double *dst, int count)) {
  szErrorFileGlobal = kSendIRFile;
  const int32_t TC = std::max(TotalCoords, 0);
  const size_t tc = static_cast<size_t>(TC);
  const int32_t records = static_cast<int32_t>(std::min<size_t>(IRResults.size(), tc));
  const int32_t M = std::clamp(TC - NumTRModes, 0, records);

  // map[c]: the first mode whose vector is column c (TC when none).
  std::vector<int32_t> map;
  AllocateOr(map, tc, kOutOfMemoryEmd);
  for (int32_t c = 0; c < TC; ++c) {
    map[static_cast<size_t>(c)] = TC;
    for (int32_t r = 0; r < records; ++r)
      if (IRResults[static_cast<size_t>(r)].nModeIndex == c) {
        map[static_cast<size_t>(c)] = r;
        break;
      }
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Original Map: %3d   Reversed Map: %3d", c, map[static_cast<size_t>(c)]);
      DebugPrint(debugbuff);
    }
  }

  // The columns of the vibrational modes, in column order; translations and rotations are left
  // out.
  const size_t columns = static_cast<size_t>(std::max({MaxLocalCoords, LocalCoords, 0}));
  std::vector<double> kept, reordered;
  AllocateOr(kept, columns * tc, kOutOfMemoryEmd);
  AllocateOr(reordered, columns * tc, kOutOfMemoryEmd);
  std::vector<int32_t> compressed;  // the mode of each kept column
  int32_t K = 0;
  for (int32_t j = 0; j < LocalCoords; ++j) {
    const int32_t c = CoordBegin - 1 + j;
    if (c < 0 || c >= TC || map[static_cast<size_t>(c)] >= M) continue;
    const size_t from = static_cast<size_t>(j) * tc;
    if (vector.size() >= from + tc)
      std::copy_n(vector.begin() + static_cast<long>(from), tc, kept.begin() + static_cast<long>(K) * TC);
    compressed.push_back(map[static_cast<size_t>(c)]);
    ++K;
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Real Number of Vibrational Modes = %3d", K);
    DebugPrint(debugbuff);
    PrintMatrix(kept.data(), TC, K);
  }

  // The modes with the index of their vector among the K kept ones (M when none); the job's
  // own records keep their column numbers.
  std::vector<IRModeRecord> modes(IRResults.begin(), IRResults.begin() + M);
  for (int32_t r = 0; r < M; ++r) {
    const auto at = std::find(compressed.begin(), compressed.end(), r);
    modes[static_cast<size_t>(r)].nModeIndex = at == compressed.end() ? M : static_cast<int32_t>(at - compressed.begin());
    if (debug) {
      const int32_t entry = r < K ? compressed[static_cast<size_t>(r)] : M;
      FormatTo(debugbuff, sizeof debugbuff, "Reverse Map: %3d   Eigen Map: %3d", entry,
               modes[static_cast<size_t>(r)].nModeIndex);
      DebugPrint(debugbuff);
    }
  }
  if (debug) {
    for (const IRModeRecord &m : modes) {
      FormatTo(debugbuff, sizeof debugbuff, "map=%3d f=%9.2f d=%11.5f %11.5f %11.5f %11.5f  %d %.4s", m.nModeIndex,
               m.rFrequency, m.rIntensity, m.rIntensityX, m.rIntensityY, m.rIntensityZ, m.nSymNumber,
               std::string(m.szSymLabel, strnlen(m.szSymLabel, 4)));
      LogPrint(debugbuff);
    }
  }

  reorder(kept.data(), reordered.data(), K);
  for (const IRModeRecord &m : modes)
    if (const char *field = NonFiniteField(kIRModeWire, &m)) RefuseNonFiniteValue(field);
  RefuseNonFiniteValues(reordered.data(), static_cast<size_t>(K) * tc, "normal modes");
  if (RingNode == 0) {
    SendCount(M);
    const std::vector<unsigned char> wire = EncodeRecordArray<IRModeRecord>(kIRModeWire, modes, Foreign());
    csend(MSG_DATA, wire.data(), static_cast<int>(wire.size()), Host, HostPid);
  }
  if (RingNode == 0) {
    SendCount(K);
    if (K != 0) {
      std::vector<unsigned char> wire;
      AllocateOr(wire, 8 * static_cast<size_t>(K) * tc, kOutOfMemoryEmd);
      EncodeDoubles(reordered.data(), static_cast<size_t>(K) * tc, wire.data(), Foreign());
      csend(MSG_DATA, wire.data(), static_cast<int>(wire.size()), Host, HostPid);
    }
  }
}

void SendUVSpectrum() {
  if (QuantumInfo.nCIMethod != 1) return;
  // The reference state and every excited state at a wavelength that is not negative, in
  // order; the job's own states and NumConfig stay as they are.
  const size_t n = std::min(static_cast<size_t>(std::max(NumConfig, 0)), UVResults.size());
  std::vector<UVStateRecord> kept;
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || !(UVResults[i].rWavelength < 0)) kept.push_back(UVResults[i]);
  for (const UVStateRecord &u : kept)
    if (const char *field = NonFiniteField(kUVStateWire, &u)) RefuseNonFiniteValue(field);
  if (RingNode != 0) return;
  SendCount(static_cast<int32_t>(kept.size()));
  const std::vector<unsigned char> wire = EncodeRecordArray<UVStateRecord>(kUVStateWire, kept, Foreign());
  CsendInChunks(MSG_DATA, wire.data(), static_cast<long>(wire.size()), Host, HostPid);
}
