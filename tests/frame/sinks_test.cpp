// The five sinks in both modes and both editions, their gates, and Log, Status and DebugEmd.
#include <sys/stat.h>

#include "text_fixture.hpp"

using namespace texts_test;

namespace {

using SinkFn = void (*)(const char *);

class Sinks : public TextTest {};

TEST_F(Sinks, InteractiveFileLinesAndMessagesOfEachSink) {
  struct Case {
    Edition edition;
    SinkFn sink;
    const char *file;
    const char *line;
    int type;
  };
  // The percent signs must come out as they went in: a sink takes its text as data, not as a
  // format. The editions differ in the status prefix and in where warnings and errors are written,
  // quenvale.log for Pelmo and debug.out for Ndo; the message types are the same in both.
  const Case cases[] = {
      {Edition::Pelmo, LogPrint, "quenvale.log", "a 100% %d text \n", MSG_LOG},
      {Edition::Pelmo, StatusPrint, "quenvale.log", "StatusPrint!: a 100% %d text \n", MSG_STATUS},
      {Edition::Pelmo, WarningPrint, "quenvale.log", "Warning!: a 100% %d text \n", MSG_WARNING},
      {Edition::Pelmo, ErrorPrint, "quenvale.log", "ErrorPrint!: a 100% %d text \n", MSG_ERROR},
      {Edition::Pelmo, DebugPrint, "debug.out", "DebugPrint!: a 100% %d text \n", MSG_DEBUG},
      {Edition::Ndo, LogPrint, "quenvale.log", "a 100% %d text \n", MSG_LOG},
      {Edition::Ndo, StatusPrint, "quenvale.log", "StatusPrint: a 100% %d text \n", MSG_STATUS},
      {Edition::Ndo, WarningPrint, "debug.out", "Warning!: a 100% %d text \n", MSG_WARNING},
      {Edition::Ndo, ErrorPrint, "debug.out", "ErrorPrint!: a 100% %d text \n", MSG_ERROR},
      {Edition::Ndo, DebugPrint, "debug.out", "DebugPrint!: a 100% %d text \n", MSG_DEBUG},
  };
  // All three gates are opened here, since otherwise the status line, the warning message and all
  // output of DebugPrint could be held back.
  WillStatusPrint = 1;
  fSendWarnings = 1;
  debug = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    gEdition = c.edition;
    // The close has to come before the removes: a removed file that is still open goes on taking
    // writes under no name, and File() would then find nothing.
    CloseTextFiles();  // the sinks keep their files open
    std::remove("quenvale.log");
    std::remove("debug.out");
    c.sink("a 100% %d text");
    EXPECT_EQ(File(c.file), c.line);
    EXPECT_FALSE(Exists(std::string(c.file) == "debug.out" ? "quenvale.log" : "debug.out"));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, c.type);
    EXPECT_EQ(sent[0].text, "a 100% %d text");
    // The 14 characters and the terminating zero; the prefix and the line end belong to the file
    // only.
    EXPECT_EQ(sent[0].length, 15);
  }
}

TEST_F(Sinks, LinesAreAppendedAndAnEmptyTextStillWritesAndSends) {
  LogPrint("first\nsecond");
  LogPrint("");
  // The space and line end are added once per call, not per line within the text, so "first" has
  // no space after it and the empty text leaves a line of one space.
  EXPECT_EQ(File("quenvale.log"), "first\nsecond \n \n");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].length, 1);
  EXPECT_EQ(sent[1].text, "");
}

TEST_F(Sinks, GatesOfStatusWarningAndDebug) {
  // Status level 0: sent, not written.
  StatusPrint("status");
  EXPECT_FALSE(Exists("quenvale.log"));
  // Warnings not asked for: written, not sent; asked for but not node 0: not sent either.
  WarningPrint("warn");
  fSendWarnings = 1;
  // Warnings are asked for by now, so only the node number can hold this one back; the file line
  // is written on any node.
  MyNode = 1;
  WarningPrint("warn2");
  EXPECT_EQ(File("quenvale.log"), "Warning!: warn \nWarning!: warn2 \n");
  // Debug level 0: nothing at all.
  debug = 0;
  DebugPrint("quiet");
  EXPECT_FALSE(Exists("debug.out"));
  // Debug level -1 (before the debug word): written and sent.
  debug = -1;
  DebugPrint("early");
  EXPECT_EQ(File("debug.out"), "DebugPrint!: early \n");
  // The link is read only once, at the end, so the count of two also shows that neither warning
  // and no quiet debug text was sent.
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, MSG_STATUS);
  EXPECT_EQ(sent[1].type, MSG_DEBUG);
}

