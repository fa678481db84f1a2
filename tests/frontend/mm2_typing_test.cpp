// MM2 molecules: TINKER typed XYZ files read and refused, plain XYZ molecules given MM2 types and
// bond orders, and orlorun's reading of both forms for the force field.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/command_line.hpp"
#include "frontend/mm2_typing.hpp"
#include "frame/scratch_dir.hpp"

namespace {

using frontend::InputAtom;
using frontend::InputMolecule;

// The typed blocks of the reference file, separated by '---' lines, without its comment lines.
std::vector<std::string> ReferenceBlocks() {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt");
  if (!f) return {};
  std::vector<std::string> blocks(1);
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("#", 0) == 0) continue;
    if (line == "---") blocks.emplace_back();
    else blocks.back() += line + "\n";
  }
  return blocks;
}

// The molecule with elements and coordinates only, as a plain XYZ file would give it.
InputMolecule Plain(const InputMolecule &typed) {
  return frontend::ParseXyz(frontend::XyzText(typed), "plain");
}

std::vector<int> Types(const InputMolecule &m) {
  std::vector<int> t;
  for (const InputAtom &a : m.atoms) t.push_back(a.type);
  return t;
}

// Each atom's neighbours (0-based, sorted), so that lists in any order compare equal.
std::vector<std::vector<int>> SortedBonds(const InputMolecule &m) {
  std::vector<std::vector<int>> out;
  for (const InputAtom &a : m.atoms) {
    out.push_back(a.bonds);
    std::sort(out.back().begin(), out.back().end());
  }
  return out;
}

// The bond type between atoms i and j (0-based), 0 when they are not bonded.
int BondType(const InputMolecule &m, int i, int j) {
  const InputAtom &a = m.atoms[static_cast<size_t>(i)];
  for (size_t k = 0; k < a.bonds.size(); ++k)
    if (a.bonds[k] == j) return k < a.bondTypes.size() ? a.bondTypes[k] : -1;
  return 0;
}

// A molecule written back as a TINKER typed XYZ text.
std::string TinkerText(const InputMolecule &m) {
  std::string out = std::to_string(m.atoms.size()) + "  " + m.title + "\n";
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const InputAtom &a = m.atoms[i];
    char line[160];
    std::snprintf(line, sizeof line, "%6zu  %-3s %12.6f %12.6f %12.6f %5d", i + 1, frontend::ElementSymbol(a.z), a.x, a.y,
                  a.z_, a.type);
    out += line;
    for (int b : a.bonds) out += "  " + std::to_string(b + 1);
    out += "\n";
  }
  return out;
}

// The six molecules of the MM2 reference energies: typed by TINKER in the file, typed by us from
// elements and coordinates alone. Every bond is single except acetone's C=O.
TEST(Mm2Typing, ReferenceMoleculesGetTheirMm2Types) {
  const std::vector<std::string> blocks = ReferenceBlocks();
  ASSERT_EQ(blocks.size(), 6u);
  for (const std::string &block : blocks) {
    ASSERT_TRUE(frontend::LooksLikeTinkerXyz(block));
    const InputMolecule typed = frontend::ParseTinkerXyz(block, "reference");
    SCOPED_TRACE(typed.title);
    InputMolecule plain = Plain(typed);
    ASSERT_FALSE(frontend::LooksLikeTinkerXyz(frontend::XyzText(typed)));
    frontend::AssignMm2Types(plain);
    EXPECT_EQ(Types(plain), Types(typed));
    EXPECT_EQ(SortedBonds(plain), SortedBonds(typed));
    for (const InputMolecule *m : std::vector<const InputMolecule *>{&typed, &plain})
      for (size_t i = 0; i < m->atoms.size(); ++i)
        for (int j : m->atoms[i].bonds) {
          const bool carbonyl = typed.title == "acetone" && std::min<size_t>(i, static_cast<size_t>(j)) == 0 &&
                                std::max<size_t>(i, static_cast<size_t>(j)) == 1;
          EXPECT_EQ(BondType(*m, static_cast<int>(i), j), carbonyl ? 2 : 1) << "bond " << i + 1 << "-" << j + 1;
        }
    // Written back in the typed form and read again: the same types, bonds and bond types.
    const InputMolecule again = frontend::ParseTinkerXyz(TinkerText(plain), "again");
    EXPECT_EQ(again.title, typed.title);
    EXPECT_EQ(Types(again), Types(typed));
    EXPECT_EQ(SortedBonds(again), SortedBonds(typed));
    for (size_t i = 0; i < again.atoms.size(); ++i) {
      EXPECT_EQ(again.atoms[i].bonds, plain.atoms[i].bonds);
      EXPECT_EQ(again.atoms[i].bondTypes, plain.atoms[i].bondTypes);
      EXPECT_EQ(again.atoms[i].z, plain.atoms[i].z);
      EXPECT_NEAR(again.atoms[i].x, typed.atoms[i].x, 1e-6);
    }
  }
}

