// NDDO sp integrals: the local multipole integrals and their derivatives, the transposed block
// copies, and the pair driver's rotation, attraction vectors and special paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_sp_pair.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "sp_test_support.hpp"

namespace {

using sptest::Atom;
using sptest::MndoRow;

// A distance R is multiplied by this before it enters the Coulomb law, so a derivative by R
// carries kBohr once more than the integral does.
constexpr double kBohr = 1.889725985;
constexpr double kE = 27.211396;

// The arrays come before the AtomParams because members initialise in declaration order and each
// Atom() call takes the data pointer of its array.
struct Rows {
  std::array<double, KELVO_WIDTH> H = MndoRow(1), C = MndoRow(6), N = MndoRow(7), O = MndoRow(8);
  AtomParams h = Atom(1, 1, H.data()), c = Atom(6, 4, C.data()), n = Atom(7, 4, N.data()),
             o = Atom(8, 4, O.data());
};

TEST(NddoMulIntSp, HydrogenPairIsTheSoftenedCoulombLaw) {
  Rows r;
  double ri[22], rcore[8];
  const double R = 0.74;
  NddoMulIntSp(r.h, r.h, R, ri, rcore);
  const double rho = 0.5 / r.H[kHalfInvRhoMono];
  EXPECT_NEAR(ri[0], kE / std::sqrt(std::pow(R * kBohr, 2) + std::pow(2 * rho, 2)), 1e-12);
  for (int k = 1; k < 22; ++k) EXPECT_EQ(ri[k], 0.0);
  EXPECT_NEAR(rcore[0], ri[0], 1e-15);
  EXPECT_NEAR(rcore[4], ri[0], 1e-15);
  for (int k : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(rcore[k], 0.0);
  // At R = 0 the additive terms keep the integral finite: the one-centre Gss.
  NddoMulIntSp(r.h, r.h, 0.0, ri, rcore);
  // The law reduces to kE / (2 rho) here, and rho = 0.5 / H[kHalfInvRhoMono] makes 2 rho the
  // inverse of that entry.
  EXPECT_NEAR(ri[0], kE * r.H[kHalfInvRhoMono], 1e-12);
}

TEST(NddoMulIntSp, MixedKindsFillTheirOwnIntegralsAndMirrorEachOther) {
  Rows r;
  double cH[22], hC[22], core1[8], core2[8];
  NddoMulIntSp(r.c, r.h, 1.1, cH, core1);
  NddoMulIntSp(r.h, r.c, 1.1, hC, core2);
  for (int k = 0; k < 22; ++k) {
    if (k > 3) {
      EXPECT_EQ(cH[k], 0.0) << k;
    }
    // With hydrogen first, the integrals left are those whose first pair is (s, s): 0, 4, 10 and
    // 11. They are the counterparts of 0 to 3 in the C-H order.
    if (k != 0 && k != 4 && k != 10 && k != 11) {
      EXPECT_EQ(hC[k], 0.0) << k;
    }
  }
  EXPECT_NE(cH[1], 0.0);
  EXPECT_EQ(hC[0], cH[0]);
  EXPECT_NEAR(hC[10], cH[2], 1e-13);
  EXPECT_NEAR(hC[11], cH[3], 1e-13);
  EXPECT_NEAR(hC[4], -cH[1], 1e-13);  // the sigma axis turns round with the pair
  // Entries 0 to 3 of the core array carry the second atom's core charge, here 1 for hydrogen, and
  // entries 4 to 7 the first atom's, so core1[4] below has carbon's 4.
  EXPECT_NEAR(core1[1], 1.0 * cH[1], 1e-13);
  EXPECT_NEAR(core2[5], 1.0 * hC[4], 1e-13);
  EXPECT_NEAR(core1[4], 4.0 * cH[0], 1e-13);
}

TEST(NddoMulIntSp, HeavyPairsApproachPointChargesFarApartAndKeepTheirRelations) {
  Rows r;
  double ri[22], rcore[8];
  NddoMulIntSp(r.c, r.o, 1.2, ri, rcore);
  // Symmetry about the pair axis ties the mixed (pi pi' | pi pi') integral to the two diagonal pi
  // ones, so ri[21] is not independent of ri[18] and ri[20].
  EXPECT_NEAR(ri[21], 0.5 * (ri[18] - ri[20]), 1e-13);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rcore[k], 6.0 * ri[k], 1e-12);
  EXPECT_NEAR(rcore[5], 4.0 * ri[4], 1e-12);
  EXPECT_NEAR(rcore[6], 4.0 * ri[10], 1e-12);
  EXPECT_NEAR(rcore[7], 4.0 * ri[11], 1e-12);

  const double far = 2000.0, coulomb = kE / (far * kBohr);
  NddoMulIntSp(r.c, r.o, far, ri, rcore);
  // These integrals have the same orbital twice on each atom, so both distributions hold a unit
  // charge and tend to kE / R. The others lack a net charge on at least one side. At about 3779
  // bohr their leading dipole terms are smaller than the Coulomb value by roughly the charge
  // separation over R, hence the 1e-3 bound.
  for (int k : {0, 2, 3, 10, 11, 15, 16, 17, 18, 20}) EXPECT_NEAR(ri[k] / coulomb, 1.0, 1e-6) << k;
  for (int k : {1, 4, 5, 6, 7, 8, 9, 12, 13, 14, 19, 21}) EXPECT_LT(std::fabs(ri[k]), 1e-3 * coulomb) << k;
}

TEST(Mndoderivative, DerivativesMatchDifferencesOfTheIntegralsInEveryCase) {
  Rows r;
  const std::pair<const AtomParams *, const AtomParams *> pairs[] = {
      {&r.h, &r.h}, {&r.c, &r.h}, {&r.h, &r.o}, {&r.c, &r.o}, {&r.n, &r.n}};
  for (const auto &p : pairs)
    for (double R : {0.6, 1.1, 1.9, 3.5}) {
      double ri[22], dx[22], dy[22], dz[22], rc[8], cx[8], cy[8], cz[8], ref[22], refc[8];
      // With the direction (1, 0, 0), dx is the plain derivative by R and the other two components
      // must vanish exactly. The integrals returned alongside must equal those of NddoMulIntSp bit
      // for bit.
      mndoderivative(*p.first, *p.second, R, 1.0, 0.0, 0.0, ri, dx, dy, dz, rc, cx, cy, cz);
      NddoMulIntSp(*p.first, *p.second, R, ref, refc);
      double plus[22], minus[22], pc[8], mc[8];
      const double h = 1e-5;
      NddoMulIntSp(*p.first, *p.second, R + h, plus, pc);
      NddoMulIntSp(*p.first, *p.second, R - h, minus, mc);
      for (int k = 0; k < 22; ++k) {
        EXPECT_EQ(ri[k], ref[k]);
        EXPECT_EQ(dy[k], 0.0);
        EXPECT_EQ(dz[k], 0.0);
        const double fd = (plus[k] - minus[k]) / (2 * h);
        // The error allowed is relative, but never below 1e-8, so integrals that are zero or
        // nearly so are not held to a relative error the differences cannot reach.
        EXPECT_NEAR(dx[k], fd, 1e-6 * std::max(std::fabs(fd), 1e-2)) << p.first->slot << "-" << p.second->slot << " R " << R << " #" << k + 1;
      }
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(rc[k], refc[k]);
        EXPECT_NEAR(cx[k], (pc[k] - mc[k]) / (2 * h), 1e-6 * std::max(std::fabs(cx[k]), 1e-2));
      }
    }
  // Direction factors scale every derivative; an s-only pair falls off with distance.
  double ri[22], dx[22], dy[22], dz[22], rc[8], cx[8], cy[8], cz[8];
  double ux[22], uy[22], uz[22];
  mndoderivative(r.c, r.o, 1.3, 1.0, 0.0, 0.0, ri, ux, uy, uz, rc, cx, cy, cz);
  mndoderivative(r.c, r.o, 1.3, 0.6, -0.8, 0.0, ri, dx, dy, dz, rc, cx, cy, cz);
  for (int k = 0; k < 22; ++k) {
    EXPECT_NEAR(dx[k], 0.6 * ux[k], 1e-15 + 1e-15 * std::fabs(ux[k]));
    EXPECT_NEAR(dy[k], -0.8 * ux[k], 1e-15 + 1e-15 * std::fabs(ux[k]));
    EXPECT_EQ(dz[k], 0.0);
  }
  for (double R : {0.3, 1.0, 4.0}) {
    mndoderivative(r.h, r.h, R, 1.0, 0.0, 0.0, ri, dx, dy, dz, rc, cx, cy, cz);
    EXPECT_LT(dx[0], 0.0);
    const double F = ri[0] / kE;
    // With x = R * kBohr and F = 1 / sqrt(x^2 + (2 rho)^2), dF/dx = -x F^3. The last kBohr is
    // dx/dR. The factor x also explains the exact zero at R = 0 below.
    EXPECT_NEAR(dx[0], -kE * R * kBohr * F * F * F * kBohr, 1e-12);
  }
  mndoderivative(r.h, r.h, 0.0, 1.0, 0.0, 0.0, ri, dx, dy, dz, rc, cx, cy, cz);
  EXPECT_EQ(dx[0], 0.0);
}

