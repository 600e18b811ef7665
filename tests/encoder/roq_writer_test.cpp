/*
 * Checks the exact bytes the RoQ writer appends to an empty buffer: chunk id, payload length and
 * argument, low byte first, then the payload.
 */
#include "encoder/roq_writer.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RoqWriter, SignatureIsIdLengthAllOnesAndRate) {
  Bytes out;
  roq::AppendSignature(out, 30);
  EXPECT_EQ(out, (Bytes{0x84, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 30, 0}));
}

TEST(RoqWriter, InfoHoldsSizeThenEightAndFour) {
  Bytes out;
  roq::AppendInfo(out, 320, 240);
  EXPECT_EQ(out, (Bytes{0x01, 0x10, 8, 0, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 8, 0, 4, 0}));
}

TEST(RoqWriter, ChunkHeaderIsIdLengthArgument) {
  Bytes out;
  const Bytes payload = {1, 2, 3};
  roq::AppendChunk(out, roq::kChunkVq, 0x1234, payload);
  EXPECT_EQ(out, (Bytes{0x11, 0x10, 3, 0, 0, 0, 0x34, 0x12, 1, 2, 3}));
}

TEST(RoqWriter, CodebookCountsUseZeroFor256) {
  struct Case {
    int count2, count4;
    uint16_t arg;
  };
  // The first count fills the high byte, the second the low: 255 and 17 give 0xFF11. Counts of 256
  // and 0 both become a zero byte.
  for (const Case& c : {Case{256, 256, 0x0000}, Case{256, 0, 0x0000}, Case{1, 1, 0x0101},
                        Case{255, 17, 0xFF11}, Case{16, 256, 0x1000}}) {
    EXPECT_EQ(roq::CodebookArgument(c.count2, c.count4), c.arg) << c.count2 << " " << c.count4;
  }
}

}  // namespace
