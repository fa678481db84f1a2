// The symmetry of an allowed transition by its dipole, against the character tables: the irreps
// of x, y and z in Cs, C2h, C2v and D2h, with the molecule turned away from the input axes so
// that the symmetry elements are found, not assumed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "frontend/transition_symmetry.hpp"

namespace {

// A rotation of 30 degrees about (1, 1, 1)/sqrt(3), applied to positions and dipoles alike.
void Turn(double v[3]) {
  const double a = M_PI / 6, c = std::cos(a), s = std::sin(a), k = 1 / std::sqrt(3.0);
  const double u[3] = {k, k, k};
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  for (int i = 0; i < 3; ++i) v[i] = v[i] * c + cr[i] * s + u[i] * dot * (1 - c);
}

frontend::InputMolecule Molecule(std::initializer_list<std::array<double, 4>> atoms) {
  frontend::InputMolecule m;
  for (const auto &a : atoms) {
    double p[3] = {a[1], a[2], a[3]};
    Turn(p);
    frontend::InputAtom at;
    at.z = static_cast<int>(a[0]);
    at.x = p[0];
    at.y = p[1];
    at.z_ = p[2];
    m.atoms.push_back(at);
  }
  return m;
}

std::string Label(const frontend::InputMolecule &m, const char *group, double x, double y, double z) {
  double d[3] = {x, y, z};
  Turn(d);
  return frontend::TransitionSymmetry(m, group, d);
}

}  // namespace

TEST(TransitionSymmetry, IrrepsOfTheDipoleAxesFollowTheCharacterTables) {
  // Formaldehyde in the yz plane, C=O along z (C2v): z A1, x (out of plane) B1, y B2.
  const frontend::InputMolecule form = Molecule({{6, 0, 0, 0}, {8, 0, 0, 1.22}, {1, 0, 0.94, -0.6}, {1, 0, -0.94, -0.6}});
  EXPECT_EQ(Label(form, "C2V", 0, 0, 1), "A1");
  EXPECT_EQ(Label(form, "C2V", 1, 0, 0), "B1");
  EXPECT_EQ(Label(form, "C2V", 0, 1, 0), "B2");
  // Ethylene in the yz plane, C=C along z (D2h): z B1u, y B2u, x B3u.
  const frontend::InputMolecule eth = Molecule({{6, 0, 0, 0.66}, {6, 0, 0, -0.66}, {1, 0, 0.92, 1.26}, {1, 0, -0.92, 1.26},
                                                {1, 0, 0.92, -1.26}, {1, 0, -0.92, -1.26}});
  EXPECT_EQ(Label(eth, "D2H", 0, 0, 1), "B1u");
  EXPECT_EQ(Label(eth, "D2H", 0, 1, 0), "B2u");
  EXPECT_EQ(Label(eth, "D2H", 1, 0, 0), "B3u");
  // Planar HOCl (Cs): in the plane A', normal to it A".
  const frontend::InputMolecule hocl = Molecule({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {17, -0.4, 1.6, 0}});
  EXPECT_EQ(Label(hocl, "CS", 1, 0, 0), "A'");
  EXPECT_EQ(Label(hocl, "CS", 0.6, 0.8, 0), "A'");
  EXPECT_EQ(Label(hocl, "CS", 0, 0, 1), "A\"");
  // trans-diazene in the xy plane (C2h, C2 along z): z Au, in the plane Bu.
  const frontend::InputMolecule n2h2 = Molecule({{7, 0.62, 0, 0}, {7, -0.62, 0, 0}, {1, 1.0, 0.95, 0}, {1, -1.0, -0.95, 0}});
  EXPECT_EQ(Label(n2h2, "C2H", 0, 0, 1), "Au");
  EXPECT_EQ(Label(n2h2, "C2H", 1, 0, 0), "Bu");
  // A molecule a little off its symmetry gives a dipole a little off its plane: 5 degrees off it
  // is still in it, as 5 degrees off an axis is along it.
  EXPECT_EQ(Label(hocl, "CS", 0.6, 0.8, 0.0875), "A'");
  EXPECT_EQ(Label(form, "C2V", 0.0875, 0, 1), "A1");
  // Not along a symmetry axis, no dipole, or a group without these conventions: not told.
  EXPECT_EQ(Label(form, "C2V", 1, 1, 0), "");
  EXPECT_EQ(Label(form, "C2V", 0, 0, 0), "");
  EXPECT_EQ(Label(form, "C3V", 0, 0, 1), "");
  EXPECT_EQ(Label(hocl, "CS", 0.6, 0.8, 0.5), "");
}

TEST(TransitionSymmetry, SaysWhyALabelIsNotTold) {
  const frontend::InputMolecule form = Molecule({{6, 0, 0, 0}, {8, 0, 0, 1.22}, {1, 0, 0.94, -0.6}, {1, 0, -0.94, -0.6}});
  const frontend::InputMolecule hocl = Molecule({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {17, -0.4, 1.6, 0}});
  const struct {
    const frontend::InputMolecule &m;
    const char *group;
    double dipole[3];
    const char *why;
  } cases[] = {
      {form, "C2V", {1, 1, 0}, "the transition dipole lies along none of the two-fold axes of C2V (within 8 degrees)"},
      {form, "C3V ", {0, 0, 1}, "told only in the groups C1, Ci, Cs, C2, C2h, C2v, D2 and D2h, not in C3V"},
      {hocl, "CS", {0, 1, 1}, "the transition dipole lies neither along nor normal to the symmetry axis of CS (within 8 degrees)"},
      {form, "D2H", {0, 0, 1}, "the symmetry elements of D2H were not found among the molecule's principal axes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.group);
    double d[3] = {c.dipole[0], c.dipole[1], c.dipole[2]};
    Turn(d);
    std::string why;
    EXPECT_EQ(frontend::TransitionSymmetry(c.m, c.group, d, &why), "");
    EXPECT_EQ(why, c.why);
  }
}
