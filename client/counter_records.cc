/*
 * Copies counter records out of an answer field by field. Each public decoder first demands the
 * exact record length and then reads at fixed offsets. The helpers check no bounds, so the length
 * test must come before the first read; a refused record leaves *out as it was.
 */
#include "client/counter_records.h"

#include "encoding/coding.h"

namespace {

constexpr size_t kSlotSize = 93;
constexpr size_t kTotalsSlotSize = 53;
// The electronic sum ends at 29 and 24 reserved bytes follow, which gives 53; five sums of 8 then
// fill the slot to 93.
constexpr size_t kTaxSumsOffset = 53;

// One slot; its tax sums only when the slot has them.
void decodeSlot(const uint8_t* p, bool withTaxes, OperationCounters* out) {
  out->type = p[0];
  out->receipts = decodeFixed32(p + 1);
  out->total = decodeFixed64(p + 5);
  out->cash = decodeFixed64(p + 13);
  out->electronic = decodeFixed64(p + 21);
  // Clears sums left by an earlier decode into the same record; a 53-byte slot ends before any tax
  // sums.
  out->taxes = {};
  if (!withTaxes) return;
  for (size_t i = 0; i < out->taxes.size(); ++i) out->taxes[i] = decodeFixed64(p + kTaxSumsOffset + 8 * i);
}

// The part that shift counters and gross totals share: 26 bytes.
template <typename Record>
void decodeHead(const uint8_t* p, Record* out) {
  out->shiftNumber = decodeFixed16(p);
  out->deposits = decodeFixed16(p + 2);
  out->withdrawals = decodeFixed16(p + 4);
  out->depositSum = decodeFixed64(p + 6);
  out->withdrawalSum = decodeFixed64(p + 14);
  out->receipts = decodeFixed32(p + 22);
}

}  // namespace

bool decodeShiftCounters(const Bytes& data, ShiftCounters* out) {
  if (data.size() != 34 + 4 * kSlotSize) return false;
  decodeHead(data.data(), out);
  out->cashInDrawer = decodeFixed64(data.data() + 26);
  for (size_t i = 0; i < 4; ++i) decodeSlot(data.data() + 34 + i * kSlotSize, true, &out->operations[i]);
  return true;
}

bool decodeGrossTotals(const Bytes& data, GrossTotals* out) {
  if (data.size() != 26 + 4 * kTotalsSlotSize) return false;
  decodeHead(data.data(), out);
  for (size_t i = 0; i < 4; ++i) decodeSlot(data.data() + 26 + i * kTotalsSlotSize, false, &out->operations[i]);
  return true;
}

bool decodeSectionTotals(const Bytes& data, SectionTotals* out) {
  if (data.size() != 4 * 20 * 8) return false;
  for (size_t block = 0; block < 4; ++block) {
    // For example, sums[2][19] is read at 320 + 152 = 472.
    for (size_t s = 0; s < 20; ++s) out->sums[block][s] = decodeFixed64(data.data() + 160 * block + 8 * s);
  }
  return true;
}
