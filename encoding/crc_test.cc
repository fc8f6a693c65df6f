#include "encoding/crc.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"

TEST(Crc, CheckValuesOfTheStandardString) {
  const Bytes check = bytesOf("123456789");
  EXPECT_EQ(0x29B1, crc16(check));
  EXPECT_EQ(0xCBF43926u, crc32(check));
}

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

TEST(Crc, HostFrameCheckWord) {
  // LEN 5 followed by command 51 with id 1: the frame carries E1 1C.
  const Bytes covered = {0x05, 0x00, 0x33, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(0x1CE1, crc16(covered));
}

TEST(Coding, FixedWidthRoundTrips) {
  Bytes out;
  putFixed16(&out, 0x1234);
  putFixed32(&out, 0xA1B2C3D4u);
  putFixed64(&out, 0x0102030405060708ull);
  ASSERT_EQ(14u, out.size());
  EXPECT_EQ((Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}), Bytes(out.begin(), out.begin() + 6));
  EXPECT_EQ(0x1234, decodeFixed16(out.data()));
  EXPECT_EQ(0xA1B2C3D4u, decodeFixed32(out.data() + 2));
  EXPECT_EQ(0x0102030405060708ull, decodeFixed64(out.data() + 6));
}
