// The force-field parameter file: section layouts, both byte orders, the project's MM2 file
// checked against the source tables, and malformed files.
#include "mechanics/parfile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/util/error.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes int32 and f64 fields in either byte order.
struct Emitter {
  // Reverses the bytes of each number, while text added by Name keeps its order.
  bool big = false;
  Bytes b;
  // Copies the value's bytes as they lie in memory, so "big" gives big-endian output on a
  // little-endian host. There I(8) becomes 08 00 00 00 by default and 00 00 00 08 with big set.
  void Raw(const void *p, size_t n) {
    const auto *c = static_cast<const unsigned char *>(p);
    if (big) {
      // The index is unsigned, so it is tested before it is decremented; the loop ends after byte
      // 0 instead of wrapping round.
      for (size_t i = n; i-- > 0;) b.push_back(c[i]);
    } else {
      b.insert(b.end(), c, c + n);
    }
  }
  Emitter &I(int32_t v) { Raw(&v, 4); return *this; }
  Emitter &D(double v) { Raw(&v, 8); return *this; }
  Emitter &Name(const char *s) {  // 5 bytes, zero-padded, never reversed
    char n[5] = {};
    // The limit of 5 keeps a long name inside the field. "c4" leaves three zero bytes after it,
    // while "abcde" fills the field and leaves no terminator, which the five-byte name test relies
    // on.
    std::memcpy(n, s, std::min<size_t>(5, std::strlen(s)));
    b.insert(b.end(), n, n + 5);
    return *this;
  }
};

struct Section {
  // Leaving out the last argument keeps the length empty, so Assemble writes the true payload
  // size. Malformed cases set it to make the header disagree with the payload.
  Section(int32_t i, Bytes p, std::optional<int32_t> n = {}) : id(i), payload(std::move(p)), length(n) {}
  int32_t id;
  Bytes payload;
  std::optional<int32_t> length;  // default: the payload's own length
};

// A small file with every section kind; each payload is written field by field in wire order.
std::vector<Section> SmallSections(bool big) {
  std::vector<Section> s;
  // Gives a fresh emitter for each payload, so nothing carries over from the section before and
  // all of them share one byte order.
  auto E = [big] { Emitter e; e.big = big; return e; };
  s.push_back({2, E().I(3).b});
  // Types 0..4: "", "c4", "X", "Ab", "h"; masses 0, 12, 0, 35.5, 1.008.
  s.push_back({4, E().I(5).D(0).D(12.0).D(0).D(35.5).D(1.008)
                      .Name("").Name("c4").Name("X").Name("Ab").Name("h").b});
  s.push_back({99, E().I(7).I(8).I(9).b});  // unknown: skipped by its length
  // Two stretch rows: count, first types, second types, Ks, r0, r1, moments.
  s.push_back({21, E().I(2).I(1).I(1).I(1).I(4).D(4.4).D(4.6).D(1.523).D(1.113)
                       .D(0).D(1.2).D(0).D(-0.3).b});
  // One row is a count, three type numbers, the constant and three angles: 4 + 12 + 32 = 48 bytes.
  s.push_back({22, E().I(1).I(1).I(2).I(3).D(0.45).D(109.47).D(109.51).D(109.5).b});
  s.push_back({23, E().I(1).I(1).I(1).I(1).D(0.34).D(88.5).D(89.5).D(90.5).b});
  s.push_back({24, E().I(1).I(1).I(1).I(4).D(0.55).D(60.0).D(61.0).D(62.0).b});
  // Values are stored column by column, so 3, 2 are the two centres and 1, 4 their partners: the
  // rows are (3, 1) and (2, 4).
  s.push_back({25, E().I(2).I(3).I(2).I(1).I(4).D(0.05).D(0.08).b});
  s.push_back({26, E().I(1).b});  // ignored
  s.push_back({27, E().I(1).I(1).I(2).I(3).I(4).D(0.2).D(0.27).D(0.093).b});
  s.push_back({28, E().I(1).I(4).I(3).I(2).I(1).D(-0.1).D(0.0).D(1.533).b});
  // The five radii come first, then the five epsilons. There is one row for each type, entry 0
  // included, because fewer rows than types is refused.
  s.push_back({29, E().I(5).D(0).D(1.9).D(2.0).D(2.1).D(1.5).D(0).D(0.044).D(0.05).D(0.06).D(0.047).b});
  s.push_back({30, E().I(0).I(0).b});  // ignored
  // A lone double with no row count in front, unlike the table sections.
  s.push_back({31, E().D(-2.0).b});
  // The end section has no payload and must stay last: the walk stops here, and the "no end
  // section" case removes it with pop_back.
  s.push_back({1, {}});
  return s;
}

