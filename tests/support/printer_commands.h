// Finds the printer commands in printer bytes that the register never sends
// of its own: every control byte must be a line feed, a TAB, or open one of
// the commands the rendered forms use (ESC a, ESC 3, ESC ! and GS B with
// their parameter, ESC i) or, in a whole port's traffic, those the printer
// port adds around a document (ESC v, ESC t n, GS d n, GS P n n). So a host
// text that smuggled in a command (ESC p opening the drawer, GS V cutting the
// paper, ESC @ resetting the printer, a NUL, any other control byte) is
// found wherever it stands. For the tests of what reaches the paper.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/bytes.h"

// Each foreign control byte as "0xNN at offset", with the byte after it.
inline std::vector<std::string> foreignPrinterCommands(const Bytes& bytes, bool withPortCommands) {
  constexpr uint8_t kEsc = 0x1B, kGs = 0x1D;
  std::vector<std::string> found;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t b = bytes[i];
    if (b >= 0x20 || b == 0x0A || b == 0x09) {
      ++i;
      continue;
    }
    // The length of the command that starts here, 0 when it is none of ours.
    size_t length = 0;
    const int next = i + 1 < bytes.size() ? bytes[i + 1] : -1;
    if (b == kEsc) {
      if (next == 'a' || next == '3' || next == '!') length = 3;
      if (next == 'i') length = 2;
      if (withPortCommands && next == 'v') length = 2;
      if (withPortCommands && next == 't') length = 3;
    } else if (b == kGs) {
      if (next == 'B') length = 3;
      if (withPortCommands && next == 'd') length = 3;
      if (withPortCommands && next == 'P') length = 4;
    }
    if (length == 0 || i + length > bytes.size()) {
      char text[48];
      std::snprintf(text, sizeof text, "0x%02X 0x%02X at %zu", b, next < 0 ? 0 : next, i);
      found.push_back(text);
      ++i;
      continue;
    }
    i += length;
  }
  return found;
}
