// The torsion term: energies of the MM2 reference molecules against Tinker, the textbook values of
// the Fourier series at chosen angles, and the first derivatives and 3x3 blocks against central
// differences on reference, distorted, near-planar and periodic geometries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mechanics/derivative_checks.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/term_fixture.hpp"
#include "mechanics/term_torsion.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "frame/scratch_dir.hpp"

namespace {

using mech_test::derivative_checks::CheckBlockColumn;
using mech_test::derivative_checks::Distort;
using mech_test::derivative_checks::First;
using mech_test::TermTest;

constexpr double kPi = 3.14159265358979323846;

class TorsionTest : public TermTest {
 protected:
  void TearDown() override {
    EndOutput();
    ComputeMode = 0;
    fLogging = 0;
    szLogPath[0] = 0;
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    mech::e_ddrive = {};
    TermTest::TearDown();
  }
  static double Energy() {
    double e = -1;
    mech::eomga(&e);
    return e;
  }
  // The torsion derivatives of the 0-based atom i, constants in derivative units.
  static mech::AtomDeriv Derivatives(int i) {
    mech::ToDerivativeUnits();
    mech::e_derivatives = {};
    mech::domga(i + 1);
    mech::ToFileUnits();
    return mech::e_derivatives;
  }
  // Every atom's gradient against central differences of the energy and its 3x3 block against
  // central differences of the gradient.
  void CheckDerivatives(const std::string &what, const std::function<double()> &energy = Energy) {
    const int n = mech::e_molinfo.natoms;
    for (int i = 0; i < n; ++i) {
      const mech::AtomDeriv d = Derivatives(i);
      for (int c = 0; c < 3; ++c) {
        const double fd = Difference(energy, i, c);
        EXPECT_NEAR(First(d, c), fd, 1e-6 * std::max(1.0, std::fabs(fd))) << what << " atom " << i + 1 << " c " << c;
        CheckBlockColumn(Derivatives, d, i, c, what);
      }
    }
  }
  // Four carbons a-b-c-d, b-c along x, with the dihedral a-b-c-d at `degrees`; the only torsion
  // gets the constants V1..V3 (kcal/mol).
  void SetUpChain(double V1, double V2, double V3, double degrees) {
    LoadMm2();
    frontend::InputMolecule m;
    m.title = "chain";
    for (int i = 0; i < 4; ++i) {
      frontend::InputAtom a;
      a.z = 6;
      a.type = 1;
      if (i > 0) a.bonds.push_back(i - 1);
      if (i < 3) a.bonds.push_back(i + 1);
      m.atoms.push_back(a);
    }
    ASSERT_EQ(SetUpMolecule(m), 0u);
    ASSERT_EQ(mech::e_torsion.numtors, 1);
    ASSERT_GE(mech::e_torsion.paramRow[0], 1);
    mech::e_torsion.V[static_cast<size_t>(mech::e_torsion.paramRow[0] - 1)] = {V1, V2, V3};
    SetDihedral(degrees);
  }
  static void SetDihedral(double degrees) {
    const double w = degrees * kPi / 180;
    const double pos[4][3] = {{-0.5, 1.4, 0}, {0, 0, 0}, {1.53, 0, 0}, {2.03, 1.4 * std::cos(w), 1.4 * std::sin(w)}};
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) Coord(i, c) = pos[i][c];
  }
};

// rTorsion of Tinker 'analyze' (MM2 parameters, key file mm2-terms.key: ring tables switched
// on, kit file mm2-reference.tsv), 8 decimals as printed.
struct TinkerTorsion {
  const char *molecule;
  double rTorsion;
};
constexpr TinkerTorsion kTinker[] = {
    {"n-butane", 0.00887524},           {"cyclohexane", 2.20044207}, {"acetone", -1.10099984},
    {"water", 0.0},                     {"1,2-dichloroethane", 0.50256564},
    {"cyclobutane", 7.51970055},
};

