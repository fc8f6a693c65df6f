/*
 * Checks how one logical line becomes printed lines, mostly through a table of wrapLine cases run
 * as one parameterized test. The cases cover the two layouts: narrow paper, where software pads
 * and breaks lines, and wide paper, where only TAB lines are changed. Separate tests cover
 * alignLine on its own, a very long text, and the replacement of control bytes. Expected strings
 * are written for the line width W that follows from paper, font and style.
 */
#include "printing/print_layout.h"

#include <gtest/gtest.h>

#include "printing/print_testing.h"

namespace {

using printing_test::makeAttributes;
using printing_test::repeat;
using printing_test::spaces;

constexpr uint32_t kLeft = PrintAttributes::kStyleLeft;
// Centring rounds down: "abc" on 44 gets (44 - 3) / 2 = 20 spaces, and the odd one is not added on
// the right.
constexpr uint32_t kCentre = PrintAttributes::kStyleCentred;
// Combined with the centring bit, as in the case with 0x05000000, centring decides, because
// alignLine tests for it before right alignment.
constexpr uint32_t kRight = 0x02000000;
// Prints at double size, which halves W: 44 becomes 22 and 34 becomes 17.
constexpr uint32_t kTotal = PrintAttributes::kStyleTotal;
constexpr uint32_t kHeadline = PrintAttributes::kStyleHeadline;

// "ИТОГО" in code page 866.
const std::string kTotalWord = "\x88\x92\x8E\x83\x8E";

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits only.
struct LayoutCase {
  const char* name;
  uint8_t paperWidth;
  unsigned font;
  uint32_t style;
  std::string text;
  // Pieces are joined by LF with none after the last; the caller adds the final one.
  std::string expected;
};

class WrapLineTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(WrapLineTest, LaysTheTextOut) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(wrapLine(c.text, makeAttributes(c.paperWidth, c.font, c.style)), c.expected);
}

// W is 44 for font 1 and 34 for font 3 on paper 60, and 64 and 48 on paper 80; double size halves
// each. A TAB line of n characters shorter than W gets W - n + 1 spaces: "abcd\tefghij" has 11, so
// W = 44 gives 34. A break looks for a space at positions 0 to W - 1, so with 44 letters before
// the space the line is cut hard and the space opens the next line, while with 43 letters the
// space is dropped.
const LayoutCase kLayoutCases[] = {
    // TAB lines shorter than W end at the right margin, on every width.
    {"TabSmallNarrow", 60, 1, kLeft, "abcd\tefghij", "abcd" + spaces(34) + "efghij"},
    {"TabLargeNarrow", 60, 3, kLeft, "abcd\tefghij", "abcd" + spaces(24) + "efghij"},
    {"TabSmallNarrowDouble", 60, 1, kTotal, "abcd\tefghij", "abcd" + spaces(12) + "efghij"},
    {"TabLargeNarrowDouble", 60, 3, kTotal, "abcd\tefghij", "abcd" + spaces(7) + "efghij"},
    {"TabSmallWide", 80, 1, kLeft, "abcd\tefghij", "abcd" + spaces(54) + "efghij"},
    {"TabLargeWide", 80, 3, kLeft, "abcd\tefghij", "abcd" + spaces(38) + "efghij"},
    {"TabSmallWideDouble", 80, 1, kTotal, "abcd\tefghij", "abcd" + spaces(22) + "efghij"},
    {"TabLargeWideDouble", 80, 3, kTotal, "abcd\tefghij", "abcd" + spaces(14) + "efghij"},
    {"TabCentredStillSpansTheLine", 60, 1, kCentre, "ab\tcd", "ab" + spaces(40) + "cd"},
    {"TabFirstOnTheLine", 60, 1, kLeft, "\tright", spaces(39) + "right"},
    {"TabCp866CountsBytes", 60, 1, kTotal, kTotalWord + "\t12.00",
     kTotalWord + spaces(12) + "12.00"},
    {"TwoTabsSecondBecomesSpace", 60, 1, kLeft, "ab\tcd\tef", "ab" + spaces(37) + "cd ef"},
    {"TabLineOfExactlyW", 60, 1, kLeft, repeat('a', 20) + "\t" + repeat('b', 23),
     repeat('a', 20) + "\t" + repeat('b', 23)},
    {"WideTabLineLongerThanW", 80, 1, kLeft, repeat('a', 40) + "\t" + repeat('b', 40),
     repeat('a', 40) + "\t" + repeat('b', 40)},

    // Narrow layout without TAB: alignment by padding on the left.
    {"LeftUnchanged", 60, 1, kLeft, "abc", "abc"},
    {"CentredRoundsDown", 60, 1, kCentre, "abc", spaces(20) + "abc"},
    {"RightPadsToTheMargin", 60, 1, kRight, "abc", spaces(41) + "abc"},
    {"CentreWinsOverLeft", 60, 1, 0x05000000, "abcd", spaces(20) + "abcd"},
    {"DoubleSizeCentresOn22", 60, 0, kHeadline, "abcd", spaces(9) + "abcd"},
    {"EmptyCentred", 60, 1, kCentre, "", spaces(22)},
    {"ExactlyWUnchanged", 60, 1, kRight, repeat('x', 44), repeat('x', 44)},

    // Wide layout: the printer aligns, nothing is wrapped.
    {"WideCentredUnpadded", 80, 1, kCentre, "abc", "abc"},
    {"WideRightUnpadded", 80, 1, kRight, "abc", "abc"},
    {"WideLongLineUnbroken", 80, 1, kLeft, repeat('x', 100), repeat('x', 100)},

    // Narrow wrapping.
    {"WordOf50CutAt44", 60, 1, kLeft, repeat('w', 50), repeat('w', 44) + "\n" + repeat('w', 6)},
    {"CutPieceUnalignedRestAligned", 60, 1, kCentre, repeat('w', 50),
     repeat('w', 44) + "\n" + spaces(19) + repeat('w', 6)},
    {"FirstSpaceAtWCutsHard", 60, 1, kLeft, repeat('x', 44) + " yy",
     repeat('x', 44) + "\n" + " yy"},
    {"SpaceJustBeforeWBreaks", 60, 1, kLeft, repeat('x', 43) + " yy",
     repeat('x', 43) + "\n" + "yy"},
    {"LastSpaceBeforeWBreaksOtherSpacesStay", 60, 1, kLeft,
     "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee",
     "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd\neeeeeeeeee"},
    {"WrappedPiecesRightAligned", 60, 1, kRight,
     "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee",
     " aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd\n" + spaces(34) + "eeeeeeeeee"},
    {"LeadingSpaceGivesEmptyFirstLine", 60, 1, kLeft, " " + repeat('x', 50),
     "\n" + repeat('x', 44) + "\n" + repeat('x', 6)},
    {"LeadingSpaceCentred", 60, 1, kCentre, " " + repeat('x', 50),
     spaces(22) + "\n" + repeat('x', 44) + "\n" + spaces(19) + repeat('x', 6)},
    {"DoubleSizeWrapsAt22", 60, 1, kTotal, repeat('d', 30), repeat('d', 22) + "\n" + repeat('d', 8)},
    {"DoubleSizeWordWrapAt22", 60, 1, kTotal, "aaaaaaaaaa bbbbbbbbbb cccc",
     "aaaaaaaaaa bbbbbbbbbb\ncccc"},
    {"LargeFontWrapsAt34", 60, 3, kLeft, repeat('l', 40), repeat('l', 34) + "\n" + repeat('l', 6)},

    // Narrow TAB lines longer than W: left and right part on lines of their own.
    {"LongTabLineSplitsLeftAligned", 60, 1, kLeft, repeat('L', 30) + "\t" + repeat('R', 20),
     repeat('L', 30) + "\n" + repeat('R', 20)},
    {"LongTabLineSplitsRightAligned", 60, 1, kRight, repeat('L', 30) + "\t" + repeat('R', 20),
     spaces(14) + repeat('L', 30) + "\n" + spaces(24) + repeat('R', 20)},
    {"LongLeftPartIsWrappedItself", 60, 1, kLeft, repeat('x', 50) + "\tyy",
     repeat('x', 44) + "\n" + repeat('x', 6) + "\n" + "yy"},
    {"RightPartKeepsItsTabForItsOwnLine", 60, 1, kLeft,
     repeat('L', 40) + "\tab\tcd" + repeat('.', 10),
     repeat('L', 40) + "\nab" + spaces(30) + "cd" + repeat('.', 10)},
};

