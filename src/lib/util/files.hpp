// File and string helpers of the library. A file failure raises the id InitUtil configured for
// it (emdCreate, emdOpen, emdWrite, emdRead, lib/util/util_ids.hpp) and otherwise returns quietly
// (-1, none or 0); no back end configures those ids.
#pragma once
#include <cstddef>
#include <cstdio>
#include <vector>

// Creates or truncates szFile with permissions 0664; -1 on failure.
int NfdCreateSz(const char *szFile);
// Opens szFile with the open flags fopm; -1 on failure.
int NfdOpenSz(const char *szFile, int fopm);
// Writes cb bytes, looping over partial writes; false when the write failed. A negative
// descriptor, a missing block or name, or cb below 1 is an assertion.
bool WriteNfdLpvCbSz(int nfd, const void *lpv, long cb, const char *sz);
// Reads cb bytes; false when fewer arrived. The same checks as WriteNfdLpvCbSz.
bool ReadNfdLpvCbSz(int nfd, void *lpv, long cb, const char *sz);
// Opens a stream; none on failure. A missing name or mode is an assertion.
FILE *PfilOpenSz(const char *szFile, const char *szMode);
// 1 when the file exists and is readable.
int FExistFileSz(const char *sz);
void RemoveFile(const char *sz);
// Copies the file szSrc to szDest (created with the source's permission bits, or truncated),
// without a shell; 1 when the whole file was copied, 0 when either name is not a regular file
// that can be read or written, when both name the same file, or on a read or write failure.
// A missing name is an assertion.
int CopyTextFile(const char *szSrc, const char *szDest);

// What ReadBoundedFile found.
enum class BoundedRead { Read, Missing, NotRegular, TooLarge, Failed };
// Reads the whole of a file that is part of an installation (run files, parameter files) into
// bytes, but only a regular file of at most maxBytes bytes: a device, a FIFO or a directory is
// refused before a byte is read (opened without blocking), and so is a larger file, also one
// that grows while it is read. Missing: it cannot be opened. bytes is empty unless Read.
// std::bad_alloc passes through.
BoundedRead ReadBoundedFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes);

// Case-insensitive comparison of at most n characters (negative, zero or positive).
int strnicmp(const char *s1, const char *s2, long n);
int WCmpNoCaseLszLszCb(const char *lsz1, const char *lsz2, long cb);
// Case-insensitive comparison of two whole strings; allocates nothing.
int stricmp(const char *a, const char *b);