TEST_F(TorsionTest, ReferenceEnergiesMatchTinker) {
  for (const TinkerTorsion &t : kTinker) {
    SetUpReference(t.molecule);
    EXPECT_NEAR(Energy(), t.rTorsion, 2e-8) << t.molecule;
    mech::Cleanup();
  }
}

TEST_F(TorsionTest, FourierSeriesAtChosenAngles) {
  // Et = V1/2 (1 + cos w) + V2/2 (1 - cos 2w) + V3/2 (1 + cos 3w), evaluated by hand.
  struct Case {
    double V1, V2, V3, degrees, energy;
  } cases[] = {
      {1, 0, 0, 180, 0},   {1, 0, 0, 0, 1},     {1, 0, 0, 90, 0.5},   {0, 1, 0, 90, 1},
      {0, 1, 0, 0, 0},     {0, 1, 0, 180, 0},   {0, 0, 1, 60, 0},     {0, 0, 1, 0, 1},
      {0, 0, 2, 180, 0},   {0, 0, 2, 120, 2},   {2, 3, 4, 120, 2 * 0.25 + 3 * 0.75 + 4},
      {2, 3, 4, -120, 2 * 0.25 + 3 * 0.75 + 4},
  };
  for (const Case &c : cases) {
    SetUpChain(c.V1, c.V2, c.V3, c.degrees);
    EXPECT_NEAR(Energy(), c.energy, 1e-12) << c.V1 << " " << c.V2 << " " << c.V3 << " at " << c.degrees;
    mech::Cleanup();
  }
}

TEST_F(TorsionTest, MirrorImageHasTheSameEnergy) {
  // Gauche 1,2-dichloroethane is chiral; its mirror image has the same torsion energy.
  SetUpReference("1,2-dichloroethane");
  for (int i = 0; i < mech::e_molinfo.natoms; ++i) Coord(i, 0) = -Coord(i, 0);
  EXPECT_NEAR(Energy(), 0.50256564, 2e-8);
}

TEST_F(TorsionTest, SwitchFixedAtomsAndMissingConstants) {
  SetUpReference("n-butane");
  const double all = Energy();
  ASSERT_NEAR(all, 0.00887524, 2e-8);
  mech::fUseTorsion = 0;
  EXPECT_EQ(Energy(), 0.0);
  mech::fUseTorsion = 4;
  // Every atom fixed: no torsion is summed.
  for (int32_t &f : mech::e_molinfo.fixed) f = 1;
  EXPECT_EQ(Energy(), 0.0);
  // One free atom brings back the torsions it belongs to, and only those. With C2 free, the six
  // H-C3-C4-H torsions are left out; Tinker 'analyze D' prints each of them as 0.0004.
  mech::e_molinfo.fixed[1] = 0;
  EXPECT_NEAR(Energy(), all - 6 * 0.0004, 3e-4);
  // C2 and C3 together belong to all 27.
  mech::e_molinfo.fixed[2] = 0;
  EXPECT_NEAR(Energy(), all, 1e-15);
  // A torsion without constants adds nothing anywhere.
  for (int32_t &r : mech::e_torsion.paramRow) r = 0;
  for (int32_t &f : mech::e_molinfo.fixed) f = 0;
  EXPECT_EQ(Energy(), 0.0);
  const mech::AtomDeriv d = Derivatives(1);
  EXPECT_EQ(d.dx, 0.0);
  EXPECT_EQ(d.dxx, 0.0);
}

