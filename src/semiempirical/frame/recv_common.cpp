#include "semiempirical/frame/recv_common.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib/commun/serial/link.hpp"

namespace {

[[noreturn]] void EndAsTheLinkDoes() {
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace

void PullBlock(int type, void *buf, int len) {
  RecvFromHost(type, buf, len);
  if (LinkFailed()) EndAsTheLinkDoes();
}

void WaitBlock(int type, void *buf, int len) {
  crecv(type, buf, len);
  if (LinkFailed()) EndAsTheLinkDoes();
}