// Writes two header words, then id, length and payload for each section. Payloads are copied as
// raw bytes, so they must have been built with the same byte order as is passed here.
Bytes Assemble(const std::vector<Section> &sections, bool big, int32_t mark = PARFILE_MARK) {
  Emitter e;
  e.big = big;
  e.I(0x55aa55aa).I(mark);
  for (const Section &s : sections) {
    // An explicit length replaces the real size in the header only; the payload bytes are still
    // written in full.
    e.I(s.id).I(s.length.value_or(static_cast<int32_t>(s.payload.size())));
    e.b.insert(e.b.end(), s.payload.begin(), s.payload.end());
  }
  return e.b;
}

// Gives easily checked masses: row 6 gives 12 and row 103 gives 206. Row 0 gives zero, to exercise
// the massless case.
double ElementMassForTest(int row) { return row == 0 ? 0.0 : row * 2.0; }

// Holds the latest text shown through the seam, so tests can search it or print it when a parse
// fails unexpectedly.
std::string lastText;
void CaptureText(int, const char *text) { lastText = text; }

class ParFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parser leaves its results in globals, so each test starts by clearing the error state,
    // the tables and the byte-order flag that an earlier test may have set.
    ResetErrorState();
    ResetParameters();
    fByteOrder = 0;
    // The seam is copied before it is emptied, so that TearDown can put back what was installed.
    saved_ = gTextSeam;
    gTextSeam = {};
    gTextSeam.ShowText = CaptureText;
    lastText.clear();
    ElementMassOfRow = ElementMassForTest;
  }
  void TearDown() override {
    gTextSeam = saved_;
    ElementMassOfRow = nullptr;
    ResetParameters();
    ResetErrorState();
    fByteOrder = 0;
  }
  // True when the file parses; otherwise the fatal error's id is in ErrorID().
  static bool Parse(const Bytes &file) {
    // Clears the error of an earlier call, so ErrorID() afterwards belongs to this parse. The
    // parameter tables are not reset here; SetUp does that once per test.
    ResetErrorState();
    return RunInErrorFrame("parfile", 1, [&] { ParseParFile(file.data(), file.size()); });
  }
  TextSeam saved_;
};

