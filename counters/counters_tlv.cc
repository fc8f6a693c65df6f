/*
 * Converts the counter records to nested TLV containers and back. Writers start with the shared
 * head items and append one container per operation slot; readers walk a container's items and
 * pick the field by tag alone, so item order matters only to the written form. The shift and gross
 * overloads delegate each slot to the matching operation overload in both directions. One tag can
 * mean different things at different levels, so each reader accepts only the tags of its own
 * record.
 */
#include "counters/counters_tlv.h"

#include <string>

namespace {

constexpr uint16_t kShiftNumberTag = 11038;
constexpr uint16_t kDepositCountTag = 12001;
constexpr uint16_t kDepositSumTag = 12002;
constexpr uint16_t kWithdrawalCountTag = 12003;
constexpr uint16_t kWithdrawalSumTag = 12004;
// Used at two levels: in the head it counts the receipts of the whole record, inside an operation
// container those of one slot. kCashTag is shared the same way, between the drawer and a slot.
constexpr uint16_t kReceiptCountTag = 11118;
constexpr uint16_t kCashTag = 11136;
constexpr uint16_t kTotalTag = 11201;
constexpr uint16_t kElectronicTag = 11138;
constexpr uint16_t kFirstTaxSumTag = 13110;

// The reader numbers of the diagnostics.
constexpr int kShiftReader = 81;
constexpr int kOperationReader = 291;
constexpr int kGrossReader = 105;
constexpr int kOperationTotalsReader = 351;

void reportUnknownTag(board::Board& diagnostics, int reader, uint16_t tag) {
  diagnostics.diagnostic("tlvToCounters " + std::to_string(reader) + " UNKNOWN TAG " + std::to_string(tag));
}

// The operation type of a container tag; -1 for any other tag.
int operationTypeOfTag(uint16_t tag) {
  // Searches the writer's own mapping, so both directions stay in step when a container tag
  // changes. Tag 11130, for example, is found at t = 2.
  for (int t = 0; t < kOperationTypeCount; ++t) {
    if (operationContainerTag(t) == tag) return t;
  }
  return -1;
}

// Builds the items common to both slot types. The receipt count comes first and decides the rest:
// at zero the list ends there, even if the slot still holds sums. With receipts the total is
// written even when zero, while cash and electronic are left out at zero.
template <typename Slot>
TlvList operationItems(const Slot& slot) {
  TlvList items{Tlv::uint32(kReceiptCountTag, slot.receiptCount)};
  if (slot.receiptCount == 0) return items;
  items.push_back(Tlv::vln(kTotalTag, slot.total));
  if (slot.cash != 0) items.push_back(Tlv::vln(kCashTag, slot.cash));
  if (slot.electronic != 0) items.push_back(Tlv::vln(kElectronicTag, slot.electronic));
  return items;
}

// Both counts precede both sums, so the tags run 12001, 12003, 12002, 12004. This order is part of
// the stored form; sorting the lines by tag would change the bytes written.
template <typename Record>
TlvList headItems(const Record& record) {
  return {Tlv::uint16(kShiftNumberTag, record.shiftNumber),
          Tlv::uint16(kDepositCountTag, record.depositCount),
          Tlv::uint16(kWithdrawalCountTag, record.withdrawalCount),
          Tlv::vln(kDepositSumTag, record.depositSum),
          Tlv::vln(kWithdrawalSumTag, record.withdrawalSum),
          Tlv::uint32(kReceiptCountTag, record.receiptCount)};
}

// Takes one item of the head shared by ShiftCounters and GrossTotals; false
// when the tag is not one of them.
template <typename Record>
bool takeHeadItem(const Tlv& item, Record* record) {
  switch (item.tag()) {
    case kShiftNumberTag: record->shiftNumber = item.toUint16(); return true;
    case kDepositCountTag: record->depositCount = item.toUint16(); return true;
    case kWithdrawalCountTag: record->withdrawalCount = item.toUint16(); return true;
    case kDepositSumTag: record->depositSum = item.toVln(); return true;
    case kWithdrawalSumTag: record->withdrawalSum = item.toVln(); return true;
    case kReceiptCountTag: record->receiptCount = item.toUint32(); return true;
    default: return false;
  }
}

// Takes one item common to OperationCounters and OperationTotals.
template <typename Slot>
bool takeOperationItem(const Tlv& item, Slot* slot) {
  switch (item.tag()) {
    case kReceiptCountTag: slot->receiptCount = item.toUint32(); return true;
    case kTotalTag: slot->total = item.toVln(); return true;
    case kCashTag: slot->cash = item.toVln(); return true;
    case kElectronicTag: slot->electronic = item.toVln(); return true;
    default: return false;
  }
}

// The range check keeps the array index valid: with five sums, 13110 goes to index 0 and 13114 to
// index 4, while 13109 and 13115 are refused and end up reported as unknown.
bool takeTaxSum(const Tlv& item, OperationCounters* slot) {
  if (item.tag() < kFirstTaxSumTag || item.tag() >= kFirstTaxSumTag + kTaxSumCount) return false;
  slot->taxSums[item.tag() - kFirstTaxSumTag] = item.toVln();
  return true;
}

}  // namespace