TEST(WValues, CopiesTheReverseBlockTransposedAndTheDerivativesNegated) {
  Rows r;
  // These arrays are global and outlive the test, hence the ResetNddoStore() at its end. The block
  // starts at 5 rather than 0 so that an ignored offset argument would show.
  g.assign(50, 0.0);
  gx.assign(50, 0.0);
  gy.assign(50, 0.0);
  gz.assign(50, 0.0);
  for (int k = 0; k < 10; ++k) {
    g[5 + k] = 1.5 * k + 1.0;  // block of (C, H): 10 x 1
    gx[5 + k] = k;
    gy[5 + k] = -2.0 * k;
    gz[5 + k] = 3.0;
  }
  double block[10], dx[10], dy[10], dz[10];
  // The count is set by the call, not added to: it starts at -1 and reads 10 after each of the two
  // calls.
  int count = -1;
  wValues(r.h, r.c, block, 5, &count);  // block of (H, C): 1 x 10
  EXPECT_EQ(count, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(block[k], g[5 + k]);
  dwValues(r.h, r.c, dx, dy, dz, 5, &count);
  EXPECT_EQ(count, 10);
  for (int k = 0; k < 10; ++k) {
    // Exchanging the atoms reverses the vector between them, so each first derivative changes sign
    // while the integral itself does not.
    EXPECT_EQ(dx[k], -gx[5 + k]);
    EXPECT_EQ(dy[k], -gy[5 + k]);
    EXPECT_EQ(dz[k], -3.0);
  }
  // A 10 x 10 block copied twice comes back unchanged.
  for (int k = 0; k < 100; ++k) g.push_back(std::sin(k + 0.5));
  double once[100], twice[100];
  wValues(r.c, r.o, once, 50, &count);
  // The copy's row 3, column 7 is element 37, and it must come from row 7, column 3 of the stored
  // block, which is element 73 after the start at 50.
  EXPECT_EQ(once[3 * 10 + 7], g[50 + 7 * 10 + 3]);
  const size_t at = g.size();
  g.insert(g.end(), once, once + 100);
  wValues(r.o, r.c, twice, static_cast<int>(at), &count);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(twice[k], g[50 + k]);
  AtomParams none = r.c;
  // A count of 16 orbitals is neither the 1 nor the 4 used elsewhere here; the copy then reports
  // zero elements.
  none.natorb = 16;
  wValues(none, r.c, once, 50, &count);
  EXPECT_EQ(count, 0);
  ResetNddoStore();
}

// Molecular block by rotating the full local tensor of the 22 integrals, orbital by orbital.
std::vector<double> BruteForceBlock(const double ri[22], int nA, int nB, const double X[3],
                                    const double Y[3], const double Z[3]) {
  // Local orbitals: 0 s, 1 sigma, 2 pi, 3 pi'.
  double L[4][4][4][4] = {};
  // Fills the orders within each pair but does not exchange the pairs: the first pair belongs to A
  // and the second to B, so (ab|cd) and (cd|ab) are different integrals. That is why (2,2|3,3) and
  // (3,3|2,2) are both set explicitly below.
  auto set = [&](int a, int b, int c, int d, double v) {
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, a}})
      for (auto [u, w] : {std::pair{c, d}, std::pair{d, c}}) L[p][q][u][w] = v;
  };
  set(0, 0, 0, 0, ri[0]);
  set(1, 0, 0, 0, ri[1]);
  set(1, 1, 0, 0, ri[2]);
  // The two pi orbitals are equivalent about the axis, so each shares these integrals. Those that
  // mix pi with pi' are set after the loop.
  for (int p : {2, 3}) {
    set(p, p, 0, 0, ri[3]);
    set(p, 0, p, 0, ri[6]);
    set(p, p, 1, 0, ri[8]);
    set(1, p, p, 0, ri[9]);
    set(0, 0, p, p, ri[11]);
    set(1, 0, p, p, ri[13]);
    set(p, 0, 1, p, ri[14]);
    set(p, p, 1, 1, ri[16]);
    set(1, 1, p, p, ri[17]);
    set(p, p, p, p, ri[18]);
    set(1, p, 1, p, ri[19]);
  }
  set(0, 0, 1, 0, ri[4]);
  set(1, 0, 1, 0, ri[5]);
  set(1, 1, 1, 0, ri[7]);
  set(0, 0, 1, 1, ri[10]);
  set(1, 0, 1, 1, ri[12]);
  set(1, 1, 1, 1, ri[15]);
  set(2, 2, 3, 3, ri[20]);
  set(3, 3, 2, 2, ri[20]);
  set(2, 3, 2, 3, ri[21]);
  // Rows are local orbitals and columns the molecular s, x, y, z. The s function does not rotate,
  // and the p rows are the frame's axes.
  double U[4][4] = {{1, 0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    U[1][1 + i] = X[i];
    U[2][1 + i] = Y[i];
    U[3][1 + i] = Z[i];
  }
  std::vector<double> out;
  // Pairs are packed as a lower triangle with B's pair running fastest. For four orbitals the
  // order is ss, xs, xx, ys, yx, yy, zs, zx, zy, zz, which puts the diagonal at 0, 2, 5 and 9.
  for (int mu = 0; mu < nA; ++mu)
    for (int nu = 0; nu <= mu; ++nu)
      for (int lam = 0; lam < nB; ++lam)
        for (int kap = 0; kap <= lam; ++kap) {
          double v = 0.0;
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
              for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d)
                  v += U[a][mu] * U[b][nu] * U[c][lam] * U[d][kap] * L[a][b][c][d];
          out.push_back(v);
        }
  return out;
}

