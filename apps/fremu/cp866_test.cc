/*
 * Checks the CP866 conversion in two ways: each byte from 0x80 to 0xFF against iconv's own
 * converter, and whole texts against strings written by hand, which also take in ASCII, a tab and
 * the empty text.
 */
#include "fremu/cp866.h"

#include <iconv.h>

#include <gtest/gtest.h>

namespace {

// The C library's own table, as a second opinion on every high byte.
std::string iconvToUtf8(uint8_t byte) {
  iconv_t converter = iconv_open("UTF-8", "CP866");
  // Without this converter the text returned here differs from every conversion, so the comparison
  // fails visibly instead of passing unchecked.
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return "<failed>";
  return std::string(out, outPtr);
}

TEST(Cp866Test, EveryHighByteMatchesTheCLibrary) {
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    std::string ours;
    cp866::appendUtf8(static_cast<uint8_t>(byte), &ours);
    EXPECT_EQ(iconvToUtf8(static_cast<uint8_t>(byte)), ours) << std::hex << byte;
  }
}

TEST(Cp866Test, KnownTexts) {
  struct Case {
    std::string cp866;
    std::string utf8;
  } cases[] = {
      {"\x88\x92\x8E\x83\x8E", "ИТОГО"},
      {"\x91\x84\x80\x97\x80", "СДАЧА"},
      {"\x80\x9F\xA0\xAF\xE0\xEF", "АЯапря"},
      {"\xF0\xF1\xFC", "Ёё№"},
      {"Total  12.00\t", "Total  12.00\t"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.utf8, cp866::toUtf8(c.cp866)) << c.utf8;
}

}  // namespace
