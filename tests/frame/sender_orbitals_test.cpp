// The orbital senders: the front end's atom order of per-orbital lists, the layout of the
// orbital information block, UHF halves, eigenvector rows, and repeated calls that change
// nothing.
#include "frame/sender_fixture.hpp"

using namespace sender_test;

namespace {

class SendOrbitalsTest : public SenderTest {
 protected:
  // O, H, C outside the quantum region, H; the task lists atom 4, then 1, then 2, so the
  // task's orbitals are H4 (1), O (2-5), H2 (6).
  void Water() { Molecule({{8, 0, 0, 0}, {1, 1, 0, 0}, {6, 5, 0, 0, {}, 1}, {1, 0, 1, 0}}, {4, 1, 2}); }
};

TEST_F(SendOrbitalsTest, ListsGoFromTaskOrderIntoAtomOrder) {
  Water();
  ASSERT_EQ(TotalOrbitals, 6);
  const double src[] = {10, 20, 21, 22, 23, 30, 110, 120, 121, 122, 123, 130};
  double dst[12];
  ReOrderingOrbitals(src, dst, 2);
  const double want[] = {20, 21, 22, 23, 30, 10, 120, 121, 122, 123, 130, 110};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST_F(SendOrbitalsTest, AnAtomWithoutAtomicNumberIsLeftOutAndTheTailKeepsItsValues) {
  Molecule({{8, 0, 0, 0}, {1, 1, 0, 0}});
  atom[0].atnum = 0;
  const double src[] = {1, 2, 3, 4, 5};
  double dst[] = {-1, -1, -1, -1, -1};
  ReOrderingOrbitals(src, dst, 1);
  const double want[] = {5, -1, -1, -1, -1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST_F(SendOrbitalsTest, OrbitalInfoBlockLayout) {
  for (bool uhf : {false, true}) {
    SCOPED_TRACE(uhf ? "UHF" : "RHF");
    TearDown();
    SetUp();
    Water();
    FillOrbitalResults(uhf);
    const std::vector<double> populations = MAOResults->populations;
    SendOrbitalInfo();
    SendOrbitalInfo();  // a second call sends the same and leaves the results as they were
    std::vector<frontend::Message> m = Results();
    const size_t T = 6, N = uhf ? 12 : 6;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].body.size(), 4u);
    EXPECT_EQ(GetI32(m[0].body.data()), static_cast<int32_t>(N));
    ASSERT_EQ(m[1].body.size(), 36 * N + 4);
    EXPECT_EQ(m[3].body, m[1].body);
    EXPECT_EQ(MAOResults->populations, populations);

    const unsigned char *b = m[1].body.data();
    EXPECT_EQ(GetF64(b + 8 * 1), -9.0);                 // energies at 0
    EXPECT_EQ(GetF64(b + 8 * N + 8 * 1), 2.0);          // occupations at 8N
    EXPECT_EQ(GetI32(b + 16 * N + 4 * 5), 5);           // order at 16N
    EXPECT_EQ(GetI32(b + 28 * N + 4 * 2), 3);           // symmetry numbers at 28N
    EXPECT_EQ(b[32 * N + 4 * 3], 'A');                  // labels at 32N
    EXPECT_EQ(b[32 * N + 4 * 3 + 1], '3');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 36 * N), 4), std::string("C2v\0", 4));

    OrbitalInfoBlock o = DecodeOrbitalInfo(b, N);
    // Populations of each spin block in atom order: O (task 2-5), H2 (6), H4 (1).
    const size_t map[] = {1, 2, 3, 4, 5, 0};
    for (size_t h = 0; h < N / T; ++h)
      for (size_t i = 0; i < T; ++i) EXPECT_DOUBLE_EQ(o.populations[h * T + i], populations[h * T + map[i]]);
    // The beta half repeats the symmetry of the alpha half.
    for (size_t i = T; i < N; ++i) {
      EXPECT_EQ(o.symnumbers[i], o.symnumbers[i - T]);
      EXPECT_EQ(o.labels[i], o.labels[i - T]);
    }
  }
}

TEST_F(SendOrbitalsTest, OrbitalInfoBeforeTheSetUpIsAnEmptyBlock) {
  SendOrbitalInfo();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(GetI32(m[0].body.data()), 0);
  EXPECT_EQ(m[1].body, std::vector<unsigned char>(4, 0));
}

TEST_F(SendOrbitalsTest, NoOrbitalsNoEigenvectors) {
  SendEigenvector();
  EXPECT_TRUE(Results().empty());
}

TEST_F(SendOrbitalsTest, EigenvectorsWithoutCoefficientsAreZeros) {
  Water();
  FillOrbitalResults(true);
  ca = {};
  cb = {};
  SendEigenvector();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 2u);
  for (const frontend::Message &x : m) EXPECT_EQ(Doubles(x.body), std::vector<double>(36, 0.0));
}

TEST_F(SendOrbitalsTest, EigenvectorRowsFollowTheOrderAndTheAtomOrder) {
  Water();
  FillOrbitalResults(true);
  const size_t T = 6;
  for (size_t k = 0; k < T; ++k)
    for (size_t j = 0; j < T; ++j) {
      ca[k * T + j] = 10.0 * static_cast<double>(k) + static_cast<double>(j);
      cb[k * T + j] = -ca[k * T + j];
    }
  MAOResults->order = {5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5};
  fByteOrder = 1;
  SendEigenvector();
  fByteOrder = 0;
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 2u);
  const std::vector<double> a = Doubles(m[0].body, true), b = Doubles(m[1].body, true);
  const size_t map[] = {1, 2, 3, 4, 5, 0};
  for (size_t i = 0; i < T; ++i)
    for (size_t j = 0; j < T; ++j) {
      EXPECT_EQ(a[i * T + j], ca[(T - 1 - i) * T + map[j]]);
      EXPECT_EQ(b[i * T + j], cb[i * T + map[j]]);
    }
}

}  // namespace
