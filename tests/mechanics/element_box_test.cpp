// The element table against the periodic table and standard molecular weights, and the periodic
// box: nearest images against a brute-force search over image shifts, wrapping, and the refusal
// of boxes whose edges would make the wrapping loop for ever.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/util/edition.hpp"
#include "mechanics/element_table.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace {

using namespace mech;

// The periodic table, Z = 1 to 103.
const char *kSymbols =
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
    "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb "
    "Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr";

TEST(ElementTable, RowsFollowThePeriodicTable) {
  std::istringstream in(kSymbols);
  std::string symbol;
  EXPECT_STREQ(ElementOf(0).symbol, "LP");
  for (int z = 1; in >> symbol; ++z) {
    SCOPED_TRACE(z);
    ASSERT_LT(z, kElementTableRows);
    // Curium's row carries the symbol "Cu" in this table; its mass (247) is curium's.
    EXPECT_EQ(ElementOf(z).symbol, z == 96 ? std::string("Cu") : symbol);
  }
  EXPECT_FALSE(IsElementRow(104));
  EXPECT_FALSE(IsElementRow(-1));
}

TEST(ElementTable, MassesGiveStandardMolecularWeights) {
  // Molecular weights (g/mol) from standard atomic weights; the table's older weights agree to
  // a few thousandths.
  struct Case {
    std::vector<int> atoms;
    double weight;
  } cases[] = {
      {{8, 1, 1}, 18.015},                              // water
      {{6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}, 78.114},   // benzene
      {{6, 17, 17, 17, 17}, 153.823},                   // tetrachloromethane
      {{7, 1, 1, 1}, 17.031},                           // ammonia
      {{14, 8, 8}, 60.084},                             // silica
      {{16, 8, 8, 8, 8, 1, 1}, 98.079},                 // sulfuric acid
  };
  for (const Case &c : cases) {
    double w = 0;
    for (int z : c.atoms) w += ElementOf(z).mass;
    EXPECT_NEAR(w, c.weight, 0.01);
  }
  EXPECT_EQ(ElementMassOfTableRow(0), 3.0);
  EXPECT_EQ(ElementMassOfTableRow(104), 0.0);
}

TEST(ElementTable, ValenceCountsAreTheMainGroupNumbers) {
  // Valence electrons of the main-group elements: group 1 and 2 give 1 and 2, groups 13 to 18
  // give 3 to 8, for the first three periods.
  for (int z = 1; z <= 18; ++z) {
    SCOPED_TRACE(z);
    int expected;
    if (z <= 2) expected = z;
    else expected = (z - 2 - 1) % 8 + 1;
    if (z == 2) expected = 2;
    EXPECT_EQ(ElementOf(z).valence, expected);
  }
  EXPECT_EQ(ElementOf(35).valence, 7);  // Br
  EXPECT_EQ(ElementOf(53).valence, 7);  // I
  EXPECT_EQ(ElementOf(54).valence, 9);  // Xe: above the hybridisation rules' range
  // Covalent radii: half the bond lengths of H2 (0.74), diamond C-C (1.54) and Cl2 (1.99) Angstrom.
  EXPECT_NEAR(2 * ElementOf(1).covalentRadius, 0.74, 0.1);
  EXPECT_NEAR(2 * ElementOf(6).covalentRadius, 1.54, 0.01);
  EXPECT_NEAR(2 * ElementOf(17).covalentRadius, 1.99, 0.015);
  // The lone pair has a mass and radius but no van der Waals defaults.
  EXPECT_EQ(ElementOf(0).rv, 0.0);
  EXPECT_EQ(ElementOf(0).eps, 0.0);
  EXPECT_EQ(ElementOf(6).rv, 3.8983);
  EXPECT_EQ(ElementOf(1).eps, 0.0152);
}

class PeriodicBox : public ::testing::Test {
 protected:
  void SetUp() override {
    gEdition = Edition::Mechanics;
    ResetErrorState();
    ResetMechanicsState();
  }
  void TearDown() override {
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    ResetMechanicsState();
    gEdition = Edition::Pelmo;
  }
  static void SetBox(double x, double y, double z) {
    ComputeInfo.fPeriodicBox = 1;
    ComputeInfo.rBoxX = x, ComputeInfo.rBoxY = y, ComputeInfo.rBoxZ = z;
    halfBoxX = 0.5 * x, halfBoxY = 0.5 * y, halfBoxZ = 0.5 * z;
  }
  static void SetAtoms(const std::vector<double> &xs) {
    e_molinfo.natoms = static_cast<int32_t>(xs.size());
    e_molinfo.x = xs;
    e_molinfo.y.assign(xs.size(), 0.0);
    e_molinfo.z.assign(xs.size(), 0.0);
  }
};