TEST_F(ParFileTest, SmallFileInBothByteOrdersGivesTheHandWrittenTables) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Bytes file = Assemble(SmallSections(big), big);
    if (big) {
      // Bytes 4 to 7 hold the mark, 00 00 00 08 in big-endian order. This proves that the emitter
      // really swapped; otherwise both passes could be testing the same bytes.
      ASSERT_EQ(file[4], 0);
      ASSERT_EQ(file[7], 8);
    }
    ASSERT_TRUE(Parse(file)) << lastText;
    EXPECT_EQ(fByteOrder, big ? 1 : 0);
    EXPECT_EQ(mmm, 3);
    ASSERT_EQ(maxtypes, 5);
    // The file says "c4", "Ab" and "h"; names are expected in upper case once loaded.
    EXPECT_STREQ(typ[1].data(), "C4");
    EXPECT_STREQ(typ[3].data(), "AB");
    EXPECT_STREQ(typ[4].data(), "H");
    EXPECT_EQ(HYDROGEN, 4);
    EXPECT_EQ(C4_CARBON, 1);
    // The stored value is 418.4 divided by the mass, about 34.87 for mass 12.
    EXPECT_DOUBLE_EQ(TypeScaledInvMass[1], 418.4 / 12.0);
    EXPECT_DOUBLE_EQ(TypeScaledInvMass[4], 418.4 / 1.008);
    // A type with zero mass gets 0, not an infinite quotient.
    EXPECT_EQ(TypeScaledInvMass[0], 0.0);
    EXPECT_EQ(TypeScaledInvMass[2], 0.0);
    ASSERT_EQ(AtomScaledInvMass.size(), 104u);
    // Row 0 has zero mass too, but this table expects 418.4 / 1e-12 = 4.184e14 where the type
    // table has 0.
    EXPECT_DOUBLE_EQ(AtomScaledInvMass[0], 4.184e14);
    EXPECT_DOUBLE_EQ(AtomScaledInvMass[6], 418.4 / 12.0);
    EXPECT_DOUBLE_EQ(AtomScaledInvMass[103], 418.4 / 206.0);

    ASSERT_EQ(maxstr, 2);
    EXPECT_EQ(Atom1Str, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(Atom2Str, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(StrConst, (std::vector<double>{4.4, 4.6}));
    EXPECT_EQ(r0, (std::vector<double>{1.523, 1.113}));
    EXPECT_EQ(r1, (std::vector<double>{0, 1.2}));
    EXPECT_EQ(BondMoment, (std::vector<double>{0, -0.3}));

    ASSERT_EQ(maxben, 1);
    EXPECT_EQ(Atom2Bend[0], 2);
    EXPECT_EQ(Atom3Bend[0], 3);
    EXPECT_EQ(theta2[0], 109.5);
    ASSERT_EQ(maxben4, 1);
    EXPECT_EQ(BendConst4[0], 0.34);
    EXPECT_EQ(theta14[0], 89.5);
    ASSERT_EQ(maxben3, 1);
    EXPECT_EQ(Atom3Bend3[0], 4);
    EXPECT_EQ(theta23[0], 62.0);

    ASSERT_EQ(maxoop, 2);
    EXPECT_EQ(Atom1OOP, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Atom2OOP, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(OOPConst, (std::vector<double>{0.05, 0.08}));
    // One flag per type, set where the type is an out-of-plane centre. Centres 3 and 2 set indexes
    // 2 and 1.
    EXPECT_EQ(OOPList, (std::vector<int32_t>{0, 1, 1, 0, 0}));  // type minus 1

    ASSERT_EQ(maxtor, 1);
    EXPECT_EQ(Atom4Tor[0], 4);
    EXPECT_EQ(TorConstV3[0], 0.093);
    ASSERT_EQ(maxtor4, 1);
    EXPECT_EQ(Atom1Tor4[0], 4);
    EXPECT_EQ(Tor4ConstV1[0], -0.1);

    ASSERT_EQ(maxnbond, 5);
    EXPECT_EQ(RStarParameter, (std::vector<double>{0, 1.9, 2.0, 2.1, 1.5}));
    EXPECT_EQ(EpsilonParameter, (std::vector<double>{0, 0.044, 0.05, 0.06, 0.047}));

    // Cubic stretch -2: on up to 1/6 Å, off by 2/3 Å.
    EXPECT_EQ(CubicStretch.cs, -2.0);
    EXPECT_DOUBLE_EQ(CubicStretch.csOn, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(CubicStretch.csOff, 2.0 / 3.0);
    // The range is 2/3 - 1/6 = 1/2, and 1 / (1/2)^3 = 8. The next value is off minus three times
    // on: 2/3 - 1/2 = 1/6.
    EXPECT_DOUBLE_EQ(CubicStretch.csInvRange3, 8.0);
    EXPECT_DOUBLE_EQ(CubicStretch.csOffLess3On, 1.0 / 6.0);
  }
}

TEST_F(ParFileTest, CubicStretchZeroOrPositiveIsOff) {
  // -1e-13 is negative but so close to zero that it must count as off, just like zero and a
  // positive constant.
  for (double cs : {0.0, -1e-13, 2.0}) {
    auto s = SmallSections(false);
    for (Section &x : s) {
      if (x.id == 31) x.payload = Emitter{}.D(cs).b;
    }
    ASSERT_TRUE(Parse(Assemble(s, false))) << lastText;
    EXPECT_EQ(CubicStretch.cs, 0.0);
    // With the term off, both limits lie at the same huge distance. The inverse range is then a
    // plain 1, since a range of zero could not be inverted.
    EXPECT_EQ(CubicStretch.csOn, 1e12);
    EXPECT_EQ(CubicStretch.csOff, 1e12);
    EXPECT_EQ(CubicStretch.csInvRange3, 1.0);
    EXPECT_EQ(CubicStretch.csOffLess3On, 1.0);
  }
}

TEST_F(ParFileTest, EndSectionStopsTheWalkAndAbsentSectionsStayEmpty) {
  auto s = SmallSections(false);
  // End right after the type section; a broken section follows and must never be read.
  std::vector<Section> cut(s.begin(), s.begin() + 2);
  cut.push_back({1, {}});
  // A count of 1000 with no rows and a length of 2^30 would each be refused if the walk went on
  // past the end section.
  cut.push_back({21, Emitter{}.I(1000).b, int32_t{1} << 30});
  ASSERT_TRUE(Parse(Assemble(cut, false))) << lastText;
  EXPECT_EQ(maxtypes, 5);
  EXPECT_EQ(maxstr, 0);
  EXPECT_TRUE(Atom1Str.empty());
  EXPECT_EQ(maxnbond, 0);
  // Without section 31 the cubic term has the same off values as with a zero constant.
  EXPECT_EQ(CubicStretch.csOn, 1e12);
}

TEST_F(ParFileTest, FiveByteNameWithoutTerminatorKeepsFourCharacters) {
  auto s = SmallSections(false);
  // Still five types with C4 and H among them, so the later sections stay valid and the
  // unterminated name is the one thing under test.
  s[1].payload = Emitter{}.I(5).D(0).D(12).D(0).D(0).D(1).Name("").Name("C4").Name("abcde").Name("X")
                     .Name("H").b;
  ASSERT_TRUE(Parse(Assemble(s, false))) << lastText;
  EXPECT_STREQ(typ[2].data(), "ABCD");
}

// --- Malformed files: each ends with a fatal error, and nothing reads outside the buffer.

TEST_F(ParFileTest, EveryTruncationOfTheSmallFileIsRefused) {
  for (bool big : {false, true}) {
    const Bytes file = Assemble(SmallSections(big), big);
    // Stops one byte short of the full file, which is valid. Length 0 and cuts inside the 8-byte
    // header must also report a malformed file, not a byte-order error.
    for (size_t n = 0; n < file.size(); ++n) {
      // A fresh copy of exactly n bytes, so the sanitizer sees any read past it.
      Bytes part(file.begin(), file.begin() + static_cast<long>(n));
      part.shrink_to_fit();
      ASSERT_FALSE(Parse(part)) << "length " << n;
      ASSERT_EQ(ErrorID(), kEmdParMalformed) << "length " << n;
    }
  }
}

struct BadCase {
  const char *what;
  // Edits a good section list in place before it is assembled. The lambdas capture nothing, so
  // they convert to this plain function pointer.
  void (*mend)(std::vector<Section> &s);
  EMD emd;
  int32_t mark = PARFILE_MARK;
};

// The header length follows the new payload unless the section has an explicit one. An id that is
// not in the list changes nothing.
void SetPayload(std::vector<Section> &s, int32_t id, const Bytes &payload) {
  for (Section &x : s) {
    if (x.id == id) x.payload = payload;
  }
}
// Overwrites just the leading count and leaves the rows alone, so the two disagree. The payload
// needs at least 4 bytes, and the count is written in host order, matching the files built with
// big set to false.
void SetCount(std::vector<Section> &s, int32_t id, int32_t count) {
  for (Section &x : s) {
    if (x.id == id) std::memcpy(x.payload.data(), &count, 4);
  }
}
void Erase(std::vector<Section> &s, int32_t id) {
  std::erase_if(s, [id](const Section &x) { return x.id == id; });
}
// Defines three types, 0 to 2, with an empty name at entry 0, so a case can leave out H or C4.
Bytes TypeSection(const char *n1, const char *n2) {
  return Emitter{}.I(3).D(0).D(12).D(1).Name("").Name(n1).Name(n2).b;
}

// Cases that index the list depend on the order in SmallSections: s[1] is the types, s[2] the
// unknown section, s[3] the stretch rows and s[7] the out-of-plane rows. The count cases work
// because payload size must match the count: three stretch rows need 4 + 3 * 40 = 124 bytes, but
// 84 are there.
const BadCase kBadCases[] = {
    {"garbage mark", [](auto &) {}, kEmdParByteOrder, 0x01020304},
    {"mark 8 in a 2-byte word order", [](auto &) {}, kEmdParByteOrder, 0x00080000},
    {"force field 5", [](auto &s) { SetPayload(s, 2, Emitter{}.I(5).b); }, kEmdParForceField},
    {"force field -1", [](auto &s) { SetPayload(s, 2, Emitter{}.I(-1).b); }, kEmdParForceField},
    {"no type H", [](auto &s) {
       // Other sections still name type 4, beyond these three types, yet the missing H is the
       // error expected. Section 25 is erased because its rows depend on the types already read
       // and would report a malformed file instead.
       SetPayload(s, 4, TypeSection("C4", "HX"));
       Erase(s, 25);
     }, kEmdParNoHydrogen},
    {"H only at entry 0", [](auto &s) {
       // C4 is present at entry 1, so the failure shows that a match at entry 0 does not count as
       // finding H.
       SetPayload(s, 4, Emitter{}.I(2).D(0).D(12).Name("H").Name("C4").b);
       Erase(s, 25);
     }, kEmdParNoHydrogen},
    {"no type C4", [](auto &s) {
       SetPayload(s, 4, TypeSection("C3", "H"));
       Erase(s, 25);
     }, kEmdParNoC4},
    {"no type section", [](auto &s) { Erase(s, 4); Erase(s, 25); }, kEmdParNoHydrogen},
    {"row count one too many", [](auto &s) { SetCount(s, 21, 3); }, kEmdParMalformed},
    {"row count one too few", [](auto &s) { SetCount(s, 27, 0); }, kEmdParMalformed},
    {"negative row count", [](auto &s) { SetCount(s, 22, -1); }, kEmdParMalformed},
    {"absurd row count", [](auto &s) { SetCount(s, 28, 0x7fffffff); }, kEmdParMalformed},
    {"absurd type count", [](auto &s) { SetCount(s, 4, 0x7fffffff); }, kEmdParMalformed},
    {"negative type count", [](auto &s) { SetCount(s, 4, -5); }, kEmdParMalformed},
    {"negative section length", [](auto &s) { s[2].length = -12; }, kEmdParMalformed},
    {"section length past the end", [](auto &s) { s[3].length = 1 << 30; }, kEmdParMalformed},
    {"largest section length", [](auto &s) { s[3].length = 0x7fffffff; }, kEmdParMalformed},
    {"no end section", [](auto &s) { s.pop_back(); }, kEmdParMalformed},
    {"short force-field section", [](auto &s) { SetPayload(s, 2, Emitter{}.b); }, kEmdParMalformed},
    {"long cubic section", [](auto &s) { SetPayload(s, 31, Emitter{}.D(-2).D(0).b); }, kEmdParMalformed},
    {"type number equal to maxtypes", [](auto &s) {
       // With five types the valid numbers are 0 to 4, so 5 is the first one out of range.
       SetPayload(s, 27, Emitter{}.I(1).I(1).I(2).I(3).I(5).D(0).D(0).D(0).b);
     }, kEmdParMalformed},
    {"negative type number", [](auto &s) {
       SetPayload(s, 21, Emitter{}.I(1).I(-1).I(1).D(4).D(1).D(0).D(0).b);
     }, kEmdParMalformed},
    {"out-of-plane centre beyond the types", [](auto &s) {
       // The centre selects an entry in the per-type flag list, which has five entries here.
       SetPayload(s, 25, Emitter{}.I(1).I(99).I(1).D(0.05).b);
     }, kEmdParMalformed},
    {"out-of-plane before the types", [](auto &s) { std::swap(s[1], s[7]); }, kEmdParMalformed},
    {"section given twice", [](auto &s) { s.insert(s.begin() + 5, s[3]); }, kEmdParMalformed},
    {"fewer van der Waals rows than types", [](auto &s) {
       SetPayload(s, 29, Emitter{}.I(2).D(0).D(1.9).D(0).D(0.044).b);
     }, kEmdParMalformed},
    {"NaN force constant", [](auto &s) {
       // The row has the right size and valid types, so the value itself must be what is refused.
       SetPayload(s, 22, Emitter{}.I(1).I(1).I(2).I(3).D(std::nan("")).D(1).D(1).D(1).b);
     }, kEmdParMalformed},
    {"infinite mass", [](auto &s) {
       // 418.4 divided by infinity is 0, which would look just like a massless type if it were let
       // through.
       SetPayload(s, 4, Emitter{}.I(5).D(0).D(INFINITY).D(0).D(0).D(1).Name("").Name("C4").Name("X")
                            .Name("Y").Name("H").b);
     }, kEmdParMalformed},
    {"huge cubic stretch constant", [](auto &s) { SetPayload(s, 31, Emitter{}.D(-1e300).b); },
     kEmdParMalformed},
};

TEST_F(ParFileTest, MalformedFilesEndWithTheirError) {
  for (const BadCase &c : kBadCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh good file, so one case's damage cannot reach the next.
    auto s = SmallSections(false);
    c.mend(s);
    // Cleared so that the text found below must come from this case.
    lastText.clear();
    const Bytes file = Assemble(s, false, c.mark);
    EXPECT_FALSE(Parse(file));
    EXPECT_EQ(ErrorID(), c.emd);
    if (c.emd == kEmdParMalformed) {
      EXPECT_NE(lastText.find("Parameter file"), std::string::npos);
    }
  }
}

// --- The project's MM2 file against the source tables.

std::string SourceDir() { return std::string(ORLO_SOURCE_DIR); }

// A file that cannot be opened gives an empty result, which callers must check for.
Bytes ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Rows of a TSV as column name -> cell; '#' lines are comments, the first other line the header.
std::vector<std::map<std::string, std::string>> ReadTsv(const std::string &path) {
  std::ifstream f(path);
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    // Short rows are filled with empty cells, which also covers a trailing tab, since getline
    // yields no cell after it. Cells beyond the header are dropped.
    for (size_t i = 0; i < header.size(); ++i) row[header[i]] = i < cells.size() ? cells[i] : "";
    rows.push_back(row);
  }
  return rows;
}

class Mm2FileTest : public ParFileTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, because it clears the globals that Parse fills.
    ParFileTest::SetUp();
    tsv_ = SourceDir() + "/../shared/data/mm2/";
    // Absent source tables skip the test, whereas a missing or refused mm2.par below fails it.
    if (!std::ifstream(tsv_ + "mm2-atoms.tsv")) GTEST_SKIP() << "no MM2 source tables at " << tsv_;
    const Bytes file = ReadFile(SourceDir() + "/data/mm2/mm2.par");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(Parse(file)) << lastText;
  }
  std::vector<std::map<std::string, std::string>> Tsv(const char *name) {
    return ReadTsv(tsv_ + name);
  }
  std::string tsv_;
};

