/*
 * Wraps descriptor and stream calls and compares strings without regard to case. The create, open,
 * read and write wrappers raise an error through _Error when the matching id is nonzero, and
 * otherwise report the failure in their result. CopyTextFile and ReadBoundedFile use none of those
 * ids and report through their result alone. Both open first and then examine the open descriptor
 * with fstat, so the file that was checked is the one that is read. WriteAll does the writing for
 * both WriteNfdLpvCbSz and CopyTextFile.
 */
#include "lib/util/files.hpp"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/util/util_ids.hpp"

namespace {

// Writes cb bytes, looping over partial writes and interruptions.
bool WriteAll(int nfd, const char *p, long cb) {
  while (cb > 0) {
    ssize_t n = write(nfd, p, static_cast<size_t>(cb));
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as a failure; retrying it could loop without end.
    if (n <= 0) return false;
    p += n;
    cb -= n;
  }
  return true;
}

}  // namespace

int NfdCreateSz(const char *szFile) {
  if (!szFile) return -1;
  const int nfd = open(szFile, O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (nfd < 0 && emdCreate) _Error(emdCreate, szFile);
  return nfd;
}

int NfdOpenSz(const char *szFile, int fopm) {
  if (!szFile) return -1;
  // No mode argument is passed, so fopm must not contain O_CREAT.
  const int nfd = open(szFile, fopm);
  if (nfd < 0 && emdOpen) _Error(emdOpen, szFile);
  return nfd;
}

bool WriteNfdLpvCbSz(int nfd, const void *lpv, long cb, const char *sz) {
  UTIL_ASSERT(nfd >= 0 && lpv && sz && cb > 0);
  if (WriteAll(nfd, static_cast<const char *>(lpv), cb)) return true;
  if (emdWrite) _Error(emdWrite, sz);
  return false;
}

bool ReadNfdLpvCbSz(int nfd, void *lpv, long cb, const char *sz) {
  UTIL_ASSERT(nfd >= 0 && lpv && sz && cb > 0);
  char *p = static_cast<char *>(lpv);
  while (cb > 0) {
    ssize_t n = read(nfd, p, static_cast<size_t>(cb));
    if (n < 0 && errno == EINTR) continue;
    // End of file before cb bytes is a failure too: asked for 12 bytes of a 10-byte file, the
    // first read gives 10, the next gives 0 and the result is false, with the 10 bytes left in the
    // block.
    if (n <= 0) {
      if (emdRead) _Error(emdRead, sz);
      return false;
    }
    p += n;
    cb -= n;
  }
  return true;
}

FILE *PfilOpenSz(const char *szFile, const char *szMode) {
  UTIL_ASSERT(szFile && szMode);
  FILE *pfil = std::fopen(szFile, szMode);
  if (!pfil && emdOpen) _Error(emdOpen, szFile);
  return pfil;
}

int FExistFileSz(const char *sz) { return sz && access(sz, R_OK) == 0 ? 1 : 0; }

void RemoveFile(const char *sz) {
  if (sz) unlink(sz);
}

// Copies through descriptors instead of a shell command, so that no name is ever read by a
// shell. The destination is opened without truncation first: when it is the source itself
// (the same name, a hard or a symbolic link) it is left alone.
int CopyTextFile(const char *szSrc, const char *szDest) {
  UTIL_ASSERT(szSrc && szDest);
  const int src = open(szSrc, O_RDONLY | O_NONBLOCK);  // a FIFO must not block the copy
  if (src < 0) return 0;
  struct stat stSrc;
  if (fstat(src, &stSrc) != 0 || !S_ISREG(stSrc.st_mode)) {
    close(src);
    return 0;
  }
  const int dest = open(szDest, O_WRONLY | O_CREAT | O_NONBLOCK, stSrc.st_mode & 0777);
  if (dest < 0) {
    close(src);
    return 0;
  }
  struct stat stDest;
  // The order matters: ftruncate comes last, so a destination that is no regular file, or is the
  // source itself (same device and inode), is never emptied.
  bool ok = fstat(dest, &stDest) == 0 && S_ISREG(stDest.st_mode) &&
            !(stDest.st_dev == stSrc.st_dev && stDest.st_ino == stSrc.st_ino) && ftruncate(dest, 0) == 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = read(src, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = WriteAll(dest, buffer, n);
  }
  close(src);
  // A delayed write error may surface only at close, so its result counts towards success.
  if (close(dest) != 0) ok = false;
  return ok ? 1 : 0;
}

BoundedRead ReadBoundedFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes) {
  UTIL_ASSERT(path);
  bytes.clear();
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return BoundedRead::Missing;
  struct CloseOnExit {
    int fd;
    ~CloseOnExit() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return BoundedRead::Failed;
  if (!S_ISREG(st.st_mode)) return BoundedRead::NotRegular;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) return BoundedRead::TooLarge;
  // The size only sets the initial capacity; the loop below reads to end of file, as the file may
  // change after fstat.
  bytes.reserve(static_cast<size_t>(st.st_size));
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return BoundedRead::Failed;
    }
    if (n == 0) return BoundedRead::Read;
    // bytes never holds more than maxBytes, so the subtraction cannot wrap. With maxBytes 100 and
    // 90 bytes held, a read of 20 exceeds the 10 left and is refused.
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) {
      bytes.clear();
      return BoundedRead::TooLarge;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

int strnicmp(const char *s1, const char *s2, long n) {
  for (long i = 0; i < n; ++i) {
    // The cast keeps characters above 127 from reaching tolower as negative values, for which it
    // is undefined.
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
    // A shorter string differs at its terminator, so the loop never runs past either end: "ab"
    // against "abc" gives 0 - 'c', which is negative.
    if (x != y || x == 0) return x - y;
  }
}
