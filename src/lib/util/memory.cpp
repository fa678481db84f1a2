/*
 * Allocates, frees, fills, copies and scans raw memory blocks, and tunes how the system hands out
 * pages. LpvAllocCb and LpvReallocLpvCb send every failure through NoMemory, and their blocks are
 * freed with FreeLpv or ChangeLpvFlpv. wmalloc and wfree form a separate pair with a hidden length
 * word in front of the block, so the two families must not be mixed.
 */
#include "lib/util/memory.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "lib/util/util_ids.hpp"

namespace {

// No block of these helpers is larger: a size beyond it is refused before allocating, as an
// allocation that fails.
constexpr long kMaxBlockBytes = 1L << 34;

// A count of 4-byte words must be 0 or more and its byte size must fit a pointer difference.
void CheckWords(long cw) {
  UTIL_ASSERT(cw >= 0 && static_cast<unsigned long>(cw) <= PTRDIFF_MAX / 4);
}

// With emdMem set, _Error unwinds and nothing is returned; with 0 the allocators return null and
// their callers must check for it.
void *NoMemory() {
  if (emdMem) _Error(emdMem);
  return nullptr;
}

}  // namespace

void *LpvAllocCb(long cb) {
  if (cb < 0 || cb > kMaxBlockBytes) return NoMemory();
  // A size of 0 still allocates one byte, so null always means failure. The block starts zeroed.
  void *p = std::calloc(cb > 0 ? static_cast<size_t>(cb) : 1, 1);
  return p ? p : NoMemory();
}

void *LpvReallocLpvCb(void *lpvOld, long cb) {
  UTIL_ASSERT(lpvOld);
  if (cb < 0 || cb > kMaxBlockBytes) return NoMemory();
  // On failure the old block stays valid and still belongs to the caller. Bytes gained by growing
  // are not zeroed, unlike those of LpvAllocCb.
  void *p = std::realloc(lpvOld, cb > 0 ? static_cast<size_t>(cb) : 1);
  return p ? p : NoMemory();
}

void FreeLpv(void *lpv) {
  UTIL_ASSERT(lpv);
  std::free(lpv);
}

void ChangeLpvFlpv(void *lpv, int flpv) {
  UTIL_ASSERT(lpv);
  // Any value other than 3 leaves the block untouched.
  if (flpv == 3) std::free(lpv);
}

void CopyLpvLpvCw(void *lpvDest, const void *lpvSrc, long cw) {
  UTIL_ASSERT(lpvDest && lpvSrc);
  CheckWords(cw);
  // memmove allows the two blocks to overlap.
  if (cw > 0) std::memmove(lpvDest, lpvSrc, static_cast<size_t>(cw) * 4);
}

void SetLpvWCw(void *lpv, uint32_t w, long cw) {
  UTIL_ASSERT(lpv);
  CheckWords(cw);
  unsigned char *p = static_cast<unsigned char *>(lpv);
  // Copying through memcpy lets lpv have any alignment.
  for (long i = 0; i < cw; ++i, p += 4) std::memcpy(p, &w, 4);
}

const void *LpvSkipLpvBCb(const void *lpv, int b, long cb) {
  UTIL_ASSERT(lpv);
  UTIL_ASSERT(cb >= 0);
  const unsigned char *p = static_cast<const unsigned char *>(lpv);
  const unsigned char byte = static_cast<unsigned char>(b);
  for (long i = 0; i < cb; ++i)
    if (p[i] != byte) return p + i;
  return nullptr;
}

void *LpvSkipLpvBCb(void *lpv, int b, long cb) {
  // The cast to const void * selects the const overload; without it this function would call
  // itself.
  return const_cast<void *>(LpvSkipLpvBCb(static_cast<const void *>(lpv), b, cb));
}

void *wmalloc(long len) {
  // The bound lets the length fit the 32-bit word stored ahead of the block.
  if (len < 0 || len > INT32_MAX - 4) return nullptr;
  unsigned char *p = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(len) + 4, 1));
  if (!p) return nullptr;
  const int32_t word = static_cast<int32_t>(len);
  std::memcpy(p, &word, 4);
  return p + 4;
}

void wfree(void *p) {
  if (p) std::free(static_cast<unsigned char *>(p) - 4);
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Setting the mapping threshold also stops the C library from raising it on its own.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Free memory at the top of the heap is kept until it exceeds 1 GiB, and requests below the 4
  // MiB mapping threshold come from that heap.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void PrefaultForWriting(void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  if (p == nullptr || page == 0) return;
  const auto begin = reinterpret_cast<uintptr_t>(p);
  if (bytes > UINTPTR_MAX - begin) return;
  // Rounds inward to whole pages, leaving neighbouring data alone: with 4096-byte pages, address
  // 5000 and 10000 bytes give 8192 to 12288, one page.
  const uintptr_t first = (begin + page - 1) / page * page, last = (begin + bytes) / page * page;
  if (last > first) (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}