// The name a type goes by in the parameter file: the kit's one column whose title begins with "name".
std::string TypeName(const std::map<std::string, std::string> &row) {
  // Keys are sorted, so lower_bound lands on the first one at or after "name". The prefix test
  // then rejects an unrelated later key such as "type", and the result is empty.
  const auto it = row.lower_bound("name");
  return it != row.end() && it->first.rfind("name", 0) == 0 ? it->second : std::string();
}
// stoi throws on an empty cell, so a missing number stops the test instead of passing as 0.
int I(const std::string &s) { return std::stoi(s); }
double D(const std::string &s) { return std::stod(s); }

TEST_F(Mm2FileTest, TypesMassesAndNames) {
  const auto atoms = Tsv("mm2-atoms.tsv");
  // 70 source rows against 76 entries leaves type numbers without a row; the last loop checks that
  // those have no mass.
  ASSERT_EQ(atoms.size(), 70u);
  EXPECT_EQ(maxtypes, 76);
  EXPECT_EQ(HYDROGEN, 5);
  EXPECT_EQ(C4_CARBON, 1);
  EXPECT_EQ(mmm, 2);
  std::set<int> present;
  for (const auto &r : atoms) {
    const int t = I(r.at("type"));
    present.insert(t);
    std::string name = TypeName(r);
    // Source names are raised to upper case to match the loaded ones. The cast is needed because
    // toupper is undefined for negative char values.
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(typ[t].data()), name) << "type " << t;
    const double mass = D(r.at("mass"));
    // With a mass, inverse times mass must give back 418.4. Without one, 418.4 plus the inverse
    // equals 418.4 only when the inverse is 0, so one check covers both.
    EXPECT_NEAR(mass > 0 ? TypeScaledInvMass[t] * mass : 418.4 + TypeScaledInvMass[t], 418.4, 1e-9)
        << "type " << t;
  }
  for (int t = 0; t < maxtypes; ++t) {
    if (!present.count(t)) {
      EXPECT_EQ(TypeScaledInvMass[t], 0.0) << "type " << t;
    }
  }
}

