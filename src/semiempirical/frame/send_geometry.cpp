// Per-atom triples to the front end: coordinates, gradients and velocities, one triple per atom
// of the molecule in its atom order, at most XYZ_PER_BLOCK atoms a message.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/gradient_balance.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

// The CNDO/INDO/ZINDO family holds its working coordinates in bohr.
bool BohrFamily() { return InMask(kCindoMask | kZindoMask, extra->method); }

// Sends natoms triples (3 natoms doubles) in pieces of XYZ_PER_BLOCK atoms.
void SendTriples(const std::vector<double> &xyz, const char *what) {
  SendTripleBlocks(xyz.data(), static_cast<size_t>(natoms), kOutOfMemoryEmd, what);
}

// Scatters count triples of task positions first .. first + count - 1 (0-based) to their atoms.
// Positions outside the task and atoms outside the molecule are skipped.
void ScatterTaskTriples(std::vector<double> &all, int32_t first, int32_t count, const double *triples,
                        size_t available) {
  const int32_t positions = static_cast<int32_t>(task->indexreal.size());
  for (int32_t k = 0; k < count; ++k) {
    const int32_t p = first + k;
    if (p < 0 || p >= positions || 3 * static_cast<size_t>(k) + 3 > available) continue;
    const int32_t a = task->indexreal[static_cast<size_t>(p)] - 1;
    if (a < 0 || a >= natoms) continue;
    for (int c = 0; c < 3; ++c) all[3 * static_cast<size_t>(a) + c] = triples[3 * static_cast<size_t>(k) + c];
  }
}

// Scatters the node's part of the task into `all` and then passes it round the ring of nodes as
// an exchange packet (node, first position, count, then the triples), scattering the packet each
// pass brings. The ring has one member, so every pass brings the node's own part again and writes
// the same values: one pass stands for the NumNodes - 1 of a ring of that size.
void ScatterAndPassRound(std::vector<double> &all, int32_t first, int32_t count, const double *triples,
                         size_t available) {
  ScatterTaskTriples(all, first, count, triples, available);
  if (NumNodes <= 1 || count <= 0) return;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), available / 3));
  // Header in the first two doubles' place, so that the triples stay aligned.
  const size_t doubles = 2 + 3 * static_cast<size_t>(n);
  const int bytes = static_cast<int>(8 * doubles);
  std::vector<double> out, in;
  AllocateOr(out, doubles, kOutOfMemoryEmd);
  AllocateOr(in, doubles, kOutOfMemoryEmd);
  const int32_t header[3] = {RingNode, first, n};
  std::memcpy(out.data(), header, sizeof header);
  std::copy(triples, triples + 3 * static_cast<size_t>(n), out.begin() + 2);
  Transfer(out.data(), bytes, in.data(), bytes);
  int32_t got[3];
  std::memcpy(got, in.data(), sizeof got);
  if (got[2] >= 0 && got[2] <= n) ScatterTaskTriples(all, got[1], got[2], in.data() + 2, 3 * static_cast<size_t>(got[2]));
}

}  // namespace

void SendTripleBlocks(const double *xyz, size_t n, EMD memoryEmd, const char *what) {
  RefuseNonFiniteValues(xyz, 3 * n, what);
  std::vector<unsigned char> wire;
  AllocateOr(wire, 24 * n, memoryEmd);
  EncodeDoubles(xyz, 3 * n, wire.data(), Foreign());
  for (size_t at = 0; at < n; at += XYZ_PER_BLOCK) {
    const size_t k = std::min<size_t>(XYZ_PER_BLOCK, n - at);
    csend(MSG_DATA, wire.data() + 24 * at, static_cast<int>(24 * k), Host, HostPid);
  }
}

void SendCoords() {
  if (RingNode != 0 || natoms <= 0) return;
  szErrorFileGlobal = kSendCoordsFile;
  const size_t n = static_cast<size_t>(natoms);
  // The working coordinates in Angstrom; before the set-up has made them, the atom records.
  std::vector<double> xyz;
  AllocateOr(xyz, 3 * n, kOutOfMemoryEmd);
  const bool working = datom.size() >= 3 * n;
  const double scale = working && BohrFamily() ? kBohrToAngstrom : 1.0;
  for (size_t i = 0; i < n; ++i) {
    AtomRecord &a = atom[i];
    if (working) {
      a.x = datom[3 * i] * scale;
      a.y = datom[3 * i + 1] * scale;
      a.z = datom[3 * i + 2] * scale;
    }
    xyz[3 * i] = a.x;
    xyz[3 * i + 1] = a.y;
    xyz[3 * i + 2] = a.z;
  }

  // In a periodic box an atom with a single neighbour is sent beside that neighbour, in the
  // neighbour's image of the box (of two atoms bonded only to each other, the later one moves).
  std::vector<double> sent = xyz;
  if (ComputeInfo.fPeriodicBox != 0) {
    const double edge[3] = {ComputeInfo.rBoxX, ComputeInfo.rBoxY, ComputeInfo.rBoxZ};
    const double half[3] = {halfBoxX, halfBoxY, halfBoxZ};
    PlaceBesideNeighbours(xyz.data(), sent.data(), n, edge, half,
                          [](size_t i) -> long long { return atom[i].nbonds == 1 ? atom[i].bonds[0] : -1; });
  }
  SendTriples(sent, "coordinates");

  // The CNDO/INDO/ZINDO family reads its atom records in bohr.
  if (working && BohrFamily()) {
    for (size_t i = 0; i < n; ++i) {
      atom[i].x = datom[3 * i];
      atom[i].y = datom[3 * i + 1];
      atom[i].z = datom[3 * i + 2];
    }
  }
}

void SendGradients() {
  if (RingNode != 0 || natoms <= 0) return;
  RefuseUnbalancedGradient();
  szErrorFileGlobal = kSendVelocityFile;
  std::vector<double> all;
  AllocateOr(all, 3 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  // Atoms outside the task, and every atom before the first gradient, are sent as zeros.
  const int32_t first = task->iatbegin - 1;
  const int32_t count = task->iatend - task->iatbegin + 1;
  if (first >= 0 && count > 0 && gradient.size() >= 3 * static_cast<size_t>(first))
    ScatterAndPassRound(all, first, count, gradient.data() + 3 * static_cast<size_t>(first),
                        gradient.size() - 3 * static_cast<size_t>(first));
  SendTriples(all, "gradient");
}

void SendVelocity(int32_t first, int32_t count, const double *velocities) {
  if (RingNode != 0 || natoms <= 0) return;
  szErrorFileGlobal = kSendVelocityFile;
  std::vector<double> all;
  AllocateOr(all, 3 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  if (velocities && count > 0) ScatterAndPassRound(all, first, count, velocities, 3 * static_cast<size_t>(count));
  SendTriples(all, "velocities");
}
