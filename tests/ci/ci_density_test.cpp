// The density of a microstate CI state: a core orbital and two active orbitals (HOMO, LUMO) on
// three basis functions, so the corrected density, natural occupations and spin density can be
// written down by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

constexpr int T = 3, m = 2;

// Basis function 0 is the doubly occupied core orbital, 1 the HOMO, 2 the LUMO.
void Prepare() {
  task->icolbegin = 1;
  LocalOrbitals = T;
  ptot = {2, 0, 0, 0, 2, 0, 0, 0, 0};
  fa.assign(T * T, 0.0);
  // The SCF orbitals: the basis functions themselves.
  ca = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  MAOResults->order.clear();
  pb.assign(T * T, 7.0);
  ReferenceOccupations(1, m, 1, 1, 1, 0);
  // Configurations (alpha, beta) over (HOMO, LUMO): 0 both in the HOMO, 1 beta excited,
  // 2 alpha excited, 3 both excited.
  CImicroa = {1, 0, 1, 0, 0, 1, 0, 1};
  CImicrob = {1, 0, 0, 1, 1, 0, 0, 1};
}

const std::vector<double> kActive = {0, 1, 0, 0, 0, 1};

}  // namespace

TEST(CIDensity, CorrectedDensityNaturalOccupationsAndSpin) {
  const double r = 1 / std::sqrt(2.0);
  const struct {
    std::vector<double> c;
    std::vector<double> occupations;  // sorted descending
    std::vector<double> ptotDiag, pbDiag;
  } cases[] = {
      {{1, 0, 0, 0}, {2, 2, 0}, {2, 2, 0}, {0, 0, 0}},      // the reference itself
      {{0, r, r, 0}, {2, 1, 1}, {2, 1, 1}, {0, 0, 0}},      // open-shell singlet
      {{0, 1, 0, 0}, {2, 1, 1}, {2, 1, 1}, {0, 1, -1}},     // one determinant, beta excited
      {{0, 0, 0, 1}, {2, 2, 0}, {2, 0, 2}, {0, 0, 0}},      // doubly excited
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.c[1] * 10 + c.c[2] + c.c[3] * 100);
    Prepare();
    EXPECT_EQ(TotalDensityCICorrect(c.c.data(), kActive.data(), m, 4, T, 1), T);
    for (int k = 0; k < T; ++k) {
      EXPECT_NEAR(MAOResults->occupancies[k], c.occupations[k], 1e-10) << k;
      EXPECT_NEAR(ptot[k * T + k], c.ptotDiag[k], 1e-12) << k;
      EXPECT_NEAR(pb[k * T + k], c.pbDiag[k], 1e-12) << k;
    }
    EXPECT_NEAR(std::accumulate(orbocy.begin(), orbocy.begin() + T, 0.0), 4.0, 1e-10);
    // The density stays symmetric and the natural orbitals orthonormal.
    for (int i = 0; i < T; ++i)
      for (int j = 0; j < T; ++j) {
        EXPECT_EQ(ptot[i * T + j], ptot[j * T + i]);
        double dot = 0;
        for (int k = 0; k < T; ++k) dot += ca[i * T + k] * ca[j * T + k];
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-10);
      }
  }
}

// Mixing the reference with the double excitation couples nothing (they differ in four
// spin-orbitals), while mixing it with a single excitation puts density between HOMO and LUMO.
TEST(CIDensity, OnlySingleDifferencesReachOffDiagonalElements) {
  const double r = 1 / std::sqrt(2.0);
  const std::vector<double> doubles = {r, 0, 0, r}, singles = {r, r, 0, 0};
  Prepare();
  TotalDensityCICorrect(doubles.data(), kActive.data(), m, 4, T, 1);
  EXPECT_NEAR(ptot[1 * T + 2], 0.0, 1e-12);
  Prepare();
  TotalDensityCICorrect(singles.data(), kActive.data(), m, 4, T, 1);
  EXPECT_NEAR(std::fabs(ptot[1 * T + 2]), 0.5, 1e-12);
  EXPECT_EQ(ptot[1 * T + 2], ptot[2 * T + 1]);
}
