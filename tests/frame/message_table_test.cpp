// The message tables of both editions and the lookup rules.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <strings.h>

#include "lib/util/edition.hpp"
#include "lib/util/files.hpp"
#include "semiempirical/frame/message_table.hpp"

namespace {

// Looks up message texts by id in the table of the current edition and checks the rows, the
// answers for ids without a row, the handling of ampersands and the size limit. The edition is the
// global gEdition, which Table, FindTableIndex and LoadString follow, so a test sets it before
// each lookup. This fixture puts it back to Pelmo after each test, so that a later test does not
// start in the other edition. The ampersand and size rules are also tried on small tables of their
// own through LoadStringFromTable.
class EditionTest : public ::testing::Test {
 protected:
  void TearDown() override { gEdition = Edition::Pelmo; }
};

// The buffer starts with a visible word, so a lookup that leaves it alone can be told from one
// that stores an empty text. The default size of 400 is well above the longest row, which has 213
// characters.
std::string Text(uint32_t id, unsigned size = 400) {
  char buf[512] = "untouched";
  LoadString(hinsThis, id, buf, size);
  return buf;
}

TEST_F(EditionTest, RowCountsUniqueIdsAndTheMissingIdAnswer) {
  struct Case {
    Edition edition;
    unsigned rows;
  };
  for (Case c : {Case{Edition::Pelmo, 427}, Case{Edition::Ndo, 426}}) {
    gEdition = c.edition;
    std::span<const MessageRow> t = Table();
    ASSERT_EQ(t.size(), c.rows);
    std::set<uint32_t> ids;
    size_t longest = 0;
    for (const MessageRow &row : t) {
      ids.insert(static_cast<uint32_t>(row.id));
      longest = std::max(longest, std::strlen(row.text));
      // No row holds an ampersand, so the dropping of marks never alters a text of the real
      // tables.
      EXPECT_EQ(std::strchr(row.text, '&'), nullptr) << std::hex << row.id;
    }
    // A set keeps one copy of each id, so a duplicate would make it smaller than the table.
    EXPECT_EQ(ids.size(), c.rows);
    EXPECT_EQ(longest, 213u);
    // The answer for an id without a row is the row count, one past the last valid index, so a
    // caller must compare it with the size before indexing. That holds even for 0x2016, 0x6062 and
    // 0xff13, which get a text from elsewhere.
    for (uint32_t absent : {0u, 0x2016u, 0x6062u, 0xff13u, 0x1234u, 0xffffffffu}) EXPECT_EQ(FindTableIndex(absent), c.rows);
    EXPECT_EQ(FindTableIndex(0x2000), 0u);
    EXPECT_EQ(FindTableIndex(0xff17), c.rows - 1);
    EXPECT_EQ(Table()[FindTableIndex(0x6001)].id, 0x6001);
  }
  gEdition = Edition::Ndo;
  // This id is the difference between 427 and 426 rows: here the answer is the row count, so Ndo
  // has no row for it.
  EXPECT_EQ(FindTableIndex(0x2009), 426u);
}

TEST(MessageTable, SpotChecksInEveryRange) {
  struct Case {
    uint32_t id;
    const char *text;
  };
  // The texts are compared character for character, with spelling, blanks and conversions exactly
  // as stored. LoadString does not fill the conversions in.
  const Case cases[] = {
      {0x2010, "Iteration = %d Difference = %.5f"},
      {0x2013, "Computing the force matrix: done %ld%%."},
      {0x2106, "Starting a microstate excited CI calculation with %d configurations."},
      {0x3040, "Heat time = %.4f ps  Run time = %.4f ps\nCool time = %.4f ps  Time step = %.4f ps"},
      {0x3090, "Number of electrons = %ld"},
      {0x31b0, "Number of Levels with Occupancy %lf = %ld"},
      {0x35d0, "\n             %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d %.3s %.2s %3d\n"},
      {0x3760, "d Orbitals on Second Long Row Elements If Any Included"},
      {0x5001, "Atom %ld with atomic number %ld: the value of bonding parameter is less than or equal to zero, "
               "please check your paramater file cindo.abp."},
      {0x5036, "Capping atom %ld with atomic number %ld: the parameter of two-electron coulomb integral (Gamma %s) "
               "is less than or equal to zero, please check your parameter file zindos_4abp."},
      {0x5063, "Fluctuat Over %ld Steps:\nEtot=%.4f Epot=%.4f Ekin=%.4f Temp=%.4f \nstr=%.4f ben=%.4f tor=%.4f "
               "vdw=%.4f H-B=%.4f ele=%.4f"},
      {0x6000, "The molecule selected for calculation is too large and has consumed all available memory."},
      {0x6001, "This application has exhausted all available memory."},
      {0x6080, "The force matrix isn't available, please choose Compute/Vibrations to calculate the force matrix."},
      {0x6210, "Assertion failed."},
      {0x8010, "Maximum Excitation Energy(Orbital Eenergy) for Choosing Molecular Orbitals in CI = %lf (eV)"},
      {0x87b0, "    Spin Down:%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d\n"},
      {0x8a41, "Heat steps = %d  Run steps = %d\nCool steps = %d  Maximum delta = %.4f ps"},
      {0xff10, "Math Library Error: %s for %s with argument %g."},
      {0xff17, "               x            y           z"},
  };
  for (Edition e : {Edition::Pelmo, Edition::Ndo}) {
    gEdition = e;
    for (const Case &c : cases) EXPECT_EQ(Text(c.id), c.text) << std::hex << c.id;
  }
  // A plain TEST has no fixture to restore the edition, so it is done by hand here.
  gEdition = Edition::Pelmo;
}

TEST_F(EditionTest, StartBannersOfBothEditions) {
  const char *pelmo[] = {"PELMO/1(CNDO)", "PELMO/2(INDO)", "MINDO/3", "MNDO", "AM1",
                         "PELMO/3(RM1)", "PM3", "ZINDO/1", "ZINDO/S", "MNDO/d"};
  // The order differs as well as the names: RM1 has index 5 in Pelmo but 9 in Ndo. The last one,
  // 0x2009, has no row in the Ndo table and still must give a banner.
  const char *ndo[] = {"CNDO", "INDO", "MINDO/3", "MNDO", "AM1", "PM3", "ZINDO/1", "ZINDO/S", "MNDO/d", "RM1"};
  for (uint32_t k = 0; k < 10; ++k) {
    gEdition = Edition::Pelmo;
    EXPECT_EQ(Text(0x2000 + k), std::string("Starting ") + pelmo[k] + " calculation for %s versions %s with %ld orbitals");
    gEdition = Edition::Ndo;
    EXPECT_EQ(Text(0x2000 + k), std::string("Starting ") + ndo[k] + " calculation for %s versions %s with %ld orbitals");
  }
}

TEST_F(EditionTest, IdsPassedWithoutARowGetOurOwnTextAndUnknownIdsAnEmptyOne) {
  for (Edition e : {Edition::Pelmo, Edition::Ndo}) {
    gEdition = e;
    EXPECT_EQ(Text(0x2016), "E=%.4f Conv=%s(%d cycles %d points) [Iter=%d Diff=%.5f]");
    EXPECT_NE(Text(0x6062).find("CI root"), std::string::npos);
    EXPECT_EQ(Text(0xff13), "Applied Electric Field = %.6f (a.u.)  Axis = %s");
    EXPECT_EQ(Text(0x6063), "");
    EXPECT_EQ(Text(0), "");
    // An unknown id clears the buffer and returns 0, unlike a text that is too long, which returns
    // 0 and leaves the buffer as it was.
    char buf[4] = "abc";
    EXPECT_EQ(LoadString(hinsThis, 0x1234, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // The supplement may only hold ids that the table lacks, in either edition, so no id has two
    // competing texts.
    for (const MessageRow &row : SupplementTable()) EXPECT_EQ(FindTableIndex(static_cast<uint32_t>(row.id)), Table().size());
  }
}

TEST(MessageTable, AmpersandMarksAreDropped) {
  const MessageRow t[] = {
      {1, "&File"}, {2, "Fish && Chips"}, {3, "a&&&b"}, {4, "end&"}, {5, "&&&&"}, {6, "x&%d"},
  };
  // A pair becomes one ampersand and a single one vanishes, read from left to right. In "a&&&b"
  // the first two give "&" and the third is dropped; "&&&&" is two pairs and gives "&&".
  const char *want[] = {"File", "Fish & Chips", "a&b", "end", "&&", "x%d"};
  for (int i = 0; i < 6; ++i) {
    char buf[32];
    int n = LoadStringFromTable(t, static_cast<uint32_t>(t[i].id), buf, sizeof buf);
    EXPECT_STREQ(buf, want[i]);
    // The returned length is that of the text after the marks are dropped.
    EXPECT_EQ(n, static_cast<int>(std::strlen(want[i])));
  }
}

TEST(MessageTable, SizeLimitAndTheOverrunReport) {
  const MessageRow t[] = {{7, "abcdef"}};
  char buf[16] = "previous";
  // A text of size - 1 characters fits.
  EXPECT_EQ(LoadStringFromTable(t, 7, buf, 7), 6);
  EXPECT_STREQ(buf, "abcdef");
  // One of size characters takes the overrun path: reported, buffer unchanged, 0 returned.
  std::strcpy(buf, "previous");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadStringFromTable(t, 7, buf, 6), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "LoadString: overran .res data buffer\n");
  EXPECT_EQ(err.size(), 37u);
  EXPECT_STREQ(buf, "previous");
  // The library's 256-character error buffer takes the longest text of the table.
  char big[256];
  EXPECT_EQ(LoadString(hinsThis, 0x6020, big, sizeof big), 213);
  testing::internal::CaptureStderr();
  // The same limit on a real row: 213 characters do not fit in 213 bytes, but they do in 214.
  EXPECT_EQ(LoadString(hinsThis, 0x6020, big, 213), 0);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(LoadString(hinsThis, 0x6020, big, 214), 213);
}

// Every id that the computation passes to Log, Status, Warning or _Error has a text in both
// editions (the rows of the table, or our own wording where the table has none).
TEST_F(EditionTest, EveryIdTheComputationUsesHasAText) {
  const uint32_t used[] = {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                           0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2016, 0x2020, 0x3090, 0x31c0,
                           0x5016, 0x5050, 0x6000, 0x6001, 0x6002, 0x6003, 0x605d, 0x605e, 0x6062, 0x6080,
                           0x60a0, 0x6100, 0xff13, 0xff15};
  for (Edition e : {Edition::Pelmo, Edition::Ndo}) {
    gEdition = e;
    // An id without any text gives an empty string, so anything else shows that a row or our own
    // wording was found. What the text says is not checked here.
    for (uint32_t id : used) EXPECT_NE(Text(id), "") << std::hex << id;
  }
}

// The case-insensitive compare of the text module agrees in sign with the C library's.
TEST(MessageTable, StrnicmpComparesLikeStrncasecmp) {
  struct Case {
    const char *a, *b;
    long n;
  };
  // The pairs cover a count that stops before the first difference ("abc" and "abd" with 2), a
  // text that is the start of the other in both orders, empty texts, and a count of 0, where even
  // "x" and "y" are equal.
  const Case cases[] = {{"Hello", "hELLO", 5}, {"abc", "abd", 3}, {"abc", "abd", 2}, {"ABC", "abcd", 4},
                        {"abcd", "ABC", 4},    {"", "", 3},         {"x", "y", 0},     {"Zeta", "alpha", 4}};
  // The C standard fixes only the sign of such a result and not its size, so both sides are
  // reduced to -1, 0 or 1.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case &c : cases) EXPECT_EQ(sign(strnicmp(c.a, c.b, c.n)), sign(strncasecmp(c.a, c.b, c.n))) << c.a << " " << c.b;
}

}  // namespace