// Plain molecules with the MM2 types their chemistry gives them in MM2's own numbering (geometries
// built by hand from textbook bond lengths and angles).
struct Molecule {
  const char *name;
  const char *xyz;
  std::vector<int> types;
};
const Molecule kMolecules[] = {
    {"benzene", "12\nbenzene\nC 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nH 2.4800 0.0000 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\n",
     {50, 50, 50, 50, 50, 50, 5, 5, 5, 5, 5, 5}},
    {"chlorobenzene", "12\nchlorobenzene\nC 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nCl 3.1300 0.0000 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\n",
     {50, 50, 50, 50, 50, 50, 12, 5, 5, 5, 5, 5}},
    {"pyridine", "11\npyridine\nN 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\n",
     {37, 50, 50, 50, 50, 50, 5, 5, 5, 5, 5}},
    {"acetylene", "4\nacetylene\nC -0.6000 0.0000 0.0000\nC 0.6000 0.0000 0.0000\nH -1.6600 0.0000 0.0000\nH 1.6600 0.0000 0.0000\n",
     {4, 4, 5, 5}},
    {"ethylene", "6\nethylene\nC -0.6650 0.0000 0.0000\nC 0.6650 0.0000 0.0000\nH -1.2300 0.9200 0.0000\nH -1.2300 -0.9200 0.0000\nH 1.2300 0.9200 0.0000\nH 1.2300 -0.9200 0.0000\n",
     {2, 2, 5, 5, 5, 5}},
    {"formamide", "6\nformamide\nC 0.0000 0.0000 0.0000\nO 0.0000 1.2200 0.0000\nN 1.1700 -0.6800 0.0000\nH -0.9400 -0.5400 0.0000\nH 1.1700 -1.6900 0.0000\nH 2.0400 -0.1800 0.0000\n",
     {3, 7, 9, 5, 28, 28}},
    {"methanethiol", "6\nmethanethiol\nC 0.0000 0.0000 0.0000\nS 1.8200 0.0000 0.0000\nH 1.6800 1.3300 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n",
     {1, 15, 44, 5, 5, 5}},
    {"methylamine", "7\nmethylamine\nC 0.0000 0.0000 0.0000\nN 1.4700 0.0000 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\nH 1.8071 -0.9520 0.0000\nH 1.8071 0.4760 0.8246\n",
     {1, 8, 5, 5, 5, 23, 23}},
    {"acetic acid", "8\nacetic acid\nC 0.0000 0.0000 0.0000\nC 1.5200 0.0000 0.0000\nO 2.1200 1.0500 0.0000\nO 2.1200 -1.1800 0.0000\nH 3.0800 -1.0500 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n",
     {1, 3, 7, 6, 24, 5, 5, 5}},
    {"acetonitrile", "6\nacetonitrile\nC 0.0000 0.0000 0.0000\nC 1.4600 0.0000 0.0000\nN 2.6200 0.0000 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n",
     {1, 4, 10, 5, 5, 5}},
    {"cyclopropane", "9\ncyclopropane\nC 0.8718 0.0000 0.0000\nC -0.4359 0.7550 0.0000\nC -0.4359 -0.7550 0.0000\nH 1.4018 0.0000 0.9100\nH 1.4018 0.0000 -0.9100\nH -0.7009 1.2140 0.9100\nH -0.7009 1.2140 -0.9100\nH -0.7009 -1.2140 0.9100\nH -0.7009 -1.2140 -0.9100\n",
     {22, 22, 22, 5, 5, 5, 5, 5, 5}},
    {"furan", "9\nfuran\nO 1.1909 0.0000 0.0000\nC 0.3680 1.1326 0.0000\nC -0.9635 0.7000 0.0000\nC -0.9635 -0.7000 0.0000\nC 0.3680 -1.1326 0.0000\nH 0.7018 2.1598 0.0000\nH -1.8372 1.3348 0.0000\nH -1.8372 -1.3348 0.0000\nH 0.7018 -2.1598 0.0000\n",
     {41, 2, 2, 2, 2, 5, 5, 5, 5}},
    {"butadiene", "10\nbutadiene\nC 0.0000 0.0000 0.0000\nC 1.3400 0.0000 0.0000\nC 2.0750 1.2730 0.0000\nC 3.4150 1.2730 0.0000\nH -0.5400 0.9400 0.0000\nH -0.5400 -0.9400 0.0000\nH 1.8800 -0.9400 0.0000\nH 1.5350 2.2130 0.0000\nH 3.9550 0.3330 0.0000\nH 3.9550 2.2130 0.0000\n",
     {2, 2, 2, 2, 5, 5, 5, 5, 5, 5}},
    {"nitromethane", "7\nnitromethane\nC 0.0000 0.0000 0.0000\nN 1.4900 0.0000 0.0000\nO 2.1000 1.0700 0.0000\nO 2.1000 -1.0700 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n",
     {1, 46, 7, 7, 5, 5, 5}},
    {"cyclohexatriene", "12\ncyclohexatriene\nC 1.4200 0.0000 0.0000\nC 0.7877 1.1815 0.0000\nC -0.7100 1.2298 0.0000\nC -1.4171 0.0915 0.0000\nC -0.7100 -1.2298 0.0000\nC 0.6293 -1.2729 0.0000\nH 2.5100 0.0000 0.0000\nH 1.3924 2.0884 0.0000\nH -1.2550 2.1737 0.0000\nH -2.5048 0.1617 0.0000\nH -1.2550 -2.1737 0.0000\nH 1.1124 -2.2501 0.0000\n",
     {2, 2, 2, 2, 2, 2, 5, 5, 5, 5, 5, 5}},
    {"pyrrole", "10\npyrrole\nN 1.1909 0.0000 0.0000\nC 0.3680 1.1326 0.0000\nC -0.9635 0.7000 0.0000\nC -0.9635 -0.7000 0.0000\nC 0.3680 -1.1326 0.0000\nH 2.2009 0.0000 0.0000\nH 0.7018 2.1598 0.0000\nH -1.8372 1.3348 0.0000\nH -1.8372 -1.3348 0.0000\nH 0.7018 -2.1598 0.0000\n",
     {40, 2, 2, 2, 2, 23, 5, 5, 5, 5}},
    {"phenol", "13\nphenol\nC 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nO 2.7500 0.0000 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\nH 3.2300 0.8314 0.0000\n",
     {50, 50, 50, 50, 50, 50, 6, 5, 5, 5, 5, 5, 28}},
    {"dimethyl sulfoxide", "10\ndimethyl sulfoxide\nS 0.0000 0.0000 0.0000\nO 0.0000 0.0000 1.5000\nC 1.0872 -1.2957 -0.6156\nC 1.0872 1.2957 -0.6156\nH 0.5199 -2.2181 -0.7401\nH 1.5049 -0.9943 -1.5762\nH 1.8962 -1.4605 0.0961\nH 2.0941 0.8972 -0.7401\nH 0.7178 1.6547 -1.5762\nH 1.1091 2.1210 0.0961\n",
     {17, 7, 1, 1, 5, 5, 5, 5, 5, 5}},
    {"argon", "1\nargon\nAr 0 0 0\n", {53}},
};

