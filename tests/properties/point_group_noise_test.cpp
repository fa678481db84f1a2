// Point groups of molecules in random orientations with a little noise on every coordinate, as
// geometries from other programs and files with few decimals come: the group is the largest one
// whose symmetric geometry lies within 0.01 A of every atom, the same in angstrom and in bohr,
// and it is never lost to a stricter derived test nor kept beyond that distance.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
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

}  // namespace
