/*
 * Checks both directions of the hexadecimal conversion and that refused text leaves the output
 * alone.
 */
#include "encoding/hex.h"

#include <gtest/gtest.h>

TEST(Hex, RoundTripAndForms) {
  EXPECT_EQ("00FF0A", toHex({0x00, 0xFF, 0x0A}));
  EXPECT_EQ("", toHex({}));
  Bytes out;
  ASSERT_TRUE(parseHex("00ff0A", &out));
  EXPECT_EQ((Bytes{0x00, 0xFF, 0x0A}), out);
  ASSERT_TRUE(parseHex("01 14 00", &out));
  EXPECT_EQ((Bytes{0x01, 0x14, 0x00}), out);
  ASSERT_TRUE(parseHex("", &out));
  EXPECT_TRUE(out.empty());
}

TEST(Hex, MalformedTextIsRefusedAndLeavesTheOutput) {
  Bytes out = {7};
  // In "1 2" the blank falls inside a pair, where it counts as a bad digit.
  for (const char* bad : {"0", "0G", "1 2", "zz", "123"}) {
    EXPECT_FALSE(parseHex(bad, &out)) << bad;
    EXPECT_EQ(Bytes{7}, out) << bad;
  }
}
