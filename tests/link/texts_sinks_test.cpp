// The text sinks and fatal errors in a real process over a real link (tools/texts_probe.cpp):
// what reaches the front end, what lands in which file, and how the process ends.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// One received message cut down to what these tests compare: its type constant and its text.
// Braced lists in the tests build the expected ones.
struct Seen {
  int type;
  std::string text;
};

// The messages after the hello, texts and markers alike.
std::vector<Seen> After(const frontend::RunResult &r) {
  std::vector<Seen> out;
  // Starting at 1 leaves out the first message, and a run that sent nothing gives an empty list
  // instead of reading past the end.
  for (size_t i = 1; i < r.messages.size(); ++i) out.push_back({r.messages[i].type, r.messages[i].Text()});
  return out;
}

frontend::RunResult Probe(const std::string &dir, std::vector<std::string> args) {
  return RunIn(dir, "texts_probe", frontend::Script{}, std::move(args), 120);
}

// The size check returns from this helper alone, before the loop could index past the end of got;
// the calling test still goes on to its file checks. Since the sizes must match, an extra message
// fails as surely as a missing one.
void ExpectSeen(const std::vector<Seen> &got, const std::vector<Seen> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type) << i;
    EXPECT_EQ(got[i].text, want[i].text) << i;
  }
}

// The text expected for error 0x6001, over the link and in files alike.
const std::string kMemory = "This application has exhausted all available memory.";
// The text expected for "warning-step 5", where the argument becomes the step number. Its two
// inner line breaks are kept in files, so a prefix stands only before the first of its three
// lines.
const std::string kWarning =
    "Step 5: Large Gradient: 250.500000\nSimulation may be unstable.\nTry smaller time step, lower temperature or "
    "better starting geometry.";

TEST(TextsOverTheLink, InteractiveSinksWithTheirGatesAndAnErrorInsideAFrame) {
  std::string dir = FreshDir("texts");
  auto r = Probe(dir, {"set", "logging", "1", "log-electrons", "-1", "status-iteration", "3", "warning-step", "5",
                       "debug", "silent", "error-in-frame", "0x6001", "marker", "after"});
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // The warning is missing here because "set warnings 1" is not given, yet the log file below
  // still has it. The marker after the error shows that an error inside a frame lets the probe
  // carry on.
  ExpectSeen(After(r), {{MSG_LOG, "Number of electrons = -1"},
                        {MSG_STATUS, "Iteration = 3 Difference = 0.50000"},
                        {MSG_ERROR, kMemory},
                        {MSG_DATA, "after"}});
  // In this file a text ends with a space before its line break, which the text sent over the link
  // does not have.
  EXPECT_EQ(ReadFile(dir + "/quenvale.log"),
            "Number of electrons = -1 \nWarning!: " + kWarning + " \nErrorPrint!: " + kMemory + " \n");
  EXPECT_FALSE(FileExists(dir + "/debug.out"));
}

// With this edition the log file takes the status texts, while the warning, debug and error texts
// go to debug.out, each kind with its own prefix.
TEST(TextsOverTheLink, NdoEditionFilesPrefixesAndBanner) {
  std::string dir = FreshDir("texts-ndo");
  auto r = Probe(dir, {"edition", "ndo", "set", "status", "1", "set", "warnings", "1", "set", "debug", "1",
                       "banner", "0", "banner", "9", "warning-step", "5", "debug", "dbg", "error-in-frame", "0x6001"});
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ExpectSeen(After(r), {{MSG_STATUS, "Starting CNDO calculation for LINUX/i386 versions 8.0 with 7 orbitals"},
                        {MSG_STATUS, "Starting RM1 calculation for LINUX/i386 versions 8.0 with 7 orbitals"},
                        {MSG_WARNING, kWarning},
                        {MSG_DEBUG, "dbg"},
                        {MSG_ERROR, kMemory}});
  EXPECT_EQ(ReadFile(dir + "/quenvale.log"),
            "StatusPrint: Starting CNDO calculation for LINUX/i386 versions 8.0 with 7 orbitals \n"
            "StatusPrint: Starting RM1 calculation for LINUX/i386 versions 8.0 with 7 orbitals \n");
  EXPECT_EQ(ReadFile(dir + "/debug.out"),
            "Warning!: " + kWarning + " \nDebugPrint!: dbg \nErrorPrint!: " + kMemory + " \n");
}

