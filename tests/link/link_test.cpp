// The link against real processes: the back ends' hello, and the receive rules through a small
// program built on the same link library (tools/link_echo.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "lib/commun/common/wire.hpp"
#include "link/run_within.hpp"
#include "link/support.hpp"

using namespace testing_support;
using frontend::MakeMessage;
using frontend::Script;

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned char first) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(first + i);
  return v;
}

void Append(std::vector<unsigned char> &to, const std::vector<unsigned char> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

void ExpectHeader(const CSEND_MSG &h, std::array<int32_t, 8> want) {
  std::array<int32_t, 8> got{h.sync, h.type, h.length, h.node, h.pid, h.from_node, h.from_pid, h.app_node};
  EXPECT_EQ(got, want);
}

frontend::RunResult Echo(const std::string &dir, const Script &s, int typesel, int buflen, int count,
                         bool pull = true, const std::string &mode = "") {
  std::vector<std::string> args = {std::to_string(typesel), std::to_string(buflen), std::to_string(count)};
  if (!pull) args.push_back("wait");
  if (!mode.empty()) args.push_back(mode);
  return RunIn(dir, "link_echo", s, args, 120);
}

}  // namespace

TEST(Hello, EveryProgramAnnouncesItsNodeCountAndVersion) {
  for (const char *program : {"orlopelmo", "orlondo", "orlovarmex", "orloeht"}) {
    for (int nodes : {1, 3}) {
      SCOPED_TRACE(std::string(program) + " nodes " + std::to_string(nodes));
      auto r = RunIn(FreshDir("hello"), program, Script{}, {"0", "0", std::to_string(nodes)});
      ASSERT_TRUE(r.started) << r.Ending();
      EXPECT_EQ(r.termSignal, 0) << r.Ending();
      EXPECT_FALSE(r.timedOut);
      ASSERT_FALSE(r.messages.empty());
      ExpectHeader(r.headers.front(), {0x5A5A, 10, 4, 1, 1, 0, 1, -1});
      EXPECT_EQ(r.messages.front().Int(0), nodes == 1 ? 0x000102BD : 0x000302BD);
    }
  }
}

TEST(Pull, ARequestIsOneHeaderAndOneZeroByte) {
  Script s;
  s.Answer(MSG_DATA, Bytes(8, 1));
  auto r = Echo(FreshDir("req"), s, MSG_DATA, 8, 1);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ASSERT_EQ(r.requests, 1);
  ASSERT_EQ(r.headers.size(), 3u);  // hello, request, echo
  ExpectHeader(r.headers[1], {0x5A5A, 9999, 1, 1, 1, 0, 1, -1});
  EXPECT_EQ(r.requestAt, std::vector<int>{1});  // after the hello
  EXPECT_EQ(r.messages[1].body, Bytes(8, 1));
}

TEST(Receive, BodiesLongerOrShorterThanTheBuffer) {
  Script s;
  s.Answer(MSG_DATA, Bytes(100, 0));
  s.Answer(MSG_DATA, Bytes(10, 50));
  auto r = Echo(FreshDir("len"), s, MSG_DATA, 40, 2);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ASSERT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.messages[1].body, Bytes(40, 0));  // the front kept, the other 60 bytes dropped
  std::vector<unsigned char> shorter = Bytes(10, 50);
  shorter.resize(40, 0xEE);  // the rest of the buffer untouched
  EXPECT_EQ(r.messages[2].body, shorter);
}