InputMolecule Typed(const std::string &name) {
  for (const Molecule &c : kMolecules)
    if (name == c.name) {
      InputMolecule m = frontend::ParseXyz(c.xyz, c.name);
      frontend::AssignMm2Types(m);
      return m;
    }
  ADD_FAILURE() << "no molecule " << name;
  return {};
}

TEST(Mm2Typing, CommonOrganicGroups) {
  for (const Molecule &c : kMolecules) {
    SCOPED_TRACE(c.name);
    const InputMolecule m = Typed(c.name);
    EXPECT_EQ(Types(m), c.types);
    for (const InputAtom &a : m.atoms) EXPECT_EQ(a.bondTypes.size(), a.bonds.size());
  }
}

// Bond orders from valence and geometry, as the mechanics back end takes them.
TEST(Mm2Typing, BondOrders) {
  struct Bond {
    const char *molecule;
    int i, j;  // 1-based atoms
    int type;
  };
  const Bond bonds[] = {
      {"benzene", 1, 2, 4},    {"benzene", 6, 1, 4},      {"benzene", 1, 7, 1},      {"chlorobenzene", 1, 7, 1},
      {"pyridine", 1, 2, 4},   {"acetylene", 1, 2, 3},    {"acetylene", 1, 3, 1},    {"ethylene", 1, 2, 2},
      {"butadiene", 1, 2, 2},  {"butadiene", 2, 3, 1},    {"butadiene", 3, 4, 2},    {"formamide", 1, 2, 2},
      {"formamide", 1, 3, 1},  {"acetic acid", 2, 3, 2},  {"acetic acid", 2, 4, 1},  {"acetonitrile", 2, 3, 3},
      {"acetonitrile", 1, 2, 1}, {"furan", 2, 3, 2},      {"furan", 3, 4, 1},        {"furan", 1, 2, 1},
      {"nitromethane", 2, 3, 2}, {"nitromethane", 2, 4, 2}, {"methanethiol", 2, 3, 1},
      // Every ring atom has two partners: the short bonds carry the double bonds.
      {"cyclohexatriene", 1, 2, 2}, {"cyclohexatriene", 2, 3, 1}, {"cyclohexatriene", 6, 1, 1},
      {"cyclohexatriene", 5, 6, 2}, {"pyrrole", 2, 3, 2},       {"pyrrole", 3, 4, 1},
      {"dimethyl sulfoxide", 1, 2, 2}, {"dimethyl sulfoxide", 1, 3, 1},
  };
  for (const Bond &b : bonds) {
    SCOPED_TRACE(std::string(b.molecule) + " " + std::to_string(b.i) + "-" + std::to_string(b.j));
    const InputMolecule m = Typed(b.molecule);
    EXPECT_EQ(BondType(m, b.i - 1, b.j - 1), b.type);
    EXPECT_EQ(BondType(m, b.j - 1, b.i - 1), b.type);
  }
}

