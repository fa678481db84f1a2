// What orlorun --method MM2 --task none shows without a back end: the MM2 type names of the
// parameter file, the rings of the bond graph and the sizes of the interaction lists, against
// TINKER's interaction counts, ring systems whose smallest rings chemistry names, and brute-force
// enumeration of paths and graph distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "frontend/mm2_lists.hpp"
#include "frontend/mm2_typing.hpp"

namespace {

using frontend::InputMolecule;
using frontend::Mm2Interactions;

frontend::Mm2TypeTables ProjectTables() {
  return frontend::ReadMm2TypeTables(
      frontend::ReadFileBytes(frontend::Mm2ParFilePath(std::string(ORLO_SOURCE_DIR) + "/data/parameters")));
}

// The typed blocks of the reference file (TINKER typed XYZ), in file order.
std::vector<InputMolecule> ReferenceMolecules() {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt");
  std::vector<std::string> blocks(1);
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("#", 0) == 0) continue;
    if (line == "---") blocks.emplace_back();
    else blocks.back() += line + "\n";
  }
  std::vector<InputMolecule> out;
  for (const std::string &b : blocks) out.push_back(frontend::ParseTinkerXyz(b, "reference"));
  return out;
}

// A molecule given by its bonds only (1-based atom pairs), every atom of type 1.
InputMolecule Graph(int atoms, const std::vector<std::pair<int, int>> &bonds) {
  InputMolecule m;
  m.atoms.resize(static_cast<size_t>(atoms));
  for (auto &a : m.atoms) a.z = 6, a.type = 1;
  for (auto [i, j] : bonds) {
    m.atoms[static_cast<size_t>(i - 1)].bonds.push_back(j - 1);
    m.atoms[static_cast<size_t>(j - 1)].bonds.push_back(i - 1);
  }
  return m;
}

// A ring of the atoms first..last (1-based) in order.
void Ring(std::vector<std::pair<int, int>> &bonds, int first, int last) {
  for (int a = first; a < last; ++a) bonds.push_back({a, a + 1});
  bonds.push_back({last, first});
}

std::map<size_t, size_t> SizesOf(const Mm2Interactions &c) {
  std::map<size_t, size_t> s;
  for (const auto &r : c.rings) ++s[r.size()];
  return s;
}

// TINKER's interaction counts (Tinker analyze E, MM2 parameters; the counts column of its
// per-term report): stretch, angle, out-of-plane bends, torsion, van der Waals pairs.
struct TinkerCounts {
  const char *molecule;
  int stretch, angle, oop, torsion, vdw;
  size_t rings, ringSize;
};
constexpr TinkerCounts kTinker[] = {
    {"n-butane", 13, 24, 0, 27, 54, 0, 0},       {"cyclohexane", 18, 36, 0, 54, 99, 1, 6},
    {"acetone", 9, 15, 3, 12, 21, 0, 0},         {"water", 2, 1, 0, 0, 0, 0, 0},
    {"1,2-dichloroethane", 7, 12, 0, 9, 9, 0, 0}, {"cyclobutane", 12, 24, 0, 36, 32, 1, 4},
};

TEST(Mm2Survey, ReferenceMoleculesHaveTinkersInteractionCounts) {
  const frontend::Mm2TypeTables tables = ProjectTables();
  const std::vector<InputMolecule> mols = ReferenceMolecules();
  ASSERT_EQ(mols.size(), std::size(kTinker));
  for (size_t k = 0; k < mols.size(); ++k) {
    const TinkerCounts &t = kTinker[k];
    SCOPED_TRACE(t.molecule);
    EXPECT_NE(mols[k].title.find(t.molecule), std::string::npos) << mols[k].title;
    const Mm2Interactions c = frontend::CountMm2Interactions(mols[k], tables);
    EXPECT_EQ(c.bonds, t.stretch);
    EXPECT_EQ(c.angles, t.angle);
    EXPECT_EQ(c.OutOfPlaneBends(), t.oop);
    EXPECT_EQ(c.torsions, t.torsion);
    EXPECT_EQ(c.VdwPairs(), t.vdw);
    ASSERT_EQ(c.rings.size(), t.rings);
    if (t.rings) {
      EXPECT_EQ(c.rings[0].size(), t.ringSize);
    }
    EXPECT_EQ(c.unresolvedRings, 0);
  }
}

// An all-trans n-alkane C666H1334 (2000 atoms) by its bonds: TINKER analyze's counts for it
// (stretch=1999 angle=3996 torsion=5985 vdw=1993005).
TEST(Mm2Survey, ALongChainHasTinkersCounts) {
  constexpr int kCarbons = 666;
  std::vector<std::pair<int, int>> b;
  int next = kCarbons + 1;
  for (int c = 1; c <= kCarbons; ++c) {
    if (c > 1) b.push_back({c - 1, c});
    const int hydrogens = c == 1 || c == kCarbons ? 3 : 2;
    for (int h = 0; h < hydrogens; ++h) b.push_back({c, next++});
  }
  ASSERT_EQ(next - 1, 2000);
  const Mm2Interactions c = frontend::CountMm2Interactions(Graph(2000, b), frontend::Mm2TypeTables{});
  EXPECT_EQ(c.bonds, 1999);
  EXPECT_EQ(c.angles, 3996);
  EXPECT_EQ(c.torsions, 5985);
  EXPECT_EQ(c.VdwPairs(), 1993005);
  EXPECT_TRUE(c.rings.empty());
}

