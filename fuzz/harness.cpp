#include "harness.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/job_globals.hpp"

namespace {

// Thrown by exit() while a guarded body runs; nothing in the back ends catches it.
struct ProcessEnd {
  int status;
};

bool gArmed = false;
char gScratchPath[4096];

bool OpensForWriting(const char *mode) {
  return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
}

}  // namespace

// Linked with -Wl,--wrap=exit and -Wl,--wrap=fopen: every call of exit() and fopen() in the
// target comes here first. Outside RunGuarded both pass straight through. Inside, exit() unwinds
// to RunGuarded as an exception, so that every object on the way is destroyed as on any other
// end of a job (the functions between the receivers and exit() hold no cleanups of their own
// that a noexcept exit() would skip; were one added, the exception would reach std::terminate
// and the fuzzer would report it, not pass over it).
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" FILE *__real_fopen(const char *path, const char *mode);
// libFuzzer's own mutation, for custom mutators.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (gArmed) {
    gArmed = false;
    throw ProcessEnd{status};
  }
  __real_exit(status);
}

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
  if (!gArmed || !path) return __real_fopen(path, mode);
  const bool inside = path[0] != '/' && std::strstr(path, "..") == nullptr;
  if (OpensForWriting(mode)) {
    if (!inside) {
      errno = EACCES;
      return nullptr;
    }
    return __real_fopen("/dev/null", mode);
  }
  // A file the back end reads by a relative name is read from the scratch directory.
  if (inside) return __real_fopen((fuzz::ScratchDir() + "/" + path).c_str(), mode);
  return __real_fopen(path, mode);
}

namespace fuzz {

const std::string &ScratchDir() {
  static const std::string dir = [] {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/orlofuzz.XXXXXX";
    if (!mkdtemp(templ.data()) || templ.size() >= sizeof gScratchPath) {
      std::perror("fuzz: scratch directory");
      std::abort();
    }
    std::strcpy(gScratchPath, templ.c_str());
    std::atexit([] { rmdir(gScratchPath); });  // once it is empty
    return templ;
  }();
  return dir;
}

void RunGuarded(void (*body)()) {
  // ORLO_FUZZ_TRACE=1 tells how each input ended (to check that the seeds run to their end).
  static const bool trace = std::getenv("ORLO_FUZZ_TRACE") != nullptr;
  const char *end = "exit";
  gArmed = true;
  try {
    end = RunInErrorFrame("fuzz", __LINE__, body) ? "returned" : "fatal error";
  } catch (const ProcessEnd &) {
  }
  gArmed = false;
  if (trace) std::fprintf(stderr, "fuzz: %s (id 0x%x)\n", end, static_cast<unsigned>(ErrorID()));
}

void RunOverLink(const uint8_t *data, size_t size, void (*body)()) {
  static const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int fd = memfd_create("frontend", MFD_CLOEXEC);
  if (fd < 0 || devnull < 0) {
    std::perror("fuzz: link descriptors");
    std::abort();
  }
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n <= 0) {
      std::perror("fuzz: memfd write");
      std::abort();
    }
    at += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);

  // The connection OpenNode makes, on the stream instead of descriptor 0.
  ResetLink();
  CONNECTION *c = NewConnection();
  c->nReadFd = fd;
  c->nWriteFd = devnull;
  c->nLowNode = c->nHighNode = 1;
  PrevNode = NextNode = RingNode = MyNode = 0;
  NumNodes = 1;
  Host = 1;
  my_pid = NodePid = HostPid = 1;
  InitErrorHandler(DispError, 0);

  RunGuarded(body);
  close(fd);
}

size_t MutateLinkStream(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand rng(seed);
  // The messages whose header frames them: offset of each header; the tail after the last is raw.
  struct Framed {
    size_t at;
    size_t length;
  };
  std::vector<Framed> framed;
  for (size_t at = 0; at + CSEND_MSG_BYTES <= size;) {
    const CSEND_MSG h = DecodeHeader(data + at);
    if (h.length < 0 || static_cast<size_t>(h.length) > size - at - CSEND_MSG_BYTES) break;
    framed.push_back({at, static_cast<size_t>(h.length)});
    at += CSEND_MSG_BYTES + static_cast<size_t>(h.length);
  }
  if (framed.empty() || rng() % 3 != 0) return LLVMFuzzerMutate(data, size, maxSize);

  const Framed m = framed[rng() % framed.size()];
  const size_t bodyAt = m.at + CSEND_MSG_BYTES;
  std::vector<uint8_t> body(data + bodyAt, data + bodyAt + m.length);
  const size_t room = maxSize - (size - m.length);  // the most the body may grow to
  switch (rng() % 6) {
    case 0: body.resize(body.empty() ? 1 : body.size() - 1); break;
    case 1: body.push_back(static_cast<uint8_t>(rng())); break;
    case 2: body.clear(); break;
    case 3: body.resize(body.empty() ? 0 : rng() % body.size()); break;
    case 4: body.resize(body.size() + 1 + rng() % 64, static_cast<uint8_t>(rng())); break;
    default: {
      // libFuzzer's mutation needs a body to start from and room to write.
      const size_t cap = std::min(room, body.size() * 2 + 64);
      if (body.empty() || cap == 0) return LLVMFuzzerMutate(data, size, maxSize);
      body.resize(cap);
      body.resize(LLVMFuzzerMutate(body.data(), m.length, cap));
    }
  }
  if (body.size() > room) return LLVMFuzzerMutate(data, size, maxSize);

  std::vector<uint8_t> out(data, data + bodyAt);
  CSEND_MSG h = DecodeHeader(data + m.at);
  h.length = static_cast<int32_t>(body.size());
  EncodeHeader(h, out.data() + m.at);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), data + bodyAt + m.length, data + size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

void ResetCommon() {
  ResetTextState();  // closes the job's files; also resets the error state
  ResetErrorState();
  ResetLink();
}

}  // namespace fuzz
