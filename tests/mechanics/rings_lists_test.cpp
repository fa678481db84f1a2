// Rings and interaction lists against a brute-force walk of the bond graph written here
// independently (all atom tuples, breadth-first distances), against the chemistry of known ring
// systems, and against TINKER's interaction counts; the refusals of neighbour lists and counts
// that would break the lists.
#include "mechanics/rings_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mechanics/mechanics_fixture.hpp"
#include "mechanics/mechanics_main.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"
#include "frame/scratch_dir.hpp"

namespace {

using namespace mech;
using Quad = std::array<int32_t, 4>;
using Bonds = std::vector<std::pair<int, int>>;  // 1-based atom pairs

// MM2 type numbers used here.
constexpr int kC4 = 1, kCarbonyl = 3, kH = 5, kOxo = 7;

struct Molecule {
  std::vector<int> z, type;
  Bonds bonds;
  int n() const { return static_cast<int>(z.size()); }
};

// A carbon skeleton (type C4) with the given C-C bonds.
Molecule Skeleton(int carbons, Bonds bonds) {
  return {std::vector<int>(carbons, 6), std::vector<int>(carbons, kC4), bonds};
}

// Fills every C4 carbon up to four neighbours with hydrogens, numbered after the heavy atoms.
Molecule Saturated(Molecule m) {
  const int heavy = m.n();
  for (int c = 1; c <= heavy; ++c) {
    if (m.type[static_cast<size_t>(c - 1)] != kC4) continue;
    int deg = 0;
    for (auto [a, b] : m.bonds) deg += (a == c) + (b == c);
    for (; deg < 4; ++deg) {
      m.z.push_back(1);
      m.type.push_back(kH);
      m.bonds.push_back({c, m.n()});
    }
  }
  return m;
}

Bonds Chain(std::initializer_list<int> atoms, bool closed) {
  const std::vector<int> a(atoms);
  Bonds b;
  for (size_t i = 0; i + 1 < a.size(); ++i) b.push_back({a[i], a[i + 1]});
  if (closed) b.push_back({a.back(), a.front()});
  return b;
}

// The molecule's atom records through the receivers, as the job would hold them.
void Store(const Molecule &m) {
  std::vector<std::vector<int>> nb(static_cast<size_t>(m.n()));
  for (auto [a, b] : m.bonds) {
    nb[static_cast<size_t>(a - 1)].push_back(b - 1);
    nb[static_cast<size_t>(b - 1)].push_back(a - 1);
  }
  std::vector<AtomWireRecord> atoms(static_cast<size_t>(m.n()));
  for (size_t i = 0; i < atoms.size(); ++i) {
    AtomWireRecord &r = atoms[i];
    r.atnum = m.z[i];
    r.type = m.type[i];
    r.x = static_cast<double>(i);
    r.nbonds = static_cast<int32_t>(nb[i].size());
    // Neighbours in descending order, so the receivers' sort has work to do.
    std::sort(nb[i].rbegin(), nb[i].rend());
    for (size_t k = 0; k < nb[i].size(); ++k) r.bonds[k] = (1 << 16) | nb[i][k];
  }
  StoreAtoms(atoms);
}

// --- The brute-force reference, from the bond pairs alone.
struct Graph {
  int n;
  std::vector<std::vector<bool>> adj;  // 1-based
  std::vector<int> deg;
  explicit Graph(const Molecule &m)
      : n(m.n()),
        adj(static_cast<size_t>(n + 1), std::vector<bool>(static_cast<size_t>(n + 1))),
        deg(static_cast<size_t>(n + 1)) {
    for (auto [a, b] : m.bonds) {
      adj[static_cast<size_t>(a)][static_cast<size_t>(b)] = adj[static_cast<size_t>(b)][static_cast<size_t>(a)] = true;
      ++deg[static_cast<size_t>(a)], ++deg[static_cast<size_t>(b)];
    }
  }
  bool bonded(int a, int b) const { return adj[static_cast<size_t>(a)][static_cast<size_t>(b)]; }
  bool centre(int a) const { return deg[static_cast<size_t>(a)] >= 2 && deg[static_cast<size_t>(a)] <= 4; }

