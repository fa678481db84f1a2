// The occupation patterns of microstate CI.
#include <gtest/gtest.h>

#include <vector>

#include "semiempirical/ci/ci_determinants.hpp"

TEST(MicrostatePatterns, CountsAndLexicographicOrder) {
  const struct {
    int k, m, count;
  } cases[] = {{0, 3, 1}, {1, 2, 2}, {2, 3, 3}, {2, 4, 6}, {3, 6, 20}, {10, 20, 184756}, {20, 20, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.k * 100 + c.m);
    std::vector<int32_t> rows;
    int count = -1;
    Permutation(rows, c.k, c.m, &count);
    ASSERT_EQ(count, c.count);
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.count) * c.m);
    // Each row has k ones; the rows are in ascending order of their sorted position lists,
    // the first with positions 0..k-1.
    std::vector<int> previous;
    for (int r = 0; r < count; ++r) {
      std::vector<int> pos;
      for (int i = 0; i < c.m; ++i)
        if (rows[static_cast<size_t>(r) * c.m + i]) pos.push_back(i);
      ASSERT_EQ(static_cast<int>(pos.size()), c.k);
      if (r == 0)
        for (int i = 0; i < c.k; ++i) EXPECT_EQ(pos[i], i);
      else
        EXPECT_LT(previous, pos);
      previous = pos;
    }
  }
}

TEST(MicrostatePatterns, TwoOfThreeWithTheHighestPositionFastest) {
  std::vector<int32_t> rows;
  int count = 0;
  Permutation(rows, 2, 3, &count);
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 1, 0, 1, 0, 1, 0, 1, 1}));
}
