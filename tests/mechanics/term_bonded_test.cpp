// Stretch, bend, stretch-bend and out-of-plane terms: energies of the MM2 reference molecules
// against Tinker, derivatives against central differences (reference and distorted geometries,
// planar and pyramidal trigonal centres, the cubic switch), and the guards for straight angles,
// coincident atoms and inconsistent angle lists.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "mechanics/term_fixture.hpp"
#include "frame/scratch_dir.hpp"

namespace {

using mech_test::TermTest;

class BondedTermTest : public TermTest {
 protected:
  // Stretch, bend (with in-plane and out-of-plane bends) and stretch-bend energies, file units.
  struct Energies {
    double stretch = 0, bend = 0, stretchBend = 0;
  };
  static Energies Bonded() {
    Energies e;
    mech::estr(&e.stretch);
    mech::ebend(&e.bend, &e.stretchBend, 1);
    return e;
  }
  static double BondedSum() {
    const Energies e = Bonded();
    return e.stretch + e.bend + e.stretchBend;
  }
  // drang of the 0-based atom, run in derivative units with the cubic stretch on.
  static mech::AtomDeriv Drang(int i) {
    mech::ToDerivativeUnits();
    mech::e_ddv.cubic = 1.5 * mech::e_bond.cs;
    mech::e_derivatives = {};
    mech::drang(i);
    mech::ToFileUnits();
    return mech::e_derivatives;
  }
  static std::array<double, 3> Gradient(const mech::AtomDeriv &d) { return {d.dx, d.dy, d.dz}; }
  static std::array<double, 9> Block(const mech::AtomDeriv &d) {
    return {d.dxx, d.dxy, d.dxz, d.dxy, d.dyy, d.dyz, d.dxz, d.dyz, d.dzz};
  }
  static int Atoms() { return mech::e_molinfo.natoms; }

  // Every atom's drang gradient against central differences of the energy, and its 3x3 block
  // against central differences of the gradient.
  void CheckDerivatives(const std::string &label) {
    constexpr double h = 1e-5;
    for (int i = 0; i < Atoms(); ++i) {
      const mech::AtomDeriv d = Drang(i);
      const auto g = Gradient(d);
      const auto H = Block(d);
      for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(std::isfinite(g[c]));
        const double fd = Difference(BondedSum, i, c, h);
        EXPECT_NEAR(g[c], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << label << " atom " << i + 1 << " axis " << c;
        double &q = Coord(i, c);
        const double q0 = q;
        q = q0 + h;
        const auto gp = Gradient(Drang(i));
        q = q0 - h;
        const auto gm = Gradient(Drang(i));
        q = q0;
        for (int r = 0; r < 3; ++r) {
          const double fd2 = (gp[r] - gm[r]) / (2 * h);
          EXPECT_NEAR(H[r * 3 + c], fd2, 2e-5 * std::max(1.0, std::fabs(fd2)))
              << label << " atom " << i + 1 << " block " << r << c;
        }
      }
    }
  }

  // Moves every atom by a random vector of length 0.05 to 0.2 Angstrom.
  static void Distort(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dir(-1, 1), len(0.05, 0.2);
    for (int i = 0; i < Atoms(); ++i) {
      double v[3], n2 = 0;
      do {
        n2 = 0;
        for (double &x : v) x = dir(rng), n2 += x * x;
      } while (n2 < 1e-4 || n2 > 1);
      const double s = len(rng) / std::sqrt(n2);
      for (int c = 0; c < 3; ++c) Coord(i, c) += s * v[c];
    }
  }