// Batch lines have no prefix and no space before the line end. Status is written although its
// level is still 0, which would keep it out of the interactive log; the debug level keeps its say
// in batch mode too.
TEST_F(Sinks, BatchModeWritesEveryTextToTheBatchFileAndSendsNothing) {
  StartBatch(7);
  debug = 2;
  LogPrint("log 100% %s");
  StatusPrint("status");
  WarningPrint("warning");
  ErrorPrint("error");
  DebugPrint("debug");
  debug = 0;
  DebugPrint("not written");
  EXPECT_EQ(BatchText(), "log 100% %s\nstatus\nwarning\nerror\ndebug\n");
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(Exists("quenvale.log"));
  EXPECT_FALSE(Exists("debug.out"));
  // A second StartOutput empties the file.
  StartOutput();
  EXPECT_EQ(BatchText(), "");
}

// A line the batch text file cannot take (/dev/full stands for a full disc) ends the job: the job
// goes interactive and the error, with the system's reason, goes over the link. An error being
// shown when the write failed goes too, after its cause, and unwinds as it would have.
TEST_F(Sinks, ABatchLineThatCannotBeWrittenEndsTheJobOverTheLink) {
  const std::string cause = "The batch text file /dev/full could not be written (No space left on device); the job stops here.";
  for (const bool showingError : {false, true}) {
    SCOPED_TRACE(showingError ? "an error shown" : "a log line");
    ComputeMode = 1;
    // Opening /dev/full succeeds and only writing to it fails, so StartOutput gives a file and the
    // failure comes with the first text. The mode is set again in each round because the failure
    // puts it back to 0.
    std::snprintf(szLogPath, sizeof szLogPath, "/dev/full");
    StartOutput();
    ASSERT_NE(outputfile, nullptr);
    const bool ran = RunInErrorFrame("test", __LINE__, [&] {
      // The error unwinds out of the lambda, so LogPrint is reached only in the other round; had
      // it run here as well, a third message would have gone out.
      if (showingError) _Error(kFatalEmd);
      LogPrint("log");
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(ComputeMode, 0);
    EXPECT_EQ(outputfile, nullptr);
    const std::vector<SentText> sent = Sent();
    ASSERT_EQ(sent.size(), showingError ? 2u : 1u);
    EXPECT_EQ(sent[0].type, MSG_ERROR);
    EXPECT_EQ(sent[0].text, cause);
    if (showingError) {
      EXPECT_EQ(sent[1].type, MSG_ERROR);
    }
  }
}

TEST_F(Sinks, AModeOtherThanBatchTakesTheInteractivePath) {
  std::snprintf(szLogPath, sizeof szLogPath, "%s/Batch1.txt", Dir().c_str());
  ComputeMode = 2;
  StartOutput();
  LogPrint("text");
  EXPECT_EQ(File("quenvale.log"), "text \n");
  // File() gives an empty string for a missing file too, so this shows that no text went there,
  // not whether StartOutput made the file.
  EXPECT_EQ(File("Batch1.txt"), "");
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(Sinks, FilesThatCannotBeOpenedAreSkippedAndTheMessageStillGoes) {
  // Directories in the way of the log and debug files.
  ASSERT_EQ(mkdir("quenvale.log", 0755), 0);
  // A directory under the file's name makes the open fail even for root, whom file permissions
  // would not stop.
  ASSERT_EQ(mkdir("debug.out", 0755), 0);
  debug = 1;
  LogPrint("log");
  ErrorPrint("error");
  DebugPrint("debug");
  EXPECT_EQ(Sent().size(), 3u);
  // A batch file in a directory that does not exist.
  std::snprintf(szLogPath, sizeof szLogPath, "%s/missing/Batch3.txt", Dir().c_str());
  ComputeMode = 1;
  testing::internal::CaptureStderr();
  StartOutput();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Batch3.txt"), std::string::npos);
  EXPECT_EQ(outputfile, nullptr);
  LogPrint("lost");
  ErrorPrint("lost");
  // The mode is still batch, so without a batch file the texts are dropped rather than sent. The
  // three earlier messages were already taken off the link by the Sent() call above.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Sinks, NothingIsSentWhileNoLinkIsOpen) {
  ResetLink();
  LogPrint("no link");
  EXPECT_EQ(File("quenvale.log"), "no link \n");
}

// A dump line gets a bare line end, without the space the interactive sinks add, and the file is
// chosen by the edition at the time of each call.
TEST_F(Sinks, DebugDumpAppendsToTheEditionsDumpFile) {
  DebugDump("one");
  DebugDump("two");
  EXPECT_EQ(File("pelmo.dmp"), "one\ntwo\n");
  gEdition = Edition::Ndo;
  DebugDump("three");
  EXPECT_EQ(File("ndo.dmp"), "three\n");
  EXPECT_TRUE(Sent().empty());
}

class Formatted : public TextTest {};

TEST_F(Formatted, LogPrintsA32BitValueUnderPercentLdRight) {
  fLogging = 1;
  // A negative value shows a wrong widening: -1 taken as 64 bits without its sign would print as
  // 4294967295.
  const int32_t electrons = -1;
  Log(0x3090, electrons);
  Log(0x3100, int32_t{5}, int32_t{-3});
  Log(0x31b0, 0.5, int32_t{2});
  EXPECT_EQ(File("quenvale.log"),
            "Number of electrons = -1 \n"
            "in which\nNumber of Alpha Electrons = 5\nNumber of Beta Electrons = -3 \n"
            "Number of Levels with Occupancy 0.500000 = 2 \n");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].text, "Number of electrons = -1");
}

TEST_F(Formatted, LogIsGatedByLoggingStatusAlwaysGoesDebugEmdByTheDebugLevel) {
  Log(0x3090, 4);
  fLogging = -1;  // only a positive value logs
  Log(0x3090, 4);
  EXPECT_FALSE(Exists("quenvale.log"));
  Status(0x2010, 3, 0.25);
  // The return value is 0 whether or not the text goes out, so only the messages below tell the
  // two calls apart: the one with 1 is missing, the one with 2 is there.
  EXPECT_EQ(DebugEmd(0x3090, 1), 0);
  debug = 3;
  EXPECT_EQ(DebugEmd(0x3090, 2), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, MSG_STATUS);
  EXPECT_EQ(sent[0].text, "Iteration = 3 Difference = 0.25000");
  EXPECT_EQ(sent[1].type, MSG_DEBUG);
  EXPECT_EQ(sent[1].text, "Number of electrons = 2");
}

TEST_F(Formatted, AnIdWithoutARowGivesAnEmptyLineAndMessage) {
  fLogging = 1;
  Log(0x7777, 1);
  Status(0x7777);
  // One line only, from Log: Status writes none at status level 0, but both send a body of just
  // the terminating zero.
  EXPECT_EQ(File("quenvale.log"), " \n");
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].length, 1);
  EXPECT_EQ(sent[1].length, 1);
}

