// A stand-in back end for the tests of how the front end watches and stops a back end. It plays
// its arguments as steps, in order, on the link (descriptor 0):
//   burn S       computes until it has used S more seconds of processor time
//   sleep S      waits S seconds without computing
//   text WORD    sends WORD as a status line
//   declare N    sends the header of a data message of N bytes and nothing of its body
//   trickle      sends the header of a message of 1,000,000 bytes, then its body a byte per 10 ms
//                of processor time, without end
//   pidfile F    writes its process number to F
//   hang         waits for ever
//   node         opens the link's node as a back end does (its hello goes out) and ends, as a
//                back end does, when the front end goes (EndWithFrontEnd)
// A link that fails ends it with status 0, as the back ends' link does.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lib/commun/serial/link.hpp"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

volatile double gSink = 0;

void Burn(double seconds) {
  const double until = CpuSeconds() + seconds;
  while (CpuSeconds() < until)
    for (int i = 0; i < 10000; ++i) gSink = gSink + 1.0;
}

void Write(const void *bytes, size_t n) {
  if (write(0, bytes, n) != static_cast<ssize_t>(n)) std::_Exit(0);
}

void Header(int type, int32_t length) {
  unsigned char head[CSEND_MSG_BYTES];
  EncodeHeader(CSEND_MSG{MSG_SYNC, type, length, 1, 1, 0, 1, -1}, head);
  Write(head, sizeof head);
}

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  for (int k = 1; k < argc; ++k) {
    const std::string step = argv[k];
    const char *value = k + 1 < argc ? argv[k + 1] : "0";
    if (step == "burn") {
      Burn(std::atof(value));
      ++k;
    } else if (step == "sleep") {
      usleep(static_cast<useconds_t>(std::atof(value) * 1e6));
      ++k;
    } else if (step == "text") {
      Header(MSG_STATUS, static_cast<int32_t>(std::strlen(value) + 1));
      Write(value, std::strlen(value) + 1);
      ++k;
    } else if (step == "declare") {
      Header(MSG_DATA, static_cast<int32_t>(std::atol(value)));
      ++k;
    } else if (step == "trickle") {
      Header(MSG_DATA, 1000000);
      for (;;) {
        Burn(0.01);
        Write("", 1);
      }
    } else if (step == "pidfile") {
      FILE *f = std::fopen(value, "w");
      if (!f) return 64;
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
      ++k;
    } else if (step == "node") {
      OpenNode(1, BackendVersion);
      EndWithFrontEnd();
    } else if (step == "hang") {
      for (;;) pause();
    } else {
      std::fprintf(stderr, "fake_backend: unknown step %s\n", step.c_str());
      return 64;
    }
  }
  return 0;
}
