#include "lib/util/files.hpp"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int NfdCreateSz(const char *szFile) {
  if (!szFile) return -1;
  return open(szFile, O_WRONLY | O_CREAT | O_TRUNC, 0664);
}

int NfdOpenSz(const char *szFile, int fopm) {
  if (!szFile) return -1;
  return open(szFile, fopm);
}

bool WriteNfdLpvCbSz(int nfd, const void *lpv, long cb, const char *) {
  if (nfd < 0 || !lpv || cb <= 0) return false;
  const char *p = static_cast<const char *>(lpv);
  while (cb > 0) {
    ssize_t n = write(nfd, p, static_cast<size_t>(cb));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    cb -= n;
  }
  return true;
}

bool ReadNfdLpvCbSz(int nfd, void *lpv, long cb, const char *) {
  if (nfd < 0 || !lpv || cb <= 0) return false;
  char *p = static_cast<char *>(lpv);
  while (cb > 0) {
    ssize_t n = read(nfd, p, static_cast<size_t>(cb));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    cb -= n;
  }
  return true;
}

FILE *PfilOpenSz(const char *szFile, const char *szMode) {
  if (!szFile || !szMode) return nullptr;
  return std::fopen(szFile, szMode);
}

int FExistFileSz(const char *sz) { return sz && access(sz, R_OK) == 0 ? 1 : 0; }

void RemoveFile(const char *sz) {
  if (sz) unlink(sz);
}

int strnicmp(const char *s1, const char *s2, long n) {
  for (long i = 0; i < n; ++i) {
    int a = std::tolower(static_cast<unsigned char>(s1[i]));
    int b = std::tolower(static_cast<unsigned char>(s2[i]));
    if (a != b) return a - b;
    if (a == 0) return 0;
  }
  return 0;
}

int WCmpNoCaseLszLszCb(const char *lsz1, const char *lsz2, long cb) { return strnicmp(lsz1, lsz2, cb); }

int stricmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int x = std::tolower(static_cast<unsigned char>(*a));
    int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}
