// TaxRate: the meaning of one entry of the registration's tax table. The
// five entries (RegEntry images of storage/reg_data.h, table index 0 to 4)
// belong to the tax codes 1 to 5 of receipt positions.
//
// A rate is a 16-bit word, bits 0-13 the rate in hundredths of a percent
// (2000 is 20.00 %) and bits 14-15 the mode, and a name of at most 30 bytes
// (29 when taken from the table, whose last name byte is always zero).
// Modes: 0 the tax is the whole amount; 1 the tax is contained in the
// amount, amount * rate / (100 + rate); 2 the tax is charged on the amount,
// amount * rate / 100 (a receipt's total does not grow by it); 3 not set. An erased entry is word 0xC000 with no
// name.
//
// Item form (tag 13105 + table index): an STLV of 13102 the mode (one byte),
// 13103 the rate (two bytes LE) and 13104 the name (raw bytes, no trailing
// zeros); a receipt's stored form adds 11102, the receipt's tax total for
// the rate (VLN of kopecks).
//
// A plain value type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encoding/decimal.h"
#include "encoding/tlv.h"
#include "storage/reg_data.h"

class TaxRate {
 public:
  static constexpr uint16_t kFirstTag = 13105;  // table index 0
  static constexpr uint16_t kModeTag = 13102;
  static constexpr uint16_t kRateTag = 13103;
  static constexpr uint16_t kNameTag = 13104;
  static constexpr uint16_t kTotalTag = 11102;
  static constexpr size_t kTableSize = 5;
  static constexpr size_t kNameSize = 30;
  static constexpr uint16_t kMaxRate = 9999;
  static constexpr uint8_t kModeNotSet = 3;

  // An erased entry: mode 3, rate 0, no name.
  TaxRate() = default;
  // A mode above 3 or a rate above 0x3FFF does not fit the word: the result
  // is an erased entry. A name above 30 bytes is left empty.
  TaxRate(uint8_t mode, uint16_t rate, const std::string& name);

  // The entry of the registration's tax table and back.
  static TaxRate fromEntry(const RegEntry& entry);
  RegEntry toEntry() const;

  uint8_t mode() const { return mode_; }
  // Hundredths of a percent.
  uint16_t rateHundredths() const { return rate_; }
  // The percentage at scale 100 (20.00 for 20 %).
  Decimal rate() const { return Decimal(100, rate_); }
  const std::string& name() const { return name_; }

  // Rate at most 9999, mode not 3 and a name.
  bool isValid() const;
  // Mode 0 or rate 0: no tax amount is printed or stored.
  bool isExempt() const { return mode_ == 0 || rate_ == 0; }
  // The printed label: the name of a valid rate, else empty.
  std::string label() const { return isValid() ? name_ : std::string(); }

  // The tax of an amount, at the amount's scale: 0 for a rate that is not
  // valid or an amount not above 0; the amount itself for rate 0 or mode 0;
  // mode 1 amount x rate / (10000 + rate), mode 2 amount x rate / 10000,
  // with the rate in hundredths of a percent, each exact and rounded to the
  // nearest unit, an exact half to the even one (Decimal::fraction): at
  // 20 % contained 1000.00 carries 166.67 and 120.00 carries 20.00; at 20 %
  // charged 100.00 carries 20.00. A rate is below 100 %, so the tax is
  // never above the amount and always fits.
  Decimal taxOf(const Decimal& amount) const;

  // The item 13105 + index, with the 11102 total when one is given; an item
  // with tag 0 for an index of 5 or more.
  Tlv toStorage(size_t index, const Decimal* total = nullptr) const;
  // Parses a 1310x item into *out (starting from an erased entry) and its
  // table index. False unless the tag is 13105 to 13109, the value splits
  // whole into items, every item is 13102 (one byte, 0 to 3), 13103 (two
  // bytes, at most 0x3FFF) or 13104, and, only when `total` is given,
  // 11102 (a VLN that fits a signed mantissa). A name above 30 bytes or an
  // empty one leaves the name empty. *out is changed only on success.
  static bool fromStorage(const Tlv& item, TaxRate* out, size_t* index, Decimal* total = nullptr);

  bool operator==(const TaxRate& other) const {
    return mode_ == other.mode_ && rate_ == other.rate_ && name_ == other.name_;
  }
  bool operator!=(const TaxRate& other) const { return !(*this == other); }

 private:
  uint8_t mode_ = kModeNotSet;
  uint16_t rate_ = 0;
  std::string name_;
};
