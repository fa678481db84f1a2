// RemoveTurn: the part of a gradient along the rigid rotations of the molecule goes, its net force
// and every internal part stay; nothing goes where a turn of the molecule changes the energy.
#include <functional>

#include "frame/sender_fixture.hpp"
#include "semiempirical/frame/gradient_balance.hpp"

using namespace sender_test;

namespace {

// Ammonia-like and off-centre: no symmetry that would hide a wrong rotation.
const std::vector<TestAtom> kMolecule = {{7, 0.3, -0.2, 0.1, {1, 2, 3}},
                                         {1, 1.3, -0.1, 0.2, {0}},
                                         {1, 0.0, 0.8, 0.3, {0}},
                                         {1, 0.1, -0.5, -0.9, {0}}};

// A gradient of three parts: a bond stretch N-H1 (no force, no torque), a translation t and the
// turn w x (r - centroid); written by hand, not from the function's normal equations.
struct Parts {
  std::vector<double> internal, turn;
};
Parts MakeParts(const std::vector<TestAtom> &m) {
  const double t[3] = {0.7, -1.1, 0.4}, w[3] = {2.0, -3.0, 5.0};
  double c[3] = {0, 0, 0};
  for (const TestAtom &a : m) c[0] += a.x / m.size(), c[1] += a.y / m.size(), c[2] += a.z_ / m.size();
  Parts p;
  p.internal.assign(3 * m.size(), 0.0);
  p.turn.assign(3 * m.size(), 0.0);
  const double b[3] = {m[1].x - m[0].x, m[1].y - m[0].y, m[1].z_ - m[0].z_};
  for (int k = 0; k < 3; ++k) p.internal[k] = -4.0 * b[k], p.internal[3 + k] = 4.0 * b[k];
  for (size_t i = 0; i < m.size(); ++i) {
    const double r[3] = {m[i].x - c[0], m[i].y - c[1], m[i].z_ - c[2]};
    const double wr[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0]};
    for (int k = 0; k < 3; ++k) {
      p.internal[3 * i + k] += t[k];
      p.turn[3 * i + k] = wr[k];
    }
  }
  return p;
}

class RemoveTurnTest : public SenderTest {};

TEST_F(RemoveTurnTest, LeavesTheInternalPartAndTheNetForce) {
  Molecule(kMolecule);
  const Parts p = MakeParts(kMolecule);
  std::vector<double> d(p.internal.size());
  for (size_t k = 0; k < d.size(); ++k) d[k] = p.internal[k] + p.turn[k];
  RemoveTurn(d);
  for (size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], p.internal[k], 1e-12) << "element " << k;

  // A gradient without a turn is left as it is.
  std::vector<double> still = p.internal;
  RemoveTurn(still);
  for (size_t k = 0; k < still.size(); ++k) EXPECT_NEAR(still[k], p.internal[k], 1e-12) << "element " << k;
}

// Where a turn of the molecule changes the energy, or the gradient does not cover the whole
// molecule, the turn is part of the gradient and stays.
TEST_F(RemoveTurnTest, KeepsTheTurnWhereTheEnergyDependsOnIt) {
  struct Case {
    const char *what;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"applied field", [] { QuantumInfo.rFieldStrength1 = 0.01, QuantumInfo.nFieldAxis1 = 1; }},
      {"magnetic field", [] { QuantumInfo.rMagneticField = 0.5; }},
      {"atom outside the quantum region", [this] {
         std::vector<TestAtom> m = kMolecule;
         m.push_back({18, 4, 0, 0, {}, 1});
         Molecule(m);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Molecule(kMolecule);
    c.set();
    const Parts p = MakeParts(kMolecule);
    std::vector<double> d(p.internal.size());
    for (size_t k = 0; k < d.size(); ++k) d[k] = p.internal[k] + p.turn[k];
    const std::vector<double> before = d;
    RemoveTurn(d);
    EXPECT_EQ(d, before);
  }
}

}  // namespace
