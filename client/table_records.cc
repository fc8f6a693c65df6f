/*
 * Converts table records between their fixed-size byte images and plain structs. A decoder checks
 * the exact size, then reads numbers at fixed offsets and the name up to its first zero byte. An
 * encoder checks the record number, appends the fields in the same order and lets putName convert
 * and pad the name. It fills a local buffer and moves it to the caller only at the end, so a
 * refused record leaves *record as it was.
 */
#include "client/table_records.h"

#include "client/answers.h"
#include "client/line_text.h"
#include "encoding/coding.h"

namespace {

// Only the decoders use these sizes. The encoders reach the same totals through the widths given
// to putName, for a cashier 1 + 2 + 4 + 255 + 1 = 263, so a changed width must be changed in both
// places.
constexpr size_t kCashierSize = 263;
constexpr size_t kSectionSize = 128;
constexpr size_t kDiscountSize = 141;

// The width bound stops the scan when a name fills its field. The caller must have checked the
// record's size, because the indexing does not.
std::string nameAt(const Bytes& record, size_t offset, size_t width) {
  size_t n = 0;
  while (n < width && record[offset + n] != 0) ++n;
  return cp866ToUtf8(std::string(record.begin() + offset, record.begin() + offset + n));
}

// Writes the name into its zero-filled field at the end of *record.
bool putName(const std::string& utf8, size_t width, Bytes* record, std::string* error) {
  std::string cp866;
  if (!utf8ToCp866(utf8, &cp866)) {
    *error = "the name \"" + utf8 + "\" cannot be written in code page 866";
    return false;
  }
  // Measured after conversion, since CP866 takes one byte per character. It also ensures that the
  // resize below only ever pads and never cuts a name.
  if (cp866.size() > width) {
    *error = "the name \"" + utf8 + "\" is " + std::to_string(cp866.size()) + " characters long; at most " +
             std::to_string(width) + " fit";
    return false;
  }
  Bytes field = bytesOf(cp866);
  field.resize(width + 1, 0);  // the field and its terminating zero
  appendBytes(record, field);
  return true;
}

bool numberInRange(uint8_t number, std::string* error) {
  if (number >= 1 && number <= 20) return true;
  *error = "record " + std::to_string(number) + " is not 1 to 20";
  return false;
}

}  // namespace

// The size check has to come first, as the reads below use raw offsets. A record of the wrong size
// leaves *out unchanged.
bool decodeCashier(const Bytes& record, CashierRecord* out) {
  if (record.size() != kCashierSize) return false;
  out->number = record[0];
  out->permissions = decodeFixed16(record.data() + 1);
  out->password = decodeFixed32(record.data() + 3);
  out->name = nameAt(record, 7, 255);
  return true;
}

// Bits without a name here, such as 0x0040, are left to bitNames, which the tests show writing
// 0x0200 as a hex number.
std::vector<std::string> cashierPermissionNames(uint16_t permissions) {
  return bitNames(permissions, {{0x0001, "sales"},
                                {0x0002, "reports"},
                                {0x0004, "clock and printer"},
                                {0x0008, "registration"},
                                {0x0010, "returns"},
                                {0x0020, "factory number"},
                                {0x0080, "sections and discounts"},
                                {0x0100, "cashiers"}});
}

bool encodeCashier(const CashierRecord& cashier, Bytes* record, std::string* error) {
  if (!numberInRange(cashier.number, error)) return false;
  Bytes out{cashier.number};
  putFixed16(&out, cashier.permissions);
  putFixed32(&out, cashier.password);
  if (!putName(cashier.name, 255, &out, error)) return false;
  *record = std::move(out);
  return true;
}

bool decodeSection(const Bytes& record, SectionRecord* out) {
  if (record.size() != kSectionSize) return false;
  out->number = record[0];
  out->name = nameAt(record, 1, 126);
  return true;
}

bool encodeSection(const SectionRecord& section, Bytes* record, std::string* error) {
  if (!numberInRange(section.number, error)) return false;
  Bytes out{section.number};
  if (!putName(section.name, 126, &out, error)) return false;
  *record = std::move(out);
  return true;
}

bool decodeDiscount(const Bytes& record, DiscountRecord* out) {
  if (record.size() != kDiscountSize) return false;
  out->number = record[0];
  // The casts carry the sign through unsigned storage: encodeDiscount writes -1 as all FF bytes,
  // and this turns them back into -1.
  out->kind = static_cast<int32_t>(decodeFixed32(record.data() + 1));
  out->value = static_cast<int64_t>(decodeFixed64(record.data() + 5));
  out->name = nameAt(record, 13, 127);
  return true;
}

bool encodeDiscount(const DiscountRecord& discount, Bytes* record, std::string* error) {
  if (!numberInRange(discount.number, error)) return false;
  Bytes out{discount.number};
  putFixed32(&out, static_cast<uint32_t>(discount.kind));
  putFixed64(&out, static_cast<uint64_t>(discount.value));
  if (!putName(discount.name, 127, &out, error)) return false;
  *record = std::move(out);
  return true;
}
