// How large a configuration-interaction run may grow. Every size is computed in 64 bits from the
// counts (saturating instead of overflowing), and a run whose arrays would take more than the
// memory budget is refused before anything is allocated for it: at the set-up when the orbital
// counts are given (0x6000), in the CI itself when the energy window chooses them (0x6001).
//
// Header only: the set-up checks the counts with the same arithmetic as the CI.
#pragma once
#include <cstdint>
#include <limits>

// Bytes the arrays of one CI run may take together. The integral cache holds m^4 doubles and
// the singly excited CI five matrices of N x N doubles and one of N x N ints, so 1 GiB allows
// an active space of up to 107 orbitals and up to about 4900 singly excited (7300 microstate)
// configurations. A larger run would take much of the memory of an ordinary machine, and
// minutes to hours to diagonalise; it is refused before it starts, with its size and the budget.
inline constexpr uint64_t kCIMemoryBudget = uint64_t{1} << 30;

// Text of that refusal: configurations, active orbitals, the MiB the run needs, the budget's MiB.
inline constexpr const char *kCIBudgetText =
    "The CI of %.0f configurations over %ld active orbitals needs %.0f MiB of memory, more than its budget of "
    "%.0f MiB; it is not started.";

// The MiB of bytes, rounded up, as the text gives them.
inline constexpr double MiBOf(uint64_t bytes) {
  return static_cast<double>(bytes / (uint64_t{1} << 20) + (bytes % (uint64_t{1} << 20) != 0));
}

// The cache index m^4 must stay within the 32-bit MO4 of the integral cache.
static_assert(kCIMemoryBudget / sizeof(double) <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));

// The microstate enumeration places the electrons over at most this many active orbitals.
inline constexpr int kMaxMicrostateOrbitals = 20;

// Text of the fatal error for an orbital criterion other than 0 (energy window) and 1 (counts),
// with the criterion as its argument.
inline constexpr const char *kCICriterionText =
    "The criterion %ld for choosing the molecular orbitals in CI is not available: use 0 (energy window) or 1 "
    "(numbers of orbitals).";

namespace ci_limits_detail {
inline constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
inline constexpr uint64_t Mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? kSaturated : r;
}
inline constexpr uint64_t Add(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? kSaturated : r;
}
}  // namespace ci_limits_detail

// Bytes of the integral cache over m active orbitals: m^4 doubles.
inline constexpr uint64_t CICacheBytes(int64_t m) {
  using namespace ci_limits_detail;
  if (m < 0) return kSaturated;
  const auto u = static_cast<uint64_t>(m);
  return Mul(Mul(Mul(Mul(u, u), u), u), sizeof(double));
}

// Bytes a CI run takes for its arrays: method 1 (singly excited) or 2 (microstate), m active
// orbitals, N configurations, T basis orbitals. Counted: the integral cache; the active vectors
// and the natural-orbital work (m x T, m x m); per configuration its two rows of m ints and
// 256 bytes for the vectors of N entries (energies, spins, maps, UV records, work vectors); and
// the N x N matrices: CI matrix, eigenvectors and spin partners, plus the three dipole matrices
// of the singly excited CI. Negative counts give the saturated value.
inline constexpr uint64_t CIMemoryBytes(int method, int64_t m, int64_t N, int64_t T) {
  using namespace ci_limits_detail;
  if (m < 0 || N < 0 || T < 0) return kSaturated;
  const auto um = static_cast<uint64_t>(m), un = static_cast<uint64_t>(N), ut = static_cast<uint64_t>(T);
  const uint64_t perSquare = method == 1 ? 5 * sizeof(double) + sizeof(int32_t) : 2 * sizeof(double) + sizeof(int32_t);
  uint64_t bytes = CICacheBytes(m);
  bytes = Add(bytes, Mul(Mul(um, Add(ut, um)), sizeof(double)));
  bytes = Add(bytes, Mul(un, Add(Mul(2 * sizeof(int32_t), um), 256)));
  bytes = Add(bytes, Mul(Mul(un, un), perSquare));
  return bytes;
}

inline constexpr bool CIFitsInMemory(int method, int64_t m, int64_t N, int64_t T) {
  return CIMemoryBytes(method, m, N, T) <= kCIMemoryBudget;
}
