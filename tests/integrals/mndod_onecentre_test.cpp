// One-centre integrals of atoms with d orbitals and their Fock terms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/nddo_spd_pair_local.hpp"
#include "semiempirical/integrals/rotation.hpp"
#include "spd_test_support.hpp"

namespace {

using spdtest::Atom;

std::vector<double> Block(int Z) {
  double I[58];
  MndoDSlaterCondonValues(Atom(Z).ap, I);
  std::vector<double> W(2025);
  MndoDOneCentreBlock(I, W.data());
  return W;
}

// MOPAC's one-centre block of the first d atom of an output (the pair (i, i)).
void CompareOneCentre(const std::string &file, int Z) {
  const spdtest::MopacOutput m =
      spdtest::ReadMopac(std::string(ORLO_SOURCE_DIR) + "/tests/integrals/fixtures/" + file);
  size_t pos = 0;
  for (size_t i = 0; i < m.Z.size(); ++i)
    for (size_t j = 0; j <= i; ++j) {
      const int ni = m.Z[i] == 1 ? 1 : 45, nj = m.Z[j] == 1 ? 1 : 45;
      if (i == j && m.Z[i] == Z) {
        const std::vector<double> W = Block(Z);
        for (int a = 0; a < 45; ++a)
          for (int b = 0; b < 45; ++b)
            EXPECT_NEAR(W[spdtest::FromMopacDist(a) * 45 + spdtest::FromMopacDist(b)],
                        m.w[pos + a * 45 + b], 6e-4)
                << file << " MOPAC distributions " << a << "," << b;
        return;
      }
      pos += ni * nj;
    }
  FAIL() << "no one-centre block of element " << Z << " in " << file;
}

TEST(MndodOneCentre, MatchesMopac) {
  CompareOneCentre("mndod_hcl.out", 17);
  CompareOneCentre("mndod_sih4.out", 14);
}

TEST(MndodOneCentre, ValuesByOrbitalCount) {
  const NddoDParamRecord &r = Atom(17).rec;
  double I[58];
  AtomParams a = Atom(17).ap;
  a.natorb = 1;
  MndoDSlaterCondonValues(a, I);
  EXPECT_EQ(I[0], r.F0ss);
  for (int k = 1; k < 58; ++k) EXPECT_EQ(I[k], 0.0);
  a.natorb = 4;
  MndoDSlaterCondonValues(a, I);
  EXPECT_DOUBLE_EQ(I[1], r.G1sp / 3);
  EXPECT_DOUBLE_EQ(I[3], r.F0pp + 4 * (r.F2pp / 25));
  EXPECT_DOUBLE_EQ(I[5], r.F0pp - 2 * (r.F2pp / 25));
  for (int k = 6; k < 58; ++k) EXPECT_EQ(I[k], 0.0);
  MndoDSlaterCondonValues(Atom(17).ap, I);
  // The rounded root 3 and the exact square roots of 15, 5 and 20.
  EXPECT_DOUBLE_EQ(I[25], 2 * (r.F2pd / 35) * 1.7320508);
  EXPECT_DOUBLE_EQ(I[46], 3.872983346207417 * (r.R1sppd / 15));
  EXPECT_DOUBLE_EQ(I[57], 4.47213595499958 * (r.R2sddd / 35));
}

// The one-centre integrals of a complete shell set are invariant under any rotation of the
// orbitals: every kind and every sign of the table has to be right for that (to the rounding of
// the root 3 used in the values).
TEST(MndodOneCentre, BlockIsRotationallyInvariant) {
  const std::vector<double> W = Block(17);
  std::mt19937 gen(21);
  for (int trial = 0; trial < 5; ++trial) {
    double u[3], T[81];
    spdtest::RandomUnit(gen, u);
    harmtr(u, T, 2);
    std::vector<double> out(2025);
    int n = 0;
    ASSERT_EQ(Tr2C2EIntLocMol(T, 2, 2, &n, W.data(), out.data()), 1);
    for (int i = 0; i < 2025; ++i) ASSERT_NEAR(out[i], W[i], 2e-7) << i;
  }
}

// Fock terms against a direct sum over the full integral tensor.
TEST(MndodOneCentre, FockTermsOfTheNodeAtoms) {
  // Atoms: H (1 orbital), a skipped atom, Cl (9), Cl as sp atom (4), Si (9): T = 23.
  AtomParams none;
  AtomParams spcl = Atom(17).ap;
  spcl.natorb = 4;
  const AtomParams atoms[5] = {Atom(1).ap, none, Atom(17).ap, spcl, Atom(14).ap};
  const int T = 23;
  std::mt19937 gen(4);
  std::uniform_real_distribution<double> uni(-0.5, 0.5);
  std::vector<double> Pt(T * T), Ps(T * T), F(T * T);
  for (int i = 0; i < T; ++i)
    for (int j = 0; j <= i; ++j) {
      Pt[i * T + j] = Pt[j * T + i] = uni(gen);
      Ps[i * T + j] = Ps[j * T + i] = uni(gen);
    }
  for (double &f : F) f = uni(gen);
  std::vector<double> F0 = F;
  MndoDOneCenterFock(F.data(), Pt.data(), Ps.data(), T, atoms, 5, 1);
  // Expected: the lower triangle of F0 plus the d atoms' terms, mirrored.
  std::vector<double> want(T * T);
  for (int i = 0; i < T; ++i)
    for (int j = 0; j <= i; ++j) want[i * T + j] = F0[i * T + j];
  auto D = [](int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; };
  for (auto [Z, off] : {std::pair{17, 1}, std::pair{14, 14}}) {
    const std::vector<double> W = Block(Z);
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j <= i; ++j) {
        double s = 0.0;
        for (int l = 0; l < 9; ++l)
          for (int k = 0; k < 9; ++k)
            s += Pt[(off + l) * T + off + k] * W[D(i, j) * 45 + D(l, k)] -
                 Ps[(off + l) * T + off + k] * W[D(i, l) * 45 + D(j, k)];
        want[(off + i) * T + off + j] += s;
      }
  }
  for (int i = 0; i < T; ++i)
    for (int j = 0; j < T; ++j)
      ASSERT_NEAR(F[i * T + j], i >= j ? want[i * T + j] : want[j * T + i], 1e-12) << i << "," << j;
}