TEST(TextsOverTheLink, WithoutAFrameTheTextIsSentAndTheProcessEndsWithStatus3) {
  std::string dir = FreshDir("texts-noframe");
  auto r = Probe(dir, {"banner", "5", "error", "0x6033", "marker", "never"});
  ASSERT_TRUE(r.Exited(3)) << r.Ending();
  // The list ends at the error, so the marker "never" was not reached: without a frame the error
  // ends the process.
  ExpectSeen(After(r), {{MSG_STATUS, "Starting PELMO/3(RM1) calculation for LINUX/i386 versions 8.0 with 7 orbitals"},
                        {MSG_ERROR, "Sorry, vibrational analysis is not available for a system with only one atom."}});
}

TEST(TextsOverTheLink, BatchModeWritesTheBatchFileAndSendsNoText) {
  std::string dir = FreshDir("texts-batch");
  auto r = Probe(dir, {"set", "mode", "1", "set", "index", "9", "batchdir", dir + "/", "start-output", "set", "logging",
                       "1", "set", "debug", "2", "set", "warnings", "1", "log-electrons", "-1", "status-iteration", "1",
                       "warning-step", "5", "debug", "100% %s", "error-in-frame", "0x6001", "marker", "done"});
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ExpectSeen(After(r), {{MSG_DATA, "done"}});
  // Batch lines carry neither prefix nor trailing space. The debug text "100% %s" must come out
  // unchanged, which would fail if it were used as a format string.
  EXPECT_EQ(ReadFile(dir + "/Batch9.txt"), "Number of electrons = -1\nIteration = 1 Difference = 0.50000\n" + kWarning +
                                               "\n100% %s\n" + kMemory + "\n");
  EXPECT_FALSE(FileExists(dir + "/quenvale.log"));
  EXPECT_FALSE(FileExists(dir + "/debug.out"));
}

// The process says once on its standard error that the file cannot be created; the log line and
// the error text then go nowhere: not over the link (batch mode sends no text), not into any
// file, not onto the standard error.
TEST(TextsOverTheLink, ABatchFileThatCannotBeCreatedLosesItsLinesButNotTheProcess) {
  std::string dir = FreshDir("texts-nobatch");
  // Kept in a directory of its own, because the test ends by requiring that dir holds no entries.
  const std::string errPath = FreshDir("texts-nobatch-stderr") + "/stderr.txt";
  const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(errFile, 0);
  // Flushed before descriptor 2 is switched, so that text this process has buffered does not end
  // up in the file compared below.
  std::fflush(stderr);
  const int savedErr = dup(2);
  dup2(errFile, 2);
  auto r = Probe(dir, {"set", "mode", "1", "batchdir", dir + "/missing/", "start-output", "set", "logging", "1",
                       "log-electrons", "2", "error-in-frame", "0x6001", "marker", "done"});
  std::fflush(stderr);
  // Restored before the first check on the run, since a failing ASSERT returns at once and would
  // leave later tests writing to the file.
  dup2(savedErr, 2);
  close(savedErr);
  close(errFile);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  ExpectSeen(After(r), {{MSG_DATA, "done"}});
  // No index is set in this run, and the name comes out as Batch0. Exact equality also proves the
  // message appears once, although both a log line and an error text were due for the file.
  EXPECT_EQ(ReadFile(errPath), "Cannot create the batch text file " + dir + "/missing/Batch0.txt.\n");
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> entries;
  while (const dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") entries.push_back(e->d_name);
  closedir(d);
  // The streamed front() is evaluated only when the check fails, and then there is at least one
  // entry.
  EXPECT_TRUE(entries.empty()) << entries.front();
}

}  // namespace
