// RemoveTurn: the part of a gradient along the rigid rotations of the molecule goes, its net force
// and every internal part stay; nothing goes where a turn of the molecule changes the energy.
#include <cmath>
#include <functional>
#include <random>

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

// NearestWithout against a brute-force search: every pattern of components held at a bound or
// free, each solved as an equality-constrained least-squares problem, the nearest feasible one
// kept. Random boxes around random points, one or two motions; the problems whose brute-force
// answer does not exist must give none.
std::optional<std::vector<double>> BruteNearest(const std::vector<double> &a, const std::vector<double> &lo,
                                                const std::vector<double> &hi,
                                                const std::vector<std::vector<double>> &motions) {
  const size_t n = a.size(), m = motions.size();
  std::optional<std::vector<double>> best;
  double bestDistance = HUGE_VAL;
  size_t patterns = 1;
  for (size_t k = 0; k < n; ++k) patterns *= 3;
  for (size_t p = 0; p < patterns; ++p) {
    // 0: free, 1: at lo, 2: at hi. Free components are a - M^T l with M_free M_free^T l = M x_fixed part.
    std::vector<int> state(n);
    for (size_t k = 0, q = p; k < n; ++k, q /= 3) state[k] = static_cast<int>(q % 3);
    std::vector<double> x(n);
    // Solve (sum over free k of M_ik M_jk) l_j = sum_k M_ik y_k with y = a on free, bound on fixed.
    double A[2][2] = {}, b[2] = {};
    for (size_t k = 0; k < n; ++k) {
      const double y = state[k] == 0 ? a[k] : state[k] == 1 ? lo[k] : hi[k];
      for (size_t i = 0; i < m; ++i) {
        b[i] += motions[i][k] * y;
        if (state[k] == 0)
          for (size_t j = 0; j < m; ++j) A[i][j] += motions[i][k] * motions[j][k];
      }
    }
    double l[2] = {0, 0};
    if (m == 1) {
      if (std::fabs(A[0][0]) < 1e-14) continue;
      l[0] = b[0] / A[0][0];
    } else {
      const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
      if (std::fabs(det) < 1e-14) continue;
      l[0] = (b[0] * A[1][1] - b[1] * A[0][1]) / det;
      l[1] = (A[0][0] * b[1] - A[1][0] * b[0]) / det;
    }
    bool ok = true;
    double distance = 0.0;
    for (size_t k = 0; k < n && ok; ++k) {
      x[k] = state[k] == 1 ? lo[k] : state[k] == 2 ? hi[k] : a[k] - l[0] * motions[0][k] - (m > 1 ? l[1] * motions[1][k] : 0.0);
      ok = x[k] >= lo[k] - 1e-12 && x[k] <= hi[k] + 1e-12;
      distance += (x[k] - a[k]) * (x[k] - a[k]);
    }
    for (size_t i = 0; i < m && ok; ++i) {
      double s = 0.0;
      for (size_t k = 0; k < n; ++k) s += motions[i][k] * x[k];
      ok = std::fabs(s) < 1e-9;
    }
    if (ok && distance < bestDistance) bestDistance = distance, best = x;
  }
  return best;
}

TEST(NearestWithout, IsTheNearestPointOfTheBoxWithoutTheMotions) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int found = 0, none = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const size_t n = 6, m = 1 + trial % 2;
    std::vector<double> a(n), lo(n), hi(n);
    std::vector<std::vector<double>> motions(m, std::vector<double>(n));
    for (size_t k = 0; k < n; ++k) {
      a[k] = 3 * u(random);
      const double c = a[k] + u(random), w = std::fabs(u(random));
      lo[k] = c - w, hi[k] = c + w;
      motions[0][k] = 1.0;  // a translation
      if (m > 1) motions[1][k] = u(random);
    }
    const std::optional<std::vector<double>> got = NearestWithout(a, lo, hi, motions);
    const std::optional<std::vector<double>> want = BruteNearest(a, lo, hi, motions);
    ASSERT_EQ(got.has_value(), want.has_value()) << "trial " << trial;
    if (!want) {
      ++none;
      continue;
    }
    ++found;
    for (size_t k = 0; k < n; ++k) EXPECT_NEAR((*got)[k], (*want)[k], 1e-6) << "trial " << trial << " element " << k;
  }
  // Both kinds of problem were met.
  EXPECT_GT(found, 20);
  EXPECT_GT(none, 20);
}

}  // namespace
