// Point groups of molecules in general orientations, the character tables' orthogonality, and
// the labels of normal modes of a model water.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

// Atoms turned by a general rotation and shifted.
std::vector<SymmetryAtom> Turned(const std::vector<Placed> &placed) {
  const double a = 0.7, b = -1.1, c = 2.3;
  const double Rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(c), -std::sin(c)}, {0, std::sin(c), std::cos(c)}};
  std::vector<SymmetryAtom> atoms;
  for (const Placed &p : placed) {
    const double *r = p.r;
    double t[3], u[3], v[3];
    for (int i = 0; i < 3; ++i) t[i] = Rz[i][0] * r[0] + Rz[i][1] * r[1] + Rz[i][2] * r[2];
    for (int i = 0; i < 3; ++i) u[i] = Ry[i][0] * t[0] + Ry[i][1] * t[1] + Ry[i][2] * t[2];
    for (int i = 0; i < 3; ++i) v[i] = Rx[i][0] * u[0] + Rx[i][1] * u[1] + Rx[i][2] * u[2];
    SymmetryAtom s;
    s.x = v[0] + 0.3, s.y = v[1] - 1.2, s.z = v[2] + 0.5;
    s.atnum = AtomicNumber(p.element);
    s.mass = s.atnum == 1 ? 1.008 : 2.0 * s.atnum;
    atoms.push_back(s);
  }
  return atoms;
}

// The fixed geometry of a molecule, turned and shifted.
std::vector<SymmetryAtom> Molecule(const std::string &name) { return Turned(Geometry(name)); }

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

// Molecules built for a group: three orbits of generic points (three elements) under the group's
// generators, so that no other operation maps them, turned and shifted as above. Linear and
// cubic groups come from real shapes: the spherical-top placement starts from the atom nearest
// the centre, which in these lies on a C3, C4 or C5 axis.
using M3 = std::array<std::array<double, 3>, 3>;