TEST(MndodOneCentre, FockEdgeCases) {
  double I[58];
  MndoDSlaterCondonValues(Atom(17).ap, I);
  const int T = 13;  // an sp atom, then the d atom at orbitals 4 to 12
  AtomParams spcl = Atom(17).ap;
  spcl.natorb = 4;
  const AtomParams atoms[2] = {spcl, Atom(17).ap};
  std::vector<double> Pt(T * T, 0.0), Ps(T * T, 0.0), F(T * T, 0.0);
  Pt[4 * T + 4] = 1.0;
  Ps[4 * T + 4] = 0.5;
  MndoDOneCenterFock(F.data(), Pt.data(), Ps.data(), T, atoms, 2, 1);
  for (int i = 0; i < T; ++i)
    for (int j = 0; j < T; ++j) {
      double want = 0.0;
      if (i == j && i == 4) want = 0.5 * I[0];
      if (i == j && i >= 5 && i <= 7) want = I[2] - 0.5 * I[1];
      if (i == j && i >= 8) want = I[20] - 0.5 * I[6];
      EXPECT_NEAR(F[i * T + j], want, 1e-13) << i << "," << j;
    }
  // Restricted case with only P(s, px): F(s, px) gains P (3 I2 - I3) / 2.
  std::fill(Pt.begin(), Pt.end(), 0.0);
  std::fill(Ps.begin(), Ps.end(), 0.0);
  std::fill(F.begin(), F.end(), 0.0);
  Pt[4 * T + 5] = Pt[5 * T + 4] = 0.8;
  Ps[4 * T + 5] = Ps[5 * T + 4] = 0.4;
  MndoDOneCenterFock(F.data(), Pt.data(), Ps.data(), T, atoms, 2, 1);
  EXPECT_NEAR(F[5 * T + 4], 0.8 * (3 * I[1] - I[2]) / 2, 1e-13);
  EXPECT_EQ(F[4 * T + 5], F[5 * T + 4]);
  // Without d atoms the matrix is only made symmetric from its lower triangle.
  for (int i = 0; i < T * T; ++i) F[i] = i;
  MndoDOneCenterFock(F.data(), Pt.data(), Ps.data(), T, atoms, 1, 1);
  for (int i = 0; i < T; ++i)
    for (int j = 0; j < T; ++j) EXPECT_EQ(F[i * T + j], i >= j ? i * T + j : j * T + i);
}

TEST(MndodOneCentre, DebugLines) {
  spdtest::TextCapture texts(1);
  double I[58];
  MndoDSlaterCondonValues(Atom(17).ap, I);
  const auto lines = texts.Lines();
  ASSERT_EQ(lines.size(), 59u);
  EXPECT_EQ(lines[0], "One-center one-electron (NDDO)");
  char want[80];
  std::snprintf(want, sizeof want, "One-center one-electron I(%2d) = %15.7f", 58, I[57]);
  EXPECT_EQ(lines[58], want);
}

}  // namespace