TEST_F(Mm2FileTest, RowTablesEqualTheSourceRows) {
  const auto bonds = Tsv("mm2-bonds.tsv");
  // The counts must match before the loop, which uses a source row's position as the table index.
  // Doubles are then compared exactly, as the file holds them at full width.
  ASSERT_EQ(maxstr, static_cast<int>(bonds.size()));
  for (size_t i = 0; i < bonds.size(); ++i) {
    EXPECT_EQ(Atom1Str[i], I(bonds[i].at("type1")));
    EXPECT_EQ(Atom2Str[i], I(bonds[i].at("type2")));
    EXPECT_EQ(StrConst[i], D(bonds[i].at("Ks")));
    EXPECT_EQ(r0[i], D(bonds[i].at("r0")));
    EXPECT_EQ(r1[i], D(bonds[i].at("r1")));
    EXPECT_EQ(BondMoment[i], D(bonds[i].at("bond_moment")));
  }
  // Points at the global tables of one bend kind, so a single loop can check all three.
  struct Bend {
    const char *file;
    bool sentOnly;
    int32_t *count;
    std::vector<int32_t> *a1, *a2, *a3;
    std::vector<double> *k, *t0, *t1, *t2;
  };
  const Bend bends[] = {
      {"mm2-angles.tsv", false, &maxben, &Atom1Bend, &Atom2Bend, &Atom3Bend, &BendConst, &theta0,
       &theta1, &theta2},
      {"mm2-angle4.tsv", true, &maxben4, &Atom1Bend4, &Atom2Bend4, &Atom3Bend4, &BendConst4,
       &theta04, &theta14, &theta24},
      {"mm2-angle3.tsv", false, &maxben3, &Atom1Bend3, &Atom2Bend3, &Atom3Bend3, &BendConst3,
       &theta03, &theta13, &theta23},
  };
  for (const Bend &b : bends) {
    SCOPED_TRACE(b.file);
    auto rows = Tsv(b.file);
    // Rows not marked "1" are dropped before counting; left in, they would shift every later row
    // against the loaded table.
    if (b.sentOnly) std::erase_if(rows, [](auto &r) { return r.at("send") != "1"; });
    ASSERT_EQ(*b.count, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ((*b.a1)[i], I(rows[i].at("type1")));
      // The centre atom, column typec, is the second type of a bend, and type2 is the third.
      EXPECT_EQ((*b.a2)[i], I(rows[i].at("typec")));
      EXPECT_EQ((*b.a3)[i], I(rows[i].at("type2")));
      EXPECT_EQ((*b.k)[i], D(rows[i].at("Kb")));
      EXPECT_EQ((*b.t0)[i], D(rows[i].at("theta0")));
      EXPECT_EQ((*b.t1)[i], D(rows[i].at("theta1")));
      EXPECT_EQ((*b.t2)[i], D(rows[i].at("theta2")));
    }
  }
  EXPECT_EQ(maxben, 381);
  EXPECT_EQ(maxben4, 36);
  EXPECT_EQ(maxben3, 7);

  const auto oop = Tsv("mm2-opbend.tsv");
  ASSERT_EQ(maxoop, static_cast<int>(oop.size()));
  std::set<int> centres;
  for (size_t i = 0; i < oop.size(); ++i) {
    EXPECT_EQ(Atom1OOP[i], I(oop[i].at("type_centre")));
    EXPECT_EQ(Atom2OOP[i], I(oop[i].at("type_oop")));
    EXPECT_EQ(OOPConst[i], D(oop[i].at("Koop")));
    centres.insert(I(oop[i].at("type_centre")));
  }
  EXPECT_EQ(centres, (std::set<int>{2, 3, 9, 29, 30, 37, 38, 40, 41, 43, 46, 50, 71, 72}));
  // Type t is at index t - 1, so running t from 1 to maxtypes visits each flag once, including
  // those that must be 0.
  for (int t = 1; t <= maxtypes; ++t) EXPECT_EQ(OOPList[t - 1], centres.count(t) ? 1 : 0) << t;

  struct Tor {
    const char *file;
    int32_t *count;
    std::vector<int32_t> *a[4];
    std::vector<double> *v[3];
  };
  const Tor tors[] = {
      {"mm2-torsions.tsv", &maxtor, {&Atom1Tor, &Atom2Tor, &Atom3Tor, &Atom4Tor},
       {&TorConstV1, &TorConstV2, &TorConstV3}},
      {"mm2-torsion4.tsv", &maxtor4, {&Atom1Tor4, &Atom2Tor4, &Atom3Tor4, &Atom4Tor4},
       {&Tor4ConstV1, &Tor4ConstV2, &Tor4ConstV3}},
  };
  for (const Tor &t : tors) {
    SCOPED_TRACE(t.file);
    const auto rows = Tsv(t.file);
    ASSERT_EQ(*t.count, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      for (int c = 0; c < 4; ++c) {
        // Column titles count from 1, so c = 0 reads type1; the V columns work the same way.
        EXPECT_EQ((*t.a[c])[i], I(rows[i].at("type" + std::to_string(c + 1))));
      }
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ((*t.v[c])[i], D(rows[i].at("V" + std::to_string(c + 1))));
      }
    }
  }
  EXPECT_EQ(maxtor, 794);
  EXPECT_EQ(maxtor4, 44);

  const auto vdw = Tsv("mm2-vdw.tsv");
  ASSERT_EQ(maxnbond, static_cast<int>(vdw.size()));
  // Compared by type number and not by row position, because both loaded arrays are indexed by
  // type.
  for (const auto &r : vdw) {
    const int t = I(r.at("type"));
    EXPECT_EQ(RStarParameter[t], D(r.at("rstar")));
    EXPECT_EQ(EpsilonParameter[t], D(r.at("epsilon")));
  }
  EXPECT_EQ(RStarParameter[1], 1.9);    // C4: mm2.prm vdw 1 1.900 0.044
  EXPECT_EQ(EpsilonParameter[1], 0.044);

  EXPECT_EQ(CubicStretch.cs, -2.0);
}

