// File and string helpers of the library. File failures return quietly (-1, none or 0): no
// back end configures error ids for them.
#pragma once
#include <cstdio>

// Creates or truncates szFile with permissions 0664; -1 on failure.
int NfdCreateSz(const char *szFile);
// Opens szFile with the open flags fopm; -1 on failure.
int NfdOpenSz(const char *szFile, int fopm);
// Writes cb bytes, looping over partial writes; false when the write failed.
bool WriteNfdLpvCbSz(int nfd, const void *lpv, long cb, const char *sz);
// Reads cb bytes; false when fewer arrived.
bool ReadNfdLpvCbSz(int nfd, void *lpv, long cb, const char *sz);
// Opens a stream; none on failure.
FILE *PfilOpenSz(const char *szFile, const char *szMode);
// 1 when the file exists and is readable.
int FExistFileSz(const char *sz);
void RemoveFile(const char *sz);

// Case-insensitive comparison of at most n characters (negative, zero or positive).
int strnicmp(const char *s1, const char *s2, long n);
int WCmpNoCaseLszLszCb(const char *lsz1, const char *lsz2, long cb);
// Case-insensitive comparison of two whole strings; allocates nothing.
int stricmp(const char *a, const char *b);