  int ThreeRings() const {
    int c = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        for (int k = j + 1; k <= n; ++k)
          c += centre(i) && centre(j) && centre(k) && bonded(i, j) && bonded(j, k) && bonded(k, i);
    return c;
  }
  // Every 4-cycle of ring atoms, written from its smallest atom towards the smaller neighbour.
  std::set<Quad> FourRings() const {
    std::set<Quad> s;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k)
          for (int l = 1; l <= n; ++l) {
            if (!(i < j && i < k && i < l && j < l && j != k && k != l)) continue;
            if (centre(i) && centre(j) && centre(k) && centre(l) && bonded(i, j) && bonded(j, k) && bonded(k, l) &&
                bonded(l, i))
              s.insert({i, j, k, l});
          }
    return s;
  }
  // (end1, centre, end2) for every pair of neighbours of every centre.
  std::vector<std::array<int32_t, 3>> Angles() const {
    std::vector<std::array<int32_t, 3>> v;
    for (int c = 1; c <= n; ++c)
      for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
          if (centre(c) && bonded(c, a) && bonded(c, b)) v.push_back({a, c, b});
    return v;
  }
  // Every chain a-b-c-d of distinct atoms with angle centres b and c, lower end first.
  std::set<Quad> Torsions() const {
    std::set<Quad> s;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b)
        for (int c = 1; c <= n; ++c)
          for (int d = 1; d <= n; ++d) {
            if (a == c || a == d || b == d || !centre(b) || !centre(c)) continue;
            if (bonded(a, b) && bonded(b, c) && bonded(c, d)) s.insert(a < d ? Quad{a, b, c, d} : Quad{d, c, b, a});
          }
    return s;
  }
  // Bond-count distance from a to every atom (0 when unreachable).
  std::vector<int> Distances(int from) const {
    std::vector<int> d(static_cast<size_t>(n + 1), 0);
    std::queue<int> q;
    q.push(from);
    std::vector<bool> seen(static_cast<size_t>(n + 1));
    seen[static_cast<size_t>(from)] = true;
    while (!q.empty()) {
      const int a = q.front();
      q.pop();
      for (int b = 1; b <= n; ++b)
        if (bonded(a, b) && !seen[static_cast<size_t>(b)]) {
          seen[static_cast<size_t>(b)] = true;
          d[static_cast<size_t>(b)] = d[static_cast<size_t>(a)] + 1;
          q.push(b);
        }
    }
    return d;
  }
};

// Pair classes from graph distances: bonded 1, two bonds 3, three bonds 4, else 5; C4-H pairs
// of three bonds or more 14 and 15. Valid when no atom has more than four neighbours.
std::vector<int32_t> ReferenceClasses(const Molecule &m, const Graph &g) {
  std::vector<int32_t> v;
  for (int i = 1; i <= g.n; ++i) {
    const std::vector<int> d = g.Distances(i);
    for (int j = i + 1; j <= g.n; ++j) {
      const int dist = d[static_cast<size_t>(j)];
      int32_t cls = dist == 1 ? 1 : dist == 2 ? 3 : dist == 3 ? 4 : 5;
      const int ti = m.type[static_cast<size_t>(i - 1)], tj = m.type[static_cast<size_t>(j - 1)];
      if (cls >= 4 && ((ti == kC4 && tj == kH) || (ti == kH && tj == kC4))) cls += 10;
      v.push_back(cls);
    }
  }
  return v;
}

using mech_test::gShown;