struct DriverResult {
  std::vector<double> block;
  double ri[22] = {}, e1b[10] = {}, e2a[10] = {}, core = 0.0;
  int offset = 0;
};

// The offset starts at 3 to show that the driver advances a running count, while the block is
// still written from its first element. After the subtraction it is the number of elements
// written. A reverse value of 0 or more is used as the start of the reverse pair's block in g; -1
// has the block computed.
DriverResult RunPair(int method, const AtomParams &A, const AtomParams &B, const double a[3],
                 const double b[3], int reverse = -1) {
  DriverResult r;
  r.block.assign(100, -7.0);
  r.offset = 3;
  NDDO2Cen2EleSP(method, A, B, a, b, &r.offset, &r.core, r.e1b, r.e2a, r.block.data(), r.ri, reverse);
  r.offset -= 3;
  r.block.resize(r.offset);
  return r;
}

TEST(NDDO2Cen2EleSP, BlockIsTheRotatedLocalTensorInAnyDirection) {
  Rows r;
  std::mt19937 rng(3);
  std::normal_distribution<double> nd;
  // The tilted directions lie on both sides of the near-axis switch at |X_z| = 0.99999999. A tilt
  // of 1e-5 gives about 1 - 5e-11, inside the band, and (2e-4, 1e-4, 1) gives about 1 - 2.5e-8,
  // outside it.
  std::vector<std::array<double, 3>> dirs = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                             {0, -1, 0}, {1e-5, 0, 1}, {0, -1e-5, -1}, {2e-4, 1e-4, 1}};
  for (int k = 0; k < 6; ++k) dirs.push_back({nd(rng), nd(rng), nd(rng)});
  const std::pair<const AtomParams *, const AtomParams *> pairs[] = {
      {&r.c, &r.o}, {&r.o, &r.h}, {&r.h, &r.n}, {&r.h, &r.h}};
  for (const auto &p : pairs)
    for (const auto &dir : dirs) {
      const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      const double b[3] = {0.2, -0.1, 0.4};
      const double a[3] = {b[0] + 1.2 * dir[0] / len, b[1] + 1.2 * dir[1] / len, b[2] + 1.2 * dir[2] / len};
      const DriverResult res = RunPair(4, *p.first, *p.second, a, b);
      const int nA = p.first->natorb, nB = p.second->natorb;
      ASSERT_EQ(res.offset, (nA == 4 ? 10 : 1) * (nB == 4 ? 10 : 1));
      const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      double X[3], Y[3], Z[3];
      NddoSpFrame(d, 1.2, X, Y, Z);
      // The frame is orthonormal, X along A - B.
      const double *ax[3] = {X, Y, Z};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double dot = 0.0;
          for (int c = 0; c < 3; ++c) dot += ax[i][c] * ax[j][c];
          EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
        }
      const std::vector<double> ref = BruteForceBlock(res.ri, nA, nB, X, Y, Z);
      // The reference uses the driver's own local integrals and the frame from NddoSpFrame, so
      // this compares the rotation and packing alone.
      for (size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(res.block[k], ref[k], 1e-12) << k;
      EXPECT_EQ(res.block[0], res.ri[0]);
    }
}