TEST(Receive, AliveForeignTypeAndOwnMessagesAreReadAway) {
  const std::string dir = FreshDir("skip");
  std::vector<unsigned char> answer;
  Append(answer, MakeMessage(MSG_ALIVE, Bytes(5, 9)));
  Append(answer, MakeMessage(MSG_CONTROL, Bytes(12, 7)));                      // not the awaited type
  Append(answer, MakeMessage(MSG_DATA, Bytes(12, 3), MSG_SYNC, /*from*/ 0, -1));  // looks like our own
  Append(answer, MakeMessage(MSG_DATA, Bytes(12, 4), MSG_SYNC, 1, /*app*/ 0));
  Append(answer, MakeMessage(MSG_DATA, Bytes(12, 100)));
  Script s;
  s.Raw(answer, false);
  auto r = Echo(dir, s, MSG_DATA, 12, 1);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1].body, Bytes(12, 100));
  std::string log = ReadFile(dir + "/QuenvaleError.log");
  EXPECT_EQ(CountOf(log, "GetHeader: received alive message.\n"), 1u) << log;
  EXPECT_EQ(log.rfind("Pid(", 0), 0u) << log;
  EXPECT_EQ(CountOf(log, "Discarding"), 0u) << log;
}

TEST(Receive, PushedBlockWithoutRequest) {
  Script s;
  s.Push(MSG_CONTROL, Bytes(4, 1));
  auto r = Echo(FreshDir("push"), s, MSG_CONTROL, 4, 1, /*pull*/ false);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_EQ(r.requests, 0);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1].body, Bytes(4, 1));
}

// Forwarding: the last header goes on unchanged with its body to the connection that serves its
// node (the first one when none does), or, addressed to node -1, to every connection but the one
// that serves exactly its sender, with an app_node of -1 made ours. The tool adds a second
// connection for node 2 that writes into a file.
TEST(Forward, DirectedAndBroadcastMessagesReachTheRightConnections) {
  const struct {
    int32_t node, from, app;
    bool toLink, toFile;
    int32_t appSent;
  } cases[] = {{1, 1, -1, true, false, -1},  {2, 1, -1, false, true, -1}, {9, 1, -1, true, false, -1},
               {-1, 1, -1, false, true, 0},  {-1, 2, 5, true, false, 5},  {-1, 7, -1, true, true, 0}};
  const std::string dir = FreshDir("forward");
  Script s;
  std::vector<std::vector<unsigned char>> sent;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto &c = cases[k];
    const std::vector<unsigned char> body = Bytes(3 + k, static_cast<unsigned char>(16 * k));
    CSEND_MSG h{MSG_SYNC, MSG_DATA, static_cast<int32_t>(body.size()), c.node, 4, c.from, 1, c.app};
    std::vector<unsigned char> bytes(CSEND_MSG_BYTES);
    EncodeHeader(h, bytes.data());
    Append(bytes, body);
    s.Raw(bytes, false);
    sent.push_back(body);
  }
  auto r = Echo(dir, s, MSG_DATA, 16, static_cast<int>(std::size(cases)), true, "forward=" + dir + "/node2.bin");
  ASSERT_TRUE(r.Exited(0)) << r.Ending();

  const std::string file = ReadFile(dir + "/node2.bin");
  std::vector<CSEND_MSG> linkHeaders;  // of the messages, without the requests
  for (const CSEND_MSG &h : r.headers)
    if (h.type != MSG_REQUEST) linkHeaders.push_back(h);
  ASSERT_EQ(linkHeaders.size(), r.messages.size());
  size_t linkAt = 1, fileAt = 0;  // the link's first message is the hello
  size_t sentToLink = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto &c = cases[k];
    SCOPED_TRACE(k);
    const std::array<int32_t, 8> want{0x5A5A, MSG_DATA, static_cast<int32_t>(sent[k].size()), c.node, 4, c.from,
                                      1, c.appSent};
    if (c.toLink) {
      ++sentToLink;
      ASSERT_LT(linkAt, r.messages.size());
      ExpectHeader(linkHeaders[linkAt], want);
      EXPECT_EQ(r.messages[linkAt++].body, sent[k]);
    }
    if (c.toFile) {
      ASSERT_LE(fileAt + CSEND_MSG_BYTES + sent[k].size(), file.size());
      const auto *p = reinterpret_cast<const unsigned char *>(file.data()) + fileAt;
      ExpectHeader(DecodeHeader(p), want);
      EXPECT_EQ(std::vector<unsigned char>(p + CSEND_MSG_BYTES, p + CSEND_MSG_BYTES + sent[k].size()), sent[k]);
      fileAt += CSEND_MSG_BYTES + sent[k].size();
    }
  }
  EXPECT_EQ(r.messages.size(), 1 + sentToLink);
  EXPECT_EQ(fileAt, file.size());
}

