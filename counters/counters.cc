/*
 * Keeps the running money counters and converts them to and from fixed-layout byte images. Each
 * receipt, deposit or withdrawal is added to every kind of record by its own overload, so a caller
 * must update the shift, gross and section records together to keep them in step. Only the shift
 * record holds the drawer's cash, which is why its overloads limit what goes out. The image and
 * setImage methods of a record must use the same offsets, or stored counters would be read back
 * wrongly.
 */
#include "counters/counters.h"

#include <algorithm>

#include "encoding/coding.h"
#include "counters/counters_format.h"

namespace cf = counters_format;

namespace {

void encodeOperationTotals(uint8_t* block, uint8_t type, uint32_t receipts, uint64_t total,
                           uint64_t cash, uint64_t electronic) {
  block[cf::kTypeOffset] = type;
  encodeFixed32(block + cf::kReceiptCountOffset, receipts);
  encodeFixed64(block + cf::kTotalOffset, total);
  encodeFixed64(block + cf::kCashOffset, cash);
  encodeFixed64(block + cf::kElectronicOffset, electronic);
  // The reserved bytes are written as zeros and skipped on decoding, so whatever a loaded image
  // held there is lost when the record is encoded again.
  std::fill(block + cf::kReservedOffset, block + cf::kReservedOffset + cf::kReservedSize, 0);
}

// A template because the shift and gross slots are different types that share these five fields;
// the tax sums exist only in the shift slot and are read by its setImage.
template <typename Slot>
void decodeOperationTotals(const uint8_t* block, Slot* slot) {
  slot->operationType = block[cf::kTypeOffset];
  slot->receiptCount = decodeFixed32(block + cf::kReceiptCountOffset);
  slot->total = decodeFixed64(block + cf::kTotalOffset);
  slot->cash = decodeFixed64(block + cf::kCashOffset);
  slot->electronic = decodeFixed64(block + cf::kElectronicOffset);
}

// The head that ShiftCounters and GrossTotals share.
template <typename Record>
void encodeHead(const Record& record, uint8_t* image) {
  encodeFixed16(image + cf::kShiftNumberOffset, record.shiftNumber);
  encodeFixed16(image + cf::kDepositCountOffset, record.depositCount);
  encodeFixed16(image + cf::kWithdrawalCountOffset, record.withdrawalCount);
  encodeFixed64(image + cf::kDepositSumOffset, record.depositSum);
  encodeFixed64(image + cf::kWithdrawalSumOffset, record.withdrawalSum);
  encodeFixed32(image + cf::kHeadReceiptCountOffset, record.receiptCount);
}

template <typename Record>
void decodeHead(const uint8_t* image, Record* record) {
  record->shiftNumber = decodeFixed16(image + cf::kShiftNumberOffset);
  record->depositCount = decodeFixed16(image + cf::kDepositCountOffset);
  record->withdrawalCount = decodeFixed16(image + cf::kWithdrawalCountOffset);
  record->depositSum = decodeFixed64(image + cf::kDepositSumOffset);
  record->withdrawalSum = decodeFixed64(image + cf::kWithdrawalSumOffset);
  record->receiptCount = decodeFixed32(image + cf::kHeadReceiptCountOffset);
}

}  // namespace

bool OperationCounters::operator==(const OperationCounters& o) const {
  return operationType == o.operationType && receiptCount == o.receiptCount && total == o.total &&
         cash == o.cash && electronic == o.electronic && taxSums == o.taxSums;
}

bool OperationTotals::operator==(const OperationTotals& o) const {
  return operationType == o.operationType && receiptCount == o.receiptCount && total == o.total &&
         cash == o.cash && electronic == o.electronic;
}

// Gives each slot its own index as type, so operations[2] is marked 2. image() writes the marker
// as it stands in the slot, so a new record needs this before it is first encoded.
void ShiftCounters::applyMarkers() {
  for (int t = 0; t < kOperationTypeCount; ++t) operations[t].operationType = static_cast<uint8_t>(t);
}

