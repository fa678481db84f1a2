// Memory and block helpers of the library. Sizes are in bytes (cb) or 32-bit words (cw).
// A missing pointer, or a count below 0 or too large to describe a block, is a failed assertion
// (lib/util/util_ids.hpp); an allocation that fails raises emdMem when it is set, else returns none.
#pragma once
#include <cstddef>
#include <cstdint>

// Zeroed block of cb bytes (at least 1). A negative cb, or one above 16 GiB, fails like an
// allocation that fails, before anything is allocated.
void *LpvAllocCb(long cb);
// Resizes the block to cb bytes (at least 1, at most 16 GiB); bytes beyond the old size are not
// cleared. When the new size cannot be had the old block stays as it was and none is returned
// (or emdMem is raised). A missing lpvOld is an assertion.
void *LpvReallocLpvCb(void *lpvOld, long cb);
// Releases a block of LpvAllocCb or LpvReallocLpvCb; a missing lpv is an assertion.
void FreeLpv(void *lpv);
// Releases lpv when flpv is 3, else does nothing; a missing lpv is an assertion.
void ChangeLpvFlpv(void *lpv, int flpv);

// Copies cw 32-bit words from lpvSrc to lpvDest (the two may overlap).
void CopyLpvLpvCw(void *lpvDest, const void *lpvSrc, long cw);
// Sets cw 32-bit words to w.
void SetLpvWCw(void *lpv, uint32_t w, long cw);
// First of the cb bytes that differs from the byte b, or none when all equal it (or cb is 0).
const void *LpvSkipLpvBCb(const void *lpv, int b, long cb);
void *LpvSkipLpvBCb(void *lpv, int b, long cb);

// Block of len + 4 bytes, zeroed, whose first 32-bit word holds len; returns the address after
// that word, or none when len is negative, when len + 4 does not fit in 32 bits or when the
// memory cannot be had. Release it with wfree.
void *wmalloc(long len);
// Releases a block of wmalloc (none: nothing).
void wfree(void *p);

// Keeps memory a job frees within the process for its next allocations instead of handing it
// back to the system: a job frees and allocates the same large arrays again at every geometry,
// and each page the system hands out anew costs a fault and a clearing. Blocks of 4 MiB and more
// are still mapped and unmapped apart, so the peak stays near the arrays' sum. Call once, at the
// start of a back end.
void KeepFreedMemoryForReuse();

// Asks the system to give the pages of [p, p + bytes) writable memory at once, as one request,
// rather than one fault per page at first touch. Only pages wholly inside the range are asked
// for; where the system cannot, nothing happens (the pages then come at first touch as usual).
void PrefaultForWriting(void *p, size_t bytes);