  static double Distance(int i, int j) {
    double s = 0;
    for (int c = 0; c < 3; ++c) s += (Coord(i, c) - Coord(j, c)) * (Coord(i, c) - Coord(j, c));
    return std::sqrt(s);
  }
};

const char *const kMolecules[] = {"n-butane", "cyclohexane", "acetone", "water", "1,2-dichloroethane", "cyclobutane"};

// Tinker 'analyze' with the MM2 parameters (key file mm2-terms.key: no quartic stretch, ring
// tables on): stretch, angle bending (in-plane bends included; the out-of-plane bend is 0 at
// these geometries) and stretch-bend, kcal/mol. Water's stretch-bend is ours: MM2 has no
// stretch-bend for H(21)-O-H(21), this force field couples it with class 1 (0.12, both bonds).
struct ReferenceRow {
  const char *molecule;
  double stretch, bend, stretchBend;
};
constexpr ReferenceRow kTinker[] = {
    {"n-butane", 0.50541830, 0.26289261, 0.03618587},
    {"cyclohexane", 0.78029495, 0.28973285, 0.04395906},
    {"acetone", 0.34801255, 0.02673496, -0.00072771},
    {"water", 0.14825657, 0.00000351, 0.00018323},
    {"1,2-dichloroethane", 0.24412188, 0.27791661, -0.01968959},
    {"cyclobutane", 1.33218580, 22.08826006, -0.99820908},
};

TEST_F(BondedTermTest, ReferenceMoleculesMatchTinker) {
  for (const ReferenceRow &row : kTinker) {
    SCOPED_TRACE(row.molecule);
    TearDown();
    SetUp();
    SetUpReference(row.molecule);
    const std::vector<double> theta0 = mech::e_angle.theta0, Kb = mech::e_angle.Kb, Koop = mech::e_angle.Koop;
    // Self-converting path (the single point).
    const Energies e = Bonded();
    EXPECT_NEAR(e.stretch, row.stretch, 4e-6);
    EXPECT_NEAR(e.bend, row.bend, 4e-6);
    EXPECT_NEAR(e.stretchBend, row.stretchBend, 4e-6);
    // The constants are back in file units afterwards.
    for (size_t a = 0; a < theta0.size(); ++a) {
      EXPECT_NEAR(mech::e_angle.theta0[a], theta0[a], 1e-12 * theta0[a]);
      EXPECT_NEAR(mech::e_angle.Kb[a], Kb[a], 1e-12 * Kb[a]);
    }
    for (size_t r = 0; r < Koop.size(); ++r) EXPECT_NEAR(mech::e_angle.Koop[r], Koop[r], 1e-12 * Koop[r]);
    // The one-pass path, inside a derivative pass.
    mech::ToDerivativeUnits();
    double bend = 0, sb = 0;
    mech::ebend(&bend, &sb, 0);
    mech::ToFileUnits();
    EXPECT_NEAR(bend, e.bend, 1e-12);
    EXPECT_NEAR(sb, e.stretchBend, 1e-12);
  }
}

// Water's whole MM2 energy is stretch and bend. Tinker 'testgrad' (MM2, key file mm2-terms.key) at the
// reference geometry; MM2 has no stretch-bend for H(21)-O-H(21), so it is switched off here.
TEST_F(BondedTermTest, WaterGradientMatchesTinker) {
  SetUpReference("water");
  mech::e_angle.bendInfo[0].sbClass = 0;
  const double tinker[3][3] = {{0.00000000, -11.72006078, 0.00000000},
                               {7.60535681, 5.86003039, 0.00000000},
                               {-7.60535681, 5.86003039, 0.00000000}};
  for (int i = 0; i < 3; ++i) {
    const auto g = Gradient(Drang(i));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], tinker[i][c], 2e-6) << i + 1 << " " << c;
  }
}

TEST_F(BondedTermTest, DerivativesMatchDifferencesOnReferenceAndDistortedMolecules) {
  for (const char *molecule : kMolecules) {
    TearDown();
    SetUp();
    SetUpReference(molecule);
    CheckDerivatives(std::string(molecule) + " reference");
    for (unsigned seed : {11u, 29u}) {
      Distort(seed);
      CheckDerivatives(std::string(molecule) + " distorted " + std::to_string(seed));
    }
  }
}

