#include "semiempirical/scf/convergence_aids.hpp"

#include <cmath>
#include <vector>

#include "scf_fixture.hpp"

namespace {

class Aids : public OrbitalJob {};

TEST_F(Aids, SpeedConvergenceMeasuresDampsAndClamps) {
  SetOrbitals(2);
  // count 1: no damping limit, no extrapolation; the change is measured before anything.
  std::vector<double> P = {1.3, 0.2, 0.2, 0.7}, old1 = {1.0, 0.1, 0.1, 1.0}, old2 = {0.9, 1.1};
  double d = 0;
  SpeedConvergence(P.data(), old1.data(), old2.data(), 1, &d, 2);
  EXPECT_DOUBLE_EQ(d, 0.3);
  EXPECT_EQ(P, (std::vector<double>{1.3, 0.2, 0.2, 0.7}));
  EXPECT_EQ(old1, P);
  EXPECT_EQ(old2, (std::vector<double>{1.0, 1.0}));

  // count 4: a diagonal step of 0.3 becomes exactly 0.05.
  P = {1.3, 0.2, 0.2, 1.0};
  old1 = {1.0, 0.1, 0.1, 1.0};
  SpeedConvergence(P.data(), old1.data(), old2.data(), 4, &d, 2);
  EXPECT_DOUBLE_EQ(P[0], 1.05);
  EXPECT_EQ(P[1], 0.2);  // off-diagonal untouched without extrapolation

  // Clamping to [0, 2].
  P = {2.3, 0.0, 0.0, -0.2};
  old1 = {2.3, 0.0, 0.0, -0.2};
  old2 = {2.3, -0.2};
  SpeedConvergence(P.data(), old1.data(), old2.data(), 2, &d, 2);
  EXPECT_EQ(P[0], 2.0);
  EXPECT_EQ(P[3], 0.0);
  EXPECT_EQ(d, 0.0);
}

TEST_F(Aids, SpeedConvergenceExtrapolatesEveryThirdCall) {
  SetOrbitals(2);
  // A steady step: p - old1 = 0.1, old1 - old2 = 0.2 on the diagonal: S1 = 2 * 0.01,
  // S2 = 2 * 0.01, factor 1: the slab moves one more step.
  std::vector<double> P = {1.0, 0.3, 0.3, 0.5}, old1 = {0.9, 0.2, 0.2, 0.4}, old2 = {0.7, 0.2};
  double d = 0;
  SpeedConvergence(P.data(), old1.data(), old2.data(), 3, &d, 2);
  EXPECT_NEAR(d, 0.1, 1e-15);
  EXPECT_NEAR(P[0], 1.1, 1e-12);
  EXPECT_NEAR(P[1], 0.4, 1e-12);
  EXPECT_NEAR(P[3], 0.6, 1e-12);
  // An oscillating diagonal, steps +0.2 then -0.1 (ratio -1/2): the geometric series of the
  // steps to come sums to -0.1 * (-1/2) / (1 + 1/2) = +1/30, so the limit is 1.1 + 1/30. The
  // factor is 1/3 in size and negative, and the slab moves back by a third of its last step.
  P = {1.1, 0.3, 0.3, 0.6};
  old1 = {1.2, 0.2, 0.2, 0.7};
  old2 = {1.0, 0.5};
  SpeedConvergence(P.data(), old1.data(), old2.data(), 3, &d, 2);
  EXPECT_NEAR(d, 0.1, 1e-15);
  EXPECT_NEAR(P[0], 1.1 + 1.0 / 30.0, 1e-12);
  EXPECT_NEAR(P[3], 0.6 + 1.0 / 30.0, 1e-12);
  EXPECT_NEAR(P[1], 0.3 - 0.1 / 3.0, 1e-12);
  // Count 0 extrapolates too; a constant density has factor 0 and stays.
  std::vector<double> Q = {1.0, 0.3, 0.3, 0.5}, q1 = Q, q2 = {1.0, 0.5};
  SpeedConvergence(Q.data(), q1.data(), q2.data(), 0, &d, 2);
  EXPECT_EQ(Q, (std::vector<double>{1.0, 0.3, 0.3, 0.5}));
}

// The spin density of an unrestricted run: its size, scaled, removed, and seeded, the total
// density always kept.
TEST_F(Aids, SpinDensityScaledRemovedAndSeeded) {
  SetOrbitals(2);
  const std::vector<double> total = {1.2, 0.3, 0.3, 0.8};
  std::vector<double> a = {0.7, 0.2, 0.2, 0.3}, b = {0.5, 0.1, 0.1, 0.5};  // spin 0.2, 0.1, 0.1, -0.2
  EXPECT_NEAR(SpinNorm(a.data(), b.data()), std::sqrt(0.1), 1e-15);
  SetSpinDensity(a.data(), b.data(), total.data(), 0.1, 0);  // largest spin element 0.2 -> 0.1
  const std::vector<double> spin = {0.1, 0.05, 0.05, -0.1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i] + b[i], total[i], 1e-15);
    EXPECT_NEAR(a[i] - b[i], spin[i], 1e-15);
  }
  SetSpinDensity(a.data(), b.data(), total.data(), 0.0, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(SpinNorm(a.data(), b.data()), 0.0);
  SetSpinDensity(a.data(), b.data(), total.data(), 1e-4, 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i] + b[i], total[i], 1e-15);
  EXPECT_EQ(a[1] - b[1], 0.0);  // off the diagonal nothing
  EXPECT_GT(std::fabs(a[0] - b[0]), 0.0);
  EXPECT_LE(std::fabs(a[0] - b[0]), 1e-4);
  EXPECT_LE(std::fabs(a[3] - b[3]), 1e-4);
}

// After the rotations, C^T F C has no element between the occupied and the empty orbital.
TEST_F(Aids, SerialPseudoAnnihilatesTheCoupling) {
  SetOrbitals(2);
  for (double delta : {0.0, -1.5}) {
    SCOPED_TRACE(delta);
    const double a = -2.0, b = a - delta, f = 0.3;  // eps[0] - eps[1] = delta
    std::vector<double> F = {a, f, f, b}, C = Identity(2), ov(1), vo(2);
    const double eps[2] = {a, b};
    SerialPseudo(F.data(), C.data(), eps, ov.data(), vo.data(), 1);
    double coupling = 0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) coupling += C[i] * F[j * 2 + i] * C[2 + j];
    EXPECT_NEAR(coupling, 0.0, 1e-14);
    if (delta == 0.0) {
      EXPECT_NEAR(std::fabs(C[0]), std::sqrt(0.5), 1e-15);  // 45 degrees
    }
  }
  // Nothing to rotate: no occupied or no empty orbital, or all couplings zero.
  std::vector<double> F = {-1.0, 0.0, 0.0, 1.0}, C = Identity(2), ov(2), vo(2);
  const double eps[2] = {-1.0, 1.0};
  for (int nOcc : {0, 1, 2}) {
    SerialPseudo(F.data(), C.data(), eps, ov.data(), vo.data(), nOcc);
    EXPECT_EQ(C, Identity(2));
  }
}

}  // namespace
