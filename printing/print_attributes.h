// The print attributes of a text form: one 32-bit word, bit 0 least
// significant:
//
//   bits  0-12  paperWidth   0-8191; up to 60 is the narrow layout, above 60
//                            the wide one. Taken from defaultPaperWidth()
//                            whenever a word is made.
//   bits 13-14  font         0-3; 2 and 3 are the large font, 0 and 1 the
//                            small one (only the upper bit counts).
//   bits 15-19  lineSpacing  code 0-31, turned into dots by the ESC/POS prefix.
//   bits 20-23               zero.
//   bits 24-31  style byte   bit 24 alignLeft (the default; changes nothing),
//                            25 alignRight, 26 alignCenter, 27 bold,
//                            28 a host style flag that is stored and has no
//                            effect, 29 inverse, 30 doubleSize, 31 zero.
//
// Callers give the style byte as a 32-bit style value whose top byte is
// stored whole (kStyleLeft and the other kStyle values below).
//
// PrintAttributes is a plain value; any thread may use its own copies.
#pragma once

#include <cstdint>

class PrintAttributes {
 public:
  // Style values as callers pass them to setStyle.
  static constexpr uint32_t kStyleLeft = 0x01000000;      // body lines
  static constexpr uint32_t kStyleCentred = 0x04000000;   // section titles
  static constexpr uint32_t kStyleTitle = 0x0C000000;     // centred, bold
  static constexpr uint32_t kStyleTotal = 0x41000000;     // left, double size
  static constexpr uint32_t kStyleHeadline = 0x4C000000;  // centred, bold, double size

  // Single flags of the style byte, as bits of the word.
  static constexpr uint32_t kAlignLeft = 1u << 24;
  static constexpr uint32_t kAlignRight = 1u << 25;
  static constexpr uint32_t kAlignCenter = 1u << 26;
  static constexpr uint32_t kBold = 1u << 27;
  static constexpr uint32_t kHostStyleFlag = 1u << 28;
  static constexpr uint32_t kInverse = 1u << 29;
  static constexpr uint32_t kDoubleSize = 1u << 30;

  // The widest paperWidth that still selects the narrow layout.
  static constexpr unsigned kNarrowPaperMaxWidth = 60;

  // All bits zero except paperWidth = defaultPaperWidth().
  PrintAttributes();
  // The word as given, with paperWidth replaced by defaultPaperWidth().
  explicit PrintAttributes(uint32_t word);

  void setFont(unsigned n);           // font = n & 3
  void setStyle(uint32_t style);      // bits 24-31 = style >> 24
  void setLineSpacing(unsigned n);    // lineSpacing = n & 31

  unsigned paperWidth() const { return word_ & 0x1FFF; }
  unsigned font() const { return (word_ >> 13) & 3; }
  unsigned lineSpacing() const { return (word_ >> 15) & 31; }
  uint8_t styleByte() const { return static_cast<uint8_t>(word_ >> 24); }
  bool alignLeft() const { return (word_ & kAlignLeft) != 0; }
  bool alignRight() const { return (word_ & kAlignRight) != 0; }
  bool alignCenter() const { return (word_ & kAlignCenter) != 0; }
  bool bold() const { return (word_ & kBold) != 0; }
  bool hostStyleFlag() const { return (word_ & kHostStyleFlag) != 0; }
  bool inverse() const { return (word_ & kInverse) != 0; }
  bool doubleSize() const { return (word_ & kDoubleSize) != 0; }

  bool largeFont() const { return (font() & 2) != 0; }
  bool wideLayout() const { return paperWidth() > kNarrowPaperMaxWidth; }

  // Characters per printed line: 44 (small font) or 34 (large font) on the
  // narrow layout, 64 or 48 on the wide one; halved with doubleSize.
  unsigned lineWidth() const;

  uint32_t word() const { return word_; }

  bool operator==(const PrintAttributes& other) const { return word_ == other.word_; }
  bool operator!=(const PrintAttributes& other) const { return word_ != other.word_; }

 private:
  uint32_t word_;
};

// The paper width that every PrintAttributes made from now on takes; 60 when
// the process starts. Words made earlier keep their value.
//
// Thread: the contract is that only the main thread writes and reads it (at
// start-up from the printer settings and in the printer-settings command),
// so it takes no lock. It is kept in a relaxed atomic only so that a test
// that runs the core on a thread of its own is free of data races; that
// gives no ordering between threads and is not an invitation to share it.
uint8_t defaultPaperWidth();
void setDefaultPaperWidth(uint8_t width);

// Sets defaultPaperWidth for its own lifetime and puts back the value it
// found when it is destroyed, so a test that changes the width leaves the
// next test the width it expects. Same thread rule as above.
class ScopedDefaultPaperWidth {
 public:
  explicit ScopedDefaultPaperWidth(uint8_t width);
  ~ScopedDefaultPaperWidth();
  ScopedDefaultPaperWidth(const ScopedDefaultPaperWidth&) = delete;
  ScopedDefaultPaperWidth& operator=(const ScopedDefaultPaperWidth&) = delete;

 private:
  uint8_t saved_;
};
