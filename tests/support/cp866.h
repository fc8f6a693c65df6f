// Test helper: the code page 866 bytes of a UTF-8 literal, so that tests can
// state printed Russian texts readably. Covers ASCII and the Cyrillic
// letters (А-я, Ё, ё); any other character becomes '?'.
#pragma once

#include <cstdint>
#include <string>

inline std::string cp866(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if ((c & 0xE0) != 0xC0 || i + 1 >= utf8.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    if (code >= 0x410 && code <= 0x43F) {
      out.push_back(static_cast<char>(0x80 + (code - 0x410)));
    } else if (code >= 0x440 && code <= 0x44F) {
      out.push_back(static_cast<char>(0xE0 + (code - 0x440)));
    } else if (code == 0x401) {
      out.push_back(static_cast<char>(0xF0));
    } else if (code == 0x451) {
      out.push_back(static_cast<char>(0xF1));
    } else {
      out.push_back('?');
    }
  }
  return out;
}
