// The reactant and product molecule file, the superposition of two geometries and the matchers
// of "key = value" lines.
#include <cmath>
#include <cstring>

#include "semiempirical/setup/reactant_product_file.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;

namespace {

// The fixture's fresh working directory lets each test write its own rp.mlf there without meeting
// one left by another test.
class ReactantProduct : public SetupTest {};

// The second "mol" line starts the product copy. Keywords and element symbols vary in case, and H2
// gives its element as the number 1. After the "s" come one number, then x, y and z, then the bond
// count and that many pairs of neighbour and bond order.
const char *kWaterTwice =
    "MOL water\n"
    "ATOM 1 O1 O 8 s 0.0 0.0 0.0 0.0 2 2 s 3 s\n"
    "atom 2 H1 H 0 s 0.0 0.96 0.0 0.0 1 1 s\n"
    "atom 3 H2 1 0 s 0.0 -0.24 0.93 0.0 1 1 s\n"
    "comment line\n"
    "mol water\n"
    "atom 1 O1 O 8 s 0.0 0.0 0.0 0.1 2 2 s 3 s\n"
    "atom 2 H1 h 0 s 0.0 0.90 0.0 0.1 1 1 s\n"
    "atom 3 H2 H 0 s 0.0 -0.30 0.90 0.1 1 1 s\n";

TEST_F(ReactantProduct, ReadsBothCopiesInTaskOrder) {
  SetMolecule({{8, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 5);
  std::ofstream("rp.mlf") << kWaterTwice;
  std::vector<double> r, p;
  ASSERT_EQ(Mlf(r, p), 1) << Texts();
  ASSERT_EQ(r.size(), 9u);
  ASSERT_EQ(p.size(), 9u);
  // Three values per atom, counted from 0: r[3] is x of the second atom, r[7] is y of the third.
  EXPECT_EQ(r[3], 0.96);
  EXPECT_EQ(r[7], 0.93);
  EXPECT_EQ(p[2], 0.1);
  EXPECT_EQ(p[6], -0.30);
  EXPECT_EQ(Texts(), "");
}

TEST_F(ReactantProduct, FileFaultsStopTheReadWithTheirText) {
  SetMolecule({{8, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 5);
  struct Case {
    std::string file, text;
  };
  // The search respects case, so it skips the opening "MOL water" and cuts before the second
  // block, leaving a reactant without a product.
  const std::string half = std::string(kWaterTwice).substr(0, std::string(kWaterTwice).find("mol water"));
  const Case cases[] = {
      {"", "Cannot open file: rp.mlf\n"},
      {half, "Error in reading file rp.mlf.\n"},
      {std::string(kWaterTwice) + "atom 4 X H 0 s 0 0 0 0 0\n", "There are too many atoms in file rp.mlf\n"},
      {"atom 1 O1 O 8 s 0.0 0.0 0.0\n", "Bad record in file rp.mlf at line 1\n"},
      {"atom 1 O1 O 8 s 0.0 0.0 0.0 0.0 2 2 x 3 s\n", "Bad bond order in file rp.mlf (x) at line 1.\n"},
      {"atom 1 O1 O 8 s 0.0 0.0 0.0 0.0 2 2 s\n", "Bad record in file rp.mlf at line 1.\n"},
      {"atom 1 O1 O 8 s 0.0 0.0 0.0 0.0 13\n", "Bad record in file rp.mlf at line 1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove("rp.mlf");
    // An empty string means no file at all, which is how the first case gets its "Cannot open
    // file" text.
    if (!c.file.empty()) std::ofstream("rp.mlf") << c.file;
    ClearTexts();
    std::vector<double> r, p;
    EXPECT_EQ(Mlf(r, p), 0);
    EXPECT_EQ(Texts(), c.text);
  }
  // The last case's faulty rp.mlf is still there, yet only the atom text is expected: the empty
  // molecule is refused before any record is reported.
  natoms = 0;
  ClearTexts();
  std::vector<double> r, p;
  EXPECT_EQ(Mlf(r, p), 0);
  EXPECT_EQ(Texts(), "There is no atom.\n");
}

TEST_F(ReactantProduct, ElementSymbols) {
  EXPECT_EQ(AtnFromSz("lp", 1), 0);
  EXPECT_EQ(AtnFromSz("CL", 1), 17);
  EXPECT_EQ(AtnFromSz("Lr", 1), 103);
  // An unknown symbol returns -1, since 0 is already the valid answer for "lp"; the 7 passed in
  // comes back as the line number in the text.
  EXPECT_EQ(AtnFromSz("Xx", 7), -1);
  EXPECT_EQ(Texts(), "Bad element in file rp.mlf (Xx) at line 7\n");
  EXPECT_EQ(BTypeFromSz(), 1);
}

TEST_F(ReactantProduct, SuperposedGeometries) {
  // The product is the reactant turned by 30 degrees about z and moved: they coincide.
  double r[] = {0, 0, 0, 1.2, 0, 0, 0, 1.5, 0.3, -0.7, -0.4, 1.1};
  double p[12];
  const double c = std::cos(0.5236), s = std::sin(0.5236);
  // A turn about z followed by a shift of (5, -2, 1) keeps every distance, so only a superposition
  // can show that the two sets match.
  for (int i = 0; i < 4; ++i) {
    p[3 * i] = c * r[3 * i] - s * r[3 * i + 1] + 5;
    p[3 * i + 1] = s * r[3 * i] + c * r[3 * i + 1] - 2;
    p[3 * i + 2] = r[3 * i + 2] + 1;
  }
  EXPECT_EQ(CoincideReactProdct(r, p, 4), 0);
  EXPECT_EQ(Texts(), "Both geometries of the reactant and product are identical; please define two different geometries.\n");
  double q[] = {0, 0, 0, 1.2, 0, 0, 0, 1.5, 0.3, -0.7, -0.4, 1.1};
  q[3] = 2.0;  // a longer bond is no rotation away
  double r2[] = {0, 0, 0, 1.2, 0, 0, 0, 1.5, 0.3, -0.7, -0.4, 1.1};
  ClearTexts();
  EXPECT_EQ(CoincideReactProdct(r2, q, 4), 1);
  EXPECT_EQ(Texts(), "");
}

TEST_F(ReactantProduct, KeyValueMatchers) {
  char line[64];
  std::strcpy(line, "  level = pelmo2 \n");
  int level = 0;
  MatchName(line, &level, "level");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(line[0], 0);
  std::strcpy(line, "level=CNDO");
  MatchName(line, &level, "level");
  EXPECT_EQ(level, 1);
  std::strcpy(line, "Level = 2");
  // The line holds 2 while level is still 1 from the match before, so an accepted key would show;
  // a refused line also stays unconsumed.
  MatchName(line, &level, "level");  // the key is compared with its case
  EXPECT_EQ(level, 1);
  EXPECT_NE(line[0], 0);
  int flag = -1;
  for (const char *v : {"yes", "T", "1"}) {
    std::snprintf(line, sizeof line, "uhf = %s", v);
    flag = 0;
    MatchBool(line, &flag, "uhf");
    EXPECT_EQ(flag, 1) << v;
  }
  std::strcpy(line, "uhf = False");
  // flag enters as 1 from the loop above, so the 0 must have been written by this call.
  MatchBool(line, &flag, "uhf");
  EXPECT_EQ(flag, 0);
  std::strcpy(line, "uhf = maybe");
  MatchBool(line, &flag, "uhf");
  EXPECT_EQ(flag, 0);
  int n = 0;
  std::strcpy(line, "cycles = 42");
  MatchInt(line, &n, "cycles");
  EXPECT_EQ(n, 42);
  double x = 0;
  std::strcpy(line, "step = 0.5");
  // The last argument multiplies the value read: 0.5 * 4.0 = 2.0.
  MatchReal(line, &x, "step", 4.0);
  EXPECT_EQ(x, 2.0);
  // Without an equals sign the line is no match, even though it begins with the key.
  std::strcpy(line, "step 0.5");
  EXPECT_EQ(Match(line, "step"), nullptr);
}

}  // namespace
