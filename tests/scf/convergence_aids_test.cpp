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
  // Count 0 extrapolates too; a constant density has factor 0 and stays.
  std::vector<double> Q = {1.0, 0.3, 0.3, 0.5}, q1 = Q, q2 = {1.0, 0.5};
  SpeedConvergence(Q.data(), q1.data(), q2.data(), 0, &d, 2);
  EXPECT_EQ(Q, (std::vector<double>{1.0, 0.3, 0.3, 0.5}));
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
