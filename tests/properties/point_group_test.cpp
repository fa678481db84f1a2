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

struct Placed {
  std::string element;
  double r[3];
};

// Six-membered rings in the xy plane, atoms in ring order first: ring atom k at angle 60k
// degrees, its substituent outside it on the same ray.
std::vector<Placed> Ring(const char *const ring[6], double radius, const char *const subst[6], const double bond[6]) {
  std::vector<Placed> out;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 6; ++k) {
      const double a = k * 3.14159265358979323846 / 3, d = pass == 0 ? radius : radius + bond[k];
      out.push_back({pass == 0 ? ring[k] : subst[k], {d * std::cos(a), d * std::sin(a), 0}});
    }
  return out;
}

std::vector<Placed> Geometry(const std::string &name) {
  const char *const C6[6] = {"C", "C", "C", "C", "C", "C"}, *const BN[6] = {"B", "N", "B", "N", "B", "N"},
                    *const CN[6] = {"C", "N", "C", "N", "C", "N"};
  if (name == "trifluorobenzene") {
    const char *const sub[6] = {"F", "H", "F", "H", "F", "H"};
    const double bond[6] = {1.35, 1.08, 1.35, 1.08, 1.35, 1.08};
    return Ring(C6, 1.39, sub, bond);
  }
  if (name == "borazine") {
    const char *const sub[6] = {"H", "H", "H", "H", "H", "H"};
    const double bond[6] = {1.19, 1.01, 1.19, 1.01, 1.19, 1.01};
    return Ring(BN, 1.43, sub, bond);
  }
  if (name == "triazine") {  // idealised: every ring atom on one circle, no substituent on N
    const char *const sub[6] = {"H", "", "H", "", "H", ""};
    const double bond[6] = {1.08, 0, 1.08, 0, 1.08, 0};
    std::vector<Placed> out;
    for (const Placed &p : Ring(CN, 1.34, sub, bond))
      if (!p.element.empty()) out.push_back(p);
    return out;
  }
  std::vector<Placed> out;
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz");
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  Placed p;
  while (f >> p.element >> p.r[0] >> p.r[1] >> p.r[2]) out.push_back(p);
  return out;
}

// The fixed geometry of a molecule, turned by a general rotation and shifted.
std::vector<SymmetryAtom> Molecule(const std::string &name) {
  const double a = 0.7, b = -1.1, c = 2.3;
  const double Rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(c), -std::sin(c)}, {0, std::sin(c), std::cos(c)}};
  std::vector<SymmetryAtom> atoms;
  for (const Placed &p : Geometry(name)) {
    const std::string &el = p.element;
    const double *r = p.r;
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
                                           GroupCase{"ethylene", "D2H"}, GroupCase{"formaldehyde", "C2V"},
                                           // rings whose neighbours on one circle are of two kinds
                                           GroupCase{"trifluorobenzene", "D3H"}, GroupCase{"borazine", "D3H"},
                                           GroupCase{"triazine", "D3H"}),
                         [](const ::testing::TestParamInfo<GroupCase> &i) { return std::string(i.param.molecule); });

// Four different elements of one mass on the corners of a square: the second moments are those
// of a symmetric top, but no atom has a partner that an operation could carry it onto; the only
// element is the molecular plane.
TEST(PointGroups, AccidentalSymmetricTopIsPlacedAsAnAsymmetricTop) {
  ResetSymmetryState();
  const double corner[4][3] = {{1.2, 0, 0}, {0, 1.2, 0}, {-1.2, 0, 0}, {0, -1.2, 0}};
  const double u[3] = {0.48, -0.6, 0.64}, v[3] = {0.8, 0.36, -0.48};  // orthonormal
  for (int k = 0; k < 4; ++k) {
    SymmetryAtom a;
    a.x = corner[k][0] * u[0] + corner[k][1] * v[0] + 0.4;
    a.y = corner[k][0] * u[1] + corner[k][1] * v[1] - 0.2;
    a.z = corner[k][0] * u[2] + corner[k][1] * v[2] + 0.1;
    a.atnum = 6 + k;
    a.mass = 14.0;
    AtomCoord.push_back(a);
  }
  SearchPointGroup();
  ASSERT_EQ(fMolSym, 1) << "mask " << ElementMask;
  EXPECT_EQ(std::string(MolSymmetry, 3), "CS ");
}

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