TEST_F(Formatted, BannersAndOurOwnTextsFormat) {
  fLogging = 1;
  gEdition = Edition::Ndo;
  Status(0x2009, "LINUX/i386", "8.0", int32_t{6});
  Log(0xff13, 0.01, "Z");
  // The row sets the decimals, not the caller: -10.5 becomes -10.5000 with four, 0.001 becomes
  // 0.00100 with five.
  Status(0x2016, -10.5, "YES", 3, 4, 5, 0.001);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].text, "Starting RM1 calculation for LINUX/i386 versions 8.0 with 6 orbitals");
  EXPECT_EQ(sent[1].text, "Applied Electric Field = 0.010000 (a.u.)  Axis = Z");
  EXPECT_EQ(sent[2].text, "E=-10.5000 Conv=YES(3 cycles 4 points) [Iter=5 Diff=0.00100]");
}

TEST_F(Formatted, ALongFormattedTextIsCutAt799Characters) {
  fLogging = 1;
  std::string big(2000, 'x');
  Log(0xff10, big.c_str(), "f", 1.0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // With the terminating zero this makes 800 bytes. The heading takes 20 characters, so 779 of the
  // 2000 x's are kept and the arguments after them fall beyond the cut.
  EXPECT_EQ(sent[0].text.size(), 799u);
  EXPECT_EQ(sent[0].text.substr(0, 30), "Math Library Error: xxxxxxxxxx");
}

}  // namespace