Bytes ShiftCounters::image() const {
  // Filled with zeros first, so any byte that no field covers has a fixed value.
  Bytes out(kSize, 0);
  encodeHead(*this, out.data());
  encodeFixed64(out.data() + cf::kDrawerCashOffset, cash);
  for (int t = 0; t < kOperationTypeCount; ++t) {
    const OperationCounters& slot = operations[t];
    uint8_t* block = out.data() + cf::shiftOperationOffset(t);
    encodeOperationTotals(block, slot.operationType, slot.receiptCount, slot.total, slot.cash,
                          slot.electronic);
    // Tax sums lie one after another, 8 bytes each: the sum with index 3 starts 24 bytes after
    // kTaxSumsOffset.
    for (int k = 0; k < kTaxSumCount; ++k) encodeFixed64(block + cf::kTaxSumsOffset + 8 * k, slot.taxSums[k]);
  }
  return out;
}

bool ShiftCounters::setImage(const Bytes& image) {
  // Tested before any field is touched, so a refused image leaves the record as it was.
  if (image.size() != kSize) return false;
  decodeHead(image.data(), this);
  cash = decodeFixed64(image.data() + cf::kDrawerCashOffset);
  for (int t = 0; t < kOperationTypeCount; ++t) {
    OperationCounters& slot = operations[t];
    const uint8_t* block = image.data() + cf::shiftOperationOffset(t);
    decodeOperationTotals(block, &slot);
    for (int k = 0; k < kTaxSumCount; ++k) slot.taxSums[k] = decodeFixed64(block + cf::kTaxSumsOffset + 8 * k);
  }
  return true;
}

bool ShiftCounters::operator==(const ShiftCounters& o) const {
  return shiftNumber == o.shiftNumber && depositCount == o.depositCount &&
         withdrawalCount == o.withdrawalCount && depositSum == o.depositSum &&
         withdrawalSum == o.withdrawalSum && receiptCount == o.receiptCount && cash == o.cash &&
         operations == o.operations;
}

void GrossTotals::applyMarkers() {
  for (int t = 0; t < kOperationTypeCount; ++t) operations[t].operationType = static_cast<uint8_t>(t);
}

Bytes GrossTotals::image() const {
  Bytes out(kSize, 0);
  encodeHead(*this, out.data());
  for (int t = 0; t < kOperationTypeCount; ++t) {
    const OperationTotals& slot = operations[t];
    encodeOperationTotals(out.data() + cf::grossOperationOffset(t), slot.operationType, slot.receiptCount,
                          slot.total, slot.cash, slot.electronic);
  }
  return out;
}

bool GrossTotals::setImage(const Bytes& image) {
  if (image.size() != kSize) return false;
  decodeHead(image.data(), this);
  for (int t = 0; t < kOperationTypeCount; ++t) {
    decodeOperationTotals(image.data() + cf::grossOperationOffset(t), &operations[t]);
  }
  return true;
}

bool GrossTotals::operator==(const GrossTotals& o) const {
  return shiftNumber == o.shiftNumber && depositCount == o.depositCount &&
         withdrawalCount == o.withdrawalCount && depositSum == o.depositSum &&
         withdrawalSum == o.withdrawalSum && receiptCount == o.receiptCount && operations == o.operations;
}

Bytes SectionTotals::image(int blocks) const {
  // An empty result means the block count was out of range; a valid image has at least one block.
  if (blocks < 1 || blocks > kOperationTypeCount) return {};
  Bytes out;
  out.reserve(kBlockSize * blocks);
  for (int t = 0; t < blocks; ++t) {
    for (uint64_t sum : sums[t]) putFixed64(&out, sum);
  }
  return out;
}

