/*
 * Exercises the connection table from empty to full and back, the message type selector, and a few
 * numeric helpers. Connections live in the shared array grConnections with their number in
 * nConnections, so the table test resets both at its start and end. Table errors arrive as texts
 * through the installed handler.
 */
#include <gtest/gtest.h>

#include "lib/commun/serial/link.hpp"
#include "lib/util/numeric.hpp"

TEST(ConnectionTable, FindDeleteAndDescriptors) {
  ResetLink();
  std::vector<std::string> texts;
  // The handler lambda captures nothing, so it reaches the local vector through this static
  // pointer.
  static std::vector<std::string> *sink;
  sink = &texts;
  InitErrorHandler([](long, const char *t) { sink->push_back(t); }, 0);

  CONNECTION *a = NewConnection();
  a->nReadFd = 5;
  a->nLowNode = 1;
  a->nHighNode = 1;
  CONNECTION *b = NewConnection();
  b->nReadFd = 9;
  b->nLowNode = 2;
  b->nHighNode = 4;
  EXPECT_EQ(FindConnection(3), b);
  EXPECT_EQ(FindConnection(7), &grConnections[0]);  // no entry serves it: the first slot
  fd_set set;
  // The result is the highest descriptor plus one, 9 + 1 = 10, the form that select takes as its
  // first argument.
  EXPECT_EQ(nGetReadDescriptors(&set), 10);
  EXPECT_TRUE(FD_ISSET(5, &set) && FD_ISSET(9, &set));

  DeleteConnection(&grConnections[5]);  // not a live entry
  EXPECT_EQ(nConnections, 2);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "DeleteConnection: Invalid Connection");

  // After this, a points to the entry that was b's, so pointers kept across a deletion can name
  // another connection.
  DeleteConnection(a);  // the last entry moves into its place
  EXPECT_EQ(nConnections, 1);
  EXPECT_EQ(grConnections[0].nReadFd, 9);

  for (int i = nConnections; i < MAX_CONNECTIONS; ++i) ASSERT_NE(NewConnection(), nullptr);
  EXPECT_EQ(NewConnection(), nullptr);
  EXPECT_EQ(texts.back(), "Max number of connections exceded");

  CloseNode();
  EXPECT_EQ(nConnections, 0);
  EXPECT_EQ(nGetReadDescriptors(&set), 0);
  ResetLink();
}

TEST(ConnectionTable, TypeSelector) {
  EXPECT_TRUE(TypeSelected(-1, 9998));
  EXPECT_TRUE(TypeSelected(10, 10));
  EXPECT_FALSE(TypeSelected(10, 11));
  // Bit 31 makes the value negative, and bits 20 and 30 name the selected types.
  int bits = static_cast<int>(0x80000000u | (1u << 20) | (1u << 30));  // below -1: a bit set
  EXPECT_TRUE(TypeSelected(bits, 20));
  EXPECT_FALSE(TypeSelected(bits, 21));
  EXPECT_TRUE(TypeSelected(bits, 9994));  // 30 and above: bit 30
}

TEST(Numeric, PowiAndRound) {
  struct Case {
    double x;
    int n;
    double want;
  } cases[] = {{2, 0, 1}, {2, 10, 1024}, {2, -2, 0.25}, {0, 0, 0}, {0, -1, 0}, {-3, 3, -27}, {1.5, 1, 1.5}, {-2, 4, 16}};
  for (const Case &c : cases) EXPECT_EQ(powi(c.x, c.n), c.want) << c.x << "^" << c.n;
  // Halves round away from zero.
  EXPECT_EQ(nRound(-2.5), -3);
  EXPECT_EQ(nRound(2.5), 3);
  EXPECT_EQ(nRound(2.49), 2);
  double d = 0;
  bcasteig(4.25, &d);
  EXPECT_EQ(d, 4.25);
}
