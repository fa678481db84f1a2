// A small program on the real link library for the link's own tests: it opens the node, then
// COUNT times pulls (or, with "wait", just waits for) a block of type TYPESEL into a buffer of
// BUFLEN bytes filled with 0xEE, and sends the whole buffer back as a data message.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/commun/serial/link.hpp"

int main(int argc, char **argv) {
  if (argc < 4) return 64;
  int typesel = std::atoi(argv[1]);
  int buflen = std::atoi(argv[2]);
  int count = std::atoi(argv[3]);
  bool pull = !(argc > 4 && std::strcmp(argv[4], "wait") == 0);
  OpenNode(1, BackendVersion);
  std::vector<unsigned char> buf(static_cast<size_t>(buflen));
  for (int i = 0; i < count; ++i) {
    std::memset(buf.data(), 0xEE, buf.size());
    if (pull)
      RecvFromHost(typesel, buf.data(), buflen);
    else
      crecv(typesel, buf.data(), buflen);
    csend(MSG_DATA, buf.data(), buflen, Host, HostPid);
  }
  CloseNode();
  return 0;
}