// dumpmem writes the buffer to a new file: one that exists is replaced, not appended to.
TEST(Forward, DumpmemWritesTheBufferToANewFile) {
  const std::string dir = FreshDir("dumpmem");
  std::ofstream(dir + "/dump.bin") << std::string(100, 'x');
  Script s;
  s.Answer(MSG_DATA, Bytes(8, 1));
  auto r = Echo(dir, s, MSG_DATA, 12, 1, true, "dump=dump.bin");
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  std::vector<unsigned char> want = Bytes(8, 1);
  want.resize(12, 0xEE);
  const std::string file = ReadFile(dir + "/dump.bin");
  EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.end()), want);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1].body, want);
}

TEST(Failures, QuitWordEndsAtOnceWithStatusZero) {
  Script s;
  s.Raw(MakeMessage(MSG_DATA, Bytes(4, 0), MSG_QUIT), false);
  auto r = Echo(FreshDir("quit"), s, MSG_DATA, 4, 3);
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_EQ(r.messages.size(), 1u);  // the hello only: no echo, no text
  EXPECT_EQ(r.requests, 1);
}

TEST(Failures, BadSyncIsReportedOnceAndTheNextReceiveEnds) {
  const std::string dir = FreshDir("sync");
  Script s;
  s.Raw(MakeMessage(MSG_DATA, Bytes(4, 0), 0x1234), false);
  s.Answer(MSG_DATA, Bytes(4, 1));
  auto r = Echo(dir, s, MSG_DATA, 4, 3);
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  // The failed receive returns with its buffer untouched; the next one ends the process.
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1].body, std::vector<unsigned char>(4, 0xEE));
  EXPECT_EQ(CountOf(ReadFile(dir + "/QuenvaleError.log"), "Sender and Receiver out of sync"), 1u);
}

TEST(Failures, TruncatedBodyEndsWithStatusTwo) {
  const std::string dir = FreshDir("trunc");
  std::vector<unsigned char> cut = MakeMessage(MSG_DATA, Bytes(100, 0));
  cut.resize(CSEND_MSG_BYTES + 10);
  Script s;
  s.Raw(cut, false);
  s.CloseNow();
  auto r = Echo(dir, s, MSG_DATA, 200, 1);
  EXPECT_TRUE(r.Exited(2)) << r.Ending();
  EXPECT_EQ(CountOf(ReadFile(dir + "/QuenvaleError.log"), "GetData: read failed"), 1u);
}

TEST(Failures, ClosedFrontEndEndsTheBackEndWithoutASignal) {
  {
    SCOPED_TRACE("closed while the back end waits for a block");
    Script s;
    s.CloseOnRequest();
    auto r = Echo(FreshDir("closed"), s, MSG_DATA, 4, 1);
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
  }
  {
    SCOPED_TRACE("closed while the back end writes");
    Script s;
    s.Answer(MSG_DATA, Bytes(4, 0));
    s.CloseNow();
    auto r = Echo(FreshDir("closedw"), s, MSG_DATA, 4 << 20, 1);
    EXPECT_EQ(r.termSignal, 0) << r.Ending();
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
  }
}

