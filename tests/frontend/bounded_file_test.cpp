// Files read within bounds: a line searched for in a file of any size reads only the file's head
// and tail up to a cap, and no line beyond its first bytes; a FIFO or a directory in a file's
// place gives nothing at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/scratch_dir.hpp"
#include "frontend/bounded_file.hpp"

namespace {

namespace fs = std::filesystem;

// A file of 100 lines "line K" (K from 0), 8 bytes each but for the longer numbers, with one
// line replaced by the phrase's line.
std::string Lines(int phraseAt, const std::string &phraseLine) {
  std::string text;
  for (int k = 0; k < 100; ++k) text += (k == phraseAt ? phraseLine : "line " + std::to_string(k)) + "\n";
  return text;
}

}  // namespace

// With a cap of 200 bytes, the first and last 100 bytes of a file of about 800 are searched.
TEST(BoundedFile, FirstLineHoldingSearchesTheHeadAndTailUpToTheCap) {
  const std::string dir = testing_support::ScratchPath("bounded");
  const std::string path = dir + "/texts.txt";
  const std::string phrase = "did not converge";
  const std::string found = "The SCF did not converge within 2 iterations";
  const std::string longLine = found + std::string(frontend::kMaxScannedLineBytes, 'x');
  const struct {
    const char *what;
    std::string text;
    size_t cap;
    std::string want;
  } cases[] = {
      {"in the head", Lines(3, found), 200, found},
      {"in the tail", Lines(97, found), 200, found},
      {"in the middle, beyond the cap", Lines(50, found), 200, ""},
      {"in the middle of a file within the cap", Lines(50, found), 1 << 20, found},
      {"the first of two", Lines(2, found + " (1)") + Lines(1, found + " (2)"), 1 << 20, found + " (1)"},
      {"with a carriage return and blanks", Lines(3, found + " \r"), 200, found},
      {"at the start of a long line, which is cut", Lines(3, longLine), 1 << 20, longLine.substr(0, frontend::kMaxScannedLineBytes)},
      {"beyond the bytes of a line that count", Lines(3, std::string(frontend::kMaxScannedLineBytes, 'x') + found), 1 << 20, ""},
      {"a last line without its end", Lines(-1, "") + found, 200, found},
      {"no line holds it", Lines(-1, ""), 1 << 20, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << c.text;
    EXPECT_EQ(frontend::FirstLineHolding(path, phrase, c.cap), c.want);
  }
  // A line cut by the start of the tail is not taken: only its end is in the part read.
  const std::string text = Lines(-1, "") + found + "\n" + std::string(69, 'y') + "\n";
  std::ofstream(path, std::ios::binary) << text;
  const size_t tailFrom = text.size() - 100;
  ASSERT_GT(tailFrom, text.find(found));
  ASSERT_LT(tailFrom, text.find(found) + found.size());
  EXPECT_EQ(frontend::FirstLineHolding(path, "iterations", 200), "");
  // A line that starts where the tail starts is whole: the byte before it ends the line before.
  const std::string padding(100 - found.size() - 2, 'y');
  const std::string atStart = Lines(-1, "") + found + "\n" + padding + "\n";
  std::ofstream(path, std::ios::binary) << atStart;
  ASSERT_EQ(atStart.size() - 100, atStart.find(found));
  EXPECT_EQ(frontend::FirstLineHolding(path, "iterations", 200), found);

  // Nothing to read: no file, a directory, a FIFO (which must not block).
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &p : {dir + "/none", dir, fifo}) {
    EXPECT_EQ(frontend::FirstLineHolding(p, phrase, 200), "") << p;
    EXPECT_EQ(frontend::ReadFileTail(p, 200), "") << p;
  }
  fs::remove_all(dir);
}

TEST(BoundedFile, ReadFileTailGivesTheLastBytes) {
  const std::string dir = testing_support::ScratchPath("bounded-tail");
  const std::string path = dir + "/texts.txt";
  std::ofstream(path, std::ios::binary) << "0123456789";
  EXPECT_EQ(frontend::ReadFileTail(path, 4), "6789");
  EXPECT_EQ(frontend::ReadFileTail(path, 10), "0123456789");
  EXPECT_EQ(frontend::ReadFileTail(path, 100), "0123456789");
  EXPECT_EQ(frontend::ReadFileTail(path, 0), "");
  fs::remove_all(dir);
}