TEST(NDDO2Cen2EleSP, FrameOnTheAxesAndAcrossTheNearAxisBand) {
  double X[3], Y[3], Z[3];
  const double up[3] = {0, 0, 2.0}, down[3] = {0, 0, -2.0}, right[3] = {2.0, 0, 0}, left[3] = {-2.0, 0, 0};
  NddoSpFrame(up, 2.0, X, Y, Z);
  EXPECT_EQ(X[2], 1.0);
  EXPECT_EQ(Y[1], 1.0);
  // This frame is left-handed, while the one for the downward direction is right-handed. The block
  // is unaffected: each pi orbital occurs an even number of times in every nonzero local integral,
  // so the sign of Y or Z cancels.
  EXPECT_EQ(Z[0], 1.0);
  NddoSpFrame(down, 2.0, X, Y, Z);
  EXPECT_EQ(X[2], -1.0);
  EXPECT_EQ(Y[1], 1.0);
  EXPECT_EQ(Z[0], 1.0);
  NddoSpFrame(right, 2.0, X, Y, Z);
  EXPECT_EQ(X[0], 1.0);
  EXPECT_EQ(Y[1], 1.0);
  EXPECT_EQ(Z[2], 1.0);
  NddoSpFrame(left, 2.0, X, Y, Z);
  EXPECT_EQ(X[0], -1.0);
  EXPECT_EQ(Y[1], 1.0);
  // Either side of |X_z| = 0.99999999 the block changes only with the geometry.
  Rows r;
  const double b[3] = {0, 0, 0};
  // For a small tilt t, X_z is about 1 - t^2 / 2, so t = sqrt(2e-8) sits on the limit. The factors
  // put t1 inside the band and t2 outside, with the atoms only about 3.4e-7 apart between the two
  // runs.
  const double t1 = std::sqrt(2e-8) * 0.999, t2 = std::sqrt(2e-8) * 1.001;
  const double a1[3] = {1.2 * t1 * 0.6, 1.2 * t1 * 0.8, 1.2 * std::sqrt(1 - t1 * t1)};
  const double a2[3] = {1.2 * t2 * 0.6, 1.2 * t2 * 0.8, 1.2 * std::sqrt(1 - t2 * t2)};
  const DriverResult r1 = RunPair(4, r.c, r.o, a1, b), r2 = RunPair(4, r.c, r.o, a2, b);
  for (int k = 0; k < 100; ++k) EXPECT_NEAR(r1.block[k], r2.block[k], 1e-6) << k;
}

