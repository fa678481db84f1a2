// Restraints: energies of each kind against the textbook formula at known geometries, the
// dihedral sign against Tinker's, gradients against central differences of the energy, the 3x3
// blocks against central differences of the per-atom first derivatives, fixed atoms, and
// records that name atoms outside the molecule.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "mechanics/derivative_checks.hpp"
#include "mechanics/restraints.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace {

using mech_test::derivative_checks::CheckBlockColumn;
using mech_test::derivative_checks::Distort;
using mech_test::derivative_checks::First;
using mech_test::TermTest;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

class RestraintTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    SetUpReference("n-butane");
  }
  void TearDown() override {
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    TermTest::TearDown();
  }
  // Appends a record to the list of `list` (its own kind when -1).
  static void Add(int kind, std::initializer_list<int> atoms, double k, double target, int list = -1,
                  double y = 0, double z = 0) {
    RestraintRecord r;
    r.kind = kind;
    int i = 0;
    for (int a : atoms) r.atoms[i++] = a;
    r.rForceConstant = k;
    r.rTarget = target;
    r.rTargetY = y;
    r.rTargetZ = z;
    const size_t l = static_cast<size_t>(list < 0 ? kind : list);
    mech::preRestraint[l].push_back(r);
    mech::rgcNumRestraints[l] = static_cast<int32_t>(mech::preRestraint[l].size());
  }
  static void Place(int atom, double x, double y, double z) { Coord(atom, 0) = x, Coord(atom, 1) = y, Coord(atom, 2) = z; }
  // EDRestraint on a zero gradient and total; returns the energy it added.
  static double Run() {
    mech::gradient.assign(3 * static_cast<size_t>(mech::e_molinfo.natoms), 0.0);
    mech::e_results = {};
    mech::EDRestraint();
    return mech::e_results.rTotal;
  }
  static double G(int atom, int c) { return mech::gradient[3 * static_cast<size_t>(atom) + static_cast<size_t>(c)]; }
  static mech::AtomDeriv AtomBlock(int atom) {
    mech::e_derivatives = {};
    mech::AtomDRestraint(atom);
    return mech::e_derivatives;
  }
  // The gradient of every atom against central differences of the energy (zero for fixed
  // atoms), the per-atom first derivatives against the gradient, and the 3x3 blocks against
  // central differences of the per-atom first derivatives.
  void CheckDerivatives(const std::string &what) {
    const int n = mech::e_molinfo.natoms;
    Run();
    const std::vector<double> g = mech::gradient;
    for (int i = 0; i < n; ++i) {
      const bool fixed = mech::e_molinfo.fixed[static_cast<size_t>(i)] != 0;
      const mech::AtomDeriv d = AtomBlock(i);
      for (int c = 0; c < 3; ++c) {
        const double fd = Difference(Run, i, c);
        const double gi = g[3 * static_cast<size_t>(i) + static_cast<size_t>(c)];
        if (fixed) {
          EXPECT_EQ(gi, 0.0) << what << " fixed atom " << i;
          EXPECT_EQ(First(d, c), 0.0) << what << " fixed atom " << i;
          continue;
        }
        EXPECT_NEAR(gi, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << what << " atom " << i << " c " << c;
        EXPECT_NEAR(First(d, c), gi, 1e-10 * std::max(1.0, std::fabs(gi))) << what << " atom " << i << " c " << c;
        CheckBlockColumn(AtomBlock, d, i, c, what);
      }
    }
  }
  // Atoms 0 to 3 as a chain b-c along x whose dihedral 0-1-2-3 is `degrees`.
  static void PlaceChain(double degrees) {
    Place(0, -0.5, 1, 0);
    Place(1, 0, 0, 0);
    Place(2, 1.5, 0, 0);
    Place(3, 2, std::cos(degrees * kDeg), std::sin(degrees * kDeg));
  }
};

