// A run over the peer with a deadline of the test's own, for the tests of the peer's time-outs.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>

#include "frontend/peer.hpp"

namespace testing_support {

// Runs a program over the peer, stopping the run with SIGKILL when it is still going after
// `seconds`: a time-out of the peer that does not work then fails the test instead of hanging it.
// The run's stopSignal says whether the deadline stopped it.
inline frontend::RunResult RunWithin(frontend::RunOptions options, const frontend::Script &script, double seconds) {
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) return frontend::Run(options, script);
  options.stopFd = stop[0];
  options.stopGraceSeconds = 0;
  auto run = std::async(std::launch::async, [&] { return frontend::Run(options, script); });
  if (run.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
    const unsigned char kill = SIGKILL;
    if (write(stop[1], &kill, 1) != 1) {
      // the run ends on its own or never: get() tells
    }
  }
  frontend::RunResult r = run.get();
  close(stop[0]);
  close(stop[1]);
  return r;
}

}  // namespace testing_support