bool SectionTotals::setImage(const Bytes& image) {
  // Accepts any whole number of blocks up to the full size. The test for empty is needed because 0
  // % kBlockSize is 0 and would pass as a multiple.
  if (image.empty() || image.size() % kBlockSize != 0 || image.size() > kSize) return false;
  const size_t blocks = image.size() / kBlockSize;
  // Only the types present in the image are overwritten: with two blocks, sums[2] and sums[3] keep
  // their old values, so load a short image into a fresh record if those should be zero.
  for (size_t t = 0; t < blocks; ++t) {
    for (int s = 0; s < kSectionCount; ++s) sums[t][s] = decodeFixed64(image.data() + kBlockSize * t + 8 * s);
  }
  return true;
}

bool SectionTotals::operator==(const SectionTotals& other) const { return sums == other.sums; }

ShiftCounters freshShiftCounters(uint16_t first) {
  ShiftCounters record;
  record.applyMarkers();
  record.shiftNumber = first;
  return record;
}

// The deposit raises the drawer's cash as well as the deposit sum; the gross overload has no
// drawer to raise.
void addCashDeposit(uint64_t amount, ShiftCounters* record) {
  ++record->depositCount;
  record->depositSum += amount;
  record->cash += amount;
}

void addCashDeposit(uint64_t amount, GrossTotals* record) {
  ++record->depositCount;
  record->depositSum += amount;
}

// Pays out no more than the drawer holds and returns what was really taken: asked for 500 with 300
// in the drawer, it records 300, leaves 0 and returns 300. The withdrawal is counted even when the
// amount comes down to 0.
uint64_t addCashWithdrawal(uint64_t amount, ShiftCounters* record) {
  amount = std::min(amount, record->cash);
  ++record->withdrawalCount;
  record->withdrawalSum += amount;
  record->cash -= amount;
  return amount;
}

// Has no drawer to limit the amount, so it agrees with the shift record only when given the amount
// that the shift overload returned.
void addCashWithdrawal(uint64_t amount, GrossTotals* record) {
  ++record->withdrawalCount;
  record->withdrawalSum += amount;
}

void addReceipt(const ReceiptFigures& receipt, ShiftCounters* record) {
  ++record->receiptCount;
  if (receipt.isMoneyIn()) {
    record->cash += receipt.cash;
  } else {
    // The sums are unsigned, so a plain subtraction could wrap to a huge value. With 100 in the
    // drawer and a cash payout of 150, the drawer stops at 0, while the operation's own cash sum
    // below still grows by 150.
    record->cash -= std::min(receipt.cash, record->cash);
  }
  const int t = receipt.operationType;
  // A type without a slot, 4 or above, has by now counted as a receipt and moved the drawer's
  // cash; only the totals per operation are skipped. The test also keeps the index within the
  // array.
  if (t >= kOperationTypeCount) return;
  OperationCounters& slot = record->operations[t];
  slot.operationType = receipt.operationType;
  ++slot.receiptCount;
  slot.total += receipt.total;
  slot.cash += receipt.cash;
  slot.electronic += receipt.electronic;
  for (int k = 0; k < kTaxSumCount; ++k) slot.taxSums[k] += receipt.taxTotals[k];
}

// Follows the shift overload without the drawer and the tax sums, which gross totals do not hold.
// A type without a slot again raises just the overall receipt count.
void addReceipt(const ReceiptFigures& receipt, GrossTotals* record) {
  ++record->receiptCount;
  const int t = receipt.operationType;
  if (t >= kOperationTypeCount) return;
  OperationTotals& slot = record->operations[t];
  slot.operationType = receipt.operationType;
  ++slot.receiptCount;
  slot.total += receipt.total;
  slot.cash += receipt.cash;
  slot.electronic += receipt.electronic;
}

void addReceipt(const ReceiptFigures& receipt, SectionTotals* totals) {
  // Only the four operation types 0 to 3 have a block; the others have
  // nowhere to go and leave the totals as they are.
  const int t = receipt.operationType;
  if (t >= kOperationTypeCount) return;
  // Adds section by section within the row of the receipt's type, so a type 1 receipt with 700 in
  // section index 2 raises only sums[1][2] by 700 if its other sections are 0.
  for (int s = 0; s < kSectionCount; ++s) totals->sums[t][s] += receipt.sectionSums[s];
}
