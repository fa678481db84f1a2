// Typed formatting of message texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "lib/util/format.hpp"

namespace {

// Checks that the printf-like formatter goes by the real type of each argument and not by the
// length letters of the conversion. Format returns a string, FormatTo fills a caller's buffer, and
// FormatArgs takes a ready list of arguments with a size limit. The cases run from matching types
// through mismatched and missing arguments to cut results.
TEST(Format, LongConversionsPrintEachArgumentByItsOwnType) {
  const int32_t minusOne = -1;
  const int32_t big = INT32_MIN;
  const int16_t small = -7;
  const uint32_t u = 4000000000u;
  const long long wide = -5000000000LL;
  EXPECT_EQ(Format("Number of electrons = %ld", minusOne), "Number of electrons = -1");
  EXPECT_EQ(Format("%ld %ld %d", big, small, wide), "-2147483648 -7 -5000000000");
  EXPECT_EQ(Format("%lu %d", u, u), "4000000000 4000000000");
  // Unsigned views of a negative value show the bits of the value's own width.
  EXPECT_EQ(Format("%x %lX %u", minusOne, small, minusOne), "ffffffff FFF9 4294967295");
  EXPECT_EQ(Format("%llx", wide), "fffffffed5fa0e00");
  // The h does not narrow the value: a real cast to 16 bits would give 70000 - 65536 = 4464.
  EXPECT_EQ(Format("%hd", 70000), "70000");
}

TEST(Format, FlagsWidthsAndPrecisionsFollowPrintf) {
  struct Case {
    std::string got, want;
  };
  // A negative width given through * means left-justified, as in printf, so -4 pads "9" on the
  // right.
  const Case cases[] = {
      {Format("%15.7f (kcal/mol)", -12.5), "    -12.5000000 (kcal/mol)"},
      {Format("%-5d|%05d|%+d|% d", 42, 42, 42, 42), "42   |00042|+42| 42"},
      {Format("%3d %.3s %.2s", 7, "  Sxyz", "C  "), "  7   S C "},
      {Format("%.4s|%8s|%-8s|", "A1g extra", "ab", "ab"), "A1g |      ab|ab      |"},
      {Format("%*d|%-*d|%.*f", 5, 1, 4, 2, 2, 3.14159), "    1|2   |3.14"},
      {Format("%*d", -4, 9), "9   "},
      {Format("%lf %le %g %E", 1.5, 1.5, 0.0001, 2.0), "1.500000 1.500000e+00 0.0001 2.000000E+00"},
      {Format("done %ld%%.", 40), "done 40%."},
      {Format("%c%c", 'O', 75), "OK"},
      {Format("%#x %#o", 255, 8), "0xff 010"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchedKindsAreConvertedNeverReadAsAnotherType) {
  EXPECT_EQ(Format("%f", 3), "3.000000");
  EXPECT_EQ(Format("%d", 2.75), "2");
  // Conversion to an integer cuts towards zero, so -2.75 gives -2 and not -3.
  EXPECT_EQ(Format("%d", -2.75), "-2");
  EXPECT_EQ(Format("%5s|", 12), "   12|");
  EXPECT_EQ(Format("%d|%f", "text", "more"), "text|more");
  EXPECT_EQ(Format("%s", static_cast<const char *>(nullptr)), "(null)");
  EXPECT_EQ(Format("%s", std::string("owned")), "owned");
}

TEST(Format, MissingArgumentsUnknownConversionsAndPercentN) {
  EXPECT_EQ(Format("a=%d b=%d c=%s.", 1), "a=1 b= c=.");
  EXPECT_EQ(Format("%.5f and %y and 100%", 1.0), "1.00000 and %y and 100%");
  int sink = 5;
  // %n prints nothing and stores nothing, but it uses up its argument. Otherwise %d would get the
  // pointer instead of 3.
  EXPECT_EQ(Format("x%ny%d", &sink, 3), "xy3");
  EXPECT_EQ(sink, 5);
  EXPECT_EQ(Format("no conversions"), "no conversions");
  EXPECT_EQ(FormatArgs(nullptr, {}), "");
}

TEST(Format, ResultsAreCutToTheBufferAndHugeFieldsAreBounded) {
  const FmtArg a[] = {MakeFmtArg(123456789)};
  // The limit counts the terminating zero, so 10 leaves nine characters and 1 leaves none.
  EXPECT_EQ(FormatArgs("value %d end", a, 10), "value 123");
  EXPECT_EQ(FormatArgs("value %d end", a, 1), "");
  char buf[8];
  // The return value is the length stored, 7, and not the full 13 that snprintf would report.
  EXPECT_EQ(FormatTo(buf, sizeof buf, "%s", "overlong text"), 7u);
  EXPECT_STREQ(buf, "overlon");
  EXPECT_EQ(FormatTo(buf, sizeof buf, "%d", 12), 2u);
  EXPECT_STREQ(buf, "12");
  // Formatting into its own buffer reads the argument before writing.
  FormatTo(buf, sizeof buf, "<%s>", buf);
  EXPECT_STREQ(buf, "<12>");
  // A single field stops at 4096 characters, whatever width is asked for.
  EXPECT_EQ(Format("%999999999d", 1).size(), 4096u);
  EXPECT_EQ(FormatArgs("%99999d", a, 800).size(), 799u);
}

}  // namespace

TEST(FormatPrecision, ATextWithAPrecisionIsReadNoFurtherThanIt) {
  // Four-character labels packed without a terminating zero, as symmetry labels are kept.
  const char packed[8] = {'A', '1', ' ', ' ', 'B', '2', ' ', ' '};
  EXPECT_EQ(Format("%3d %.4s|", 1, packed + 4), "  1 B2  |");
  EXPECT_EQ(Format("%.2s", "abcdef"), "ab");
}
