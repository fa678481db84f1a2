// The energy window of a singles CI, on six orbital energies whose differences are worked out by
// hand: which levels it takes, and whether a decisive difference lies near its width.
#include <gtest/gtest.h>

#include "semiempirical/scf/ci_window.hpp"

namespace {

// Ascending orbital energies; the differences between an occupied level i and a level a above
// it, e[a] - e[i]:  i = 0: 8, 10, 22, 23, 35;  i = 1: 2, 14, 15, 27;  i = 2: 12, 13, 25;
// i = 3: 1, 13;  i = 4: 12.
constexpr double kE[] = {-20.0, -12.0, -10.0, 2.0, 3.0, 15.0};
constexpr int kT = 6;

}  // namespace

TEST(CIWindow, ActiveLevelsReachFromTheOccupiedEdgesUpToTheWidth) {
  const struct {
    const char *what;
    int NC, NO;
    double W;
    int occupied, unoccupied;
  } cases[] = {
      // Closed shell: occupied k while e[3] - e[k] <= W (12, 14, 22), empty a while e[a] - e[2]
      // <= W (12, 13, 25).
      {"closed shell, one level each side", 3, 3, 12.5, 1, 1},
      {"a difference equal to the width is inside", 3, 3, 14.0, 2, 2},
      {"every level", 3, 3, 30.0, 3, 3},
      {"none inside: the highest occupied level alone", 3, 3, 5.0, 1, 0},
      // Doublet: the singly occupied level 2 always; below it while e[2] - e[k] <= W (2, 10).
      {"doublet, every level below and two above", 2, 3, 13.0, 3, 2},
      {"doublet, one doubly occupied level", 2, 3, 5.0, 2, 0},
      {"doublet, the singly occupied level alone", 2, 3, 1.0, 1, 0},
      // Triplet: both singly occupied levels even in a window of width 0.
      {"triplet, width 0", 1, 3, 0.0, 2, 0},
      {"every orbital doubly occupied", 6, 6, 100.0, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const CIWindowCounts got = WindowActiveCounts(kE, c.NC, c.NO, kT, c.W);
    EXPECT_EQ(got.occupied, c.occupied);
    EXPECT_EQ(got.unoccupied, c.unoccupied);
  }
}

TEST(CIWindow, AnEdgeIsNearOnlyForDifferencesAnExcitationOrActiveLevelDecides) {
  const struct {
    const char *what;
    int NC, NO;
    double W, margin;
    bool near;
  } cases[] = {
      {"closed shell, nearest differences 0.5 away", 3, 3, 12.5, 0.49, false},
      {"closed shell, within a wider margin", 3, 3, 12.5, 0.51, true},
      {"the largest excitation, 0 to 5", 3, 3, 35.0, 0.01, true},
      {"between two doubly occupied levels (0, 2)", 3, 3, 10.0, 0.1, false},
      {"between two empty levels (3, 4)", 3, 3, 1.0, 0.1, false},
      {"closed shell, no excitation of 2", 3, 3, 2.0, 0.1, false},
      {"doublet, into the singly occupied level (1 to 2)", 2, 3, 2.0, 0.1, true},
      {"doublet, into the singly occupied level (0 to 2)", 2, 3, 10.0, 0.1, true},
      {"doublet, between two doubly occupied levels (0, 1)", 2, 3, 8.0, 0.1, false},
      {"doublet, out of the singly occupied level (2 to 4)", 2, 3, 13.0, 0.1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WindowEdgeNear(kE, c.NC, c.NO, kT, c.W, c.margin), c.near);
  }
}