TEST(NDDO2Cen2EleSP, ReversePairIsTheTransposeAndItsCopyTooAndTheAttractionFollows) {
  Rows r;
  const double a[3] = {0.3, 0.9, -0.4}, b[3] = {-0.5, 0.2, 0.6};
  const DriverResult ab = RunPair(5, r.c, r.o, a, b), ba = RunPair(5, r.o, r.c, b, a);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(ab.block[i * 10 + j], ba.block[j * 10 + i], 1e-12);
  g.assign(120, 0.0);
  std::copy(ba.block.begin(), ba.block.end(), g.begin() + 20);
  const DriverResult copied = RunPair(5, r.c, r.o, a, b, 20);
  EXPECT_EQ(copied.offset, 100);
  // Element 37 of the copy is element 73 of the stored reverse block. Equality is exact because
  // nothing is recomputed, unlike the 1e-12 comparison of the two computed blocks above.
  for (int k = 0; k < 100; ++k) EXPECT_EQ(copied.block[k], ba.block[(k % 10) * 10 + k / 10]);
  for (int k = 0; k < 10; ++k) {
    // The attraction vectors and the core term must not depend on whether the block was computed
    // or copied, down to the last bit.
    EXPECT_EQ(copied.e1b[k], ab.e1b[k]);
    EXPECT_EQ(copied.e2a[k], ab.e2a[k]);
  }
  EXPECT_EQ(copied.core, ab.core);
  ResetNddoStore();
  // e1b is -Z_B times the block's column of B's (s, s); e2a -Z_A times its row of A's (s, s).
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(ab.e1b[i], -6.0 * ab.block[i * 10], 1e-12) << i;
    EXPECT_NEAR(ab.e2a[i], -4.0 * ab.block[i], 1e-12) << i;
  }
  // Entries 2, 5 and 9 are the xx, yy and zz diagonal. Their sum is a trace, which rotation leaves
  // unchanged, so it equals one sigma and two pi integrals times -Z_B.
  EXPECT_NEAR(ab.e1b[2] + ab.e1b[5] + ab.e1b[9], -6.0 * (ab.ri[2] + 2 * ab.ri[3]), 1e-11);
  EXPECT_NEAR(ab.core, ba.core, 1e-12);
}

