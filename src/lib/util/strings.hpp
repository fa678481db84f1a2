// String helpers and the callback heap sort of the library. A missing pointer or an impossible
// count is a failed assertion (lib/util/util_ids.hpp).
#pragma once

// Skips white space in pchFrom, then copies at most cb - 1 characters into szTo, stopping at
// white space, the character ch or the end of the text, and ends szTo with 0. Returns the
// position reached in the source (the first character not copied). cb below 2 is an assertion.
const char *PchFindSzSzCbCh(const char *pchFrom, char *szTo, long cb, int ch);
char *PchFindSzSzCbCh(char *pchFrom, char *szTo, long cb, int ch);

// First occurrence of the character ch among the characters of lsz (its ending 0 is not one of
// them: ch 0 gives none), or none.
const char *LpchFindLszCh(const char *lsz, int ch);
char *LpchFindLszCh(char *lsz, int ch);

// Token reader over a writable text. Returns none when *ppch is missing or points at an empty
// text. Otherwise skips the separators, ends the token with 0 at the next separator and leaves
// *ppch after that separator; when the token runs to the end of the text *ppch becomes none.
// When only separators were left the token is empty (it points at the text's ending 0) and
// *ppch becomes none.
char *PchParsePpchSz(char **ppch, const char *szSeparators);
char *LpchParseLplpchLsz(char **lplpch, const char *lszSeparators);

// Callbacks of Sort (0-based element indexes): LPFNCOMPARE returns non-zero when element i is
// less than element j; LPFNSWAP exchanges elements i and j.
using LPFNCOMPARE = int (*)(void *lpvArray, void *lpvUser, long i, long j);
using LPFNSWAP = void (*)(void *lpvArray, void *lpvUser, long i, long j);

// Heap sort of celm elements into ascending order through the callbacks; lpvArray and lpvUser
// are only handed to them. Not stable: equal keys end in the order the heap leaves them (keys
// 1 1 0 1 end as the elements 2 0 1 3). A missing array or callback, or a negative celm, is an
// assertion.
void Sort(void *lpvArray, void *lpvUser, long celm, LPFNCOMPARE lpfnCompare, LPFNSWAP lpfnSwap);
