// The ESC/POS bytes inside a rendered print form.
//
// Every rendered form opens with the attribute prefix, 12 bytes, four
// commands in this order, so each form sets all printer modes afresh and no
// state carries over from the form before it:
//
//   1B 61 j   select justification. Narrow layout: always 0 (the layout pads
//             the lines itself). Wide layout: 2 alignRight, else 1
//             alignCenter, else 0.
//   1B 33 s   line spacing in dots, lineSpacingDots(lineSpacing).
//   1B 21 m   print mode: 0x30 (double width 0x20 + double height 0x10) with
//             doubleSize, + 0x08 with bold, + 0x01 (font B) with the small
//             font. The underline bit 0x80 is never set.
//   1D 42 r   white/black reverse: 1 with inverse, else 0.
//
// The laid-out lines follow, each ended by LF (0x0A). A form rendered with a
// cut ends with the end-of-document sequence, 6 bytes:
//
//   1B 33 FF  0A  1B 69   widest line spacing, one feed at it, partial cut.
//
// Printer initialisation, the code page and the status query belong to the
// printer port and never appear in a rendered form. Pure functions; any
// thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "printing/print_attributes.h"

namespace escpos {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kLineFeed = 0x0A;

constexpr size_t kAttributePrefixSize = 12;
constexpr size_t kEndOfDocumentSize = 6;

// The ESC a parameter for the attributes.
uint8_t justification(const PrintAttributes& attributes);

// The ESC 3 parameter for a line spacing code: the code's lowest bit is
// ignored; codes 0-1 give 1, 2-3 give 71, 4-5 give 141 and 6-31 give 255.
uint8_t lineSpacingDots(unsigned code);

// The ESC ! parameter for the attributes.
uint8_t printMode(const PrintAttributes& attributes);

// Appends the 12-byte attribute prefix.
void appendAttributePrefix(const PrintAttributes& attributes, Bytes* out);

// Appends the 6-byte end-of-document sequence.
void appendEndOfDocument(Bytes* out);

}  // namespace escpos
