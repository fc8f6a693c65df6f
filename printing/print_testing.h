// Test helpers for the printing tests.
#pragma once

#include <cstdint>
#include <string>

#include "printing/print_attributes.h"

namespace printing_test {

// Attributes as a caller makes them: defaults taken on the given paper
// width, then setFont, setStyle and setLineSpacing. The process default is
// left as it was.
inline PrintAttributes makeAttributes(uint8_t paperWidth, unsigned font, uint32_t style,
                                      unsigned lineSpacing = 0) {
  ScopedDefaultPaperWidth width(paperWidth);
  PrintAttributes attributes;
  attributes.setFont(font);
  attributes.setStyle(style);
  attributes.setLineSpacing(lineSpacing);
  return attributes;
}

inline std::string repeat(char c, size_t n) { return std::string(n, c); }
inline std::string spaces(size_t n) { return repeat(' ', n); }

}  // namespace printing_test