TEST_F(RestraintTest, EnergiesAtKnownGeometries) {
  // Distance: k 10, r0 1.5 at r 2.0: 10 * 0.5^2 = 2.5; the first atom's gradient points away
  // from the second with magnitude 2 k (r - r0) = 10.
  Place(0, 0, 0, 0);
  Place(1, 2, 0, 0);
  Add(kDistance, {0, 1}, 10, 1.5);
  EXPECT_NEAR(Run(), 2.5, 1e-14);
  EXPECT_NEAR(G(0, 0), -10, 1e-13);
  EXPECT_NEAR(G(1, 0), 10, 1e-13);
  EXPECT_EQ(G(0, 1), 0.0);
  mech::preRestraint = {};

  // Tether: k 5, the atom 1 A from the point (0.6, 0, 0.8): 5; gradient 2 k (x - p) = (-6, 0, -8).
  Add(kTether, {0}, 5, 0.6, -1, 0, 0.8);
  EXPECT_NEAR(Run(), 5.0, 1e-14);
  EXPECT_NEAR(G(0, 0), -6, 1e-13);
  EXPECT_NEAR(G(0, 2), -8, 1e-13);
  mech::preRestraint = {};

  // Angle: 90 degrees with target 100 degrees, k 2: 2 (pi/18)^2; moving the first end toward
  // the other arm closes the angle by 1 rad per A, so dE/dy = 2 k (-pi/18)(-1).
  Place(0, 1, 0, 0);
  Place(1, 0, 0, 0);
  Place(2, 0, 1, 0);
  Add(kAngle, {0, 1, 2}, 2, 100 * kDeg);
  EXPECT_NEAR(Run(), 2 * (kPi / 18) * (kPi / 18), 1e-14);
  EXPECT_NEAR(G(0, 1), 4 * kPi / 18, 1e-13);
  EXPECT_NEAR(G(0, 0), 0, 1e-13);
  mech::preRestraint = {};

  // At the target the energy and gradient vanish.
  Add(kAngle, {0, 1, 2}, 2, 90 * kDeg);
  EXPECT_NEAR(Run(), 0, 1e-28);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(G(0, c), 0, 1e-14);
  mech::preRestraint = {};

  // Torsion: phi -170 degrees, target +170 degrees: the difference is +20 degrees, not -340.
  PlaceChain(-170);
  Add(kTorsion, {0, 1, 2, 3}, 3, 170 * kDeg);
  EXPECT_NEAR(Run(), 3 * (20 * kDeg) * (20 * kDeg), 1e-12);
  mech::preRestraint = {};
  // And the other way round.
  PlaceChain(175);
  Add(kTorsion, {0, 1, 2, 3}, 3, -165 * kDeg);
  EXPECT_NEAR(Run(), 3 * (20 * kDeg) * (20 * kDeg), 1e-12);
}

TEST_F(RestraintTest, DihedralSignAgreesWithTinker) {
  // Signed dihedral angles of the n-butane reference printed by Tinker 'analyze D' (MM2
  // parameters, kit file mm2-reference-detail.tsv): a restraint aimed at the printed angle has
  // (almost) no energy; with the opposite sign it would have k (2 phi)^2.
  struct Case {
    int a, b, c, d;
    double degrees;
  } cases[] = {{12, 2, 3, 4, -58.5000}, {14, 3, 4, 8, 58.5124}, {13, 3, 4, 9, -178.5124},
               {11, 2, 3, 13, -63.0000}, {7, 1, 2, 11, 61.4876}};
  for (const Case &c : cases) {
    mech::preRestraint = {};
    Add(kTorsion, {c.a - 1, c.b - 1, c.c - 1, c.d - 1}, 1, c.degrees * kDeg);
    EXPECT_LT(Run(), 1e-11) << c.a << "-" << c.b << "-" << c.c << "-" << c.d;
  }
}

TEST_F(RestraintTest, DerivativesOfEveryKind) {
  // Several restraints sharing atoms, among them a torsion at exactly 180 degrees (C1-C2-C3-C4)
  // restrained towards +170 and towards -175 degrees, across the +-180 seam.
  Add(kTether, {0}, 3.0, 0.4, -1, -0.3, 0.5);
  Add(kTether, {5}, 1.5, -1.0, -1, 0.2, 0.1);
  Add(kDistance, {0, 3}, 4.0, 3.1);
  Add(kDistance, {4, 12}, 2.5, 4.0);
  Add(kAngle, {0, 1, 2}, 6.0, 100 * kDeg);
  Add(kAngle, {10, 1, 11}, 1.5, 115 * kDeg);
  Add(kTorsion, {0, 1, 2, 3}, 2.0, 170 * kDeg);
  Add(kTorsion, {0, 1, 2, 3}, 1.0, -175 * kDeg);
  Add(kTorsion, {11, 1, 2, 3}, 3.0, 20 * kDeg);
  Add(kTorsion, {4, 0, 1, 10}, 0.5, 0.0);
  CheckDerivatives("reference");
  Distort(3, 0.15);
  CheckDerivatives("distorted");
  Distort(4, 0.2);
  mech::e_molinfo.fixed[1] = 1;
  mech::e_molinfo.fixed[12] = 1;
  CheckDerivatives("distorted, atoms 2 and 13 fixed");
}