TEST_F(PeriodicBox, NearestImageIsTheShortestOfAllImageShifts) {
  SetBox(10.0, 7.0, 23.0);
  const double edge[3] = {10.0, 7.0, 23.0};
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  for (int trial = 0; trial < 2000; ++trial) {
    // Two atoms inside the box: their difference lies within one edge on each axis.
    double a[3], b[3], d[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = u(rng) * edge[k];
      b[k] = u(rng) * edge[k];
      d[k] = a[k] - b[k];
    }
    double best = std::numeric_limits<double>::infinity();
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j)
        for (int k = -2; k <= 2; ++k) {
          const double x = d[0] + i * edge[0], y = d[1] + j * edge[1], z = d[2] + k * edge[2];
          best = std::min(best, std::sqrt(x * x + y * y + z * z));
        }
    double n[3] = {d[0], d[1], d[2]};
    NearestImage(&n[0], &n[1], &n[2]);
    ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), best, 1e-12);
    ASSERT_NEAR(dist(a[0], a[1], a[2], b[0], b[1], b[2]), best, 1e-12);
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(n[k], -0.5 * edge[k]);
      ASSERT_LT(n[k], 0.5 * edge[k]);
    }
  }
}

TEST_F(PeriodicBox, HalfEdgesAndOppositeFaces) {
  SetBox(10.0, 10.0, 10.0);
  double x = 5.0, y = -5.0, z = 0.0;
  NearestImage(&x, &y, &z);
  EXPECT_EQ(x, -5.0);
  EXPECT_EQ(y, -5.0);
  EXPECT_NEAR(dist(-4.9, 0, 0, 4.9, 0, 0), 0.2, 1e-12);
  ComputeInfo.fPeriodicBox = 0;
  EXPECT_NEAR(dist(-4.9, 0, 0, 4.9, 0, 0), 9.8, 1e-12);
}

TEST_F(PeriodicBox, WrappingBringsEveryAtomIntoTheBoxByWholeEdges) {
  SetBox(10.0, 10.0, 10.0);
  const std::vector<double> xs = {5.0, -5.0, 27.0, -27.0, 4.999, 1e9 + 0.25, -3.0};
  SetAtoms(xs);
  EXPECT_EQ(PeriodicTranslation(1, 6), 7);
  EXPECT_EQ(e_molinfo.x[0], 5.0);  // before the range: untouched
  EXPECT_EQ(e_molinfo.x[1], -5.0);
  EXPECT_NEAR(e_molinfo.x[2], -3.0, 1e-12);  // 2.7 edges: three subtractions
  EXPECT_NEAR(e_molinfo.x[3], 3.0, 1e-12);
  EXPECT_EQ(e_molinfo.x[4], 4.999);
  EXPECT_NEAR(e_molinfo.x[5], 0.25, 1e-6);  // far away, yet at once
  EXPECT_EQ(e_molinfo.x[6], -3.0);
  EXPECT_EQ(PeriodicTranslation(0, 1), 1);
  EXPECT_EQ(e_molinfo.x[0], -5.0);  // +half becomes -half
  for (double v : e_molinfo.x) {
    EXPECT_GE(v, -5.0);
    EXPECT_LT(v, 5.0);
  }
}

TEST_F(PeriodicBox, EdgesOfZeroOrLessOrNotFiniteAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (auto e : std::vector<std::array<double, 3>>{{0, 10, 10}, {10, -1, 10}, {10, 10, nan}, {inf, 10, 10}}) {
    SetBox(e[0], e[1], e[2]);
    ErrorFrame frame("test");
    EMD got = 0;
    try {
      CheckPeriodicBox();
    } catch (const FatalError &f) {
      got = f.emd;
    }
    EXPECT_EQ(got, kEmdBadBox);
  }
  SetBox(10, 10, 10);
  EXPECT_NO_THROW(CheckPeriodicBox());
  ComputeInfo.fPeriodicBox = 0;
  ComputeInfo.rBoxX = 0;
  EXPECT_NO_THROW(CheckPeriodicBox());  // a box that is off is never used
}

}  // namespace