// Names each instance after its row, so a failure shows the case and not just its index.
INSTANTIATE_TEST_SUITE_P(Cases, WrapLineTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.name);
                         });

// Both texts, of 50 and 51 characters, exceed W = 44, so alignLine returns them as they are, with
// the TAB still in place. Breaking them is left to wrapLine.
TEST(AlignLineTest, NeverWrapsEvenOnTheNarrowLayout) {
  const PrintAttributes attributes = makeAttributes(60, 1, kCentre);
  EXPECT_EQ(alignLine(repeat('x', 50), attributes), repeat('x', 50));
  EXPECT_EQ(alignLine(repeat('x', 30) + "\t" + repeat('y', 20), attributes),
            repeat('x', 30) + "\t" + repeat('y', 20));
}

TEST(WrapLongTextTest, WrapsIntoManyLinesOfAtMostW) {
  const PrintAttributes attributes = makeAttributes(60, 1, kLeft);
  std::string text;
  // 25000 bytes, ending in a space. The last space a line can break at is at position 39, so each
  // break takes 40 bytes. After 624 breaks 40 bytes remain, which fit and form the last line with
  // their trailing space.
  for (int i = 0; i < 5000; ++i) text += "word ";
  const std::string laidOut = wrapLine(text, attributes);
  size_t start = 0;
  size_t lines = 0;
  for (;;) {
    const size_t end = laidOut.find('\n', start);
    // The last line has no LF after it, so its length runs to the end of the text.
    const size_t length = (end == std::string::npos ? laidOut.size() : end) - start;
    EXPECT_LE(length, 44u);
    // Counted before the exit below, or the last line would be missed.
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Each line takes eight words and drops the space after them: 40 bytes.
  EXPECT_EQ(lines, 625u);
}

TEST(PrintableTextTest, ControlBytesOfHostTextBecomeAVisibleStandIn) {
  // The length 14 is given because the text holds a zero byte, which would otherwise end it early.
  // The literal is split after \x1B because the following "d" is a hex digit and would be read as
  // part of the escape. Bytes from 0x80 up must survive, which needs an unsigned comparison: as
  // signed characters they would be negative and count as below 0x20.
  EXPECT_EQ(printableText(std::string("A\x1B" "d\x05\nB\tC\x00\x1D" "V\x7F\x80\xFF", 14)),
            std::string("A?d??B?C??V\x7F\x80\xFF"));
  // The space, 0x20, is the lowest byte that is kept.
  EXPECT_EQ(printableText(" ~Zz"), " ~Zz");
  EXPECT_EQ(printableText(""), "");
}

}  // namespace