class RingsLists : public mech_test::MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    ResetParameters();
    ResetRingsLists();
    fLogging = 0;
    debug = 0;
    e_options.fRings = 1;
    maxtypes = 30;
    HYDROGEN = kH;
    C4_CARBON = kC4;
    OOPList.assign(30, 0);
    OOPList[kCarbonyl - 1] = 1;  // the carbonyl carbon has out-of-plane rows
  }
  void TearDown() override {
    EndOutput();
    ComputeMode = 0;
    debug = 0;
    szLogPath[0] = 0;
    ResetRingsLists();
    ResetParameters();
    MechanicsTest::TearDown();
  }
  // Stores the molecule and builds its lists; checks every list against the brute force.
  void BuildAndCompare(const Molecule &m) {
    Store(m);
    ListInteractions();
    const Graph g(m);
    EXPECT_EQ(e_cyclc.nThreeRings, g.ThreeRings());
    const std::set<Quad> rings = g.FourRings();
    ASSERT_EQ(e_cyclc.nFourRings, static_cast<int32_t>(rings.size()));
    EXPECT_EQ(e_cyclc.nRings, e_cyclc.nThreeRings + e_cyclc.nFourRings);
    std::set<Quad> found(e_cyclc.fourRings.begin(), e_cyclc.fourRings.begin() + e_cyclc.nFourRings);
    EXPECT_EQ(found, rings);

    const auto angles = g.Angles();
    ASSERT_EQ(e_angle.numangles, static_cast<int32_t>(angles.size()));
    for (size_t a = 0; a < angles.size(); ++a) {
      const AngleRecord &r = e_angle.angles[a];
      EXPECT_EQ((std::array<int32_t, 3>{r.end1, r.centre, r.end2}), angles[a]) << a;
    }
    const std::set<Quad> tors = g.Torsions();
    EXPECT_EQ(e_torsion.quads, std::vector<Quad>(tors.begin(), tors.end()));  // the set's order is ksort's
    EXPECT_EQ(e_torsion.numtors, static_cast<int32_t>(tors.size()));
    EXPECT_EQ(e_torsion.paramRow, std::vector<int32_t>(tors.size(), 0));

    EXPECT_EQ(e_bond.numbonds, static_cast<int32_t>(m.bonds.size()));
    const std::vector<int32_t> classes = ReferenceClasses(m, g);
    EXPECT_EQ(e_bond.pairClass, classes);
    EXPECT_EQ(e_bond.numvdw, std::count_if(classes.begin(), classes.end(), [](int32_t c) { return c >= 4; }));
  }
};

TEST_F(RingsLists, RingsOfThreeToSixAtomsAndFusedRingsAreFoundOnce) {
  struct Case {
    const char *name;
    Molecule m;
    int three, four;
    std::vector<Quad> rings;
  } cases[] = {
      {"cyclopropane", Saturated(Skeleton(3, Chain({1, 2, 3}, true))), 1, 0, {}},
      {"cyclobutane", Saturated(Skeleton(4, Chain({1, 2, 3, 4}, true))), 0, 1, {{1, 2, 3, 4}}},
      {"cyclobutane numbered across", Skeleton(4, Chain({3, 1, 4, 2}, true)), 0, 1, {{1, 3, 2, 4}}},
      {"cyclopentane", Saturated(Skeleton(5, Chain({1, 2, 3, 4, 5}, true))), 0, 0, {}},
      {"cyclohexane", Saturated(Skeleton(6, Chain({1, 2, 3, 4, 5, 6}, true))), 0, 0, {}},
      // Two three-rings on the bond 1-3; their perimeter is a four-membered cycle.
      {"bicyclo[1.1.0]butane", Saturated(Skeleton(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}})), 2, 1, {{1, 2, 3, 4}}},
      {"spiropentane", Saturated(Skeleton(5, {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {4, 5}, {5, 1}})), 2, 0, {}},
      {"bicyclo[2.2.0]hexane",
       Saturated(Skeleton(6, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {4, 5}, {5, 6}, {6, 1}})),
       0,
       2,
       {{1, 2, 3, 4}, {1, 4, 5, 6}}},
      {"cubane",
       Saturated(Skeleton(
           8, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7}, {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}})),
       0,
       6,
       {{1, 2, 3, 4}, {1, 2, 6, 5}, {1, 4, 8, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {5, 6, 7, 8}}},
      {"decalin",
       Saturated(
           Skeleton(10, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {5, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 6}})),
       0,
       0,
       {}},
      {"naphthalene skeleton",
       Skeleton(10, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {5, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 6}}),
       0,
       0,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BuildAndCompare(c.m);
    EXPECT_EQ(e_cyclc.nThreeRings, c.three);
    ASSERT_EQ(e_cyclc.nFourRings, c.four);
    std::vector<Quad> rings(e_cyclc.fourRings.begin(), e_cyclc.fourRings.begin() + c.four);
    std::sort(rings.begin(), rings.end());
    EXPECT_EQ(rings, c.rings);
  }
}