TEST_F(TorsionTest, TableOfTorsions) {
  SetUpReference("n-butane");
  // Batch mode: the log lines go to the batch text file.
  const std::string path = testing_support::ScratchFilePath("torsion_table.txt");
  std::snprintf(szLogPath, sizeof szLogPath, "%s", path.c_str());
  ComputeMode = 1;
  fLogging = 1;
  StartOutput();
  Energy();
  // Term off: no table. Every atom fixed but C1: only the torsions of C1 are listed.
  mech::fUseTorsion = 0;
  Energy();
  mech::fUseTorsion = 4;
  for (int32_t &f : mech::e_molinfo.fixed) f = 1;
  mech::e_molinfo.fixed[0] = 0;
  Energy();
  EndOutput();
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  // Three tables (the switched-off call writes none): 27 lines, then the 12 torsions of C1.
  std::istringstream lines(text);
  std::string line;
  std::vector<std::vector<std::pair<std::array<int, 4>, double>>> tables;
  int headers = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("Dihedral angles, torsional energy (Et) ( 27 angles)", 0) == 0) tables.emplace_back();
    if (line.rfind("Atoms ", 0) == 0) ++headers;
    std::array<int, 4> q;
    double degrees;
    if (std::sscanf(line.c_str(), "%*2c(%d)%*2c(%d)%*2c(%d)%*2c(%d)%lf", &q[0], &q[1], &q[2], &q[3], &degrees) == 5)
      tables.back().push_back({q, degrees});
  }
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(tables[0].size(), 27u);
  EXPECT_EQ(tables[1].size(), 12u);
  for (const auto &t : tables[1]) EXPECT_TRUE(t.first[0] == 1 || t.first[1] == 1 || t.first[2] == 1) << t.first[0];
  // The signed angles against Tinker 'analyze D' (MM2 parameters; kit file
  // mm2-reference-detail.tsv), each torsion in Tinker's atom order (reversal keeps the sign).
  const std::pair<std::array<int, 4>, double> tinker[] = {
      {{12, 2, 3, 4}, -58.5000},  {{12, 2, 3, 14}, 63.0000},   {{14, 3, 4, 8}, 58.5124},
      {{14, 3, 4, 9}, -61.4876},  {{14, 3, 4, 10}, 178.5124},  {{13, 3, 4, 8}, -58.5124},
      {{13, 3, 4, 9}, -178.5124}, {{13, 3, 4, 10}, 61.4876},   {{2, 3, 4, 9}, 60.0000},
      {{2, 3, 4, 10}, -60.0000},  {{11, 2, 3, 4}, 58.5000},    {{11, 2, 3, 13}, -63.0000},
      {{1, 2, 3, 13}, 58.5000},   {{1, 2, 3, 14}, -58.5000},   {{5, 1, 2, 11}, -58.5124},
      {{5, 1, 2, 12}, 58.5124},   {{6, 1, 2, 3}, 60.0000},     {{6, 1, 2, 11}, -178.5124},
      {{6, 1, 2, 12}, -61.4876},  {{7, 1, 2, 3}, -60.0000},    {{7, 1, 2, 11}, 61.4876},
      {{7, 1, 2, 12}, 178.5124},
  };
  for (const auto &[atoms, degrees] : tinker) {
    const std::array<int, 4> reversed = {atoms[3], atoms[2], atoms[1], atoms[0]};
    const auto it = std::find_if(tables[0].begin(), tables[0].end(),
                                 [&](const auto &t) { return t.first == atoms || t.first == reversed; });
    ASSERT_NE(it, tables[0].end()) << atoms[0] << "-" << atoms[1] << "-" << atoms[2] << "-" << atoms[3];
    EXPECT_NEAR(it->second, degrees, 6e-4) << atoms[0] << "-" << atoms[1] << "-" << atoms[2] << "-" << atoms[3];
  }
}

TEST_F(TorsionTest, DerivativesOfReferenceAndDistortedMolecules) {
  const char *molecules[] = {"n-butane", "cyclohexane", "acetone", "1,2-dichloroethane", "cyclobutane"};
  unsigned seed = 7;
  for (const char *m : molecules) {
    SetUpReference(m);
    CheckDerivatives(std::string(m) + " reference");
    Distort(seed++, 0.15);
    CheckDerivatives(std::string(m) + " distorted");
    mech::Cleanup();
  }
}

