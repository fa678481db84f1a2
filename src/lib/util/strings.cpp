#include "lib/util/strings.hpp"

#include <cctype>
#include <cstring>

#include "lib/util/util_ids.hpp"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Sifts the element at 1-based heap position p down within the first n elements: it changes
// places with its larger child (the right one only when the left is less than it) until that
// child is less than it. Equal keys change places too, which fixes where equal keys end.
void SiftDown(void *a, void *u, long p, long n, LPFNCOMPARE less, LPFNSWAP swap) {
  while (p <= n / 2) {
    long c = 2 * p;
    if (c < n && less(a, u, c - 1, c)) ++c;
    if (less(a, u, c - 1, p - 1)) return;
    swap(a, u, c - 1, p - 1);
    p = c;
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
  UTIL_ASSERT(lpvArray && lpfnCompare && lpfnSwap);
  UTIL_ASSERT(celm >= 0);
  for (long p = celm / 2; p >= 1; --p) SiftDown(lpvArray, lpvUser, p, celm, lpfnCompare, lpfnSwap);
  for (long last = celm; last >= 2; --last) {
    lpfnSwap(lpvArray, lpvUser, 0, last - 1);
    SiftDown(lpvArray, lpvUser, 1, last - 1, lpfnCompare, lpfnSwap);
  }
}