// Bend energy of the three angles at acetone's carbonyl carbon (atom 1; O 2, methyl carbons 3
// and 4) in the trigonal form, from the geometry alone: h by the triple product, each
// out-of-plane angle as asin(|h|/R), each in-plane angle by the law of cosines on the projected
// triangle. Constants of the MM2 parameter file (Tinker mm2.prm): in-plane 1-3-7 Kb 0.46,
// 122.5 deg; 1-3-1 Kb 0.40, 116.6 deg; out-of-plane at type 3, 0.8 for types 1 and 7; energy
// 0.02191418 K d^2 (1 + 7e-8 d^4), d in degrees.
double AcetoneCentreBend(const std::function<double(int, int)> &coord) {
  auto sub = [&](int i, int j) {
    return std::array<double, 3>{coord(i, 0) - coord(j, 0), coord(i, 1) - coord(j, 1), coord(i, 2) - coord(j, 2)};
  };
  auto len = [](const std::array<double, 3> &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const auto a = sub(2, 1), b = sub(3, 1), c = sub(0, 1);  // from O: to C3, to C4, to the centre
  const std::array<double, 3> n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double h = std::fabs(n[0] * c[0] + n[1] * c[1] + n[2] * c[2]) / len(n);
  const double deg = 180 / std::numbers::pi;
  auto term = [](double K, double d) { return 0.02191418 * K * d * d * (1 + 7e-8 * d * d * d * d); };
  const int ring[3] = {1, 2, 3};  // O, C3, C4 (0-based)
  double p[3];
  double e = 0;
  for (int k = 0; k < 3; ++k) {
    const double R = len(sub(0, ring[k]));
    p[k] = std::sqrt(R * R - h * h);
    e += term(0.8, std::asin(h / R) * deg);
  }
  auto inPlane = [&](int k, int l) {
    const double d = len(sub(ring[k], ring[l]));
    return std::acos((p[k] * p[k] + p[l] * p[l] - d * d) / (2 * p[k] * p[l])) * deg;
  };
  e += term(0.46, inPlane(0, 1) - 122.5) + term(0.46, inPlane(0, 2) - 122.5) + term(0.40, inPlane(1, 2) - 116.6);
  return e;
}

TEST_F(BondedTermTest, AcetoneTrigonalCentrePlanarAndPyramidal) {
  SetUpReference("acetone");
  auto coord = [](int i, int c) { return Coord(i, c); };
  const double planar = Bonded().bend;
  const double planarCentre = AcetoneCentreBend(coord);
  // Moving only the oxygen out of the plane changes only the angles at the centre.
  for (double dz : {0.05, 0.25, -0.4}) {
    Coord(1, 2) = dz;
    EXPECT_NEAR(Bonded().bend - planar, AcetoneCentreBend(coord) - planarCentre, 1e-6) << dz;
    EXPECT_GT(Bonded().bend, planar);
    if (dz == 0.25) CheckDerivatives("acetone, oxygen out of plane");
  }
  Coord(1, 2) = 0;
  // The centre itself out of the plane of its neighbours.
  Coord(0, 2) = 0.1;
  CheckDerivatives("acetone, centre out of plane");
  Coord(0, 2) = -0.03;
  CheckDerivatives("acetone, centre slightly out of plane");
}

// Within 0.001 rad of the plane (1 - cos^2 below 1e-6) the out-of-plane angles keep their
// derivatives: the centre or one neighbour of acetone's carbonyl carbon just out of the plane
// (but beyond the 0.000015 A within which the centre counts as planar). Left out, the centre lost
// its whole restoring force there and no optimiser could settle a planar centre (the energy fell
// along the negative gradient by less than the gradient promised, down to the smallest step).
TEST_F(BondedTermTest, AcetoneTrigonalCentreJustOutOfPlane) {
  struct Case {
    int atom;  // 0-based: 0 the centre, 1 the oxygen
    double dz;
  } cases[] = {{0, 5e-4}, {0, -1e-4}, {0, 4e-5}, {1, 8e-4}, {1, -2e-4}};
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    SetUpReference("acetone");
    Coord(c.atom, 2) += c.dz;
    CheckDerivatives("acetone, atom " + std::to_string(c.atom + 1) + " moved by " + std::to_string(c.dz));
  }
}