M3 Rz(int n, int k = 1) {
  const double a = 2 * 3.14159265358979323846 * k / n;
  return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
}
M3 Diag(double a, double b, double c) { return {{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }
M3 Sz(int n) {  // rotation by 2 pi / n about z, then the reflection in xy
  M3 m = Rz(n);
  m[2][2] = -1;
  return m;
}
const M3 kC2x = Diag(1, -1, -1), kSigmaH = Diag(1, 1, -1), kSigmaV = Diag(1, -1, 1), kInv = Diag(-1, -1, -1);

std::vector<Placed> Orbits(const std::vector<M3> &generators) {
  std::vector<Placed> out;
  // three orbits: two orbits of Ci or Cs are four points in one plane, which adds a symmetry
  const Placed seeds[3] = {{"C", {1.1, 0.37, 0.53}}, {"N", {1.9, -0.61, 1.17}}, {"O", {-0.45, 1.3, 0.8}}};
  for (const Placed &seed : seeds) {
    std::vector<Placed> orbit = {seed};
    for (size_t i = 0; i < orbit.size(); ++i)
      for (const M3 &g : generators) {
        Placed p{seed.element, {0, 0, 0}};
        for (int r = 0; r < 3; ++r) p.r[r] = g[r][0] * orbit[i].r[0] + g[r][1] * orbit[i].r[1] + g[r][2] * orbit[i].r[2];
        bool known = false;
        for (const Placed &q : orbit)
          known = known || std::hypot(q.r[0] - p.r[0], q.r[1] - p.r[1], q.r[2] - p.r[2]) < 1e-6;
        if (!known) orbit.push_back(p);
      }
    out.insert(out.end(), orbit.begin(), orbit.end());
  }
  return out;
}

// The icosahedral B12H12: B on the twelve vertices (0, +-1, +-phi) and their cyclic
// permutations at 1.7 A from the centre, H 1.2 A further out.
std::vector<Placed> Icosahedral() {
  const double phi = (1 + std::sqrt(5.0)) / 2, scale = 1.7 / std::sqrt(1 + phi * phi);
  std::vector<Placed> out;
  for (int axis = 0; axis < 3; ++axis)
    for (int s1 : {-1, 1})
      for (int s2 : {-1, 1}) {
        double v[3];
        v[axis] = 0, v[(axis + 1) % 3] = s1, v[(axis + 2) % 3] = s2 * phi;
        for (const auto &[el, r] : {std::pair<const char *, double>{"B", 1.7}, {"H", 2.9}}) {
          Placed p{el, {}};
          for (int k = 0; k < 3; ++k) p.r[k] = v[k] * scale * r / 1.7;
          out.push_back(p);
        }
      }
  return out;
}

struct BuiltCase {
  const char *name;
  const char *group;  // as the search names it, three characters
  std::vector<Placed> atoms;
};

const std::vector<BuiltCase> &BuiltCases() {
  static const std::vector<BuiltCase> cases = {
      {"HCN", "C*V", {{"H", {0, 0, -1.066}}, {"C", {0, 0, 0}}, {"N", {0, 0, 1.156}}}},
      {"CO2", "D*H", {{"O", {0, 0, -1.16}}, {"C", {0, 0, 0}}, {"O", {0, 0, 1.16}}}},
      {"Ci", "CI ", Orbits({kInv})},
      {"Cs", "CS ", Orbits({kSigmaH})},
      {"C2", "C2 ", Orbits({Rz(2)})},
      {"C2v", "C2V", Orbits({Rz(2), kSigmaV})},
      {"C2h", "C2H", Orbits({Rz(2), kSigmaH})},
      {"D2", "D2 ", Orbits({Rz(2), kC2x})},
      {"D2h", "D2H", Orbits({Rz(2), kC2x, kInv})},
      {"C3", "C3 ", Orbits({Rz(3)})},
      {"C4", "C4 ", Orbits({Rz(4)})},
      {"C5", "C5 ", Orbits({Rz(5)})},
      {"C6", "C6 ", Orbits({Rz(6)})},
      {"C3v", "C3V", Orbits({Rz(3), kSigmaV})},
      {"C4v", "C4V", Orbits({Rz(4), kSigmaV})},
      {"C5v", "C5V", Orbits({Rz(5), kSigmaV})},
      {"C6v", "C6V", Orbits({Rz(6), kSigmaV})},
      {"C3h", "C3H", Orbits({Rz(3), kSigmaH})},
      {"C4h", "C4H", Orbits({Rz(4), kSigmaH})},
      {"C5h", "C5H", Orbits({Rz(5), kSigmaH})},
      {"C6h", "C6H", Orbits({Rz(6), kSigmaH})},
      {"D3", "D3 ", Orbits({Rz(3), kC2x})},
      {"D4", "D4 ", Orbits({Rz(4), kC2x})},
      {"D5", "D5 ", Orbits({Rz(5), kC2x})},
      {"D6", "D6 ", Orbits({Rz(6), kC2x})},
      {"D3h", "D3H", Orbits({Rz(3), kC2x, kSigmaH})},
      {"D4h", "D4H", Orbits({Rz(4), kC2x, kSigmaH})},
      {"D5h", "D5H", Orbits({Rz(5), kC2x, kSigmaH})},
      {"D6h", "D6H", Orbits({Rz(6), kC2x, kSigmaH})},
      {"D2d", "D2D", Orbits({Sz(4), kC2x})},
      {"D3d", "D3D", Orbits({Rz(3), kC2x, kInv})},
      {"D4d", "D4D", Orbits({Sz(8), kC2x})},
      {"D5d", "D5D", Orbits({Rz(5), kC2x, kInv})},
      {"D6d", "D6D", Orbits({Sz(12), kC2x})},
      {"S4", "S4 ", Orbits({Sz(4)})},
      {"S6", "S6 ", Orbits({Sz(6)})},
      {"S8", "S8 ", Orbits({Sz(8)})},
      {"Oh", "OH ", {{"S", {0, 0, 0}}, {"F", {1.56, 0, 0}}, {"F", {-1.56, 0, 0}}, {"F", {0, 1.56, 0}},
                     {"F", {0, -1.56, 0}}, {"F", {0, 0, 1.56}}, {"F", {0, 0, -1.56}}}},
      {"Ih", "IH ", Icosahedral()},
  };
  return cases;
}

class BuiltGroups : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltGroups, FoundInAGeneralOrientation) {
  ResetSymmetryState();
  AtomCoord = Turned(GetParam().atoms);
  std::memcpy(MolSymmetry, "  ?", 4);
  SearchPointGroup();
  ASSERT_EQ(fMolSym, 1) << "mask " << ElementMask;
  EXPECT_EQ(std::string(MolSymmetry, 3), GetParam().group) << "mask " << ElementMask;
  FormOperationMatrices();
  EXPECT_EQ(iError, 0);
}

INSTANTIATE_TEST_SUITE_P(Groups, BuiltGroups, ::testing::ValuesIn(BuiltCases()),
                         [](const ::testing::TestParamInfo<BuiltCase> &i) { return std::string(i.param.name); });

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
