// Hexadecimal text of byte strings: diagnostics, the host client and tests.
#pragma once

#include <string>

#include "base/bytes.h"

// Two upper-case digits per byte, no separators.
std::string toHex(const Bytes& bytes);

// Parses pairs of hexadecimal digits (either case; blanks between pairs are
// allowed). False, with *out unchanged, for anything else.
bool parseHex(const std::string& text, Bytes* out);