// Types 1 and 2 map to 11131 and 11130, so the tag cannot be computed as 11129 + t. The 0 for
// other types is what the operation writers test to refuse a slot.
uint16_t operationContainerTag(int t) {
  switch (t) {
    case 0: return 11129;
    case 1: return 11131;
    case 2: return 11130;
    case 3: return 11132;
    default: return 0;
  }
}

Tlv countersToTlv(const ShiftCounters& record, bool shift) {
  TlvList items = headItems(record);
  items.push_back(Tlv::vln(kCashTag, record.cash));
  for (int t = 0; t < kOperationTypeCount; ++t) {
    OperationCounters slot = record.operations[t];
    // The type is set on a copy because the slot's position decides its container, whatever type
    // byte the record holds. Since t stays within the four known types, the call below succeeds
    // and even empty slots get a container.
    slot.operationType = static_cast<uint8_t>(t);
    Tlv container;
    if (countersToTlv(slot, &container)) items.push_back(container);
  }
  return Tlv::stlv(shift ? kShiftCountersTag : kRegistrationCountersTag, items);
}

// Differs from the shift form in having no drawer cash; its slots go through the OperationTotals
// overload and so carry no tax sums.
Tlv countersToTlv(const GrossTotals& record) {
  TlvList items = headItems(record);
  for (int t = 0; t < kOperationTypeCount; ++t) {
    OperationTotals slot = record.operations[t];
    slot.operationType = static_cast<uint8_t>(t);
    Tlv container;
    if (countersToTlv(slot, &container)) items.push_back(container);
  }
  return Tlv::stlv(kGrossTotalsTag, items);
}

bool countersToTlv(const OperationCounters& record, Tlv* out) {
  const uint16_t tag = operationContainerTag(record.operationType);
  if (tag == 0) return false;
  TlvList items = operationItems(record);
  // Tax sums follow the rule of operationItems: without receipts none are written. Sum k takes tag
  // 13110 + k, so a non-zero taxSums[1] becomes 13111 and zero sums leave gaps in the tags.
  if (record.receiptCount != 0) {
    for (int k = 0; k < kTaxSumCount; ++k) {
      if (record.taxSums[k] != 0) items.push_back(Tlv::vln(kFirstTaxSumTag + k, record.taxSums[k]));
    }
  }
  *out = Tlv::stlv(tag, items);
  return true;
}

bool countersToTlv(const OperationTotals& record, Tlv* out) {
  const uint16_t tag = operationContainerTag(record.operationType);
  if (tag == 0) return false;
  *out = Tlv::stlv(tag, operationItems(record));
  return true;
}

bool tlvToCounters(const Tlv& item, ShiftCounters* record, board::Board& diagnostics) {
  for (const Tlv& inner : item.toStlv()) {
    if (takeHeadItem(inner, record)) continue;
    // At this level the cash tag means the drawer. The cash of a slot sits inside its container
    // and is taken by the nested call.
    if (inner.tag() == kCashTag) {
      record->cash = inner.toVln();
      continue;
    }
    const int t = operationTypeOfTag(inner.tag());
    if (t >= 0) {
      // The result can be ignored: operationTypeOfTag has just accepted this tag, and a foreign
      // tag is the nested reader's only reason to return false.
      tlvToCounters(inner, &record->operations[t], diagnostics);
      continue;
    }
    reportUnknownTag(diagnostics, kShiftReader, inner.tag());
  }
  return true;
}

bool tlvToCounters(const Tlv& item, OperationCounters* record, board::Board& diagnostics) {
  // The tag is checked before anything is stored, so a refused item leaves the record as it was.
  const int t = operationTypeOfTag(item.tag());
  if (t < 0) return false;
  record->operationType = static_cast<uint8_t>(t);
  for (const Tlv& inner : item.toStlv()) {
    if (takeOperationItem(inner, record) || takeTaxSum(inner, record)) continue;
    reportUnknownTag(diagnostics, kOperationReader, inner.tag());
  }
  return true;
}

bool tlvToCounters(const Tlv& item, GrossTotals* record, board::Board& diagnostics) {
  for (const Tlv& inner : item.toStlv()) {
    if (takeHeadItem(inner, record)) continue;
    // A cash tag directly inside the gross container matches neither the head nor an operation, so
    // it falls through to the report.
    const int t = operationTypeOfTag(inner.tag());
    if (t >= 0) {
      tlvToCounters(inner, &record->operations[t], diagnostics);
      continue;
    }
    reportUnknownTag(diagnostics, kGrossReader, inner.tag());
  }
  return true;
}

bool tlvToCounters(const Tlv& item, OperationTotals* record, board::Board& diagnostics) {
  const int t = operationTypeOfTag(item.tag());
  if (t < 0) return false;
  record->operationType = static_cast<uint8_t>(t);
  for (const Tlv& inner : item.toStlv()) {
    // No tax sums are tried here, so a tag such as 13110, valid in OperationCounters, is reported
    // under reader 351.
    if (takeOperationItem(inner, record)) continue;
    reportUnknownTag(diagnostics, kOperationTotalsReader, inner.tag());
  }
  return true;
}