// O-H of water (Tinker mm2.prm bond 6-21): Kr 4.6 mdyn/A, r0 0.942 A; cubic constant -2.0/A.
TEST_F(BondedTermTest, CubicStretchAndItsSwitch) {
  SetUpReference("water");
  const double other = 0.14825657 / 2;  // the untouched O-H bond (Tinker analyze)
  const double r = Distance(0, 1), u[3] = {Coord(1, 0) / r, Coord(1, 1) / r, Coord(1, 2) / r};
  auto setBond = [&](double R) {
    for (int c = 0; c < 3; ++c) Coord(1, c) = Coord(0, c) + R * u[c];
  };
  struct Case {
    double dr, factor;  // energy = 71.94 Kr dr^2 factor
  };
  for (const Case &k : {Case{-0.1, 1.2}, Case{0.1, 0.8}, Case{1.0, 1.0}, Case{-0.3, 1.6}}) {
    setBond(0.942 + k.dr);
    double e = 0;
    mech::estr(&e);
    EXPECT_NEAR(e, other + 71.94 * 4.6 * k.dr * k.dr * k.factor, 1e-6) << k.dr;
  }
  // Continuous at both ends of the switch (1/6 and 2/3 A), derivatives right inside it and beyond.
  for (double d : {1.0 / 6, 2.0 / 3}) {
    double lo = 0, hi = 0;
    setBond(0.942 + d - 1e-10);
    mech::estr(&lo);
    setBond(0.942 + d + 1e-10);
    mech::estr(&hi);
    EXPECT_NEAR(lo, hi, 2e-7) << d;
  }
  for (double d : {0.3, 0.5, 0.8}) {
    setBond(0.942 + d);
    CheckDerivatives("water, O-H stretched by " + std::to_string(d));
  }
  // Without the cubic constant the stretch is harmonic everywhere.
  mech::e_bond.cs = 0, mech::e_bond.csOn = mech::e_bond.csOff = 1e12;
  mech::e_bond.csInvRange3 = mech::e_bond.csOffLess3On = 1;
  setBond(0.942 + 0.3);
  double e = 0;
  mech::estr(&e);
  const double dr2 = Distance(0, 2) - 0.942;
  EXPECT_NEAR(e, 71.94 * 4.6 * (dr2 * dr2 + 0.09), 1e-9);
  CheckDerivatives("water, harmonic stretch");
}

TEST_F(BondedTermTest, StraightAndFoldedAnglesStayFinite) {
  SetUpReference("water");
  // H-O-H at 180 degrees exactly, then just short of it, then the two hydrogens on one spot.
  auto place = [](double angleDeg) {
    const double t = angleDeg * std::numbers::pi / 360;
    Coord(1, 0) = 0.9572 * std::sin(t), Coord(1, 1) = 0.9572 * std::cos(t), Coord(1, 2) = 0;
    Coord(2, 0) = -0.9572 * std::sin(t), Coord(2, 1) = 0.9572 * std::cos(t), Coord(2, 2) = 0;
  };
  for (double angle : {180.0, 0.0}) {
    place(angle);
    const Energies e = Bonded();
    // Kb 0.40 and 104.5 deg (Tinker mm2.prm 21-6-21), energy 0.02191418 K d^2 (1 + 7e-8 d^4).
    const double d = angle - 104.5, expected = 0.02191418 * 0.4 * d * d * (1 + 7e-8 * d * d * d * d);
    EXPECT_NEAR(e.bend, expected, 2e-7 * expected) << angle;
    EXPECT_TRUE(std::isfinite(e.stretchBend)) << angle;
    for (int i = 0; i < 3; ++i) {
      const mech::AtomDeriv g = Drang(i);
      for (double v : {g.dx, g.dy, g.dz, g.dxx, g.dxy, g.dxz, g.dyy, g.dyz, g.dzz})
        EXPECT_TRUE(std::isfinite(v)) << angle << " atom " << i + 1;
    }
  }
  place(179.0);
  CheckDerivatives("water at 179 degrees");
}

