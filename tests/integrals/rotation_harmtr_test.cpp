// Real-harmonic rotation matrix and its derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "semiempirical/integrals/rotation.hpp"
#include "spd_test_support.hpp"

namespace {

// Tests the 9 x 9 matrix that expresses real s, p and d functions of a local frame, whose z axis
// lies along a pair, in molecular ones. Rows are local and columns molecular, in the order s, x,
// y, z, z2, xz, yz, x2-y2, xy. harmtr takes a unit vector, while dharmtr takes the pair vector
// with its length and adds the derivative matrices along x, y and z. Values are checked by
// hand-worked directions, orthogonality and quadratic forms, derivatives by central differences.
// The constant is sqrt(3)/2.
constexpr double r3h = 0.8660254037844386;

TEST(Harmtr, PlusZIsIdentityForEachLmax) {
  const double d[3] = {0.0, 0.0, 1.0};
  for (int lmax : {0, 1, 2}) {
    double T[81];
    harmtr(d, T, lmax);
    // The filled block has (lmax + 1)^2 rows; the rest of the 81 entries must be written as zero,
    // since T starts uninitialised.
    const int n = lmax == 0 ? 1 : lmax == 1 ? 4 : 9;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        EXPECT_EQ(T[i * 9 + j], (i == j && i < n) ? 1.0 : 0.0) << lmax << " " << i << " " << j;
  }
}

TEST(Harmtr, MinusZFlipsXZandTheOddDFunctions) {
  const double d[3] = {0.0, 0.0, -1.0};
  double T[81];
  harmtr(d, T, 2);
  // Pointing along -z is a half turn about y: x and z change sign and y does not. So xz keeps its
  // sign, while yz and xy flip.
  const double diag[9] = {1, -1, 1, -1, 1, 1, -1, 1, -1};
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) EXPECT_DOUBLE_EQ(T[i * 9 + j], i == j ? diag[i] : 0.0);
}

TEST(Harmtr, InPlaneDirection) {
  // Here cos(theta) = 0, cos(phi) = 0.6 and sin(phi) = 0.8, so local x points along -z and local y
  // is (-0.8, 0.6, 0).
  const double d[3] = {0.6, 0.8, 0.0};
  double T[81];
  harmtr(d, T, 2);
  const double px[3] = {0.0, 0.0, -1.0}, py[3] = {-0.8, 0.6, 0.0}, pz[3] = {0.6, 0.8, 0.0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(T[1 * 9 + 1 + k], px[k], 1e-15);
    EXPECT_NEAR(T[2 * 9 + 1 + k], py[k], 1e-15);
    EXPECT_NEAR(T[3 * 9 + 1 + k], pz[k], 1e-15);
  }
  // Expanding (3z'^2 - r^2)/2 with z' = 0.6x + 0.8y gives -1/2 on z2, sqrt(3)/2 (0.36 - 0.64) on
  // x2-y2 and sqrt(3) * 0.48 on xy.
  const double z2row[5] = {-0.5, 0.0, 0.0, r3h * (0.36 - 0.64), r3h * 0.96};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(T[4 * 9 + 4 + k], z2row[k], 1e-15) << k;
}

TEST(Harmtr, NearAxisCountsAsAxial) {
  const double z = 1.0 - 1e-12;  // 1 - z^2 is about 2e-12, below 1e-10
  // The x component is about 1.4e-6, yet the x-z entries below must be exactly zero.
  const double d[3] = {std::sqrt(1.0 - z * z), 0.0, z};
  double T[81];
  harmtr(d, T, 1);
  EXPECT_EQ(T[1 * 9 + 1], z);  // cos(theta) cos(phi) with sin(theta) = 0, cos(phi) = 1
  EXPECT_EQ(T[1 * 9 + 3], 0.0);
  EXPECT_EQ(T[3 * 9 + 1], 0.0);
  EXPECT_EQ(T[3 * 9 + 3], z);
  EXPECT_EQ(T[2 * 9 + 2], 1.0);
}

TEST(Harmtr, LowerLmaxLeavesHigherBlocksZero) {
  const double d[3] = {0.48, -0.6, 0.64};
  double T[81];
  harmtr(d, T, 1);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      if (i >= 4 || j >= 4) {
        EXPECT_EQ(T[i * 9 + j], 0.0);
      }
  // T still holds the p block of the previous call, so this also shows that harmtr clears what a
  // lower lmax does not use.
  harmtr(d, T, 0);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(T[i], i == 0 ? 1.0 : 0.0);
}

