// The NDDO-family transform against the four-index transformation of the whole atomic-orbital
// tensor, its symmetry, the one-centre terms of atoms with d orbitals, and the half-electron
// correction that the SCF takes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ci_job_fixture.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/integrals/slater_work.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"

namespace ci_test {
namespace {

using NddoIntegrals = CiJob;

// Both the SCF's orbitals and random vectors (no orthogonality to hide a wrong term), in
// several index patterns: (pq|rs), (pp|qq), (pq|pq), (pp|pp).
void ExpectMatchesBruteForce(AoTensor &I) {
  const int T = TotalOrbitals;
  const auto rnd = RandomVectors(T, 4, 7);
  std::vector<std::array<const double *, 4>> cases = {
      {rnd[0].data(), rnd[1].data(), rnd[2].data(), rnd[3].data()},
      {rnd[0].data(), rnd[0].data(), rnd[1].data(), rnd[1].data()},
      {rnd[2].data(), rnd[3].data(), rnd[2].data(), rnd[3].data()},
      {rnd[3].data(), rnd[3].data(), rnd[3].data(), rnd[3].data()},
  };
  const int homo = NumClosedShell > 0 ? NumClosedShell - 1 : 0;
  const int lumo = std::min(NumOpenShell, T - 1);
  cases.push_back({Orbital(homo), Orbital(lumo), Orbital(homo), Orbital(lumo)});
  cases.push_back({Orbital(homo), Orbital(homo), Orbital(homo), Orbital(homo)});
  cases.push_back({Orbital(0), Orbital(homo), Orbital(lumo), Orbital(T - 1)});
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto &v = cases[c];
    const double ref = I.Contract(v[0], v[1], v[2], v[3]);
    EXPECT_NEAR(Transform(v[0], v[1], v[2], v[3]), ref, 1e-10 * std::max(1.0, std::fabs(ref))) << "case " << c;
  }
}

struct Case {
  const char *molecule;
  int method;
  int multiplicity;
};

TEST_F(NddoIntegrals, EqualTheTransformedAtomicOrbitalIntegrals) {
  const Case cases[] = {
      {"methyl_radical", 4, 2}, {"methyl_radical", 5, 2},  {"methyl_radical", 6, 2},  {"methyl_radical", 7, 2},
      {"methyl_radical", 10, 2}, {"water", 3, 1},          {"formaldehyde", 7, 1},   {"chloromethane", 10, 1},
      {"dimethyl_sulfide", 10, 1}, {"phosphine", 10, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " method " + std::to_string(c.method));
    ASSERT_TRUE(Run(c.method, c.molecule, c.multiplicity));
    if (c.method == 10 && std::string(c.molecule) != "methyl_radical") {
      ASSERT_GT(molorb->ndheavy, 0);
    }
    AoTensor I = NddoAoTensor();
    ExpectMatchesBruteForce(I);
  }
}

TEST_F(NddoIntegrals, SymmetricUnderIndexPermutations) {
  for (const Case &c : {Case{"methyl_radical", 5, 2}, Case{"dimethyl_sulfide", 10, 1}}) {
    SCOPED_TRACE(c.molecule);
    ASSERT_TRUE(Run(c.method, c.molecule, c.multiplicity));
    const auto v = RandomVectors(TotalOrbitals, 4, 11);
    const double *p = v[0].data(), *q = v[1].data(), *r = v[2].data(), *s = v[3].data();
    const double x = Transform(p, q, r, s);
    const double tol = 1e-12 * std::max(1.0, std::fabs(x));
    EXPECT_NEAR(Transform(q, p, r, s), x, tol);
    EXPECT_NEAR(Transform(p, q, s, r), x, tol);
    EXPECT_NEAR(Transform(q, p, s, r), x, tol);
    EXPECT_NEAR(Transform(r, s, p, q), x, tol);
    EXPECT_NEAR(Transform(s, r, q, p), x, tol);
    // Not symmetric under exchanging one index between the pairs.
    EXPECT_GT(std::fabs(Transform(p, r, q, s) - x), 1e-6);
  }
}

// Atoms without orbitals (atnum not positive) take no part, in the two-centre and the one-centre
// sums alike.
TEST_F(NddoIntegrals, AtomsWithoutOrbitalsTakeNoPart) {
  ASSERT_TRUE(Run(4, "formaldehyde"));
  const auto v = RandomVectors(TotalOrbitals, 4, 3);
  const double full = Transform(v[0].data(), v[1].data(), v[2].data(), v[3].data());
  atom[task->indexreal[2] - 1].atnum = 0;  // the first hydrogen
  AoTensor I = NddoAoTensor();
  const double ref = I.Contract(v[0].data(), v[1].data(), v[2].data(), v[3].data());
  const double without = Transform(v[0].data(), v[1].data(), v[2].data(), v[3].data());
  EXPECT_NEAR(without, ref, 1e-10 * std::max(1.0, std::fabs(ref)));
  EXPECT_GT(std::fabs(without - full), 1e-3);
}

// An atom with d orbitals before a hydrogen: the hydrogen's orbital follows the nine of the
// first atom, and unit vectors pick single one-centre integrals.
TEST_F(NddoIntegrals, DShellAtomBeforeHydrogen) {
  ASSERT_TRUE(Run(10, std::vector<XyzAtom>{{17, 0, 0, 0}, {1, 0, 0, 1.28}}));
  ASSERT_EQ(TotalOrbitals, 10);
  ASSERT_EQ(molorb->icolb[1], 10);
  double V[58];
  MndoDSlaterCondonValues(TaskAtomParam(0), V);
  auto unit = [](int i) {
    std::vector<double> e(10, 0.0);
    e[i] = 1.0;
    return e;
  };
  const auto h = unit(9), dz2 = unit(4), dxz = unit(5), sCl = unit(0), px = unit(1), dx2 = unit(7);
  // (hh|hh): the hydrogen's own Gss and nothing else.
  EXPECT_DOUBLE_EQ(Transform(h.data(), h.data(), h.data(), h.data()), TaskAtomParam(1).kelvo[kGss]);
  EXPECT_DOUBLE_EQ(Transform(dz2.data(), dz2.data(), dz2.data(), dz2.data()), V[23]);
  EXPECT_DOUBLE_EQ(Transform(dz2.data(), dxz.data(), dz2.data(), dxz.data()), V[28]);
  EXPECT_DOUBLE_EQ(Transform(sCl.data(), px.data(), px.data(), dx2.data()), V[46]);
  EXPECT_DOUBLE_EQ(Transform(px.data(), dx2.data(), sCl.data(), px.data()), V[46]);
  // (Cl s Cl s|H H): a two-centre integral only.
  const double ssHH = Transform(sCl.data(), sCl.data(), h.data(), h.data());
  EXPECT_DOUBLE_EQ(ssHH, g[indexg[0 * 2 + 1]]);
  EXPECT_GT(ssHH, 1.0);
}

TEST_F(NddoIntegrals, DShellOneCentreBlock) {
  ASSERT_TRUE(Run(10, "chloromethane"));
  int position = 0;
  for (int u = 1; u <= SelectedAtoms; ++u)
    if (molorb->icole[u - 1] - molorb->icolb[u - 1] == 8) position = u;
  ASSERT_GT(position, 0);
  const int f = molorb->icolb[position - 1] - 1;
  auto v = RandomVectors(TotalOrbitals, 2, 5);
  NddoDCIOneCenterIntegral(position, v[0].data(), v[1].data());
  bool nonzero = false;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      EXPECT_EQ(ab[i][j], ab[j][i]);
      nonzero = nonzero || ab[i][j] != 0.0;
    }
  EXPECT_TRUE(nonzero);
  // Vectors that vanish on the atom: nothing, whatever was in the block before.
  for (int k = 0; k < 9; ++k) v[0][f + k] = v[1][f + k] = 0.0;
  NddoDCIOneCenterIntegral(position, v[0].data(), v[1].data());
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) EXPECT_EQ(ab[i][j], 0.0);
}

// The doublet's correction is -J/4 (reported in kcal/mol) of its singly occupied orbital, J from the real transform
// through the seam; and a molecule without d orbitals gives the same integrals in both editions.
TEST_F(NddoIntegrals, HalfElectronCorrectionOfTheDoublet) {
  ASSERT_TRUE(Run(5, "methyl_radical", 2));
  ASSERT_EQ(NumOpenShell - NumClosedShell, 1);
  const double *somo = Orbital(NumClosedShell);
  AoTensor I = NddoAoTensor();
  const double J = I.Contract(somo, somo, somo, somo);
  EXPECT_GT(J, 5.0);
  EXPECT_NEAR(HalfElectronEnergy, -0.25 * J * 23.061, 1e-9);  // kcal/mol after the results
  const double ndo = Transform(somo, somo, somo, somo);
  gEdition = Edition::Pelmo;
  EXPECT_EQ(Transform(somo, somo, somo, somo), ndo);
}

}  // namespace
}  // namespace ci_test
