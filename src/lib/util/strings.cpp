#include "lib/util/strings.hpp"

#include <cctype>
#include <cstring>

#include "lib/util/util_ids.hpp"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Moves the root down the heap of the first n elements until no child is greater.
void SiftDown(void *a, void *u, long root, long n, LPFNCOMPARE less, LPFNSWAP swap) {
  // root <= (n - 2) / 2 keeps 2 * root + 2 within n, so nothing overflows.
  while (n >= 2 && root <= (n - 2) / 2) {
    long child = 2 * root + 1;
    if (child + 1 < n && less(a, u, child, child + 1)) ++child;
    if (!less(a, u, root, child)) return;
    swap(a, u, root, child);
    root = child;
  }
}

}  // namespace

const char *PchFindSzSzCbCh(const char *pchFrom, char *szTo, long cb, int ch) {
  UTIL_ASSERT(pchFrom && szTo);
  UTIL_ASSERT(cb >= 2);
  while (IsSpace(*pchFrom)) ++pchFrom;
  const char stop = static_cast<char>(ch);
  long n = 0;
  while (n < cb - 1 && *pchFrom && !IsSpace(*pchFrom) && *pchFrom != stop) szTo[n++] = *pchFrom++;
  szTo[n] = 0;
  return pchFrom;
}

char *PchFindSzSzCbCh(char *pchFrom, char *szTo, long cb, int ch) {
  return const_cast<char *>(PchFindSzSzCbCh(static_cast<const char *>(pchFrom), szTo, cb, ch));
}

const char *LpchFindLszCh(const char *lsz, int ch) {
  UTIL_ASSERT(lsz);
  const char c = static_cast<char>(ch);
  for (; *lsz; ++lsz)
    if (*lsz == c) return lsz;
  return nullptr;
}

char *LpchFindLszCh(char *lsz, int ch) {
  return const_cast<char *>(LpchFindLszCh(static_cast<const char *>(lsz), ch));
}

char *PchParsePpchSz(char **ppch, const char *szSeparators) {
  UTIL_ASSERT(ppch && szSeparators);
  char *p = *ppch;
  if (!p || !*p) return nullptr;
  p += std::strspn(p, szSeparators);
  char *token = p;
  p += std::strcspn(p, szSeparators);
  if (*p) {
    *p = 0;
    *ppch = p + 1;
  } else {
    *ppch = nullptr;
  }
  return token;
}

char *LpchParseLplpchLsz(char **lplpch, const char *lszSeparators) { return PchParsePpchSz(lplpch, lszSeparators); }

void Sort(void *lpvArray, void *lpvUser, long celm, LPFNCOMPARE lpfnCompare, LPFNSWAP lpfnSwap) {
  UTIL_ASSERT(lpfnCompare && lpfnSwap);
  UTIL_ASSERT(celm >= 0);
  if (celm < 2) return;
  for (long root = (celm - 2) / 2; root >= 0; --root) SiftDown(lpvArray, lpvUser, root, celm, lpfnCompare, lpfnSwap);
  for (long end = celm - 1; end > 0; --end) {
    lpfnSwap(lpvArray, lpvUser, 0, end);
    SiftDown(lpvArray, lpvUser, 0, end, lpfnCompare, lpfnSwap);
  }
}