TEST_F(RestraintTest, NearPlanarAndSmallAngles) {
  // Dihedrals within a hair of 0 and 180 degrees, with targets 0, 180 and in between.
  for (double degrees : {0.0, 1e-6, -1e-4, 180.0, 179.9999, -179.99}) {
    for (double target : {0.0, 170.0, -90.0}) {
      // Half a turn from the target the energy has a ridge (the difference jumps from +pi to -pi).
      if (std::fabs(std::remainder(degrees - target, 360.0)) > 179) continue;
      mech::preRestraint = {};
      PlaceChain(degrees);
      Add(kTorsion, {0, 1, 2, 3}, 2.0, target * kDeg);
      CheckDerivatives("dihedral " + std::to_string(degrees) + " target " + std::to_string(target));
    }
  }
  // At exactly 180 degrees with a target of 170 the restraint pushes the end atoms out of the
  // plane: 2 k (10 degrees) |dphi/dz| = 2 * 2 * (pi/18) * 1 for the first atom (1 A from the axis).
  mech::preRestraint = {};
  PlaceChain(180);
  Add(kTorsion, {0, 1, 2, 3}, 2.0, 170 * kDeg);
  Run();
  EXPECT_NEAR(std::fabs(G(0, 2)), 4 * kPi / 18, 1e-12);
}

TEST_F(RestraintTest, FixedAtoms) {
  Add(kDistance, {0, 1}, 10, 1.0);
  Add(kTether, {1}, 5, 0, -1, 0, 0);
  mech::e_molinfo.fixed[1] = 1;
  const double e = Run();
  // The tether of a fixed atom adds nothing; the distance still does.
  EXPECT_NEAR(e, 10 * (1.53 - 1.0) * (1.53 - 1.0), 1e-12);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(G(1, c), 0.0);
  EXPECT_NEAR(G(0, 0), -2 * 10 * 0.53, 1e-12);
  const mech::AtomDeriv d = AtomBlock(1);
  EXPECT_EQ(d.dx, 0.0);
  EXPECT_EQ(d.dxx, 0.0);
  // A restraint whose atoms are all fixed adds nothing.
  mech::e_molinfo.fixed[0] = 1;
  EXPECT_EQ(Run(), 0.0);
}

TEST_F(RestraintTest, RecordsAreHandledByTheirOwnKindAndCheckedAtoms) {
  const int n = mech::e_molinfo.natoms;
  Place(0, 0, 0, 0);
  Place(1, 2, 0, 0);
  // A distance record in the tether list counts as a distance restraint.
  Add(kDistance, {0, 1}, 10, 1.5, kTether);
  // Records the routines must not evaluate: atoms outside the molecule, an atom named twice,
  // an unknown kind, constants that are not finite. A tether names one slot past the atoms.
  Add(kTether, {n}, 5, 0, -1, 0, 0);
  Add(kTether, {-1}, 5, 0, -1, 0, 0);
  Add(kDistance, {0, n}, 10, 1.5);
  Add(kAngle, {0, 1, -7}, 1, 1);
  Add(kTorsion, {0, 1, 2, 1 << 30}, 1, 1);
  Add(kTorsion, {0, 1, 2, 1}, 1, 1);
  Add(kDistance, {2, 2}, 1, 1);
  Add(7, {0, 1}, 1, 1, kDistance);
  Add(-1, {0, 1}, 1, 1, kDistance);
  // A torsion record in the tether list whose fourth atom only the torsion reads.
  Add(kTorsion, {0, 1, 2, n + 3}, 1, 1, kTether);
  Add(kAngle, {0, 1, 2}, std::nan(""), 1);
  Add(kTether, {3}, 1, 0, -1, std::numeric_limits<double>::infinity(), 0);
  const size_t size = mech::e_molinfo.x.size();
  EXPECT_NEAR(Run(), 2.5, 1e-14);
  EXPECT_NEAR(G(0, 0), -10, 1e-13);
  for (int i = 0; i < n; ++i) {
    const mech::AtomDeriv d = AtomBlock(i);
    EXPECT_TRUE(std::isfinite(d.dx) && std::isfinite(d.dxx));
  }
  EXPECT_EQ(mech::e_molinfo.x.size(), size);
  EXPECT_EQ(mech::e_molinfo.natoms, n);
  EXPECT_EQ(mech::e_molinfo.fixed.size(), static_cast<size_t>(n));
}

