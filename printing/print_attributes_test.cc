/*
 * Checks the bit layout of the attribute word, the line widths derived from it and the handling of
 * the default paper width. Many expected words contain 60, the width at process start, so a test
 * that changes the default does it under a ScopedDefaultPaperWidth, which puts it back for the
 * tests that follow.
 */
#include "printing/print_attributes.h"

#include <gtest/gtest.h>

#include "printing/print_testing.h"

namespace {

using printing_test::makeAttributes;

TEST(PrintAttributesTest, DefaultHoldsOnlyTheDefaultPaperWidth) {
  EXPECT_EQ(defaultPaperWidth(), 60);
  PrintAttributes attributes;
  EXPECT_EQ(attributes.word(), 60u);
  EXPECT_EQ(attributes.paperWidth(), 60u);
  EXPECT_EQ(attributes.font(), 0u);
  EXPECT_EQ(attributes.lineSpacing(), 0u);
  EXPECT_EQ(attributes.styleByte(), 0);
}

TEST(PrintAttributesTest, RawWordKeepsItsBitsButTakesTheDefaultPaperWidth) {
  PrintAttributes title(0x0C000000);
  // The low bits 0x3C are the default width 60, added by the constructor.
  EXPECT_EQ(title.word(), 0x0C00003Cu);
  EXPECT_TRUE(title.alignCenter());
  EXPECT_TRUE(title.bold());
  EXPECT_EQ(title.font(), 0u);

  // All 13 width bits are set here, and all of them give way to the default.
  PrintAttributes withWidth(0x4C001FFF);
  EXPECT_EQ(withWidth.paperWidth(), 60u);
  EXPECT_EQ(withWidth.word(), 0x4C00003Cu);
}

TEST(PrintAttributesTest, SettersFillTheirFieldsOnly) {
  PrintAttributes attributes;
  attributes.setFont(7);
  EXPECT_EQ(attributes.font(), 3u);
  EXPECT_EQ(attributes.word(), 60u | (3u << 13));

  // 37 & 31 is 5, so the excess bit is dropped and does not spill into bit 20.
  attributes.setLineSpacing(37);
  EXPECT_EQ(attributes.lineSpacing(), 5u);
  EXPECT_EQ(attributes.word(), 60u | (3u << 13) | (5u << 15));

  // Only the top byte 0x4C may be stored; the lower bits 0x12345F would otherwise disturb the
  // width, font and spacing.
  attributes.setStyle(0x4C12345Fu);
  EXPECT_EQ(attributes.styleByte(), 0x4C);
  EXPECT_EQ(attributes.word(), 0x4C000000u | 60u | (3u << 13) | (5u << 15));

  // A second style replaces the first: no bit of 0x4C may remain.
  attributes.setStyle(PrintAttributes::kStyleLeft);
  EXPECT_EQ(attributes.word(), 0x01000000u | 60u | (3u << 13) | (5u << 15));
}

TEST(PrintAttributesTest, EachStyleBitHasItsAccessor) {
  struct Case {
    uint32_t style;
    bool left, right, centre, bold, host, inverse, doubleSize;
  };
  // The first seven rows set one flag each, so a swapped mask shows up; the last combines 0x40,
  // 0x08 and 0x04.
  const Case cases[] = {
      {0x01000000, true, false, false, false, false, false, false},
      {0x02000000, false, true, false, false, false, false, false},
      {0x04000000, false, false, true, false, false, false, false},
      {0x08000000, false, false, false, true, false, false, false},
      {0x10000000, false, false, false, false, true, false, false},
      {0x20000000, false, false, false, false, false, true, false},
      {0x40000000, false, false, false, false, false, false, true},
      {0x4C000000, false, false, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    PrintAttributes attributes;
    attributes.setStyle(c.style);
    EXPECT_EQ(attributes.alignLeft(), c.left);
    EXPECT_EQ(attributes.alignRight(), c.right);
    EXPECT_EQ(attributes.alignCenter(), c.centre);
    EXPECT_EQ(attributes.bold(), c.bold);
    EXPECT_EQ(attributes.hostStyleFlag(), c.host);
    EXPECT_EQ(attributes.inverse(), c.inverse);
    EXPECT_EQ(attributes.doubleSize(), c.doubleSize);
  }
}

TEST(PrintAttributesTest, LineWidthByPaperFontAndDoubleSize) {
  struct Case {
    uint8_t paperWidth;
    unsigned font;
    uint32_t style;
    unsigned width;
  };
  // 60 and 61 lie on either side of the layout boundary, and width 0 counts as narrow. Double size
  // halves the result: 34 becomes 17 and 48 becomes 24.
  const Case cases[] = {
      {60, 0, 0x01000000, 44}, {60, 1, 0x01000000, 44}, {60, 2, 0x01000000, 34},
      {60, 3, 0x01000000, 34}, {0, 1, 0x01000000, 44},  {61, 0, 0x01000000, 64},
      {61, 1, 0x01000000, 64}, {80, 2, 0x01000000, 48}, {255, 3, 0x01000000, 48},
      {60, 1, 0x41000000, 22}, {60, 3, 0x41000000, 17}, {80, 1, 0x41000000, 32},
      {80, 3, 0x4C000000, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "paper " << int(c.paperWidth) << " font " << c.font
                                    << " style " << std::hex << c.style);
    EXPECT_EQ(makeAttributes(c.paperWidth, c.font, c.style).lineWidth(), c.width);
  }
}

TEST(PrintAttributesTest, EqualityComparesAllBits) {
  PrintAttributes a;
  PrintAttributes b;
  EXPECT_EQ(a, b);
  // This flag has no effect on the printout, yet it still makes two words unequal.
  b.setStyle(PrintAttributes::kHostStyleFlag);
  EXPECT_NE(a, b);
  a.setStyle(PrintAttributes::kHostStyleFlag);
  EXPECT_EQ(a, b);
  a.setLineSpacing(1);
  EXPECT_NE(a, b);
}

TEST(PrintAttributesTest, ChangingTheDefaultWidthLeavesEarlierWordsAlone) {
  PrintAttributes before;
  {
    ScopedDefaultPaperWidth wide(80);
    EXPECT_EQ(defaultPaperWidth(), 80);
    EXPECT_EQ(before.paperWidth(), 60u);
    EXPECT_EQ(PrintAttributes().paperWidth(), 80u);
    EXPECT_EQ(PrintAttributes(0x0C000000).paperWidth(), 80u);
    EXPECT_TRUE(PrintAttributes().wideLayout());
  }
  EXPECT_EQ(defaultPaperWidth(), 60);
  EXPECT_FALSE(PrintAttributes().wideLayout());
}

TEST(PrintAttributesTest, SetDefaultPaperWidthStaysUntilChanged) {
  // Changes nothing now, but restores the starting width when the test ends, whatever the setter
  // calls below leave behind.
  ScopedDefaultPaperWidth restore(defaultPaperWidth());
  setDefaultPaperWidth(61);
  EXPECT_EQ(defaultPaperWidth(), 61);
  EXPECT_EQ(PrintAttributes().paperWidth(), 61u);
  setDefaultPaperWidth(60);
  EXPECT_EQ(PrintAttributes().paperWidth(), 60u);
}

}  // namespace