// An angle at (or within 1e-5 rad of) its ideal value still has the stretch-bend force of its
// stretched bonds and the bend's curvature: nothing is dropped near the ideal angle.
TEST_F(BondedTermTest, AngleAtItsIdealValueKeepsStretchBendAndCurvature) {
  SetUpReference("water");
  for (double offsetDeg : {0.0, 2e-4}) {
    const double t = (104.5 + offsetDeg) * std::numbers::pi / 360;  // ideal 104.5 deg (Tinker mm2.prm 21-6-21)
    Coord(1, 0) = 1.02 * std::sin(t), Coord(1, 1) = 1.02 * std::cos(t), Coord(1, 2) = 0;
    Coord(2, 0) = -0.99 * std::sin(t), Coord(2, 1) = 0.99 * std::cos(t), Coord(2, 2) = 0;
    CheckDerivatives("water at its ideal angle + " + std::to_string(offsetDeg) + " deg");
  }
}

TEST_F(BondedTermTest, CoincidentBondedAtomsAreRefused) {
  SetUpReference("water");
  for (int c = 0; c < 3; ++c) Coord(1, c) = Coord(0, c);
  // The stretch energy of a bond of no length is finite: 71.94 Kr r0^2 (1 + 2 r0).
  double e = 0;
  mech::estr(&e);
  EXPECT_NEAR(e, 0.14825657 / 2 + 71.94 * 4.6 * 0.942 * 0.942 * (1 + 2 * 0.942), 1e-6);
  // Its direction, and every angle at it, is not.
  for (int atom : {0, 1, 2}) {
    mech_test::gShown.clear();
    EXPECT_EQ(FatalOf([&] { Drang(atom); }), 0xf040u) << atom;
    mech::ToFileUnits();  // Drang's conversion was cut short by the error
    ASSERT_FALSE(mech_test::gShown.empty());
    EXPECT_EQ(mech_test::gShown.back(), "E:Two or more atoms are in the same position.");
  }
  const std::vector<double> theta0 = mech::e_angle.theta0;
  EXPECT_EQ(FatalOf([&] { Bonded(); }), 0xf040u);
  EXPECT_DOUBLE_EQ(mech::e_angle.theta0[0], theta0[0]);  // units restored on the way out
}

TEST_F(BondedTermTest, DegenerateTrigonalCentreStaysFinite) {
  SetUpReference("acetone");
  // Oxygen and both methyl carbons on one line through the centre: no plane.
  Coord(1, 0) = 0, Coord(1, 1) = 1.21, Coord(1, 2) = 0;
  Coord(2, 0) = 0, Coord(2, 1) = -1.51, Coord(2, 2) = 0.0;
  Coord(3, 0) = 0, Coord(3, 1) = 2.8, Coord(3, 2) = 0.0;
  const Energies e = Bonded();
  EXPECT_TRUE(std::isfinite(e.bend) && std::isfinite(e.stretchBend));
  for (int i = 0; i < Atoms(); ++i) {
    const mech::AtomDeriv g = Drang(i);
    for (double v : {g.dx, g.dy, g.dz, g.dxx, g.dxy, g.dxz, g.dyy, g.dyz, g.dzz}) EXPECT_TRUE(std::isfinite(v)) << i + 1;
  }
}

