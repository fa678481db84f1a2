// The progress line: which mode a command line gets, what a back end's text becomes on one
// line, and how often a terminal's line is rewritten.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "frontend/progress.hpp"
#include "frame/scratch_dir.hpp"

using frontend::ProgressMode;

namespace {

std::string Contents(std::FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(ProgressMode, ChosenByOptionsAndTerminal) {
  struct Case {
    bool asked, quiet, terminal;
    ProgressMode mode;
  };
  const Case cases[] = {
      {false, false, false, ProgressMode::kOff},      {false, false, true, ProgressMode::kTerminal},
      {true, false, false, ProgressMode::kLines},     {true, false, true, ProgressMode::kLines},
      {false, true, false, ProgressMode::kOff},       {false, true, true, ProgressMode::kOff},
  };
  for (const Case &c : cases)
    EXPECT_EQ(frontend::ChooseProgressMode(c.asked, c.quiet, c.terminal), c.mode) << c.asked << c.quiet << c.terminal;
}

// A back end's text is hostile: it must not move the cursor, clear the screen or break the line.
TEST(ProgressLine, PrintableLineKeepsToOneLine) {
  struct Case {
    std::string in;
    size_t width;
    std::string out;
  };
  const Case cases[] = {
      {"Iteration = 3 Difference = 0.50000", 0, "Iteration = 3 Difference = 0.50000"},
      {"Computing the force matrix: done 40%.\n", 0, "Computing the force matrix: done 40%."},
      {"two\nlines\r", 0, "two lines"},
      {"a\033[2Jb\x7f\xc3\xa9", 0, "a?[2Jb???"},
      {"tab\there   ", 0, "tab here"},
      {"0123456789", 4, "0123"},
      {"   ", 0, ""},
      {"", 10, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(frontend::PrintableLine(c.in, c.width), c.out) << c.in;
}

TEST(ProgressLine, LinesModeWritesEveryTextOnItsOwnLine) {
  std::FILE *f = testing_support::ScratchFile();
  ASSERT_NE(f, nullptr);
  frontend::ProgressLine p(ProgressMode::kLines, f);
  p.Status("one");
  p.Status("");  // a status with no text shows nothing
  p.Status("two\n");
  p.Clear();
  EXPECT_EQ(Contents(f), "one\ntwo\n");
  std::fclose(f);
}

namespace {
// A clock the test moves by hand.
frontend::ProgressLine::Clock::time_point handClock{};
frontend::ProgressLine::Clock::time_point HandClock() { return handClock; }
}  // namespace

// On a terminal the first status shows at once; one that follows within a tenth of a second
// waits for a quiet moment after that, and a later one replaces it while it waits.
TEST(ProgressLine, TerminalModeThrottlesAndClears) {
  using std::chrono::milliseconds;
  std::FILE *f = testing_support::ScratchFile();
  ASSERT_NE(f, nullptr);
  frontend::ProgressLine p(ProgressMode::kTerminal, f, HandClock);
  p.Status("first");
  handClock += milliseconds(40);
  p.Status("second");
  handClock += milliseconds(40);
  p.Status("third");
  handClock += milliseconds(19);
  p.Tick();
  EXPECT_EQ(Contents(f), "\r\033[Kfirst");
  handClock += milliseconds(1);  // a tenth of a second after the first
  p.Tick();
  EXPECT_EQ(Contents(f), "\r\033[Kfirst\r\033[Kthird");
  handClock += milliseconds(500);
  p.Tick();  // nothing held back
  p.Status("fourth");  // after a quiet moment: at once
  EXPECT_EQ(Contents(f), "\r\033[Kfirst\r\033[Kthird\r\033[Kfourth");
  p.Clear();
  p.Clear();  // a cleared line is not cleared again
  EXPECT_EQ(Contents(f), "\r\033[Kfirst\r\033[Kthird\r\033[Kfourth\r\033[K");
  std::fclose(f);

  std::FILE *off = testing_support::ScratchFile();
  ASSERT_NE(off, nullptr);
  frontend::ProgressLine none(ProgressMode::kOff, off);
  none.Status("anything");
  none.Tick();
  none.Clear();
  EXPECT_EQ(Contents(off), "");
  std::fclose(off);
}

// A stream whose reader has gone (`orlorun --progress ... 2>&1 | head`): the first failed write
// tells the owner once, and nothing more is written.
TEST(ProgressLine, AGoneReaderIsToldOnceAndNothingMoreIsWritten) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  for (frontend::ProgressMode mode : {frontend::ProgressMode::kLines, frontend::ProgressMode::kTerminal}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    std::FILE *stream = fdopen(fds[1], "w");
    ASSERT_NE(stream, nullptr);
    frontend::ProgressLine line(mode, stream);
    int told = 0;
    line.OnReaderGone([&] { ++told; });
    line.Status("Iteration = 1");
    line.Status("Iteration = 2");
    line.Tick();
    line.Clear();
    EXPECT_EQ(told, 1);
    std::fclose(stream);
  }
  sigaction(SIGPIPE, &old, nullptr);
}