TEST_F(RestraintTest, DegenerateGeometriesStayFinite) {
  // A dihedral with three atoms in a line is undefined and adds nothing.
  Place(0, -1, 0, 0);
  Place(1, 0, 0, 0);
  Place(2, 1.5, 0, 0);
  Place(3, 2, 1, 0);
  Add(kTorsion, {0, 1, 2, 3}, 2, 1.0);
  EXPECT_EQ(Run(), 0.0);
  mech::preRestraint = {};
  // An angle of exactly 180 degrees is pi; the angle has no derivative there.
  Add(kAngle, {0, 1, 2}, 2, 100 * kDeg);
  EXPECT_NEAR(Run(), 2 * (80 * kDeg) * (80 * kDeg), 1e-12);
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(G(i, c)));
  mech::preRestraint = {};
  // Two atoms in one place: the distance restraint has r = 0.
  Place(1, -1, 0, 0);
  Add(kDistance, {0, 1}, 3, 1.5);
  EXPECT_NEAR(Run(), 3 * 1.5 * 1.5, 1e-14);
  const mech::AtomDeriv d = AtomBlock(0);
  for (double v : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dyy, d.dzz}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(RestraintTest, PeriodicBoxImagesTheTetherAndDistances) {
  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 10.0;
  halfBoxX = halfBoxY = halfBoxZ = 5.0;
  Place(0, 4.8, 0, 0);
  Place(1, -4.9, 0, 0);
  // The point at x = -4.8 is 0.4 A away through the face; the partner 0.3 A.
  Add(kTether, {0}, 2, -4.8, -1, 0, 0);
  Add(kDistance, {0, 1}, 1, 1.0);
  EXPECT_NEAR(Run(), 2 * 0.4 * 0.4 + 1 * 0.7 * 0.7, 1e-12);
  // The tether pulls the atom towards +x through the face (gradient -2 k 0.4); the partner's
  // image 0.3 A further along +x pushes it back (gradient +2 (1 - 0.3)).
  EXPECT_NEAR(G(0, 0), -2 * 2 * 0.4 + 2 * 0.7, 1e-12);
  Distort(9, 0.05);
  Add(kAngle, {0, 1, 2}, 1, 60 * kDeg);
  CheckDerivatives("periodic box");
}

TEST_F(RestraintTest, SecondDerivativesOfCosPhi) {
  // d2Phi against second central differences of cos(phi) computed here from the normals.
  Distort(21, 0.2);
  auto cosPhi = [] {
    double b[3][3];
    for (int k = 0; k < 3; ++k)
      for (int x = 0; x < 3; ++x) b[k][x] = Coord(k + 1, x) - Coord(k, x);
    auto cross = [](const double *u, const double *v, double *w) {
      w[0] = u[1] * v[2] - u[2] * v[1], w[1] = u[2] * v[0] - u[0] * v[2], w[2] = u[0] * v[1] - u[1] * v[0];
    };
    double n1[3], n2[3];
    cross(b[0], b[1], n1);
    cross(b[1], b[2], n2);
    const double d = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
    return d / std::sqrt((n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]) * (n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]));
  };
  for (int which = 0; which < 4; ++which) {
    mech::Vec3 r[3];
    for (int k = 0; k < 3; ++k)
      for (int x = 0; x < 3; ++x) r[k][static_cast<size_t>(x)] = Coord(k + 1, x) - Coord(k, x);
    double out[6];
    mech::d2Phi(which, out, r[0], r[1], r[2]);
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    const double h = 1e-4;
    for (int p = 0; p < 6; ++p) {
      const int a = pairs[p][0], b = pairs[p][1];
      double &qa = Coord(which, a);
      double &qb = Coord(which, b);
      const double a0 = qa, b0 = qb;
      double fd;
      if (a == b) {
        const double c0 = cosPhi();
        qa = a0 + h;
        const double cp = cosPhi();
        qa = a0 - h;
        const double cm = cosPhi();
        qa = a0;
        fd = (cp - 2 * c0 + cm) / (h * h);
      } else {
        double s = 0;
        for (int sa : {1, -1})
          for (int sb : {1, -1}) {
            qa = a0 + sa * h;
            qb = b0 + sb * h;
            s += sa * sb * cosPhi();
          }
        qa = a0, qb = b0;
        fd = s / (4 * h * h);
      }
      EXPECT_NEAR(out[p], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "atom " << which << " element " << p;
    }
  }
}

}  // namespace
