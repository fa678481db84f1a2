// Orbital results to the front end: the orbital information block (energies, occupations,
// storage order, gross populations, symmetry labels) and the coefficient vectors, with every
// per-orbital list put into the front end's atom order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// Four characters of a label up to its first zero, the rest zeros.
std::array<char, 4> Label4(const char *p) {
  std::array<char, 4> out{};
  for (size_t i = 0; i < 4 && p[i]; ++i) out[i] = p[i];
  return out;
}

}  // namespace

void ReOrderingOrbitals(const double *src, double *dst, int count) {
  const size_t T = static_cast<size_t>(std::max(TotalOrbitals, 0));
  const OrbitalMap &orb = *molorb;
  const size_t positions = std::min(orb.icolb.size(), orb.icole.size());
  const size_t atoms = std::min({static_cast<size_t>(std::max(natoms, 0)), AtomIndex.size(), atom.size()});
  for (int v = 0; v < count; ++v) {
    const double *from = src + static_cast<size_t>(v) * T;
    double *to = dst + static_cast<size_t>(v) * T;
    size_t out = 0;
    for (size_t i = 0; i < atoms && out < T; ++i) {
      const int32_t p = AtomIndex[i];
      if (p == -1 || atom[i].atnum <= 0) continue;
      if (p < 1 || static_cast<size_t>(p) > positions) continue;  // no task position of its own
      const int32_t b = orb.icolb[static_cast<size_t>(p - 1)], e = orb.icole[static_cast<size_t>(p - 1)];
      for (int32_t o = std::max(b, 1); o <= e && static_cast<size_t>(o) <= T && out < T; ++o)
        to[out++] = from[static_cast<size_t>(o - 1)];
    }
  }
}

void SendOrbitalInfo() {
  if (RingNode != 0) return;
  szErrorFileGlobal = kSendOrbitalsFile;
  const OrbitalResults &r = *MAOResults;
  const size_t T = static_cast<size_t>(std::max(TotalOrbitals, 0));
  const size_t N = static_cast<size_t>(std::max(ResultBuffer, 0));

  // A copy in the wire's shape; the job's own orbital results keep their task order.
  OrbitalInfoBlock b;
  auto copy = [N](auto &to, const auto &from) {
    AllocateOr(to, N, kOutOfMemoryEmd);
    std::copy_n(from.begin(), std::min(from.size(), N), to.begin());
  };
  copy(b.eigenvalues, r.eigenvalues);
  copy(b.occupancies, r.occupancies);
  copy(b.order, r.order);
  copy(b.populations, r.populations);
  // Populations per spin block in the front end's atom order.
  for (size_t h = 0; T > 0 && (h + 1) * T <= N && (h + 1) * T <= r.populations.size(); ++h)
    ReOrderingOrbitals(r.populations.data() + h * T, b.populations.data() + h * T, 1);
  // Symmetry numbers and labels of the first T positions, repeated for the beta positions.
  AllocateOr(b.symnumbers, N, kOutOfMemoryEmd);
  AllocateOr(b.labels, N, kOutOfMemoryEmd);
  for (size_t i = 0; T > 0 && i < N; ++i) {
    const size_t k = i % T;
    if (k < r.symnumbers.size()) b.symnumbers[i] = r.symnumbers[k];
    if (k < r.labels.size()) b.labels[i] = Label4(r.labels[k].data());
  }
  const std::array<char, 4> group = Label4(r.pointgroup);
  std::memcpy(b.pointgroup, group.data(), 4);

  RefuseNonFiniteValues(b.eigenvalues.data(), N, "orbital energies");
  RefuseNonFiniteValues(b.occupancies.data(), N, "orbital occupancies");
  RefuseNonFiniteValues(b.populations.data(), b.populations.size(), "orbital populations");

  unsigned char count[4];
  PutI32(count, static_cast<int32_t>(N), Foreign());
  csend(MSG_DATA, count, 4, Host, HostPid);
  const std::vector<unsigned char> wire = EncodeOrbitalInfo(b, Foreign());
  CsendInChunks(MSG_DATA, wire.data(), static_cast<long>(wire.size()), Host, HostPid);
}

void SendEigenvector() {
  const int32_t T = TotalOrbitals;
  if (T < 1) return;
  szErrorFileGlobal = kSendVectorsFile;
  const size_t t = static_cast<size_t>(T);
  std::vector<double> block;
  AllocateOr(block, t * t, kOutOfMemoryEmd);
  std::vector<unsigned char> wire;
  AllocateOr(wire, 8 * t * t, kOutOfMemoryEmd);
  const std::vector<int32_t> &order = MAOResults->order;

  // Row i of the block is the vector of the orbital at position offset + i, in the front end's
  // atom order; without coefficients (no SCF ran) the rows stay as they are.
  auto send = [&](const std::vector<double> &C, size_t offset) {
    if (C.size() >= t * t && order.size() >= offset + t) {
      for (size_t i = 0; i < t; ++i) {
        const int32_t k = order[offset + i];
        if (k < 0 || k >= T) continue;
        ReOrderingOrbitals(C.data() + static_cast<size_t>(k) * t, block.data() + i * t, 1);
      }
    }
    EncodeDoubles(block.data(), t * t, wire.data(), Foreign());
    CsendInChunks(MSG_DATA, wire.data(), static_cast<long>(wire.size()), Host, HostPid);
  };
  // Both spins are checked before either is sent.
  RefuseNonFiniteValues(ca.data(), std::min(ca.size(), t * t), "orbital coefficients");
  if (QuantumInfo.nHFMethod != 0) RefuseNonFiniteValues(cb.data(), std::min(cb.size(), t * t), "orbital coefficients");
  send(ca, 0);
  if (QuantumInfo.nHFMethod != 0) send(cb, t);
}
