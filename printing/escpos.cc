/*
 * Translates print attributes into ESC/POS command bytes. Three functions each work out one
 * command parameter, and appendAttributePrefix writes them, with the reverse flag, as four
 * three-byte commands. The append functions add to the end of the caller's buffer and keep what it
 * already holds.
 */
#include "printing/escpos.h"

namespace escpos {

namespace {

constexpr uint8_t kJustifyCommand = 0x61;      // ESC a
constexpr uint8_t kLineSpacingCommand = 0x33;  // ESC 3
constexpr uint8_t kPrintModeCommand = 0x21;    // ESC !
constexpr uint8_t kReverseCommand = 0x42;      // GS B
constexpr uint8_t kPartialCutCommand = 0x69;   // ESC i

constexpr uint8_t kModeSmallFont = 0x01;
constexpr uint8_t kModeEmphasised = 0x08;
constexpr uint8_t kModeDoubleSize = 0x30;

constexpr uint8_t kWidestSpacing = 255;

void appendCommand(Bytes* out, uint8_t introducer, uint8_t command, uint8_t parameter) {
  out->push_back(introducer);
  out->push_back(command);
  out->push_back(parameter);
}

}  // namespace

uint8_t justification(const PrintAttributes& attributes) {
  // The narrow layout centres and right-aligns by padding with spaces, so the
  // printer must not shift those lines again.
  if (!attributes.wideLayout()) return 0;
  // Right wins when both alignment flags are set.
  if (attributes.alignRight()) return 2;
  if (attributes.alignCenter()) return 1;
  return 0;
}

uint8_t lineSpacingDots(unsigned code) {
  // Code 5 becomes 4 and gives 35 * 4 + 1 = 141; code 6 skips the formula and gives 255.
  const unsigned even = code & ~1u;
  if (even == 0) return 1;
  if (even <= 4) return static_cast<uint8_t>(35 * even + 1);
  return kWidestSpacing;
}

uint8_t printMode(const PrintAttributes& attributes) {
  uint8_t mode = 0;
  if (attributes.doubleSize()) mode |= kModeDoubleSize;
  if (attributes.bold()) mode |= kModeEmphasised;
  // The bit selects the small font, so attributes with no style flags and font 0 give 0x01, not 0.
  if (!attributes.largeFont()) mode |= kModeSmallFont;
  return mode;
}

void appendAttributePrefix(const PrintAttributes& attributes, Bytes* out) {
  appendCommand(out, kEsc, kJustifyCommand, justification(attributes));
  appendCommand(out, kEsc, kLineSpacingCommand, lineSpacingDots(attributes.lineSpacing()));
  appendCommand(out, kEsc, kPrintModeCommand, printMode(attributes));
  appendCommand(out, kGs, kReverseCommand, attributes.inverse() ? 1 : 0);
}

void appendEndOfDocument(Bytes* out) {
  // The spacing has to precede the line feed, which advances the paper by the spacing in force.
  appendCommand(out, kEsc, kLineSpacingCommand, kWidestSpacing);
  out->push_back(kLineFeed);
  out->push_back(kEsc);
  out->push_back(kPartialCutCommand);
}

}  // namespace escpos
