/*
 * Packs the print attributes into one word and holds the process-wide default paper width. Both
 * constructors read that default once, so later changes reach only new words. Each setter clears
 * its own field and then fills it.
 */
#include "printing/print_attributes.h"

#include <atomic>

namespace {

constexpr uint32_t kPaperWidthMask = 0x1FFF;
constexpr uint32_t kFontMask = 3u << 13;
constexpr uint32_t kLineSpacingMask = 31u << 15;
constexpr uint32_t kStyleMask = 0xFFu << 24;

// Constant-initialised, so forms built by other process-wide objects before
// the entry point runs already see 60.
std::atomic<uint8_t> defaultWidth{60};

}  // namespace

PrintAttributes::PrintAttributes() : word_(defaultPaperWidth()) {}

PrintAttributes::PrintAttributes(uint32_t word)
    : word_((word & ~kPaperWidthMask) | defaultPaperWidth()) {}

void PrintAttributes::setFont(unsigned n) {
  // Cutting n to two bits before the shift keeps it out of the line spacing: 7 is stored as 3.
  word_ = (word_ & ~kFontMask) | ((n & 3u) << 13);
}

void PrintAttributes::setStyle(uint32_t style) {
  word_ = (word_ & ~kStyleMask) | (style & kStyleMask);
}

void PrintAttributes::setLineSpacing(unsigned n) {
  word_ = (word_ & ~kLineSpacingMask) | ((n & 31u) << 15);
}

unsigned PrintAttributes::lineWidth() const {
  unsigned width;
  if (wideLayout()) {
    width = largeFont() ? 48 : 64;
  } else {
    width = largeFont() ? 34 : 44;
  }
  return doubleSize() ? width / 2 : width;
}

uint8_t defaultPaperWidth() { return defaultWidth.load(std::memory_order_relaxed); }

void setDefaultPaperWidth(uint8_t width) {
  defaultWidth.store(width, std::memory_order_relaxed);
}

ScopedDefaultPaperWidth::ScopedDefaultPaperWidth(uint8_t width)
    : saved_(defaultPaperWidth()) {
  // The old width is already in saved_ here; nested scopes must end in reverse order to restore
  // correctly.
  setDefaultPaperWidth(width);
}

ScopedDefaultPaperWidth::~ScopedDefaultPaperWidth() { setDefaultPaperWidth(saved_); }
