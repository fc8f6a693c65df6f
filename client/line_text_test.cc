#include "client/line_text.h"

#include <gtest/gtest.h>

#include "tests/support/code_page_conversion.h"

namespace {

struct Case {
  std::string cp866;
  std::string utf8;
};

// Known bytes of the page: the two halves of the alphabet, Ё and ё, the box
// drawing and sign block, and ASCII passed through.
const Case kKnownTexts[] = {
    {"\x88\x92\x8E\x83\x8E", "ИТОГО"},
    {"\x91\x84\x80\x97\x80", "СДАЧА"},
    {"\x80\x9F\xA0\xAF\xE0\xEF", "АЯапря"},
    {"\xF0\xF1\xFC", "Ёё№"},
    {"\xB0\xC4\xDB\xF8\xFF", "░─█°\u00A0"},
    {"Total  12.00\t", "Total  12.00\t"},
    {"", ""},
};

TEST(LineTextTest, Cp866ToUtf8OfKnownBytes) {
  SKIP_WITHOUT_CP866_CONVERSION();
  for (const Case& c : kKnownTexts) EXPECT_EQ(c.utf8, cp866ToUtf8(c.cp866)) << c.utf8;
}

TEST(LineTextTest, Utf8ToCp866OfKnownTexts) {
  SKIP_WITHOUT_CP866_CONVERSION();
  for (const Case& c : kKnownTexts) {
    std::string out = "unchanged";
    EXPECT_TRUE(utf8ToCp866(c.utf8, &out)) << c.utf8;
    EXPECT_EQ(c.cp866, out) << c.utf8;
  }
}

TEST(LineTextTest, Utf8ToCp866RefusesWhatThePageCannotWrite) {
  for (const std::string& text : {std::string("€"), std::string("abc\xFF"), std::string("日本")}) {
    std::string out = "unchanged";
    EXPECT_FALSE(utf8ToCp866(text, &out)) << text;
    EXPECT_EQ("unchanged", out);
  }
}

// Each of the 256 bytes has its own character: the text comes back whole.
TEST(LineTextTest, EveryByteHasACharacter) {
  SKIP_WITHOUT_CP866_CONVERSION();
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string utf8 = cp866ToUtf8(all);
  std::string back;
  ASSERT_TRUE(utf8ToCp866(utf8, &back));
  EXPECT_EQ(all, back);
}

}  // namespace
