/*
 * Checks the one-node case: tmptask leaves the whole count and its two halves in the shared myjob,
 * and ringsum reduces to a copy.
 */
#include "semiempirical/scf/node_work.hpp"

#include <vector>

#include "scf_fixture.hpp"

namespace {

class NodeWork : public OrbitalJob {};

TEST_F(NodeWork, SplitsACountOverTheOneNode) {
  struct Case {
    // An odd count gives its extra item to the first half: 7 splits into 4 and 3, so indexb,
    // counted from 1, is 5.
    int n, m, ma, mb, indexb, vaoff, vboff;
  } cases[] = {{7, 7, 4, 3, 5, 8, 7}, {0, 0, 0, 0, 1, 0, 0}, {10, 10, 5, 5, 6, 10, 10}};
  for (const Case &c : cases) {
    tmptask(c.n);
    EXPECT_EQ(myjob->m, c.m);
    EXPECT_EQ(myjob->ma, c.ma);
    EXPECT_EQ(myjob->mb, c.mb);
    EXPECT_EQ(myjob->indexm, 1);
    EXPECT_EQ(myjob->indexa, 1);
    EXPECT_EQ(myjob->indexb, c.indexb);
    EXPECT_EQ(myjob->vaoff, c.vaoff);
    EXPECT_EQ(myjob->vboff, c.vboff);
  }
}

TEST_F(NodeWork, RingSumCopies) {
  std::vector<double> a = {1, 2, 3}, b(3, 0.0);
  ringsum(a.data(), 3, b.data());
  EXPECT_EQ(b, a);
  // Source and destination may be the same array.
  ringsum(a.data(), 3, a.data());
  EXPECT_EQ(a, (std::vector<double>{1, 2, 3}));
  std::vector<double> c(2, 5.0);
  // Length 0 must write nothing.
  ringsum(a.data(), 0, c.data());
  EXPECT_EQ(c, (std::vector<double>{5, 5}));
}

}  // namespace
