#include "storage/discount_table.h"

#include <vector>

#include "encoding/coding.h"
#include "storage/fixed_text.h"

namespace {

constexpr size_t kNumberOffset = 0;
constexpr size_t kKindOffset = 1;
constexpr size_t kValueOffset = 5;
constexpr size_t kNameOffset = 13;

// "СКИДКА" in code page 866.
const char kDiscountWord[] = "\x91\x8A\x88\x84\x8A\x80";

}  // namespace

bool Discount::isValid() const { return (kind == kDiscountAmount || kind == kDiscountPercent) && value > 0; }

bool Discount::operator==(const Discount& other) const {
  return number == other.number && kind == other.kind && value == other.value && name == other.name;
}

Bytes discountToBytes(const Discount& discount) {
  Bytes image(kDiscountRecordSize, 0);
  image[kNumberOffset] = discount.number;
  // The cast keeps the bits, so a kind of -2 is stored as FE FF FF FF and parses back to -2.
  encodeFixed32(&image[kKindOffset], static_cast<uint32_t>(discount.kind));
  encodeFixed64(&image[kValueOffset], static_cast<uint64_t>(discount.value));
  putFieldText(&image[kNameOffset], kDiscountNameSize, discount.name);
  return image;
}

bool discountFromBytes(const Bytes& image, Discount* discount) {
  if (image.size() != kDiscountRecordSize) return false;
  discount->number = image[kNumberOffset];
  discount->kind = static_cast<int32_t>(decodeFixed32(&image[kKindOffset]));
  discount->value = static_cast<int64_t>(decodeFixed64(&image[kValueOffset]));
  discount->name = fieldText(&image[kNameOffset], kDiscountNameSize);
  return isTableNumber(discount->number);
}

Decimal amountFor(const Discount& discount, const Decimal& base, bool* ok) {
  if (ok) *ok = true;
  Decimal amount(base.scale());
  if (!(base > Decimal()) || !discount.isValid()) return amount;
  if (discount.kind == kDiscountAmount) return Decimal(Decimal::kDefaultScale, discount.value);
  // The value is hundredths of a percent: base x value / 10000, exact.
  if (!Decimal::fraction(base, static_cast<uint64_t>(discount.value), 10000, &amount)) {
    // A percentage of many thousand percent: an amount no mantissa holds is
    // reported, not taken for nothing.
    if (ok) *ok = false;
    return Decimal(base.scale());
  }
  return amount;
}

std::string discountLabel(const Discount& discount) {
  if (!discount.isValid()) return std::string();
  if (!discount.name.empty()) return discount.name;
  std::string label = kDiscountWord;
  if (discount.kind == kDiscountPercent) {
    label += " " + Decimal(Decimal::kDefaultScale, discount.value).toString() + "%";
  }
  return label;
}

DiscountTable::DiscountTable(board::Board& board)
    : file_(board, board.nvPath("DISCOUNTS"), kDiscountRecordSize) {}

bool DiscountTable::loadDiscounts() {
  MutexLock lock(mutex_);
  cache_.clear();
  if (!file_.exists()) {
    std::vector<Bytes> records;
    for (int number = 1; number <= kTableRecordCount; ++number) {
      Discount empty;
      empty.number = static_cast<uint8_t>(number);
      // Kind 0 instead of the default 2 leaves every byte after the number zero. The value 0 still
      // keeps the record from being a discount.
      empty.kind = kDiscountAmount;
      records.push_back(discountToBytes(empty));
    }
    return file_.create(records);
  }
  std::vector<Bytes> records;
  // The result is held back until the end, so that records read before a failure are still cached.
  const bool whole = file_.readAll(&records);
  for (size_t i = 0; i < records.size(); ++i) {
    Discount discount;
    discountFromBytes(records[i], &discount);
    // Numbered by place, as getDiscount and writeDiscount address it; a
    // damaged number byte cannot move a discount to another number.
    discount.number = static_cast<uint8_t>(i + 1);
    if (discount.isValid()) cache_[discount.number] = discount;
  }
  return whole;
}

bool DiscountTable::getDiscount(int number, Discount* out) {
  MutexLock lock(mutex_);
  if (!isTableNumber(number)) return false;
  auto cached = cache_.find(number);
  if (cached != cache_.end()) {
    *out = cached->second;
  } else {
    *out = Discount();
    out->number = static_cast<uint8_t>(number);
  }
  return true;
}

bool DiscountTable::writeDiscount(const Discount& discount) {
  MutexLock lock(mutex_);
  if (!isTableNumber(discount.number)) return false;
  // Erased before the write, so after a failure getDiscount gives a default record and not a
  // discount the file may no longer hold.
  cache_.erase(discount.number);
  const Bytes image = discountToBytes(discount);
  if (!file_.writeRecord(discount.number, image)) return false;
  Discount stored;
  discountFromBytes(image, &stored);
  // A record that is not valid stays in the file but not in the cache, so writing value 0 switches
  // a discount off.
  if (stored.isValid()) cache_[stored.number] = stored;
  return true;
}
