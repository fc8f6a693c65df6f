// Code page 866 (the Russian DOS code page the printer is switched to) to
// UTF-8, for showing printed text. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace cp866 {

// The Unicode code point of one CP866 byte. Bytes below 0x80 are ASCII.
uint32_t codePoint(uint8_t byte);

// Appends the UTF-8 form of one CP866 byte.
void appendUtf8(uint8_t byte, std::string* out);

// The UTF-8 form of a CP866 text.
std::string toUtf8(const std::string& text);

}  // namespace cp866
