// The wire records of a job: field positions, both byte orders, and the pair slots of MINDO/3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"

namespace {

// Checks the wire codecs against fixed byte offsets, so a field that moves or changes size fails
// even when encoding and decoding still agree with each other. Records are encoded to a byte
// vector and read back at literal positions through GetI32 and this helper. The later tests cover
// the reversed byte order, by bytes and by round trip, and the numbering of MINDO/3 pairs.
double DoubleAt(const std::vector<unsigned char> &b, size_t off) { return GetF64(b.data() + off); }

}  // namespace

TEST(RecvRecords, FieldsLieWhereTheWireLayoutPutsThem) {
  QuantumInfoRecord q;
  q.rConvergence = 0.5;
  q.nPelmoLevel = 3;
  q.nMagneticAxis = -2;
  q.rMagneticField = 2.5;
  auto qb = EncodeToBytes(kQuantumInfoWire, q);
  ASSERT_EQ(qb.size(), 388u);
  EXPECT_EQ(DoubleAt(qb, 8), 0.5);
  EXPECT_EQ(GetI32(qb.data() + 292), 3);
  EXPECT_EQ(GetI32(qb.data() + 360), -2);
  EXPECT_EQ(DoubleAt(qb, 368), 2.5);

  ComputeInfoRecord c;
  c.fSendWarnings = 1;
  c.rFieldStrength = -1.25;
  c.fApplyField = 9;
  auto cb = EncodeToBytes(kComputeInfoWire, c);
  ASSERT_EQ(cb.size(), 336u);
  EXPECT_EQ(GetI32(cb.data() + 252), 1);
  EXPECT_EQ(DoubleAt(cb, 256), -1.25);
  EXPECT_EQ(GetI32(cb.data() + 296), 9);

  RestraintRecord r{2, {4, 5, 6, 7}, 3.5, 1.0, 2.0, 3.0};
  auto rb = EncodeRestraints(std::span<const RestraintRecord>(&r, 1));
  ASSERT_EQ(rb.size(), 52u);
  EXPECT_EQ(GetI32(rb.data() + 16), 7);
  EXPECT_EQ(DoubleAt(rb, 20), 3.5);
  EXPECT_EQ(DoubleAt(rb, 44), 3.0);

  AtomWireRecord a;
  a.fixed = 1;
  a.selected = 2;
  // Entry 11 at byte 76 puts entry 0 at 32 (76 - 11 * 4), so this catches a shift anywhere in the
  // bonds before it.
  a.bonds[11] = 42;
  a.mass = 12.011;
  auto ab = EncodeAtoms(std::span<const AtomWireRecord>(&a, 1));
  ASSERT_EQ(ab.size(), 120u);
  EXPECT_EQ(GetI32(ab.data() + 16), 1);
  EXPECT_EQ(GetI32(ab.data() + 20), 2);
  EXPECT_EQ(GetI32(ab.data() + 76), 42);
  EXPECT_EQ(DoubleAt(ab, 112), 12.011);
}

TEST(RecvRecords, TheOtherByteOrderReversesEachFieldByItsOwnSize) {
  RestraintRecord r{1, {2, 3, 0, 0}, 1.0, -7.5, 0, 0};
  auto foreign = EncodeRestraints(std::span<const RestraintRecord>(&r, 1), true);
  // An integer as 4 bytes, a double as 8 (1.0 is 3F F0 00 ... in the other order).
  const unsigned char kind[4] = {0, 0, 0, 1};
  const unsigned char one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(foreign.data(), kind, 4), 0);
  EXPECT_EQ(std::memcmp(foreign.data() + 20, one, 8), 0);
  RestraintRecord back;
  DecodeRecord(kRestraintRecordWire, foreign.data(), &back, true);
  EXPECT_EQ(back.atoms[1], 3);
  EXPECT_EQ(back.rTarget, -7.5);

  TaskMessage t;
  t.iatbegin = 1;
  t.iatend = 2;
  t.method = 10;
  t.indexreal = {5, 9};
  for (bool f : {false, true}) {
    auto tb = EncodeTaskMessage(t, f);
    ASSERT_EQ(tb.size(), 44u);
    // The number of indexreal entries is passed in by the caller, here 2.
    TaskMessage u = DecodeTaskMessage(tb.data(), 2, f);
    EXPECT_EQ(u.method, 10);
    EXPECT_EQ(u.indexreal, t.indexreal);
  }
  // 0x04000000 is 4 with its four bytes reversed.
  EXPECT_EQ(GetI32(EncodeInt32(BYTE_ORDER_PROBE, true).data()), 0x04000000);
}

TEST(RecvRecords, Mindo3SlotsOfAtomicNumbersAndTheirRecords) {
  struct Case {
    double z;
    int slot;
  };
  // The fraction is dropped, and a negative number lands 105 above its magnitude: -6.5 gives 105 +
  // 6 = 111. Slot 0 means no slot, which also covers NaN and values too large for an int.
  const Case cases[] = {{1, 1},     {6.9, 6},   {105, 105}, {-1, 106}, {-105, 210}, {-6.5, 111},
                        {0, 0},     {0.5, 0},   {106, 0},   {-106, 0}, {1e300, 0},  {std::nan(""), 0}};
  for (const Case &c : cases) EXPECT_EQ(Mindo3Slot(c.z), c.slot) << c.z;
  // Pairs are numbered from 0 in a triangle, larger slot first: 6 * 5 / 2 + 1 - 1 = 15, in either
  // argument order. The last pair, 210 with 210, gives 21945 + 209 = 22154.
  EXPECT_EQ(Mindo3Record(1, 6), 15);
  EXPECT_EQ(Mindo3Record(6, 1), 15);
  EXPECT_EQ(Mindo3Record(111, 1), 6105);
  EXPECT_EQ(Mindo3Record(1, 1), 0);
  EXPECT_EQ(Mindo3Record(210, 210), 22154);
}