// Atoms that cannot be typed are refused with one line naming the atom, its element and neighbours.
TEST(Mm2Typing, RefusesAtomsItCannotType) {
  struct Case {
    const char *name;
    const char *xyz;
    const char *line;
  };
  const Case cases[] = {
    {"methyl radical", "4\nmethyl radical\nC 0.0000 0.0000 0.0000\nH 1.0800 0.0000 0.0000\nH -0.5400 0.9350 0.0000\nH -0.5400 -0.9350 0.0000\n",
     "atom 1 (C, bonded to 2 H, 3 H, 4 H) cannot be given an MM2 type: three neighbours but no double bond"},
    {"hydroxide", "2\nhydroxide\nO 0.0000 0.0000 0.0000\nH 0.9700 0.0000 0.0000\n",
     "atom 1 (O, bonded to 2 H) cannot be given an MM2 type: one neighbour and no double bond"},
    {"borane", "4\nborane\nB 0.0000 0.0000 0.0000\nH 1.1900 0.0000 0.0000\nH -0.5950 1.0300 0.0000\nH -0.5950 -1.0300 0.0000\n",
     "atom 1 (B, bonded to 2 H, 3 H, 4 H) cannot be given an MM2 type: no MM2 type is assigned to this element"},
    {"oxirane", "7\noxirane\nO 0.0000 0.8500 0.0000\nC -0.7300 -0.4000 0.0000\nC 0.7300 -0.4000 0.0000\nH -1.2600 -0.7000 0.9100\nH -1.2600 -0.7000 -0.9100\nH 1.2600 -0.7000 0.9100\nH 1.2600 -0.7000 -0.9100\n",
     "atom 1 (O, bonded to 2 C, 3 C) cannot be given an MM2 type: three-rings with atoms other than carbon"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InputMolecule m = frontend::ParseXyz(c.xyz, c.name);
    try {
      frontend::AssignMm2Types(m);
      ADD_FAILURE() << "typed";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// Molecules built in code are checked before they are typed: elements, bond lists, given types.
TEST(Mm2Typing, RefusesBadMoleculesFromCode) {
  auto water = [] {
    InputMolecule m = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.757 0.586 0\nH -0.757 0.586 0\n", "w");
    frontend::FindBonds(m);
    return m;
  };
  InputMolecule m = water();
  m.atoms[1].bonds = {0, 0};
  EXPECT_THROW(frontend::AssignMm2Types(m), std::runtime_error);
  m = water();
  m.atoms[1].bonds.clear();
  EXPECT_THROW(frontend::AssignMm2Types(m), std::runtime_error);
  m = water();
  m.atoms[1].bonds = {7};
  EXPECT_THROW(frontend::AssignMm2Types(m), std::runtime_error);
  m = water();
  m.atoms[2].z = 0;
  EXPECT_THROW(frontend::AssignMm2Types(m), std::runtime_error);
  m = water();
  for (InputAtom &a : m.atoms) a.type = 5;  // type 5 is a hydrogen type, not one for oxygen
  EXPECT_THROW(frontend::AssignMm2Types(m), std::runtime_error);
  m = water();
  frontend::AssignMm2Types(m);
  EXPECT_EQ(Types(m), (std::vector<int>{6, 21, 21}));
}

// Typed files that are wrong are refused with one line giving the file, the line and the fault.
TEST(Mm2Typing, RefusesBadTypedFiles) {
  const std::string water = "3 water\n1 O 0 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n";
  struct Case {
    std::string text;
    const char *line;
  };
  const Case cases[] = {
      {"3 water\n1 O 0 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n", "f:1: the first line says 3 atoms, but the file holds 2 atom lines"},
      {"0 nothing\n", "f:1: the first line must start with the number of atoms"},
      {"100001 big\n", "f:1: the first line must start with the number of atoms"},
      {"3 water\n1 O 0 0 0 6 2 4\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n",
       "f:2: bond to atom 4, which does not exist (atoms 1 to 3)"},
      {"3 water\n1 O 0 0 0 6 2\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n",
       "f:4: atom 3 lists atom 1 as bonded, but atom 1 does not list atom 3"},
      {"3 water\n1 Xx 0 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n",
       "f:2: unknown element in atom name 'Xx'"},
      {"3 water\n1 N 0 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n",
       "f:2: atom name 'N' is N, but MM2 type 6 is O"},
      {"3 water\n1 O 0 0 0 56 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n", "f:2: unknown MM2 atom type '56'"},
      {"3 water\n1 O 0 0 0 76 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n", "f:2: unknown MM2 atom type '76'"},
      {"3 water\n1 O 0 0 0 6 2 3\n2 Lp 0.757 0.586 0 20 1\n3 H -0.757 0.586 0 21 1\n",
       "f:3: MM2 lone pairs (type 20) are not supported"},
      {"3 water\n1 O 0 0 0 6 2 3\n3 H 0.757 0.586 0 21 1\n2 H -0.757 0.586 0 21 1\n",
       "f:3: atom numbers must run from 1 to 3 in order: expected 2, found '3'"},
      {"3 water\n1 O 0 0 0 6 1 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n", "f:2: atom 1 is bonded to itself"},
      {"3 water\n1 O 0 0 0 6 2 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n", "f:2: atom 2 is listed twice"},
      {"3 water\n1 O nan 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n",
       "f:2: x, y and z must be finite numbers"},
      {"3 water\n1 O 0 0 0 6 2 3\n2 H 0.757 0.586 0\n3 H -0.757 0.586 0 21 1\n",
       "f:3: expected atom number, name, x, y, z, MM2 type and bonded atom numbers"},
      {"2 x\n1 C 0 0 0 1 2 2 2 2 2 2 2 2 2 2 2 2 2\n2 C 1.5 0 0 1 1\n", "f:2: more than 12 bonded atoms"},
      {"1 box\n20.0 20.0 20.0 90.0 90.0 90.0\n1 Ar 0 0 0 53\n", "f:2: periodic box lines are not read; remove the line after the title and give the box with --box X,Y,Z"},
      // MM2's masses come with its types: deuterium is type 36, not a hydrogen type of 1.008 amu.
      {"2 HD\n1 H 0 0 0 5 2\n2 D 0 0 0.74 5 1\n",
       "f:3: atom 2 is named D, deuterium, but has MM2 type 5, a hydrogen of 1.008 amu: give it type 36, MM2's deuterium "
       "(2.014 amu), or name it H"},
  };
  EXPECT_NO_THROW(frontend::ParseTinkerXyz(water, "f"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      frontend::ParseTinkerXyz(c.text, "f");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
    }
  }
}

// Atom names as TINKER writes them: symbols, force-field names that start with the symbol, "D".
TEST(Mm2Typing, TypedAtomNames) {
  const InputMolecule m = frontend::ParseTinkerXyz(
      "4 names\n1 CL 0 0 0 12 2\n2 CT 1.77 0 0 1 1 3 4\n3 HC 2.1 1.0 0 5 2\n4 D 2.1 -0.5 0.9 36 2\n", "f");
  ASSERT_EQ(m.atoms.size(), 4u);
  EXPECT_EQ(m.title, "names");
  EXPECT_EQ(m.atoms[0].z, 17);
  EXPECT_EQ(m.atoms[1].z, 6);
  EXPECT_EQ(m.atoms[2].z, 1);
  EXPECT_EQ(m.atoms[3].z, 1);
  EXPECT_EQ(m.atoms[3].type, 36);
  // Deuterium's mass goes with the atom, not only with its type.
  EXPECT_NEAR(m.atoms[3].mass, 2.014, 0.001);
  EXPECT_EQ(m.atoms[2].mass, 0);
  EXPECT_EQ(m.atoms[1].bonds, (std::vector<int>{0, 2, 3}));
}

// The form is told by the content: a count line with a title, or a count alone followed by an
// atom line, is TINKER's; a count, a title line and element lines is a standard XYZ file.
TEST(Mm2Typing, FormatDetection) {
  EXPECT_TRUE(frontend::LooksLikeTinkerXyz("3 water\n1 O 0 0 0 6 2 3\n"));
  EXPECT_TRUE(frontend::LooksLikeTinkerXyz("3\n1 O 0 0 0 6 2 3\n"));
  EXPECT_TRUE(frontend::LooksLikeTinkerXyz("1\n1 Cl 0 0 0 12\n"));
  EXPECT_FALSE(frontend::LooksLikeTinkerXyz("3\nwater\nO 0 0 0\n"));
  EXPECT_FALSE(frontend::LooksLikeTinkerXyz("3\n1 2 3 4 5 6\nO 0 0 0\n"));
  EXPECT_FALSE(frontend::LooksLikeTinkerXyz("3\n\nO 0 0 0\n"));
  EXPECT_FALSE(frontend::LooksLikeTinkerXyz(""));
  // A word after the count of a standard file is that file's fault, not a TINKER title; a typed
  // file whose first atom line is wrong stays TINKER's, for its reader to name the line.
  EXPECT_FALSE(frontend::LooksLikeTinkerXyz("3 water\nwater\nO 0 0 0\n"));
  EXPECT_TRUE(frontend::LooksLikeTinkerXyz("3 water\n1 O 0 0 0 6 2 x\n2 H 0.757 0.586 0 21 1\n"));
  EXPECT_TRUE(frontend::LooksLikeTinkerXyz("3 water\n20.0 20.0 20.0 90.0 90.0 90.0\n1 O 0 0 0 6 2 3\n"));

  const std::string dir = testing_support::ScratchPath("mm2");
  {
    std::ofstream(dir + "/typed.dat") << "3  water\n1 O 0 0 0 6 2 3\n2 H 0.757 0.586 0 21 1\n3 H -0.757 0.586 0 21 1\n";
    std::ofstream(dir + "/plain.xyz") << "3\nwater\nO 0 0 0\nH 0.757 0.586 0\nH -0.757 0.586 0\n";
  }
  const InputMolecule typed = frontend::ReadMoleculeFile(dir + "/typed.dat");
  EXPECT_EQ(Types(typed), (std::vector<int>{6, 21, 21}));
  EXPECT_EQ(typed.atoms[0].bonds, (std::vector<int>{1, 2}));
  const InputMolecule plain = frontend::ReadMoleculeFile(dir + "/plain.xyz");
  EXPECT_EQ(Types(plain), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(plain.atoms[0].bonds.empty());

  // orlorun: MM2 takes both forms; a plain file is typed, a typed one keeps its types (here
  // deliberately not those the typer would pick) and bonds.
  std::ofstream(dir + "/odd.xyz") << "3 water\n1 O 0 0 0 6 2\n2 H 0.757 0.586 0 28 1\n3 H -0.757 0.586 0 5\n";
  for (const auto &[file, types] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"plain.xyz", {6, 21, 21}}, {"typed.dat", {6, 21, 21}}, {"odd.xyz", {6, 28, 5}}}) {
    SCOPED_TRACE(file);
    frontend::CommandLine cl = frontend::ParseCommandLine({"--method", "MM2", dir + "/" + file});
    frontend::ReadMolecules(cl);
    EXPECT_EQ(Types(cl.request.molecule), types);
    if (file == "odd.xyz") EXPECT_TRUE(cl.request.molecule.atoms[2].bonds.empty());
    else EXPECT_EQ(SortedBonds(cl.request.molecule)[0], (std::vector<int>{1, 2}));
  }
  // Other methods read standard XYZ files only and leave the types alone.
  frontend::CommandLine am1 = frontend::ParseCommandLine({"--method", "AM1", dir + "/plain.xyz"});
  frontend::ReadMolecules(am1);
  EXPECT_EQ(Types(am1.request.molecule), (std::vector<int>{0, 0, 0}));
  frontend::CommandLine am1Typed = frontend::ParseCommandLine({"--method", "AM1", dir + "/typed.dat"});
  EXPECT_THROW(frontend::ReadMolecules(am1Typed), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
