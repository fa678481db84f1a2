// How the peer watches a back end and stops it: messages bounded by what the job can send, only
// whole messages as progress, the idle time-out counted from the last message, and a back end
// that a wrapper script runs watched and stopped with the script. The back end is a stand-in
// (tools/fake_backend.cpp) that computes, sleeps and writes as told; each run has a deadline
// (RunWithin) that only a broken watch reaches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/run_within.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

frontend::RunOptions Fake(std::vector<std::string> steps, double timeout) {
  frontend::RunOptions o;
  o.program = Program("fake_backend");
  o.args = std::move(steps);
  o.timeoutSeconds = timeout;
  return o;
}

// Whether the process whose number the file holds is still there (a zombie is not).
bool Running(const std::string &pidFile) {
  const pid_t pid = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
  if (pid <= 0) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Whether the process is still running 30 s on: a signal sent to it takes effect when it is next
// scheduled, which on a loaded machine can be a while after the run that sent it has ended.
bool StillRunning(const std::string &pidFile) {
  for (int k = 0; k < 300 && Running(pidFile); ++k) usleep(100000);
  return Running(pidFile);
}

}  // namespace

// The largest message of a job is its normal modes, (3N)^2 doubles, and never less than 1 MiB;
// a header can declare no more than 2^31 - 1 bytes.
TEST(PeerWatch, TheMessageBoundFollowsTheNormalModesOfTheMolecule) {
  const struct {
    size_t atoms, bytes;
  } cases[] = {{0, 1048576}, {3, 1048576}, {120, 1048576}, {121, 1054152}, {1502, 162432288}, {5461, 2147221512},
               {5462, 2147483647}, {size_t{1} << 40, 2147483647}};
  for (const auto &c : cases) EXPECT_EQ(frontend::MessageBytesFor(c.atoms), c.bytes) << c.atoms << " atoms";
}

// A header that announces more than the job can send fails the run at once, before anything of
// the body is held, and the back end is stopped rather than waited for (before, the body was
// buffered up to whatever the header said: 2 GiB, or the memory's end).
TEST(PeerWatch, AMessageLargerThanTheJobCanSendIsRefusedAtItsHeader) {
  const std::string dir = FreshDir("watch-declare");
  frontend::RunOptions o = Fake({"pidfile", dir + "/pid", "text", "ready", "declare", "2147483647", "hang"}, 60);
  o.maxMessageBytes = frontend::MessageBytesFor(3);
  const frontend::RunResult r = RunWithin(o, frontend::Script{}, 120);
  EXPECT_EQ(r.stopSignal, 0) << r.Ending();
  EXPECT_TRUE(r.refused) << r.Ending();
  EXPECT_FALSE(r.timedOut) << r.Ending();
  EXPECT_EQ(r.Ending(), "the back end was stopped; it announced a message of 2147483647 bytes, more than any "
                        "message of this job holds (at most 1048576 bytes)");
  EXPECT_EQ(r.Texts(MSG_STATUS), std::vector<std::string>{"ready"});
  EXPECT_FALSE(StillRunning(dir + "/pid"));
}

// Bytes of a message that never ends are no progress: a back end that computes and trickles them
// is stopped at the stall limit (before, every byte read reset the count).
TEST(PeerWatch, AMessageTrickledWithoutEndIsStoppedAtTheStallLimit) {
  frontend::RunOptions o = Fake({"trickle"}, 60);
  o.stallSeconds = 0.5;
  const frontend::RunResult r = RunWithin(o, frontend::Script{}, 120);
  EXPECT_EQ(r.stopSignal, 0) << r.Ending();
  EXPECT_TRUE(r.stalled) << r.Ending();
}

// The idle time-out counts from the last message, with the processor time read then: a back end
// that computes, sends a line and hangs is stopped one time-out after the line, before the
// stand-in's late line at 1.8 time-outs (before, the computing before the line bought a second
// period and the late line came through).
TEST(PeerWatch, TheIdleTimeOutCountsFromTheLastMessage) {
  const double timeout = 5;
  const frontend::RunResult r =
      RunWithin(Fake({"burn", "0.5", "text", "computed", "sleep", std::to_string(1.8 * timeout), "text", "late", "hang"}, timeout),
                frontend::Script{}, 120);
  EXPECT_EQ(r.stopSignal, 0) << r.Ending();
  EXPECT_TRUE(r.timedOut) << r.Ending();
  EXPECT_EQ(r.Texts(MSG_STATUS), std::vector<std::string>{"computed"}) << r.Ending();
}

// A wrapper script that runs the back end without exec: the back end's processor time counts
// (it computes for three idle time-outs without a word and finishes), and when the run stops the
// script, the back end goes with it (before, the script's own time alone counted, and the back
// end lived on with parent 1).
TEST(PeerWatch, AWrapperScriptsBackEndCountsAndIsStoppedWithIt) {
  const std::string dir = FreshDir("watch-wrapper");
  const std::string fake = Program("fake_backend");
  {
    SCOPED_TRACE("computing");
    frontend::RunOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "'" + fake + "' burn 3 text done; exit 0"};
    o.timeoutSeconds = 1;
    const frontend::RunResult r = RunWithin(o, frontend::Script{}, 120);
    EXPECT_FALSE(r.timedOut) << r.Ending();
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_EQ(r.Texts(MSG_STATUS), std::vector<std::string>{"done"});
  }
  {
    SCOPED_TRACE("hanging");
    frontend::RunOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "'" + fake + "' pidfile '" + dir + "/pid' hang; exit 0"};
    o.timeoutSeconds = 0.5;
    const frontend::RunResult r = RunWithin(o, frontend::Script{}, 120);
    EXPECT_EQ(r.stopSignal, 0) << r.Ending();
    EXPECT_TRUE(r.timedOut) << r.Ending();
    ASSERT_FALSE(ReadFile(dir + "/pid").empty());
    const bool running = StillRunning(dir + "/pid");
    EXPECT_FALSE(running) << "the back end outlived the run";
    if (running) kill(std::atoi(ReadFile(dir + "/pid").c_str()), SIGKILL);
  }
}