TEST(NDDO2Cen2EleSP, HydrogenWithCarbonAndTheSpecialPaths) {
  Rows r;
  const double a[3] = {0.0, 0.0, 0.0}, b[3] = {0.6, -0.7, 0.5};
  const DriverResult hc = RunPair(4, r.h, r.c, a, b), ch = RunPair(4, r.c, r.h, b, a);
  EXPECT_EQ(hc.offset, 10);
  EXPECT_EQ(ch.offset, 10);
  for (int k = 1; k < 10; ++k) EXPECT_EQ(hc.e1b[k], 0.0);
  EXPECT_NE(hc.e2a[9], 0.0);
  // The 1 x 10 and 10 x 1 blocks have the same linear order, so they compare element by element
  // without a transpose.
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(hc.block[k], ch.block[k], 1e-12);

  // Coincident atoms: one zero, no repulsion.
  const double near[3] = {0.0005, 0.0, 0.0};
  // The offset advances by one element here, not by the 100 of an ordinary sp-sp pair, so a caller
  // cannot derive block sizes from the orbital counts alone.
  const DriverResult same = RunPair(4, r.c, r.o, a, near);
  EXPECT_EQ(same.offset, 1);
  EXPECT_EQ(same.block[0], 0.0);
  EXPECT_EQ(same.core, 0.0);

  // MINDO/3: one Klopman-Ohno value, four equal attraction entries.
  std::array<double, KELVO_WIDTH> mc{}, mo{};
  mc[23] = 11.47;
  mo[23] = 13.0;
  const AtomParams C3 = sptest::Atom(6, 4, mc.data()), O3 = sptest::Atom(8, 4, mo.data());
  const DriverResult m = RunPair(3, C3, O3, a, b);
  EXPECT_EQ(m.offset, 1);
  // Each atom adds 7.1998... / g to the softening length, half the prefactor over its entry 23, so
  // two equal atoms at R = 0 would give g back. Here R2 = 1.10 and add is about 1.1815, which
  // makes the integral about 9.114.
  const double R2 = 0.36 + 0.49 + 0.25, add = 7.199825851970501 / 11.47 + 7.199825851970501 / 13.0;
  EXPECT_NEAR(m.block[0], 14.399651703941002 / std::sqrt(R2 + add * add), 1e-12);
  // These are the diagonal entries of the packed triangle. The off-diagonal ones stay zero because
  // a single value serves all orbitals and no rotation mixes them.
  for (int p : {0, 2, 5, 9}) {
    EXPECT_NEAR(m.e1b[p], -6.0 * m.block[0], 1e-12);
    EXPECT_NEAR(m.e2a[p], -4.0 * m.block[0], 1e-12);
  }
  for (int p : {1, 3, 4, 6, 7, 8}) EXPECT_EQ(m.e1b[p], 0.0);
}

}  // namespace