TEST_F(RingsLists, AnAtomWithFiveNeighboursIsNeitherAngleCentreNorRingMember) {
  // Atom 1 bonded to 2 to 6, with 2-3 closing a three-membered ring through it.
  const Molecule m{
      {15, 6, 6, 9, 9, 9}, {kC4, kC4, kC4, kC4, kC4, kC4}, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 3}}};
  Store(m);
  ListInteractions();
  EXPECT_EQ(e_cyclc.nRings, 0);
  ASSERT_EQ(e_angle.numangles, 2);
  EXPECT_EQ(e_angle.angles[0].centre, 2);
  EXPECT_EQ(e_angle.angles[1].centre, 3);
  EXPECT_EQ(e_torsion.numtors, 0);  // no torsion turns about a bond to atom 1
  EXPECT_EQ(e_bond.pairClass[PairIndex(4, 5, 6)], kPairFar);
}

// TINKER 'analyze' interaction counts: the counts column of ../shared/data/mm2/mm2-reference.tsv
// (the rows run with the mm2-terms.key settings): stretch, angle, out-of-plane, torsion, vdw.
TEST_F(RingsLists, ListsOfButaneCyclohexaneAcetoneAndCyclobutaneMatchTinkersCounts) {
  Molecule acetone{{6, 8, 6, 6}, {kCarbonyl, kOxo, kC4, kC4}, {{1, 2}, {1, 3}, {1, 4}}};
  struct Case {
    const char *name;
    Molecule m;
    int stretch, angle, oop, torsion, vdw;
  } cases[] = {
      {"n-butane", Saturated(Skeleton(4, Chain({1, 2, 3, 4}, false))), 13, 24, 0, 27, 54},
      {"cyclohexane", Saturated(Skeleton(6, Chain({1, 2, 3, 4, 5, 6}, true))), 18, 36, 0, 54, 99},
      {"acetone", Saturated(acetone), 9, 15, 3, 12, 21},
      {"cyclobutane", Saturated(Skeleton(4, Chain({1, 2, 3, 4}, true))), 12, 24, 0, 36, 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BuildAndCompare(c.m);
    EXPECT_EQ(e_bond.numbonds, c.stretch);
    EXPECT_EQ(e_angle.numangles, c.angle);
    EXPECT_EQ(e_angle.nOutOfPlane, c.oop);
    EXPECT_EQ(e_torsion.numtors, c.torsion);
    EXPECT_EQ(e_bond.numvdw, c.vdw);
  }
  // Butane has C4-H pairs three bonds apart (C1 and the hydrogens of C3) and farther (of C4).
  const auto &pc = e_bond.pairClass;
  BuildAndCompare(Saturated(Skeleton(4, Chain({1, 2, 3, 4}, false))));
  EXPECT_GT(std::count(pc.begin(), pc.end(), kPair14CH), 0);
  EXPECT_GT(std::count(pc.begin(), pc.end(), kPairFarCH), 0);
}

TEST_F(RingsLists, EthaneAndTheCrossRingPairsOfCyclobutane) {
  // Ethane: carbons 1 and 2, hydrogens 3 to 8.
  BuildAndCompare(Saturated(Skeleton(2, {{1, 2}})));
  EXPECT_EQ(e_angle.numangles, 12);
  ASSERT_EQ(e_torsion.numtors, 9);
  for (const Quad &q : e_torsion.quads) {
    EXPECT_GE(q[0], 3);
    EXPECT_LT(q[0], q[3]);
    EXPECT_EQ(q[1] + q[2], 3);
  }
  EXPECT_EQ(e_bond.pairClass[PairIndex(3, 6, 8)], kPair14);  // H on C1, H on C2
  EXPECT_EQ(e_bond.pairClass[PairIndex(1, 6, 8)], kPair13);  // C1, H on C2
  EXPECT_EQ(e_bond.pairClass[PairIndex(3, 4, 8)], kPair13);  // two H on C1
  EXPECT_EQ(e_bond.pairClass[PairIndex(1, 2, 8)], kPairBonded);
  EXPECT_EQ(e_bond.numvdw, 9);

  BuildAndCompare(Saturated(Skeleton(4, Chain({1, 2, 3, 4}, true))));
  EXPECT_EQ(e_bond.pairClass[PairIndex(1, 3, 12)], kPair13);
  EXPECT_EQ(e_bond.pairClass[PairIndex(2, 4, 12)], kPair13);
  // Four torsions turn about each ring bond with a ring atom at both ends: their end pair is
  // bonded and stays class 1.
  EXPECT_EQ(e_bond.pairClass[PairIndex(1, 4, 12)], kPairBonded);
}

TEST_F(RingsLists, TrigonalCentresWithOutOfPlaneRowsCarryTheirThirdNeighbour) {
  // Formaldehyde-like centre: carbon 1 bonded to O 2, H 3, H 4.
  for (int type : {kCarbonyl, kC4, 0}) {
    SCOPED_TRACE(type);
    Store({{6, 8, 1, 1}, {type, kOxo, kH, kH}, {{1, 2}, {1, 3}, {1, 4}}});
    ListInteractions();
    ASSERT_EQ(e_angle.numangles, 3);
    const bool oop = type == kCarbonyl;
    EXPECT_EQ(e_angle.nOutOfPlane, oop ? 3 : 0);
    const int32_t want[3][4] = {{4, 2, 1, 3}, {3, 2, 1, 4}, {2, 3, 1, 4}};
    for (int a = 0; a < 3; ++a) {
      const AngleRecord &r = e_angle.angles[static_cast<size_t>(a)];
      EXPECT_EQ(r.third, oop ? want[a][0] : 0);
      EXPECT_EQ((std::array<int32_t, 3>{r.end1, r.centre, r.end2}),
                (std::array<int32_t, 3>{want[a][1], want[a][2], want[a][3]}));
    }
  }
}

TEST_F(RingsLists, KsortOrientsEachTorsionAndSortsTheList) {
  e_torsion.quads = {{9, 4, 3, 2}, {5, 1, 2, 7}, {2, 3, 4, 8}, {5, 1, 2, 6}, {7, 2, 1, 5}, {1, 2, 3, 9}};
  e_torsion.numtors = 6;
  ksort(5);  // the last one stays where it is
  const std::vector<Quad> want = {{2, 3, 4, 8}, {2, 3, 4, 9}, {5, 1, 2, 6}, {5, 1, 2, 7}, {5, 1, 2, 7}, {1, 2, 3, 9}};
  EXPECT_EQ(e_torsion.quads, want);
  EXPECT_EQ(min4(4, 3, 7, 5), 3);
}

TEST_F(RingsLists, TheFourHundredthFourMemberedRingIsTheLast) {
  // A ladder of r rungs: rails 1..r and r+1..2r, rung i to r+i; r - 1 squares.
  const auto ladder = [](int rungs) {
    Molecule m = Skeleton(2 * rungs, {});
    for (int i = 1; i <= rungs; ++i) {
      m.bonds.push_back({i, rungs + i});
      if (i < rungs) m.bonds.push_back({i, i + 1}), m.bonds.push_back({rungs + i, rungs + i + 1});
    }
    return m;
  };
  Store(ladder(401));
  EXPECT_EQ(FatalOf([] { ListInteractions(); }), 0u);
  EXPECT_EQ(e_cyclc.nFourRings, 400);
  EXPECT_EQ(e_cyclc.fourRings[399], (Quad{400, 401, 802, 801}));
  Store(ladder(402));
  EXPECT_EQ(FatalOf([] { ListInteractions(); }), kEmdFourRingLimit);
  EXPECT_EQ(gShown.back(), "E:Molecule has exceeded internal limit of 400 for 4 membered rings.");
}

TEST_F(RingsLists, NeighbourListsThatDisagreeAreRefusedBeforeAnyListIsBuilt) {
  struct Case {
    const char *name;
    void (*spoil)(MolInfo &);
    EMD emd;
  } cases[] = {
      {"atom bonded to itself", [](MolInfo &m) { m.nbonds[1] = 2, m.neighbour[1][1] = 2; }, kEmdMechBondMismatch},
      {"neighbour listed twice", [](MolInfo &m) { m.neighbour[1][0] = 2; }, kEmdMechBondMismatch},
      {"bond listed one way", [](MolInfo &m) { m.nbonds[1] = 2, m.neighbour[1][1] = 3; }, kEmdMechBondMismatch},
      {"neighbour 0", [](MolInfo &m) { m.neighbour[0][2] = 0; }, kEmdMechBondOutside},
      {"neighbour beyond the molecule", [](MolInfo &m) { m.neighbour[0][2] = 4; }, kEmdMechBondOutside},
      {"13 neighbours", [](MolInfo &m) { m.nbonds[0] = 13; }, kEmdMechTooManyBonds},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Store({{8, 1, 1}, {kOxo, kH, kH}, {{1, 2}, {1, 3}}});
    c.spoil(e_molinfo);
    EXPECT_EQ(FatalOf([] { ListInteractions(); }), c.emd);
  }
  // The angle capacity comes from the receivers; lists that would outgrow it are refused.
  Store({{6, 1, 1, 1, 1}, {kC4, kH, kH, kH, kH}, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}});
  maxangles = 5;
  EXPECT_EQ(FatalOf([] { ListInteractions(); }), kEmdMechTooLarge);
  EXPECT_EQ(gShown.size(), 7u);
  EXPECT_EQ(gShown[0], "E:The bond between atom 2 and atom 2 is not listed exactly once by each of the two atoms.");
}