TEST(Mm2Survey, TypeNamesComeFromTheParameterFile) {
  const frontend::Mm2TypeTables t = ProjectTables();
  // MM2's names: 1 C4 (sp3 carbon), 3 C=O, 5 H, 7 O= (carbonyl oxygen), 12 CL, 22 CPR (cyclopropane).
  const std::pair<int, const char *> names[] = {{1, "C4"}, {3, "C=O"}, {5, "H"}, {7, "O="}, {12, "CL"}, {22, "CPR"}};
  for (auto [type, name] : names) {
    ASSERT_LT(static_cast<size_t>(type), t.names.size());
    EXPECT_EQ(t.names[static_cast<size_t>(type)], name) << type;
  }
  // Trigonal carbons bend out of plane; a tetrahedral carbon does not.
  EXPECT_TRUE(t.outOfPlaneCentre[2]);
  EXPECT_TRUE(t.outOfPlaneCentre[3]);
  EXPECT_FALSE(t.outOfPlaneCentre[1]);
  const std::string text = frontend::Mm2SurveyText(frontend::JobRequest{}, t, Mm2Interactions{});
  EXPECT_NE(text.find("RINGS: 0\n"), std::string::npos) << text;
}

TEST(Mm2Survey, SmallestRingsOfFusedBridgedAndCagedSkeletons) {
  struct Case {
    const char *name;
    InputMolecule m;
    std::map<size_t, size_t> sizes;
  };
  std::vector<Case> cases;
  {
    std::vector<std::pair<int, int>> b;  // naphthalene: two six-rings sharing the bond 1-6
    Ring(b, 1, 6);
    b.insert(b.end(), {{6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 1}});
    cases.push_back({"naphthalene", Graph(10, b), {{6, 2}}});
  }
  {
    std::vector<std::pair<int, int>> b;  // spiro[4.5]decane: atom 1 in a five- and a six-ring
    Ring(b, 1, 5);
    b.insert(b.end(), {{1, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 1}});
    cases.push_back({"spiro[4.5]decane", Graph(10, b), {{5, 1}, {6, 1}}});
  }
  {
    // norbornane: bridgeheads 1 and 4, bridges 2-3, 5-6 and 7: two five-rings (the six-ring of
    // the two-carbon bridges is their sum).
    const std::vector<std::pair<int, int>> b = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {1, 7}, {7, 4}};
    cases.push_back({"norbornane", Graph(7, b), {{5, 2}}});
  }
  {
    // cubane: 8 atoms, 12 bonds, five independent four-rings (any five of the six faces).
    const std::vector<std::pair<int, int>> b = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                                {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
    cases.push_back({"cubane", Graph(8, b), {{4, 5}}});
  }
  {
    // adamantane: CH 1, 3, 5, 7 and CH2 2, 4, 6, 8, 9, 10: three independent six-rings.
    const std::vector<std::pair<int, int>> b = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6},  {6, 1},
                                                {1, 8}, {8, 7}, {7, 9}, {9, 3}, {5, 10}, {10, 7}};
    cases.push_back({"adamantane", Graph(10, b), {{6, 3}}});
  }
  {
    std::vector<std::pair<int, int>> b;  // biphenyl skeleton: two six-rings joined by a single bond
    Ring(b, 1, 6);
    Ring(b, 7, 12);
    b.push_back({1, 7});
    cases.push_back({"biphenyl", Graph(12, b), {{6, 2}}});
  }
  {
    std::vector<std::pair<int, int>> b;  // bicyclo[1.1.0]butane: two three-rings sharing 1-3
    b = {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 1}};
    cases.push_back({"bicyclobutane", Graph(4, b), {{3, 2}}});
  }
  {
    std::vector<std::pair<int, int>> b;  // a 24-membered macrocycle
    Ring(b, 1, 24);
    cases.push_back({"macrocycle", Graph(24, b), {{24, 1}}});
  }
  {
    // A six-ring with a three-ring on each of its bonds: every bond's shortest ring is a
    // three-ring, yet the six-ring is the seventh independent one.
    std::vector<std::pair<int, int>> b;
    Ring(b, 1, 6);
    for (int k = 1; k <= 6; ++k) b.insert(b.end(), {{k, 6 + k}, {k % 6 + 1, 6 + k}});
    cases.push_back({"crowned hexagon", Graph(12, b), {{3, 6}, {6, 1}}});
  }
  cases.push_back({"propane", Graph(3, {{1, 2}, {2, 3}}), {}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Mm2Interactions got = frontend::CountMm2Interactions(c.m, frontend::Mm2TypeTables{});
    EXPECT_EQ(SizesOf(got), c.sizes);
    EXPECT_EQ(got.unresolvedRings, 0);
    // Each ring is a closed walk over bonds, listed from its lowest atom, with no atom twice.
    for (const std::vector<int> &r : got.rings) {
      EXPECT_EQ(*std::min_element(r.begin(), r.end()), r.front());
      std::vector<int> sorted = r;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
      for (size_t k = 0; k < r.size(); ++k) {
        const auto &nb = c.m.atoms[static_cast<size_t>(r[k])].bonds;
        EXPECT_NE(std::find(nb.begin(), nb.end(), r[(k + 1) % r.size()]), nb.end());
      }
    }
  }
}