TEST_F(BondedTermTest, MissingAngleInTheListIsFatal) {
  // Angles at acetone's centre atom 1: 2-1-3, 2-1-4, 3-1-4. Moving the oxygen (atom 2) with the
  // centre out of plane looks up 2-1-3 first, then 3-1-4 (the in-plane angle opposite), then 2-1-4.
  struct Case {
    int end1, end2;
    const char *text;
  };
  for (const Case &k : {Case{2, 3, "drang: Unable to find bend constant for atom 1 for iatom-ia-ic"},
                        Case{3, 4, "drang: Unable to find bend constant for atom 1 for ic-ia-id"},
                        Case{2, 4, "drang: Unable to find bend constant for atom 1 for ia-ic-ia'"}}) {
    TearDown();
    SetUp();
    SetUpReference("acetone");
    Coord(1, 2) = 0.2;
    for (mech::AngleRecord &a : mech::e_angle.angles)
      if (a.centre == 1 && a.end1 == k.end1 && a.end2 == k.end2) a.centre = 9;
    mech_test::gShown.clear();
    EXPECT_EQ(FatalOf([&] { Drang(1); }), 0x1080u) << k.text;
    mech::ToFileUnits();
    ASSERT_FALSE(mech_test::gShown.empty());
    EXPECT_EQ(mech_test::gShown.back(), std::string("E:") + k.text);
  }
}

TEST_F(BondedTermTest, TablesOfTheSinglePointGoToTheLog) {
  SetUpReference("acetone");
  const std::string path = testing_support::ScratchFilePath("term_bonded_log.txt");
  std::snprintf(szLogPath, sizeof szLogPath, "%s", path.c_str());
  ComputeMode = 1;
  fLogging = 1;
  StartOutput();
  const Energies e = Bonded();
  EndOutput();
  ComputeMode = 0;
  fLogging = 0;
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  EXPECT_NEAR(e.bend, 0.02673496, 4e-6);
  // Tinker 'analyze D' (MM2): bond 1-2 at 1.2100 A, ideal 1.2080, 0.0031 kcal/mol (Kr 10.8 of
  // mm2.prm); in-plane angle 2-1-3 at 121.7 deg, ideal 122.5, 0.0065 (Kb 0.46); out-of-plane bend
  // of atom 4 at centre 1: 0 deg, 0.0000 (Koop 0.8).
  for (const char *line : {"C=(  1) - O=(  2)     1.2100    1.2080   10.8000    0.0031\n",
                           "  in-pln  2-  1-  3     121.700 122.500   0.460  0.0065\n",
                           "  out-pl  1-  4-  1       0.000           0.800  0.0000\n",
                           "Bond lengths and stretching energy (9 bonds)\n",
                           "Ksb(1) =   0.120   x-f-y  f = 1st row atom\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

TEST_F(BondedTermTest, TermsOfFixedAtomsOnlyAddNoEnergy) {
  SetUpReference("water");
  const Energies free = Bonded();
  mech::e_molinfo.fixed[0] = mech::e_molinfo.fixed[1] = 1;  // O and one H
  const Energies some = Bonded();
  EXPECT_NEAR(some.stretch, free.stretch / 2, 1e-12);  // only the bond to the free H
  EXPECT_NEAR(some.bend, free.bend, 1e-12);
  mech::e_molinfo.fixed[2] = 1;
  const Energies all = Bonded();
  EXPECT_EQ(all.stretch, 0);
  EXPECT_EQ(all.bend, 0);
  EXPECT_EQ(all.stretchBend, 0);
}

TEST_F(BondedTermTest, SwitchedOffTermsAddNothing) {
  SetUpReference("acetone");
  Distort(5);
  mech::fUseBond = 0;
  double e = 1;
  mech::estr(&e);
  EXPECT_EQ(e, 0);
  mech::AtomDeriv d = Drang(0);
  const double bendOnly = d.dx;
  mech::fUseAngle = 0;
  double b = 1, sb = 1;
  mech::ebend(&b, &sb, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(sb, 0);
  d = Drang(0);
  EXPECT_EQ(d.dx, 0);
  EXPECT_EQ(d.dzz, 0);
  EXPECT_NE(bendOnly, 0);
}

}  // namespace
