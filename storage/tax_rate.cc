#include "storage/tax_rate.h"

#include <limits>

namespace {

constexpr uint16_t kRateBits = 0x3FFF;
constexpr uint8_t kMaxMode = 3;

// Trailing zero bytes of a name item are padding, not text.
std::string withoutTrailingZeros(const Bytes& value) {
  size_t end = value.size();
  while (end > 0 && value[end - 1] == 0) --end;
  return std::string(value.begin(), value.begin() + static_cast<long>(end));
}

}  // namespace

TaxRate::TaxRate(uint8_t mode, uint16_t rate, const std::string& name) {
  if (mode > kMaxMode || rate > kRateBits) return;
  mode_ = mode;
  rate_ = rate;
  if (name.size() <= kNameSize) name_ = name;
}

TaxRate TaxRate::fromEntry(const RegEntry& entry) { return TaxRate(entry.kind(), entry.number(), entry.name()); }

RegEntry TaxRate::toEntry() const {
  // Mode 2 with rate 1800 gives 0x8000 | 0x0708 = 0x8708. A rate above 14 bits would spill into
  // the mode.
  return RegEntry(static_cast<uint16_t>(mode_ << 14 | rate_), name_);
}

bool TaxRate::isValid() const { return rate_ <= kMaxRate && mode_ != kModeNotSet && !name_.empty(); }

Decimal TaxRate::taxOf(const Decimal& amount) const {
  Decimal tax(amount.scale());
  if (!isValid() || amount <= Decimal(amount.scale())) return tax;
  if (rate_ == 0 || mode_ == 0) return amount;
  // The rate's hundredths of a percent over 10000 (and the amount's own
  // 10000 + rate for a tax it contains) make both modes exact fractions.
  const uint64_t whole = 10000;
  const uint64_t denominator = mode_ == 1 ? whole + rate_ : whole;
  // Below 100 % the tax is below the amount and always fits.
  Decimal::fraction(amount, rate_, denominator, &tax);
  return tax;
}

Tlv TaxRate::toStorage(size_t index, const Decimal* total) const {
  if (index >= kTableSize) return Tlv();
  TlvList items{Tlv::byte(kModeTag, mode_), Tlv::uint16(kRateTag, rate_), Tlv::text(kNameTag, name_)};
  // Rescaling to 100 makes the mantissa a count of kopecks whatever scale the total came with.
  if (total) items.push_back(Tlv::vln(kTotalTag, static_cast<uint64_t>(total->rescaled(100).mantissa())));
  return Tlv::stlv(static_cast<uint16_t>(kFirstTag + index), items);
}

bool TaxRate::fromStorage(const Tlv& item, TaxRate* out, size_t* index, Decimal* total) {
  if (item.tag() < kFirstTag || item.tag() >= kFirstTag + kTableSize) return false;
  bool split = false;
  const TlvList items = item.toStlv(&split);
  if (!split) return false;

  // Results are gathered in locals and copied out after the last item, so a failure also leaves
  // *index and *total alone. When an item is repeated, the last one counts.
  TaxRate parsed;
  Decimal parsedTotal;
  for (const Tlv& inner : items) {
    bool ok = true;
    switch (inner.tag()) {
      case kModeTag: {
        const uint8_t mode = inner.toByte(&ok);
        // A mode that does not fit two bits would become another tax.
        if (!ok || mode > kMaxMode) return false;
        parsed.mode_ = mode;
        break;
      }
      case kRateTag: {
        const uint16_t rate = inner.toUint16(&ok);
        if (!ok || rate > kRateBits) return false;
        parsed.rate_ = rate;
        break;
      }
      case kNameTag: {
        const std::string name = withoutTrailingZeros(inner.value());
        parsed.name_ = name.size() <= kNameSize ? name : std::string();
        break;
      }
      case kTotalTag: {
        if (!total) return false;
        const uint64_t kopecks = inner.toVln();
        // More than 8 bytes do not fit a uint64_t, and a value above the int64_t maximum would not
        // survive the cast to the signed mantissa.
        if (inner.length() > 8 || kopecks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return false;
        }
        parsedTotal = Decimal(100, static_cast<int64_t>(kopecks));
        break;
      }
      default:
        return false;
    }
  }
  *out = parsed;
  *index = item.tag() - kFirstTag;
  // A caller that asks for a total gets a default Decimal when the item carries none.
  if (total) *total = parsedTotal;
  return true;
}