// Angles, torsions and pair classes by brute force: every simple path of two and three bonds
// through centres of 2 to 4 neighbours, and every atom pair's shortest such path.
TEST(Mm2Survey, CountsAgreeWithBruteForceOnRingSystemsAndCrowdedCentres) {
  std::vector<std::pair<int, int>> b;
  Ring(b, 1, 3);    // a three-ring
  Ring(b, 4, 7);    // a four-ring
  Ring(b, 8, 12);   // a five-ring
  b.insert(b.end(), {{3, 4}, {7, 8}, {12, 13}, {1, 14}, {14, 15}, {15, 16}});
  // Atom 17 with five neighbours: no angle centre, so its neighbours' pairs are van der Waals pairs.
  b.insert(b.end(), {{16, 17}, {17, 18}, {17, 19}, {17, 20}, {17, 21}});
  const InputMolecule m = Graph(21, b);
  const size_t n = m.atoms.size();
  auto centre = [&](int a) { return m.atoms[static_cast<size_t>(a)].bonds.size() >= 2 && m.atoms[static_cast<size_t>(a)].bonds.size() <= 4; };
  auto bonded = [&](int a, int c) {
    const auto &nb = m.atoms[static_cast<size_t>(a)].bonds;
    return std::find(nb.begin(), nb.end(), c) != nb.end();
  };
  int64_t angles = 0, torsions = 0;
  std::vector<std::vector<int>> cls(n, std::vector<int>(n, 5));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (bonded(static_cast<int>(i), static_cast<int>(j))) cls[i][j] = 1;
  for (int a = 0; a < static_cast<int>(n); ++a)
    for (int bb = 0; bb < static_cast<int>(n); ++bb)
      for (int c = 0; c < static_cast<int>(n); ++c) {
        if (a == c || !bonded(a, bb) || !bonded(bb, c) || !centre(bb)) continue;
        if (a < c) ++angles;
        if (cls[a][c] != 1) cls[a][c] = 3;
        for (int d = 0; d < static_cast<int>(n); ++d) {
          if (d == bb || d == a || !bonded(c, d) || !centre(c)) continue;
          if (bb < c) ++torsions;
          if (cls[a][d] == 5) cls[a][d] = 4;
        }
      }
  int64_t p14 = 0, far = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) p14 += cls[i][j] == 4, far += cls[i][j] == 5;
  const Mm2Interactions c = frontend::CountMm2Interactions(m, frontend::Mm2TypeTables{});
  EXPECT_EQ(c.bonds, static_cast<int64_t>(b.size()));
  EXPECT_EQ(c.angles, angles);
  EXPECT_EQ(c.torsions, torsions);
  EXPECT_EQ(c.pairs14, p14);
  EXPECT_EQ(c.pairsFar, far);
  EXPECT_EQ(SizesOf(c), (std::map<size_t, size_t>{{3, 1}, {4, 1}, {5, 1}}));
}

TEST(Mm2Survey, RefusesDamagedParameterFilesAndNeighbourLists) {
  const std::vector<unsigned char> good = frontend::ReadFileBytes(
      frontend::Mm2ParFilePath(std::string(ORLO_SOURCE_DIR) + "/data/parameters"));
  std::vector<std::vector<unsigned char>> bad = {
      {},                                               // empty
      std::vector<unsigned char>(good.begin(), good.begin() + 40),  // ends inside a section
  };
  bad.push_back(good);
  bad.back()[4] = 9;  // no mark
  bad.push_back(good);
  bad.back()[12] = 0xff, bad.back()[13] = 0xff, bad.back()[14] = 0xff, bad.back()[15] = 0x7f;  // first section longer than the file
  for (size_t k = 0; k < bad.size(); ++k) EXPECT_THROW(frontend::ReadMm2TypeTables(bad[k]), std::runtime_error) << k;

  InputMolecule oneSided = Graph(3, {{1, 2}});
  oneSided.atoms[1].bonds.push_back(2);  // 2 lists 3, 3 does not list 2
  EXPECT_THROW(frontend::CountMm2Interactions(oneSided, {}), std::runtime_error);
  InputMolecule outside = Graph(2, {{1, 2}});
  outside.atoms[0].bonds.push_back(7);
  EXPECT_THROW(frontend::CountMm2Interactions(outside, {}), std::runtime_error);
}

}  // namespace