TEST_F(TorsionTest, DerivativesInAThreeMemberedRing) {
  // Cyclopropane (MM2 type 22 carbons): the chains that close the ring are no torsions, in the
  // list and in the derivatives alike.
  LoadMm2();
  frontend::InputMolecule m;
  m.title = "cyclopropane";
  const double r = 1.51 / std::sqrt(3.0);
  for (int k = 0; k < 3; ++k) {
    frontend::InputAtom c;
    c.z = 6, c.type = 22;
    c.x = r * std::cos(2 * kPi * k / 3), c.y = r * std::sin(2 * kPi * k / 3);
    c.bonds = {(k + 1) % 3, (k + 2) % 3, 3 + 2 * k, 4 + 2 * k};
    m.atoms.push_back(c);
  }
  for (int k = 0; k < 3; ++k)
    for (int side : {1, -1}) {
      frontend::InputAtom h;
      h.z = 1, h.type = 5;
      h.x = 1.5 * m.atoms[k].x, h.y = 1.5 * m.atoms[k].y, h.z_ = 0.9 * side;
      h.bonds = {k};
      m.atoms.push_back(h);
    }
  ASSERT_EQ(SetUpMolecule(m), 0u);
  // Per ring bond: four H-C-C-H and four H-C-C-C torsions.
  EXPECT_EQ(mech::e_torsion.numtors, 24);
  CheckDerivatives("cyclopropane");
  Distort(17, 0.15);
  CheckDerivatives("cyclopropane distorted");
}

TEST_F(TorsionTest, DerivativesNearPlanarTorsions) {
  // n-butane has exact 180 degree H-C-C-H and C-C-C-C torsions and acetone an exact 0 degree
  // O=C-C-H one; tiny displacements leave them within 0.01 degree of planarity.
  for (const char *m : {"n-butane", "acetone"}) {
    SetUpReference(m);
    Distort(11, 1e-4);
    CheckDerivatives(std::string(m) + " near planar");
    mech::Cleanup();
  }
  // A lone chain at and next to 0 and 180 degrees, with all three constants.
  for (double degrees : {0.0, 180.0, 1e-3, 179.999, -0.5, 180.5}) {
    SetUpChain(0.7, -1.3, 0.9, degrees);
    CheckDerivatives("chain at " + std::to_string(degrees));
    mech::Cleanup();
  }
}

TEST_F(TorsionTest, PeriodicBoxUsesNearestImages) {
  SetUpReference("n-butane");
  const double free = Energy();
  // A 7 A box with the molecule across its faces: every atom wrapped on its own.
  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 7.0;
  halfBoxX = halfBoxY = halfBoxZ = 3.5;
  for (int i = 0; i < mech::e_molinfo.natoms; ++i) {
    Coord(i, 0) += 1.9, Coord(i, 1) += 2.6, Coord(i, 2) += 3.2;
  }
  mech::PeriodicTranslation(0, mech::e_molinfo.natoms);
  EXPECT_NEAR(Energy(), free, 1e-12);
  Distort(5, 0.1);
  CheckDerivatives("n-butane in a box");
}

TEST_F(TorsionTest, CollinearAtomsGiveFiniteResults) {
  // a, b and c in a line: the energy takes cos w = 0, the derivatives skip the torsion.
  SetUpChain(1.0, 2.0, 3.0, 30);
  Coord(0, 0) = -1.0, Coord(0, 1) = 0, Coord(0, 2) = 0;
  EXPECT_NEAR(Energy(), 0.5 + 2.0 * 0.5 * (1 - std::cos(kPi)) + 1.5 * (1 + std::cos(1.5 * kPi)), 1e-12);
  for (int i = 0; i < 4; ++i) {
    const mech::AtomDeriv d = Derivatives(i);
    for (double v : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz}) EXPECT_TRUE(std::isfinite(v));
  }
  // All four atoms in one place.
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) Coord(i, c) = 1.0;
  EXPECT_TRUE(std::isfinite(Energy()));
  const mech::AtomDeriv d = Derivatives(2);
  EXPECT_EQ(d.dx, 0.0);
}

