// The results record and the per-atom charge and spin senders: piece sizes at the chunk
// boundary, the order of the two spin runs, zeros where no SCF wrote spins, and the other byte
// order.
#include "frame/sender_fixture.hpp"

using namespace sender_test;

namespace {

class SendResultsTest : public SenderTest {
 protected:
  // The charge rises with the index from -0.5 at atom 0, so no two atoms share a value and a lost
  // or swapped entry shows.
  void Atoms(int n) {
    std::vector<TestAtom> atoms(static_cast<size_t>(n));
    Molecule(atoms);
    for (int i = 0; i < n; ++i) atom[static_cast<size_t>(i)].charge = 0.001 * i - 0.5;
  }
};

TEST_F(SendResultsTest, ChargesGoInPiecesOfAtMost16384Bytes) {
  struct Case {
    int atoms;
    std::vector<size_t> pieces;
  };
  // At 8 bytes a charge, 2048 atoms fill one piece exactly and no empty piece follows; 2049 make
  // 16392 bytes, cut into 16384 and 8; 4097 make 32776, two full pieces and 8.
  for (const Case &c : {Case{2048, {16384}}, Case{2049, {16384, 8}}, Case{1, {8}}, Case{4097, {16384, 16384, 8}}}) {
    SCOPED_TRACE(c.atoms);
    TearDown();
    SetUp();
    Atoms(c.atoms);
    SendCharges();
    std::vector<frontend::Message> m = Results();
    ASSERT_EQ(m.size(), c.pieces.size());
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].type, MSG_CHARGES);
      EXPECT_EQ(m[i].body.size(), c.pieces[i]);
    }
    std::vector<double> q = Doubles(Join(m, 0, m.size()));
    ASSERT_EQ(q.size(), static_cast<size_t>(c.atoms));
    for (int i = 0; i < c.atoms; ++i) EXPECT_DOUBLE_EQ(q[static_cast<size_t>(i)], 0.001 * i - 0.5);
  }
}

TEST_F(SendResultsTest, EachSpinArrayIsItsOwnRunOfPieces) {
  Atoms(2049);
  spinatom.resize(2049);
  // The two members differ in sign and scale, so swapped runs would show: atom 2048 has 512 in the
  // first and -2048 in the second.
  for (size_t i = 0; i < spinatom.size(); ++i) spinatom[i] = {0.25 * static_cast<double>(i), -1.0 * static_cast<double>(i)};
  SendSpins();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 4u);
  // Cut as one run, the 32784 bytes would go as 16384, 16384 and 16; the short second piece shows
  // that the first array ends before the second begins.
  const size_t sizes[] = {16384, 8, 16384, 8};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m[i].type, MSG_SPINS);
    EXPECT_EQ(m[i].body.size(), sizes[i]);
  }
  std::vector<double> s = Doubles(Join(m, 0, 2)), t = Doubles(Join(m, 2, 2));
  EXPECT_DOUBLE_EQ(s[2048], 0.25 * 2048);
  EXPECT_DOUBLE_EQ(t[2048], -2048.0);
  EXPECT_DOUBLE_EQ(t[1], -1.0);
}

TEST_F(SendResultsTest, SpinsBeforeAnySCFAreZeros) {
  Atoms(5);
  spinatom = {};  // no SCF has written the spin records
  SendSpins();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 2u);
  for (const frontend::Message &x : m) {
    // 40 bytes are 5 atoms of 8 bytes, so the length follows the atom count and not the empty
    // spinatom.
    ASSERT_EQ(x.body.size(), 40u);
    for (double v : Doubles(x.body)) EXPECT_EQ(v, 0.0);
  }
}

TEST_F(SendResultsTest, AnswersAreTheWholeRecordInTheFrontEndsByteOrder) {
  Atoms(1);
  ComResults.rTotalEnergy = -1234.5;
  ComResults.rHeatOfFormation = -57.8;
  ComResults.rDipoleZ = 1.5;
  ComResults.nPoints = 7;
  ComResults.fFinished = 1;
  // Encoded before either send, so the last check can tell whether the byte swap was done on a
  // copy or in ComResults itself.
  const std::vector<unsigned char> before = EncodeToBytes(kComResultsWire, ComResults);
  SendAnswers();
  fByteOrder = 1;
  SendAnswers();
  fByteOrder = 0;
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(m[k].type, MSG_DATA);
    ASSERT_EQ(m[k].body.size(), 424u);
    ComResultsRecord r;
    DecodeRecord(kComResultsWire, m[k].body.data(), &r, k == 1);
    EXPECT_EQ(r.rTotalEnergy, -1234.5);
    EXPECT_EQ(r.rHeatOfFormation, -57.8);
    EXPECT_EQ(r.rDipoleZ, 1.5);
    EXPECT_EQ(r.nPoints, 7);
    EXPECT_EQ(r.fFinished, 1);
    // Reserved words are zero: 56-87, 168-175, 184-207, 296-311, 340-423.
    for (auto [from, to] : {std::pair{56, 88}, {168, 176}, {184, 208}, {296, 312}, {340, 424}})
      for (int b = from; b < to; ++b) EXPECT_EQ(m[k].body[static_cast<size_t>(b)], 0) << b;
  }
  // The other order reverses each double as 8 bytes, and the record itself is untouched.
  EXPECT_EQ(m[1].body[7], m[0].body[0]);
  EXPECT_EQ(m[1].body[0], m[0].body[7]);
  // A four-byte field turns round within its own four bytes, so its byte 0 lands at byte 3, not at
  // byte 7 as in a double.
  EXPECT_EQ(m[1].body[324 + 3], m[0].body[324]);
  EXPECT_EQ(EncodeToBytes(kComResultsWire, ComResults), before);
}

// Zero and negative lengths both end without a message, not even an empty one.
TEST_F(SendResultsTest, ChunksOfZeroLengthSendNothing) {
  const unsigned char data[1] = {0};
  CsendInChunks(MSG_DATA, data, 0, Host, HostPid);
  CsendInChunks(MSG_DATA, data, -5, Host, HostPid);
  EXPECT_TRUE(Results().empty());
}

}  // namespace