TEST_F(Mm2FileTest, EverySectionBoundaryTruncationIsRefused) {
  const Bytes file = ReadFile(SourceDir() + "/data/mm2/mm2.par");
  std::vector<size_t> cuts;
  // Starts after the two header words and hops from section to section. A section at 8 with length
  // 4 gives cuts at 8, 12, 16 and 19, and the next one starts at 20.
  for (size_t at = 8; at + 8 <= file.size();) {
    cuts.push_back(at);       // before the section header
    cuts.push_back(at + 4);   // inside the header
    cuts.push_back(at + 8);   // before the payload
    int32_t length;
    // Copied with memcpy because 5-byte names can make a payload's size odd and leave later
    // headers unaligned. The length is read in host order, so the file must have the host's byte
    // order.
    std::memcpy(&length, file.data() + at + 4, 4);
    // An empty payload has no last byte; the formula would then cut inside the header.
    if (length > 0) cuts.push_back(at + 8 + static_cast<size_t>(length) - 1);  // last payload byte
    at += 8 + static_cast<size_t>(length);
  }
  // Guards against a walk that ends early and leaves almost nothing to test.
  ASSERT_GT(cuts.size(), 40u);
  for (size_t n : cuts) {
    // For the empty end section the cut at + 8 is the full length, which is a valid file and must
    // not be expected to fail.
    if (n >= file.size()) continue;  // the whole file
    Bytes part(file.begin(), file.begin() + static_cast<long>(n));
    part.shrink_to_fit();
    EXPECT_FALSE(Parse(part)) << "length " << n;
    EXPECT_EQ(ErrorID(), kEmdParMalformed) << "length " << n;
  }
}

}  // namespace
