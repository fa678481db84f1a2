// A small program on the real link library for the link's own tests: it opens the node, then
// COUNT times pulls (or, with "wait", just waits for) a block of type TYPESEL into a buffer of
// BUFLEN bytes filled with 0xEE, and sends the whole buffer back as a data message.
//   "dump=FILE": also writes each buffer to FILE (dumpmem) before sending it back.
//   "forward=FILE": passes each message on with ForwardMsg instead of sending the buffer back; a
//   second connection serves node 2 and writes into FILE.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/commun/serial/link.hpp"

int main(int argc, char **argv) {
  if (argc < 4) return 64;
  int typesel = std::atoi(argv[1]);
  int buflen = std::atoi(argv[2]);
  int count = std::atoi(argv[3]);
  const std::string mode = argc > 4 ? argv[4] : "";
  const bool pull = mode != "wait";
  const auto valueOf = [&](const char *key) {
    const size_t n = std::strlen(key);
    return mode.compare(0, n, key) == 0 ? mode.substr(n) : std::string();
  };
  const std::string dumpFile = valueOf("dump="), forwardFile = valueOf("forward=");
  OpenNode(1, BackendVersion);
  if (!forwardFile.empty()) {
    // The second connection reads from a pipe that stays empty, so it never wakes the wait.
    int quiet[2];
    const int out = open(forwardFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || pipe(quiet) != 0) return 65;
    CONNECTION *c = NewConnection();
    c->nReadFd = quiet[0];
    c->nWriteFd = out;
    c->nLowNode = c->nHighNode = 2;
  }
  std::vector<unsigned char> buf(static_cast<size_t>(buflen));
  for (int i = 0; i < count; ++i) {
    std::memset(buf.data(), 0xEE, buf.size());
    if (pull)
      RecvFromHost(typesel, buf.data(), buflen);
    else
      crecv(typesel, buf.data(), buflen);
    if (!forwardFile.empty()) {
      ForwardMsg(buf.data());
      continue;
    }
    if (!dumpFile.empty() && !dumpmem(dumpFile.c_str(), buf.data(), buflen)) return 66;
    csend(MSG_DATA, buf.data(), buflen, Host, HostPid);
  }
  CloseNode();
  return 0;
}
