// The bounded line reader: the lines as std::getline gives them, a last line without its '\n'
// kept, and the bounds on a line and the whole file taken at exactly their sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/text_lines.hpp"
#include "frame/scratch_dir.hpp"

namespace {

// Each call writes a new file, numbered by the static counter, so no case reads text left by
// another.
std::string FileWith(const std::string &text) {
  static int n = 0;
  const std::string path = testing_support::ScratchFilePath("text_lines_" + std::to_string(n++) + ".txt");
  // Binary mode keeps '\r' and '\n' as given; the temporary stream is closed at the end of this
  // statement, so the text is on disk before the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The lines read, or the refusal's text.
std::vector<std::string> Lines(const std::string &text, size_t maxLine, size_t maxBytes, std::string &refusal) {
  frontend::TextLines in(FileWith(text), maxLine, maxBytes, "the rule");
  std::vector<std::string> out;
  refusal.clear();
  try {
    // Lines read before a refusal stay in out, so a case can check both what came through and
    // where reading stopped.
    for (std::string line; in.Next(line);) out.push_back(line);
  } catch (const std::runtime_error &e) {
    refusal = e.what();
  }
  return out;
}

}  // namespace

TEST(TextLines, ReadsAsGetlineAndRefusesAtTheBoundsExactly) {
  using V = std::vector<std::string>;
  const struct {
    const char *label;
    // A std::string, since the NUL case is 7 bytes long and a plain C string would end after its
    // first 4.
    std::string text;
    // maxLine leaves out the '\n' but maxBytes counts it: "abcd\n" passes a line limit of 4, while
    // "ab\ncd\n" fills a file bound of 6.
    size_t maxLine, maxBytes;
    V lines;
    const char *refusal;  // "" = none; else the text after "PATH:"
  } cases[] = {
      {"empty", "", 10, 100, {}, ""},
      {"last line without newline", "ab\ncd", 10, 100, {"ab", "cd"}, ""},
      {"blank lines and CR kept", "\n\r\nx\t y\n", 10, 100, {"", "\r", "x\t y"}, ""},
      {"line of exactly the limit", "abcd\n", 4, 100, {"abcd"}, ""},
      {"one byte over the line limit", "abcd\nabcde\n", 4, 100, {"abcd"}, "2: a line longer than 4 bytes; not a file of this kind"},
      {"file of exactly the bound", "ab\ncd\n", 10, 6, {"ab", "cd"}, ""},
      {"one byte over the file bound", "ab\ncd\ne", 10, 6, {"ab", "cd"}, "3: the file runs on beyond 6 bytes, the rule"},
      {"NUL byte", std::string("ab\nc\0d\n", 7), 10, 100, {"ab"}, "2: holds the control byte 0x00; not a text file"},
      {"escape byte", "\x1b[2J\n", 10, 100, {}, "1: holds the control byte 0x1b; not a text file"},
      {"bytes above 127 are text", "\xc3\xa9t\xc3\xa9\n", 10, 100, {"\xc3\xa9t\xc3\xa9"}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string refusal;
    EXPECT_EQ(Lines(c.text, c.maxLine, c.maxBytes, refusal), c.lines);
    if (*c.refusal == 0) {
      EXPECT_EQ(refusal, "");
    } else {
      // The message begins with the scratch path, which varies, so only what follows ".txt:" is
      // compared, as "2: a line longer than 4 bytes...". The assertion stops the test before npos
      // + 5 could wrap round to 4.
      const size_t colon = refusal.find(".txt:");
      ASSERT_NE(colon, std::string::npos) << refusal;
      EXPECT_EQ(refusal.substr(colon + 5), c.refusal);
    }
  }
}

// Lines longer than the read buffer are joined across its refills.
TEST(TextLines, LinesAcrossReadsAreWhole) {
  // Both bounds lie well above these lengths and their 170002 bytes in total, so no refusal can
  // come from them.
  const std::string a(100000, 'a'), b(70000, 'b');
  std::string refusal;
  EXPECT_EQ(Lines(a + "\n" + b + "\n", 200000, 1000000, refusal), (std::vector<std::string>{a, b}));
  EXPECT_EQ(refusal, "");
}

TEST(TextLines, AFileThatCannotBeOpenedSaysSo) {
  frontend::TextLines in("/nonexistent/file", 10, 10, "");
  EXPECT_FALSE(in.IsOpen());
  frontend::TextLines dir("/", 10, 10, "");
  ASSERT_TRUE(dir.IsOpen());
  std::string line;
  try {
    dir.Next(line);
    ADD_FAILURE() << "a directory read as text";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(std::string(e.what()), "/:1: cannot be read: Is a directory");
  }
}