TEST(Failures, APeerTimeOutTurnsAHangIntoAnError) {
  frontend::RunOptions o;
  o.program = Program("link_echo");
  o.args = {"10", "4", "1", "wait"};  // waits for a block nobody sends
  o.timeoutSeconds = 0.5;
  auto r = RunWithin(o, Script{}, 120);
  EXPECT_EQ(r.stopSignal, 0) << "the time-out did not stop it";
  EXPECT_TRUE(r.timedOut);
  // What orlorun saw, without a guess at why: a back end may compute for long between messages.
  EXPECT_EQ(r.Ending(), "the back end was stopped at the idle time-out; no message and no computation for 0.5 s");
}

// A back end that computes for many idle periods without a word (a long batch job, a large
// Hessian of the force field) is left to finish: only one that neither speaks nor computes is
// stopped. The stand-in computes for some seconds of processor time and then ends normally.
TEST(Failures, ABackEndThatComputesSilentlyOutlastsTheIdleTimeOut) {
  frontend::RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); done; exit 7"};
  o.timeoutSeconds = 0.5;
  auto r = frontend::Run(o, Script{});
  EXPECT_FALSE(r.timedOut) << r.Ending();
  EXPECT_TRUE(r.Exited(7)) << r.Ending();
}

// How the back end is started: its working directory, stdout file and extra environment reach
// it (an extra entry replaces one of the same name), and a program or directory that is not
// there is an error before anything runs.
TEST(Start, WorkdirStdoutAndEnvironmentReachTheChildAndFailuresAreErrors) {
  const std::string dir = FreshDir("start");
  setenv("ORLO_START_PROBE", "old", 1);
  frontend::RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "pwd; echo \"$ORLO_START_PROBE $ORLO_START_EXTRA\"; test -S /dev/stdin -o -p /dev/stdin && echo link"};
  o.workdir = dir;
  o.stdoutFile = dir + "/out.txt";
  o.env = {"ORLO_START_PROBE=new", "ORLO_START_EXTRA=x"};
  auto r = frontend::Run(o, Script{});
  unsetenv("ORLO_START_PROBE");
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  const std::string out = ReadFile(dir + "/out.txt");
  EXPECT_NE(out.find(std::filesystem::canonical(dir).string() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("new x\n"), std::string::npos) << out;
  EXPECT_NE(out.find("link\n"), std::string::npos) << out;

  const struct {
    std::string program, workdir, text;
  } bad[] = {{dir + "/no-such-program", "", "cannot run " + dir + "/no-such-program: No such file or directory"},
             {"/bin/sh", dir + "/no-such-dir", "cannot enter the working directory " + dir + "/no-such-dir: No such file or directory"}};
  for (const auto &c : bad) {
    frontend::RunOptions b;
    b.program = c.program;
    b.workdir = c.workdir;
    auto f = frontend::Run(b, Script{});
    EXPECT_FALSE(f.started) << c.program << " " << c.workdir;
    EXPECT_NE(f.Ending().find(c.text), std::string::npos) << f.Ending();
  }
}

// Our end of the link reaches no back end: one that reads its link to the end sees it close as
// soon as we close it, also when our stdin and stdout are closed and the socket pair takes 0 and 1.
TEST(Start, TheBackEndSeesTheLinkCloseWithOurStdinAndStdoutClosed) {
  const std::string dir = FreshDir("start-close");
  for (const bool closeStdio : {false, true}) {
    const int savedIn = dup(0), savedOut = dup(1);
    if (closeStdio) {
      close(0);
      close(1);
    }
    frontend::RunOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "while read -r line; do :; done; pwd"};
    o.workdir = dir;
    o.stdoutFile = dir + "/out.txt";
    o.timeoutSeconds = 120;
    Script s;
    s.CloseNow();
    auto r = frontend::Run(o, s);
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    EXPECT_TRUE(r.Exited(0)) << closeStdio << ": " << r.Ending();
    EXPECT_FALSE(r.timedOut) << closeStdio;
    EXPECT_EQ(ReadFile(o.stdoutFile), std::filesystem::canonical(dir).string() + "\n") << closeStdio;
  }
}
