// Fatal errors of the set-up that have no text of their own in the message table: the text is
// shown through the error sink, then the job ends as _Error ends it, with the id below recorded.
#pragma once
#include <exception>
#include <vector>

#include "lib/util/error.hpp"
#include "lib/util/memory.hpp"
#include "semiempirical/frame/recv_common.hpp"

// The molecule or one of its arrays is too large for memory.
inline constexpr EMD kEmdSetupMemory = 0x6000;
// An installation file (atom-type or parameter file) is missing, empty or malformed.
inline constexpr EMD kEmdInstallationFile = 0x6120;
// An atom's type has no row in the atom-type file.
inline constexpr EMD kEmdUndefinedAtomType = 0x6121;
// An atom of an element whose orbitals no step of the computation handles (16-orbital
// lanthanides and actinides, capping atoms without orbitals).
inline constexpr EMD kEmdUnsupportedElement = 0x6122;

// Shows text through the error sink and ends the job with id (no second text).
[[noreturn]] void StopWithText(EMD id, const char *text);

// Largest element count of one per-job array; larger sizes are refused before allocating.
inline constexpr long long kMaxArrayElements = 0x7fffffffLL;
// Largest size of one per-job array in bytes.
inline constexpr long long kMaxArrayBytes = 16LL << 30;

// Arrays of at least this many bytes get their pages in one request (PrefaultForWriting).
inline constexpr size_t kPrefaultBytes = 256 << 10;

// Gives v count zeroed elements. A count that is negative or beyond the limits above, or an
// allocation that fails, is the fatal error 0x6000; v is then left empty.
template <class T>
void AllocJobArray(std::vector<T> &v, long long count) {
  if (count < 0 || count > kMaxArrayElements || count > kMaxArrayBytes / static_cast<long long>(sizeof(T))) {
    v = {};
    _Error(kEmdSetupMemory);
  }
  const auto n = static_cast<size_t>(count);
  if (n * sizeof(T) >= kPrefaultBytes && v.capacity() < n) {
    // A large array: its pages are asked for in one request before they are cleared. The old
    // block goes first (v = {} would keep it: that is an assignment of an empty list).
    std::vector<T>().swap(v);
    try {
      v.reserve(n);
    } catch (const std::exception &) {
      _Error(kEmdSetupMemory);
    }
    PrefaultForWriting(v.data(), n * sizeof(T));
  }
  AllocateOr(v, n, kEmdSetupMemory);
}
