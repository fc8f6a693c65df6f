/*
 * Checks the table-driven check words against known values and against plain bitwise versions that
 * share no tables with them, so a wrong table entry or loop cannot hide in both. It also covers
 * continuing a check across pieces, and the little-endian helpers.
 */
#include "encoding/crc.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"

TEST(Crc, CheckValuesOfTheStandardString) {
  const Bytes check = bytesOf("123456789");
  EXPECT_EQ(0x29B1, crc16(check));
  EXPECT_EQ(0xCBF43926u, crc32(check));
}

// With no bytes, crc16 returns its start value, while the two inversions of crc32 cancel to 0.
TEST(Crc, EmptyInput) {
  EXPECT_EQ(0xFFFF, crc16(Bytes{}));
  EXPECT_EQ(0u, crc32(Bytes{}));
}

TEST(Crc, Crc32ContinuesAcrossPieces) {
  const Bytes whole = bytesOf("123456789");
  uint32_t running = crc32(whole.data(), 4);
  running = crc32(whole.data() + 4, whole.size() - 4, running);
  EXPECT_EQ(crc32(whole), running);
}

// The check words bit by bit, as their definitions give them.
uint16_t bitwiseCrc16(const Bytes& data, uint16_t crc) {
  for (uint8_t byte : data) {
    crc = static_cast<uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}
uint32_t bitwiseCrc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  // This word is reflected: the byte enters at the low end and bits leave to the right, the
  // opposite of bitwiseCrc16.
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

TEST(Crc, EveryLengthAndSplitGivesTheWordOfTheDefinition) {
  Bytes data;
  uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed and unsigned wrap-around give the same bytes on every run.
    state = state * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(state >> 16));
  }
  // Takes each length from 0 to 40, covering every tail size around the eight-byte step, then 77,
  // 114 and so on up to 299.
  for (size_t n = 0; n <= data.size(); n += (n < 40 ? 1 : 37)) {
    const Bytes piece(data.begin(), data.begin() + static_cast<long>(n));
    EXPECT_EQ(crc16(piece), bitwiseCrc16(piece, 0xFFFF)) << n;
    EXPECT_EQ(crc32(piece), bitwiseCrc32(piece)) << n;
    for (size_t split : {size_t{1}, size_t{7}, n / 2}) {
      // Without this, n - split would wrap to a huge size_t. Heads of 1 and 7 bytes use the byte
      // loop alone and shift where the eight-byte steps begin.
      if (split > n) continue;
      const uint16_t head16 = crc16(piece.data(), split);
      EXPECT_EQ(crc16(piece.data() + split, n - split, head16), crc16(piece)) << n << " " << split;
      const uint32_t head32 = crc32(piece.data(), split);
      EXPECT_EQ(crc32(piece.data() + split, n - split, head32), crc32(piece)) << n << " " << split;
    }
  }
}

TEST(Crc, HostFrameCheckWord) {
  // LEN 5 followed by command 51 with id 1: the frame carries E1 1C.
  const Bytes covered = {0x05, 0x00, 0x33, 0x01, 0x00, 0x00, 0x00};
  // The word goes out low byte first, so 0x1CE1 is E1 1C in the frame.
  EXPECT_EQ(0x1CE1, crc16(covered));
}

TEST(Coding, FixedWidthRoundTrips) {
  Bytes out;
  putFixed16(&out, 0x1234);
  putFixed32(&out, 0xA1B2C3D4u);
  putFixed64(&out, 0x0102030405060708ull);
  // 2 + 4 + 8 bytes without padding, so the fields start at offsets 0, 2 and 6.
  ASSERT_EQ(14u, out.size());
  EXPECT_EQ((Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}), Bytes(out.begin(), out.begin() + 6));
  EXPECT_EQ(0x1234, decodeFixed16(out.data()));
  EXPECT_EQ(0xA1B2C3D4u, decodeFixed32(out.data() + 2));
  EXPECT_EQ(0x0102030405060708ull, decodeFixed64(out.data() + 6));
}