TEST_F(TorsionTest, TorconFindsEitherDirection) {
  SetUpReference("n-butane");
  int32_t row = -1;
  double V1 = -9, V2 = -9, V3 = -9;
  // Tinker's MM2 C-C-C-C row (1 1 1 1): V1 0.2, V2 0.27, V3 0.093.
  ASSERT_TRUE(mech::torcon(4, 3, 2, 1, &row, &V1, &V2, &V3));
  EXPECT_GE(row, 1);
  EXPECT_DOUBLE_EQ(V1, 0.2);
  EXPECT_DOUBLE_EQ(V2, 0.27);
  EXPECT_DOUBLE_EQ(V3, 0.093);
  int32_t row2 = -1;
  ASSERT_TRUE(mech::torcon(1, 2, 3, 4, &row2, &V1, &V2, &V3));
  EXPECT_EQ(row2, row);
  // Not a torsion of the list (1-2-3 is only an angle; 5-1-2-3 is, 1-5-... is not).
  const int32_t count = mech::e_torsion.numtors;
  EXPECT_FALSE(mech::torcon(1, 5, 2, 3, &row, &V1, &V2, &V3));
  EXPECT_FALSE(mech::torcon(0, 2, 3, 4, &row, &V1, &V2, &V3));
  EXPECT_EQ(mech::e_torsion.numtors, count);
  EXPECT_TRUE(mech::torcon(5, 1, 2, 3, &row, &V1, &V2, &V3));
}

TEST_F(TorsionTest, DrivenTorsionRows) {
  // A row of V1 >= 200 (halved: >= 100) is a driven torsion in the derivative pass,
  // 10 V1' (1 - cos(w - w0)) with w in [0, pi], w0 the first drive target for V1' <= 300 and
  // the second above; the energy table treats the row as an ordinary series.
  struct Case {
    double V1, target1, target2, degrees;
  } cases[] = {{250, 0.3, -0.8, 70}, {250, 0.0, 0.5, -110}, {700, 0.9, -0.4, 40}, {700, 0.2, -0.4, 150}};
  for (const Case &c : cases) {
    SetUpChain(c.V1, 0, 0, c.degrees);
    mech::e_ddrive.cos1 = c.target1;
    mech::e_ddrive.cos2 = c.target2;
    EXPECT_NEAR(Energy(), c.V1 / 2 * (1 + std::cos(c.degrees * kPi / 180)), 1e-12);
    const double half = c.V1 / 2;
    const double w0 = std::acos(half <= 300 ? c.target1 : c.target2);
    // The driven energy, with the dihedral measured here from the positions.
    const auto driven = [&] {
      double b[3][3];
      for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 3; ++x) b[k][x] = Coord(k + 1, x) - Coord(k, x);
      const double n1[3] = {b[0][1] * b[1][2] - b[0][2] * b[1][1], b[0][2] * b[1][0] - b[0][0] * b[1][2],
                            b[0][0] * b[1][1] - b[0][1] * b[1][0]};
      const double n2[3] = {b[1][1] * b[2][2] - b[1][2] * b[2][1], b[1][2] * b[2][0] - b[1][0] * b[2][2],
                            b[1][0] * b[2][1] - b[1][1] * b[2][0]};
      const double cw = (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) /
                        std::sqrt((n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]) *
                                  (n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]));
      return 10 * half * (1 - std::cos(std::acos(cw) - w0));
    };
    CheckDerivatives("driven " + std::to_string(c.V1), driven);
    mech::Cleanup();
  }
  // A target beyond [-1, 1] is clamped and written back.
  SetUpChain(250, 0, 0, 60);
  mech::e_ddrive.cos1 = 1.5;
  mech::e_ddrive.cos2 = -7;
  Derivatives(0);
  EXPECT_EQ(mech::e_ddrive.cos1, 1.0);
  EXPECT_EQ(mech::e_ddrive.cos2, -7.0);
}

}  // namespace
