// Coordinates, gradients and velocities: pieces of 682 atoms, the periodic-image rule, the
// bohr family's atom records, and zeros where no triple was computed.
#include "frame/sender_fixture.hpp"

using namespace sender_test;

namespace {

class SendGeometryTest : public SenderTest {};

TEST_F(SendGeometryTest, TriplesGoInPiecesOf682Atoms) {
  struct Case {
    int atoms;
    std::vector<size_t> pieces;
  };
  for (const Case &c : {Case{682, {16368}}, Case{683, {16368, 24}}, Case{1364, {16368, 16368}}, Case{2, {48}}}) {
    SCOPED_TRACE(c.atoms);
    TearDown();
    SetUp();
    std::vector<TestAtom> atoms(static_cast<size_t>(c.atoms));
    for (size_t i = 0; i < atoms.size(); ++i) atoms[i].x = static_cast<double>(i);
    Molecule(atoms);
    SendCoords();
    SendGradients();
    std::vector<frontend::Message> m = Results();
    ASSERT_EQ(m.size(), 2 * c.pieces.size());
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].type, MSG_DATA);
      EXPECT_EQ(m[i].body.size(), c.pieces[i % c.pieces.size()]);
    }
    std::vector<double> xyz = Doubles(Join(m, 0, c.pieces.size()));
    ASSERT_EQ(xyz.size(), 3 * atoms.size());
    EXPECT_EQ(xyz[3 * (atoms.size() - 1)], static_cast<double>(atoms.size() - 1));
  }
}

// A periodic box of edge 10 A, or none.
void Box(bool box) {
  ComputeInfo.fPeriodicBox = box ? 1 : 0;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 10.0;
  halfBoxX = halfBoxY = halfBoxZ = 5.0;
}

TEST_F(SendGeometryTest, PeriodicBoxSendsSinglyBondedAtomsBesideTheirNeighbour) {
  struct Case {
    const char *what;
    std::vector<TestAtom> atoms;
    bool box;
    std::vector<double> x;  // x sent for each atom
  };
  // A carbon with four neighbours (the other three far away in y) and a hydrogen bonded to it.
  auto methane = [](double xc, double xh) {
    return std::vector<TestAtom>{{6, xc, 0, 0, {1, 2, 3, 4}}, {1, xh, 0, 0, {0}}, {1, xc, 1, 0, {0}},
                                 {1, xc, -1, 0, {0}}, {1, xc, 0, 1, {0}}};
  };
  const Case cases[] = {
      {"across the boundary", methane(0.5, 9.5), true, {0.5, -0.5, 0.5, 0.5, 0.5}},
      {"inside the box", methane(5.0, 9.5), true, {5.0, 9.5, 5.0, 5.0, 5.0}},
      {"no periodic box", methane(0.5, 9.5), false, {0.5, 9.5, 0.5, 0.5, 0.5}},
      {"exactly half an edge", methane(0.5, 5.5), true, {0.5, -4.5, 0.5, 0.5, 0.5}},
      {"the neighbour across the low side", methane(9.5, 0.5), true, {9.5, 10.5, 9.5, 9.5, 9.5}},
      {"a pair bonded only to each other", {{1, 9.0, 0, 0, {1}}, {1, 1.0, 0, 0, {0}}}, true, {9.0, 11.0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Molecule(c.atoms);
    Box(c.box);
    SendCoords();
    std::vector<double> xyz = Doubles(Join(Results(), 0, 1));
    ASSERT_EQ(xyz.size(), 3 * c.x.size());
    for (size_t i = 0; i < c.x.size(); ++i) EXPECT_DOUBLE_EQ(xyz[3 * i], c.x[i]) << i;
    // The atom records are not moved.
    for (size_t i = 0; i < c.atoms.size(); ++i) EXPECT_DOUBLE_EQ(atom[i].x, c.atoms[i].x);
  }
}

TEST_F(SendGeometryTest, BohrFamilySendsAngstromAndKeepsItsRecordsInBohr) {
  for (int method : {2, 5}) {
    SCOPED_TRACE(method);
    TearDown();
    SetUp();
    Molecule({{8, 0, 0, 0}, {1, 1.0, 2.0, -3.0}}, {}, method);
    datom = {0, 0, 0, 1.889725985, 2.0, -3.0};  // the working coordinates of the set-up
    SendCoords();
    std::vector<double> xyz = Doubles(Join(Results(), 0, 1));
    const double f = method == 2 ? 0.52917725 : 1.0;
    EXPECT_DOUBLE_EQ(xyz[3], 1.889725985 * f);
    EXPECT_DOUBLE_EQ(xyz[5], -3.0 * f);
    EXPECT_DOUBLE_EQ(atom[1].x, 1.889725985);  // bohr again, or the NDDO geometry in A
    EXPECT_DOUBLE_EQ(atom[1].z, -3.0);
  }
}

TEST_F(SendGeometryTest, GradientsGoToTheirAtomsAndZerosElsewhere) {
  // Atom 2 is outside the quantum region; the task lists atom 3 before atom 1.
  Molecule({{8, 0, 0, 0}, {1, 1, 0, 0, {}, 1}, {1, 2, 0, 0}}, {3, 1});
  gradient = {3.0, 3.1, 3.2, 1.0, 1.1, 1.2};
  SendGradients();
  std::vector<double> g = Doubles(Join(Results(), 0, 1));
  const std::vector<double> want = {1.0, 1.1, 1.2, 0, 0, 0, 3.0, 3.1, 3.2};
  EXPECT_EQ(g, want);
}

TEST_F(SendGeometryTest, GradientBeforeAnySCFIsZeros) {
  Molecule({{8, 0, 0, 0}, {1, 1, 0, 0}});
  gradient = {};  // the method has no gradient array
  SendGradients();
  std::vector<double> g = Doubles(Join(Results(), 0, 1));
  EXPECT_EQ(g, std::vector<double>(6, 0.0));
}

TEST_F(SendGeometryTest, VelocitiesOfARangeOfTaskPositions) {
  Molecule({{6, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}}, {2, 3, 1});
  const double v[] = {7, 8, 9, 4, 5, 6};  // task positions 1 and 2 (0-based): atoms 3 and 1
  SendVelocity(1, 2, v);
  std::vector<double> got = Doubles(Join(Results(), 0, 1));
  const std::vector<double> want = {4, 5, 6, 0, 0, 0, 7, 8, 9};
  EXPECT_EQ(got, want);
}

}  // namespace
