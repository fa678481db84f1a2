// Point groups of molecules in random orientations with a little noise on every coordinate, as
// geometries from other programs and files with few decimals come: the group is the largest one
// whose symmetric geometry lies within 0.01 A of every atom, the same in angstrom and in bohr,
// and it is never lost to a stricter derived test nor kept beyond that distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/util/element_masses.hpp"
#include "properties/noisy_molecules.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/scf/scf_seams.hpp"

namespace {

constexpr double kBohrPerAngstrom = 1 / 0.52917725;

// The group the search gives the atoms (angstrom), with the coordinates in angstrom or in bohr;
// every class operation of the group must then carry the atoms into themselves.
std::string GroupOf(const std::vector<noisy::Atom> &atoms, bool bohr, int *error = nullptr) {
  ResetSymmetryState();
  const double f = bohr ? kBohrPerAngstrom : 1.0;
  SymmetryLengthScale = f;
  for (const noisy::Atom &a : atoms) {
    SymmetryAtom s;
    s.x = a.r[0] * f, s.y = a.r[1] * f, s.z = a.r[2] * f;
    s.atnum = noisy::AtomicNumber(a.element);
    s.mass = IsotopeMassOfSlot(s.atnum);
    AtomCoord.push_back(s);
  }
  std::memcpy(MolSymmetry, "  ?", 4);
  iError = 0;
  SearchPointGroup();
  if (!fMolSym) return "none";
  FormOperationMatrices();
  if (error) *error = iError;
  return std::string(MolSymmetry, 3);
}

TEST(NoisyPointGroups, IdealGeometriesHaveTheirGroups) {
  for (const noisy::Molecule &m : noisy::Molecules()) {
    int error = -1;
    EXPECT_EQ(GroupOf(m.atoms, false, &error), m.group) << m.name;
    EXPECT_EQ(error, 0) << m.name;
  }
}

// Each molecule at three noise levels, three orientations each, in angstrom and in bohr.
class NoisyMolecule : public ::testing::TestWithParam<noisy::Molecule> {};

TEST_P(NoisyMolecule, KeepsItsGroupUnderNoiseInEveryUnit) {
  const noisy::Molecule &m = GetParam();
  for (double noise : {0.001, 0.003, 0.006})
    for (uint32_t seed : {11u, 12u, 13u})
      for (bool bohr : {false, true}) {
        int error = -1;
        EXPECT_EQ(GroupOf(noisy::Perturbed(m.atoms, noise, seed), bohr, &error), m.group)
            << "noise " << noise << " seed " << seed << (bohr ? " bohr" : " angstrom");
        EXPECT_EQ(error, 0);
      }
}

INSTANTIATE_TEST_SUITE_P(Table, NoisyMolecule, ::testing::ValuesIn(noisy::Molecules()),
                         [](const ::testing::TestParamInfo<noisy::Molecule> &i) {
                           std::string name = i.param.name;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Square-planar ClF4- stretched into a rectangle: the F on x moved out by d, those on y moved in
// by d. Within 0.01 A of the square (d = 0.009) it is D4h, its second moments split by
// 8 m r d, near the largest split that atoms within 0.01 A can cause; beyond (d = 0.012) it is a
// rectangle, D2h. The same in angstrom and in bohr: a distance or second-moment tolerance taken
// in the wrong unit (1.89 or 3.57 times off) turns one of the four answers.
TEST(NoisyPointGroups, DistanceAndSecondMomentTolerancesAreTheSameInBothUnits) {
  for (const auto &[d, group] : {std::pair<double, const char *>{0.009, "D4H"}, {0.012, "D2H"}})
    for (bool bohr : {false, true}) {
      std::vector<noisy::Atom> atoms = {{"Cl", {0, 0, 0}},          {"F", {1.88 + d, 0, 0}}, {"F", {-1.88 - d, 0, 0}},
                                        {"F", {0, 1.88 - d, 0}}, {"F", {0, -1.88 + d, 0}}};
      EXPECT_EQ(GroupOf(noisy::Perturbed(atoms, 0.0, 5), bohr), group) << "d " << d << (bohr ? " bohr" : " angstrom");
    }
}

// Every atom moved by 0.009 A in a random direction keeps the group; moved by 0.03 A, it loses
// it (small molecules can hide such moves in a turn, a shift and a bond length of the whole).
TEST(NoisyPointGroups, KeptWithinTheDistanceAndLostBeyondIt) {
  for (const char *name : {"benzene", "CCl4", "PF5", "cubane", "diborane", "ClF4-", "dodecahedrane"}) {
    const noisy::Molecule *m = &noisy::Find(name);
    for (uint32_t seed : {21u, 22u})
      for (bool bohr : {false, true}) {
        EXPECT_EQ(GroupOf(noisy::Moved(m->atoms, 0.009, seed), bohr), m->group) << name << " " << seed;
        if (m->atoms.size() >= 8) {
          EXPECT_NE(GroupOf(noisy::Moved(m->atoms, 0.03, seed), bohr), m->group) << name << " " << seed;
        }
      }
  }
}

// A molecule without symmetry is C1, never an unnamed group.
TEST(NoisyPointGroups, NoSymmetryIsC1) {
  const std::vector<noisy::Atom> atoms = {{"C", {0, 0, 0}}, {"N", {1.4, 0.1, -0.2}}, {"O", {-0.3, 1.3, 0.4}},
                                          {"H", {0.2, -0.5, 1.0}}, {"F", {-1.1, -0.7, -0.6}}};
  EXPECT_EQ(GroupOf(noisy::Perturbed(atoms, 0.002, 3), false), "C1 ");
}


// Molecules made by closing a few seed atoms under the generators of their group, so that their
// symmetry is exact by construction.
const noisy::M3 kInversion = noisy::Diag(-1, -1, -1);

// Rotation by 2 pi / n about the axis a (Rodrigues' formula).
noisy::M3 Turn(std::array<double, 3> a, int n) {
  const double l = std::hypot(a[0], a[1], a[2]), t = 2 * 3.14159265358979323846 / n, c = std::cos(t), s = std::sin(t);
  for (double &x : a) x /= l;
  noisy::M3 r;
  const double k[3][3] = {{0, -a[2], a[1]}, {a[2], 0, -a[0]}, {-a[1], a[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0) + s * k[i][j] + (1 - c) * a[i] * a[j];
  return r;
}

const double kPhi = (1 + std::sqrt(5.0)) / 2;
std::vector<noisy::M3> Ih() { return {Turn({0, 1, kPhi}, 5), noisy::kC3d, kInversion}; }
std::vector<noisy::M3> Oh() { return {noisy::Rz(4), noisy::kC3d, kInversion}; }

// The points of a face-centred cubic lattice (cube edge a) within radius r of a lattice point.
std::vector<noisy::Atom> FccCluster(const char *element, double a, double r) {
  std::vector<noisy::Atom> out;
  const int m = static_cast<int>(2 * r / a) + 1;
  for (int i = -m; i <= m; ++i)
    for (int j = -m; j <= m; ++j)
      for (int k = -m; k <= m; ++k)
        if ((i + j + k) % 2 == 0 && std::hypot(i, j, k) * a / 2 <= r + 1e-9) out.push_back({element, {i * a / 2, j * a / 2, k * a / 2}});
  return out;
}

struct Shape {
  const char *name;
  std::vector<const char *> groups;  // any of these
  std::vector<noisy::Atom> atoms;
};

// Cages and clusters whose atoms nearest the centre lie on no C3, C4 or C5 axis, and groups
// the table lacks, which give the largest subgroup it holds (order 7 of D7h, 16 of D8h, 8 of Th).
const std::vector<Shape> &Shapes() {
  static const std::vector<Shape> all = [] {
    using noisy::Closure;
    const double h = 2.556 / std::sqrt(2.0);
    return std::vector<Shape>{
        {"C60", {"IH "}, Closure({{"C", {0, 0.7, 2.1 * kPhi}}}, Ih())},
        {"Ih240", {"IH "},
         Closure({{"C", {0, 1.4, 4.2 * kPhi}}, {"C", {1.1, 2.3, 6.2}}, {"C", {0, 2.0, 8.9}}}, Ih())},
        {"Cu13", {"OH "}, Closure({{"Cu", {0, 0, 0}}, {"Cu", {h, h, 0}}}, Oh())},
        {"Li12", {"OH "}, Closure({{"Li", {2.1, 2.1, 0}}}, Oh())},
        {"fcc_Ag", {"OH "}, FccCluster("Ag", 4.09, 11.5)},
        {"fcc_Ag_large", {"OH "}, FccCluster("Ag", 4.09, 20.5)},
        {"Th", {"D2H"},
         Closure({{"Ti", {0, 0, 0}}, {"N", {2.0, 0, 0}}, {"C", {2.6, 1.2, 0}}, {"H", {3.0, 1.3, 0.9}}},
                 {noisy::kC3d, noisy::Diag(-1, -1, 1), kInversion})},
        {"D7h", {"C7 "}, Closure({{"C", {1.61, 0, 0}}, {"H", {2.69, 0, 0}}}, {noisy::Rz(7), noisy::Diag(1, -1, 1)})},
        {"D8h", {"D4H", "D4D"},
         Closure({{"C", {1.83, 0, 0}}, {"H", {2.91, 0, 0}}}, {noisy::Rz(8), noisy::Diag(1, -1, 1)})},
        {"D8h_puckered", {"D4H", "D4D"},
         Closure({{"C", {1.83, 0, 0}}, {"H", {2.91, 0, 0.3}}},
                 {noisy::Rz(8), noisy::Diag(1, -1, 1), noisy::Diag(1, 1, -1)})},
    };
  }();
  return all;
}

TEST(NoisyPointGroups, CagesClustersAndGroupsBeyondTheTable) {
  for (const Shape &s : Shapes())
    for (double noise : {0.0, 0.002})
      for (bool bohr : {false, true}) {
        if (s.atoms.size() > 1000 && (noise > 0 || bohr)) continue;  // one turn of the large cluster
        int error = -1;
        const std::string found = GroupOf(noisy::Perturbed(s.atoms, noise, 41), bohr, &error);
        EXPECT_TRUE(std::find(s.groups.begin(), s.groups.end(), found) != s.groups.end())
            << s.name << " (" << s.atoms.size() << " atoms) noise " << noise << (bohr ? " bohr" : " angstrom") << ": "
            << found;
        EXPECT_EQ(error, 0) << s.name;
      }
}

// Molecules with two nearly equal second moments, S2n axes and linear ones, every atom moved by
// 0.005 or 0.009 A from the symmetric geometry: the group holds as stated and is kept.
TEST(NoisyPointGroups, KeptWithEveryAtomMovedWithinTheDistance) {
  using noisy::Closure;
  const std::vector<std::pair<const char *, std::vector<noisy::Atom>>> cases = {
      {"CS ", Closure({{"C", {0, 0, 0}}, {"O", {1.42, 0, 0}}, {"H", {1.73, 0.91, 0}}, {"H", {-0.36, -1.03, 0}},
                       {"H", {-0.36, 0.51, 0.89}}},
                      {noisy::Diag(1, 1, -1)})},
      {"S6 ", Closure({{"Te", {0, 0, 0}}, {"O", {1.91, 0, 0}}, {"H", {2.3, 0.85, 0.25}}}, {noisy::kC3d, kInversion})},
      {"D*H", {{"H", {0, 0, -1.66}}, {"C", {0, 0, -0.60}}, {"C", {0, 0, 0.60}}, {"H", {0, 0, 1.66}}}},
      {"C*V", {{"O", {0, 0, -1.16}}, {"C", {0, 0, 0}}, {"S", {0, 0, 1.56}}}},
      {"C2 ", Closure({{"O", {0, 0.74, 0}}, {"H", {0.85, 0.95, 0.30}}}, {noisy::Rz(2)})},
      {"C2 ", noisy::Find("hydrazine").atoms},
  };
  for (const auto &[group, atoms] : cases)
    for (double d : {0.005, 0.009})
      for (uint32_t seed : {31u, 32u, 33u})
        for (bool bohr : {false, true})
          EXPECT_EQ(GroupOf(noisy::Moved(atoms, d, seed), bohr), group)
              << atoms.size() << " atoms, moved " << d << " seed " << seed << (bohr ? " bohr" : " angstrom");
  // Uniform noise of 0.0055 A on each coordinate keeps every atom within 0.0095 A.
  for (uint32_t seed = 51; seed < 61; ++seed)
    EXPECT_EQ(GroupOf(noisy::Perturbed(noisy::Find("hydrazine").atoms, 0.0055, seed), false), "C2 ") << seed;
}

// Complexes whose three second moments are equal without a cubic group, and cubic ones: the
// moments name no axis, so the axes come from the atoms. A hexammine twisted into D3 (C3 along
// (1, 1, 1), C2 along (1, -1, 0), each NH3 turned 30 degrees about its Al-N bond); a D2d set of
// four N on a tetrahedron and eight H whose moments are equal by their height; an amide complex
// in T and an aqua complex in Th (D2 and D2h, the largest groups of the table within T and Th).
// Exact and with every atom moved by up to 0.009 A, in angstrom and in bohr.
TEST(NoisyPointGroups, ComplexesWithEqualSecondMoments) {
  using noisy::Closure;
  const noisy::M3 c2d = noisy::Matrix(0, -1, 0, -1, 0, 0, 0, 0, -1);  // C2 about (1, -1, 0)
  std::vector<noisy::Atom> ammine = {{"Al", {0, 0, 0}}, {"N", {2.0, 0, 0}}};
  for (int k = 0; k < 3; ++k) {
    const double t = noisy::Deg(30 + 120 * k);
    ammine.push_back({"H", {2.38, 0.95 * std::cos(t), 0.95 * std::sin(t)}});
  }
  const double p = 1.9, q = 0.5, r = std::sqrt((p * p + q * q) / 2);
  const std::vector<std::pair<const char *, std::vector<noisy::Atom>>> cases = {
      {"D3 ", Closure(ammine, {noisy::kC3d, c2d})},
      {"D2D", Closure({{"Al", {0, 0, 0}}, {"N", {1.2, 1.2, 1.2}}, {"H", {p, q, r}}}, {noisy::kS4, noisy::kSigmaD})},
      {"D2 ", Closure({{"Al", {0, 0, 0}}, {"N", {2.0, 0, 0}}, {"H", {2.4, 0.8, 0.3}}}, {noisy::kC3d, noisy::Diag(1, -1, -1)})},
      {"D2H", Closure({{"Al", {0, 0, 0}}, {"O", {1.9, 0, 0}}, {"H", {2.5, 0.78, 0}}},
                      {noisy::kC3d, noisy::Diag(-1, -1, 1), kInversion})},
  };
  for (const auto &[group, atoms] : cases) {
    double moment[3][3] = {};
    for (const noisy::Atom &a : atoms)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) moment[i][j] += IsotopeMassOfSlot(noisy::AtomicNumber(a.element)) * a.r[i] * a.r[j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ASSERT_NEAR(moment[i][j], i == j ? moment[0][0] : 0, 1e-9 * moment[0][0]) << group;
    for (bool bohr : {false, true}) {
      int error = -1;
      EXPECT_EQ(GroupOf(atoms, bohr, &error), group) << "exact" << (bohr ? " bohr" : " angstrom");
      EXPECT_EQ(error, 0) << group;
      for (double d : {0.002, 0.005, 0.009})
        for (uint32_t seed : {71u, 72u, 73u})
          EXPECT_EQ(GroupOf(noisy::Moved(atoms, d, seed), bohr), group)
              << "moved " << d << " seed " << seed << (bohr ? " bohr" : " angstrom");
    }
  }
}

}  // namespace