TEST(Harmtr, OrthogonalForRandomDirections) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 203; ++trial) {
    double d[3], T[81];
    spdtest::RandomUnit(gen, d);
    if (trial >= 200) {  // close to the axis, where sin(theta) is small
      // These give sin^2(theta) of about 5e-8, 4.5e-9 and 2e-5 near -z: small, but above the 1e-10
      // below which a direction counts as axial.
      const double e = trial == 200 ? 1e-4 : trial == 201 ? 3e-5 : 2e-3;
      const double n = std::sqrt(e * e + 4 * e * e + 1.0);
      d[0] = e / n, d[1] = -2 * e / n, d[2] = -1.0 / n;
    }
    harmtr(d, T, 2);
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        double s = 0.0;
        for (int k = 0; k < 9; ++k) s += T[i * 9 + k] * T[j * 9 + k];
        ASSERT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << trial << " " << i << " " << j;
      }
    // The local z axis is the direction itself.
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(T[3 * 9 + 1 + k], d[k], 1e-15);
  }
}

// A d function rotates like the quadratic form it names: check the z2 row against a direct
// evaluation of 3z'^2 - r^2 in the molecular frame.
TEST(Harmtr, DRowsMatchRotatedQuadratics) {
  std::mt19937 gen(5);
  for (int trial = 0; trial < 20; ++trial) {
    double d[3], T[81];
    spdtest::RandomUnit(gen, d);
    harmtr(d, T, 2);
    // Rows 1 to 3, columns 1 to 3 of T are the local axes in molecular coordinates.
    const double *ex = T + 9 + 1, *ey = T + 18 + 1, *ez = T + 27 + 1;  // local axes
    // Normalised real d functions as quadratic forms Q (3 x 3, symmetric) in molecular xyz.
    auto quad = [](int f, const double *a, const double *b, const double *c, double Q[3][3]) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          switch (f) {
            // Dividing by 2 sqrt(3) gives diag(-1, -1, 2) a sum of squares of 1/2, the same as the
            // four other forms. With unequal norms T could not carry one set into the other
            // without extra factors.
            case 0: Q[i][j] = (3.0 * c[i] * c[j] - (i == j)) / (2.0 * r3h * 2.0); break;  // z2
            case 1: Q[i][j] = (a[i] * c[j] + c[i] * a[j]) / 2.0; break;                    // xz
            case 2: Q[i][j] = (b[i] * c[j] + c[i] * b[j]) / 2.0; break;                    // yz
            case 3: Q[i][j] = (a[i] * a[j] - b[i] * b[j]) / 2.0; break;                    // x2-y2
            default: Q[i][j] = (a[i] * b[j] + b[i] * a[j]) / 2.0; break;                   // xy
          }
        }
    };
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    for (int f = 0; f < 5; ++f) {
      double Ql[3][3];
      quad(f, ex, ey, ez, Ql);
      // Qm sums the molecular forms weighted by row f of the d block; it must equal the form built
      // directly on the local axes.
      double Qm[3][3] = {};
      for (int g2 = 0; g2 < 5; ++g2) {
        double Qg[3][3];
        quad(g2, X, Y, Z, Qg);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) Qm[i][j] += T[(4 + f) * 9 + 4 + g2] * Qg[i][j];
      }
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ASSERT_NEAR(Qm[i][j], Ql[i][j], 1e-14) << f;
    }
  }
}

