/*
 * Checks the byte-swapping helpers on literal values, then sends a record through a field table to
 * wire bytes and back. The table fixes each field's wire offset, type and count, independently of
 * how the compiler pads the struct. Encoding and decoding must be given the same byte-order flag,
 * and the test runs both settings.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/wire.hpp"

TEST(ByteOrder, Conversions) {
  EXPECT_EQ(myhtonl(0x04000000u), 4u);
  EXPECT_EQ(myhtonl(0x01020304u), 0x04030201u);
  EXPECT_EQ(myhtons(0x0102), 0x0201);

  // Whole four-byte groups are reversed; the two bytes left over stay as they are.
  unsigned char six[6] = {1, 2, 3, 4, 5, 6};
  SwapBuffer(six, 6);
  EXPECT_EQ(std::vector<unsigned char>(six, six + 6), (std::vector<unsigned char>{4, 3, 2, 1, 5, 6}));

  unsigned char one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  SwapBufferQuad(one, 8);
  EXPECT_EQ(std::vector<unsigned char>(one, one + 8), (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

namespace {

struct Mixed {
  int32_t count;
  double value;
  int32_t list[3];
  char name[6];
  int16_t small;
};

constexpr WireField kMixedFields[] = {
    WIRE_FIELD(Mixed, count, 0, I32, 1),
    WIRE_FIELD(Mixed, value, 4, F64, 1),  // aligned to 4 on the wire, as on 32-bit x86
    WIRE_FIELD(Mixed, list, 12, I32, 3),
    WIRE_FIELD(Mixed, name, 24, Bytes, 6),
    WIRE_FIELD(Mixed, small, 30, I16, 1),
};
// The fields end at 30 + 2 = 32, so a 36-byte record leaves bytes 32 to 35 as padding.
constexpr WireRecord kMixed{"Mixed", 36, kMixedFields};
static_assert(WireFieldsValid(kMixedFields, 36));
static_assert(WireOffsetOf(kMixedFields, "value") == 4);

}  // namespace

TEST(Wire, RecordsRoundTripInBothByteOrders) {
  Mixed in{-7, 1.5, {1, -2, 3}, "abcde", -3};
  for (bool foreign : {false, true}) {
    unsigned char wire[36];
    EncodeRecord(kMixed, &in, wire, foreign);
    if (!foreign) {
      EXPECT_EQ(GetI32(wire), -7);
      EXPECT_EQ(GetF64(wire + 4), 1.5);
      EXPECT_EQ(wire[34], 0);  // padding is zero
    } else {
      // The other byte order reverses each field by its own size: doubles as 8 bytes.
      EXPECT_EQ(wire[4], 0x3F);
      EXPECT_EQ(wire[5], 0xF8);
      // -7 is FF FF FF F9 with the high byte first, so its low byte F9 comes last.
      EXPECT_EQ(wire[3], static_cast<unsigned char>(-7));
    }
    Mixed out{};
    DecodeRecord(kMixed, wire, &out, foreign);
    EXPECT_EQ(out.count, -7);
    EXPECT_EQ(out.value, 1.5);
    EXPECT_EQ(out.list[1], -2);
    EXPECT_STREQ(out.name, "abcde");
    EXPECT_EQ(out.small, -3);
  }
  EXPECT_NE(RecordJson(kMixed, &in).find("\"list\": [1, -2, 3]"), std::string::npos) << RecordJson(kMixed, &in);
}