TEST_F(RingsLists, PairClassesForMoreAtomsThanTheLimitAreRefusedBeforeAllocation) {
  // 16 385 atoms have 134 225 920 pairs, above the 2^27 the pair classes take: such a molecule
  // is refused when its atoms arrive (16 384 atoms have 134 209 536 pairs, within them).
  EXPECT_EQ(FatalOf([] { Store(Molecule{std::vector<int>(16385, 1), std::vector<int>(16385, kH), {}}); }),
            kEmdMechAtomCount);
  EXPECT_EQ(e_molinfo.natoms, 0);
  EXPECT_TRUE(e_bond.pairClass.empty());
}

TEST_F(RingsLists, RingsAreLoggedAndTheCountsGoToTheDebugSink) {
  // Batch mode: every line goes to the batch text file.
  const std::string path = testing_support::ScratchFilePath("rings_lists_batch.txt");
  std::snprintf(szLogPath, sizeof szLogPath, "%s", path.c_str());
  ComputeMode = 1;
  fLogging = 1;
  debug = 1;
  StartOutput();
  // Bicyclo[1.1.0]butane: two three-rings on the bond 1-3 and their four-membered perimeter.
  Store(Skeleton(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}}));
  ListInteractions();
  EndOutput();
  ComputeMode = 0;
  debug = 0;
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 5 bonds; angles 3 + 1 + 3 + 1; torsions about each bond (4 ring bonds 1 each, the bridge 2);
  // the only pair not bonded, 2-4, spans angles.
  EXPECT_EQ(text,
            "This molecule contains  1 4-membered ring(s).\n"
            "The 4-membered rings are:\n"
            "atoms (1 - 2 - 3 - 4)\n"
            "This molecule contains  2 3-membered ring(s).\n"
            "numbonds=5, numangles=8, numtors=6, numvdw=0\n\n");
  std::remove(path.c_str());
}

TEST_F(RingsLists, SetupBuildsTheListsAndCleanupFreesThem) {
  Store(Saturated(Skeleton(2, {{1, 2}})));
  mech::Setup();
  EXPECT_EQ(e_torsion.numtors, 9);
  EXPECT_EQ(e_bond.pairClass.size(), 28u);
  mech::Cleanup();
  EXPECT_EQ(e_angle.numangles, 0);
  EXPECT_EQ(e_torsion.numtors, 0);
  EXPECT_TRUE(e_angle.angles.empty());
  EXPECT_TRUE(e_bond.pairClass.empty());
}

}  // namespace