TEST(Dharmtr, LowLmaxAndAxialCases) {
  double T[81], Tx[81], Ty[81], Tz[81];
  const double p0[3] = {0.3, -0.4, 1.2};
  dharmtr(p0, std::sqrt(0.09 + 0.16 + 1.44), T, Tx, Ty, Tz, 0);
  for (int i = 0; i < 81; ++i) {
    EXPECT_EQ(T[i], i == 0 ? 1.0 : 0.0);
    EXPECT_EQ(Tx[i], 0.0);
    EXPECT_EQ(Ty[i], 0.0);
    EXPECT_EQ(Tz[i], 0.0);
  }
  // The output arrays are reused, and entries beyond the p block must again be zero.
  dharmtr(p0, std::sqrt(0.09 + 0.16 + 1.44), T, Tx, Ty, Tz, 1);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      if (i >= 4 || j >= 4) {
        EXPECT_EQ(T[i * 9 + j], 0.0);
        EXPECT_EQ(Tx[i * 9 + j], 0.0);
      }

  // On the axis T is harmtr's; the derivatives are those of a frame that turns smoothly with the
  // pair vector: the local z row moves with the unit vector, T stays orthogonal to first order,
  // and within the axial tolerance they are the differences of the matrices dharmtr returns.
  const double up[3] = {0.0, 0.0, 1.7}, down[3] = {0.0, 0.0, -1.7};
  const double diagDown[9] = {1, -1, 1, -1, 1, 1, -1, 1, -1};
  for (const double *p : {up, down}) {
    dharmtr(p, 1.7, T, Tx, Ty, Tz, 2);
    const double *dT[3] = {Tx, Ty, Tz};
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        const double want = i == j ? (p == up ? 1.0 : diagDown[i]) : 0.0;
        EXPECT_DOUBLE_EQ(T[i * 9 + j], want);
      }
    for (int k = 0; k < 3; ++k) {
      // The derivative of a unit vector u is (delta - u u)/R. On the axis that is 1/1.7 for a
      // sideways shift and zero for a shift along z, which only changes the length.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(dT[k][3 * 9 + 1 + j], (j == k && k < 2) ? 1.0 / 1.7 : 0.0, 1e-15);
      // The d block turns too: z2 picks up xz (x) and yz (y) at sqrt(3)/R.
      if (k < 2) {
        // The entry is sqrt(3) times the product of the sideways and z components, so its sign
        // follows that of z; only the size is compared.
        EXPECT_NEAR(std::fabs(dT[k][4 * 9 + 5 + k]), std::sqrt(3.0) / 1.7, 1e-14);
      }
      for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
          double sym = 0.0;
          // Differentiating T T^t = 1 gives dT T^t + T dT^t = 0.
          for (int m = 0; m < 9; ++m) sym += dT[k][i * 9 + m] * T[j * 9 + m] + T[i * 9 + m] * dT[k][j * 9 + m];
          EXPECT_NEAR(sym, 0.0, 1e-14) << k << " " << i << " " << j;
        }
      // A sideways shift of 1e-7 gives sin^2(theta) of about 3.5e-15, so the shifted points stay
      // within the axial tolerance; a step of 1e-4 would leave it.
      const double h = 1e-7;
      double pp[3] = {p[0], p[1], p[2]}, pm[3] = {p[0], p[1], p[2]};
      pp[k] += h;
      pm[k] -= h;
      double Tp[81], Tm[81], X[81], Y[81], Z[81];
      dharmtr(pp, std::sqrt(pp[0] * pp[0] + pp[1] * pp[1] + pp[2] * pp[2]), Tp, X, Y, Z, 2);
      dharmtr(pm, std::sqrt(pm[0] * pm[0] + pm[1] * pm[1] + pm[2] * pm[2]), Tm, X, Y, Z, 2);
      for (int i = 0; i < 81; ++i) EXPECT_NEAR(dT[k][i], (Tp[i] - Tm[i]) / (2.0 * h), 1e-8) << k << " " << i;
    }
  }
}

TEST(Dharmtr, MatchesCentralDifferencesOfHarmtr) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> len(0.8, 3.0);
  const double h = 1e-5;
  for (int trial = 0; trial < 50; ++trial) {
    double u[3];
    spdtest::RandomUnit(gen, u);
    const double L = len(gen);
    const double p[3] = {u[0] * L, u[1] * L, u[2] * L};
    double T[81], dT[3][81];
    dharmtr(p, L, T, dT[0], dT[1], dT[2], 2);
    double Th[81];
    // harmtr gets the unit vector u, dharmtr the scaled vector p with its length L.
    harmtr(u, Th, 2);
    for (int i = 0; i < 81; ++i) ASSERT_NEAR(T[i], Th[i], 1e-14);
    for (int k = 0; k < 3; ++k) {
      double pp[3] = {p[0], p[1], p[2]}, pm[3] = {p[0], p[1], p[2]};
      pp[k] += h;
      pm[k] -= h;
      // harmtr expects a unit vector, so the shifted pair vectors are normalised first. This also
      // brings the change of length into the difference.
      auto dir = [](const double *q, double *d) {
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (int c = 0; c < 3; ++c) d[c] = q[c] / n;
      };
      double dp[3], dm[3], Tp[81], Tm[81];
      dir(pp, dp);
      dir(pm, dm);
      harmtr(dp, Tp, 2);
      harmtr(dm, Tm, 2);
      for (int i = 0; i < 81; ++i) {
        const double fd = (Tp[i] - Tm[i]) / (2.0 * h);
        ASSERT_TRUE(spdtest::Near(dT[k][i], fd, 1e-6)) << trial << " k=" << k << " i=" << i << " "
                                                        << dT[k][i] << " vs " << fd;
      }
    }
  }
}

TEST(Dharmtr, ScalingThePairVectorDividesTheDerivatives) {
  const double p[3] = {0.7, -1.1, 0.4};
  const double R = std::sqrt(0.49 + 1.21 + 0.16);
  // The matrix depends on direction alone, so stretching the pair by 2.5 must leave T as it is and
  // divide its derivatives by 2.5.
  const double q[3] = {2.5 * p[0], 2.5 * p[1], 2.5 * p[2]};
  double T1[81], X1[81], Y1[81], Z1[81], T2[81], X2[81], Y2[81], Z2[81];
  dharmtr(p, R, T1, X1, Y1, Z1, 2);
  dharmtr(q, 2.5 * R, T2, X2, Y2, Z2, 2);
  for (int i = 0; i < 81; ++i) {
    EXPECT_NEAR(T2[i], T1[i], 1e-15);
    EXPECT_NEAR(X2[i], X1[i] / 2.5, 1e-14);
    EXPECT_NEAR(Y2[i], Y1[i] / 2.5, 1e-14);
    EXPECT_NEAR(Z2[i], Z1[i] / 2.5, 1e-14);
  }
}

}  // namespace
