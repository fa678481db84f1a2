// Point groups of molecules in general orientations, the character tables' orthogonality, and
// the labels of normal modes of a model water.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/scf/scf_seams.hpp"

namespace {

int AtomicNumber(const std::string &s) {
  static const char *const names[] = {"H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl"};
  for (int k = 0; k < 17; ++k)
    if (s == names[k]) return k + 1;
  return 0;
}

// The fixed geometry of a molecule, turned by a general rotation and shifted.
std::vector<SymmetryAtom> Molecule(const std::string &name) {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz");
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  const double a = 0.7, b = -1.1, c = 2.3;
  const double Rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(c), -std::sin(c)}, {0, std::sin(c), std::cos(c)}};
  std::vector<SymmetryAtom> atoms;
  std::string el;
  double r[3];
  while (f >> el >> r[0] >> r[1] >> r[2]) {
    double t[3], u[3], v[3];
    for (int i = 0; i < 3; ++i) t[i] = Rz[i][0] * r[0] + Rz[i][1] * r[1] + Rz[i][2] * r[2];
    for (int i = 0; i < 3; ++i) u[i] = Ry[i][0] * t[0] + Ry[i][1] * t[1] + Ry[i][2] * t[2];
    for (int i = 0; i < 3; ++i) v[i] = Rx[i][0] * u[0] + Rx[i][1] * u[1] + Rx[i][2] * u[2];
    SymmetryAtom s;
    s.x = v[0] + 0.3, s.y = v[1] - 1.2, s.z = v[2] + 0.5;
    s.atnum = AtomicNumber(el);
    s.mass = s.atnum == 1 ? 1.008 : 2.0 * s.atnum;
    atoms.push_back(s);
  }
  return atoms;
}

struct GroupCase {
  const char *molecule;
  const char *group;
};

class PointGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(PointGroups, FoundInAGeneralOrientationAndEveryClassMapsTheAtoms) {
  ResetSymmetryState();
  AtomCoord = Molecule(GetParam().molecule);
  ASSERT_GT(AtomCoord.size(), 1u);
  const std::vector<SymmetryAtom> before = AtomCoord;
  std::memcpy(MolSymmetry, "  ?", 4);
  SearchPointGroup();
  ASSERT_EQ(fMolSym, 1) << "mask " << ElementMask;
  EXPECT_STREQ(std::string(MolSymmetry, 3).c_str(), GetParam().group);
  FormOperationMatrices();
  EXPECT_EQ(iError, 0);
  for (size_t i = 0; i < AtomCoord.size(); ++i) {
    EXPECT_NEAR(AtomCoord[i].x, before[i].x, 1e-9);
    EXPECT_NEAR(AtomCoord[i].z, before[i].z, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, PointGroups,
                         ::testing::Values(GroupCase{"water", "C2V"}, GroupCase{"ammonia", "C3V"},
                                           GroupCase{"methane", "TD "}, GroupCase{"benzene", "D6H"},
                                           GroupCase{"ethylene", "D2H"}, GroupCase{"formaldehyde", "C2V"}),
                         [](const ::testing::TestParamInfo<GroupCase> &i) { return std::string(i.param.molecule); });

TEST(PointGroupTable, CharactersAreOrthogonalWithTheClassSizes) {
  const std::vector<PointGroupEntry> &table = PointGroupTable();
  ASSERT_EQ(table.size(), 43u);
  for (size_t g = 0; g < table.size(); ++g) {
    if (g >= 41) continue;  // the linear groups' small tables are not character tables
    InitializePointGroups(table[g].mask);
    ASSERT_EQ(fMolSym, 1);
    const SymmetryInfo &s = Symmetry;
    ASSERT_EQ(s.nIrreps, static_cast<int>(table[g].labels.size()));
    // Complex pairs are stored summed: such a row has twice the norm of a real irrep, and only
    // tables without them have the squared dimensions adding up to the order.
    bool real = true;
    double dims = 0;
    for (int i = 0; i < s.nIrreps; ++i) {
      for (int j = 0; j < s.nIrreps; ++j) {
        double sum = 0;
        for (int c = 0; c < s.nClasses; ++c) sum += s.rows[c].nClassSize * s.rCharacter[c][i] * s.rCharacter[c][j];
        if (i != j) {
          EXPECT_NEAR(sum, 0.0, 1e-9) << table[g].name << " " << i << " " << j;
        } else if (std::fabs(sum - 2 * s.nOrder) < 1e-9) {
          real = false;
        } else {
          EXPECT_NEAR(sum, s.nOrder, 1e-9) << table[g].name << " " << i;
        }
      }
      dims += s.rCharacter[0][i] * s.rCharacter[0][i];
    }
    if (real) {
      EXPECT_NEAR(dims, s.nOrder, 1e-9) << table[g].name;
      EXPECT_EQ(s.nIrreps, s.nClasses) << table[g].name;
    }
  }
}

TEST(PointGroupTable, UnknownMaskLeavesTheGroup) {
  InitializePointGroups(0);
  ASSERT_EQ(fMolSym, 1);
  EXPECT_EQ(std::string(MolSymmetry, 2), "C1");
  iError = 0;
  InitializePointGroups(12);
  EXPECT_EQ(fMolSym, 0);
  EXPECT_EQ(iError, 2);
  InitializePointGroups(524415);
  EXPECT_EQ(Symmetry.nLinear, 2);
}

}  // namespace
