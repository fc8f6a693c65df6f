// The counter records of the register and the rules by which stored
// documents change them.
//
// Four live records exist, all kept in the archive file: the current-shift
// ShiftCounters, the since-registration ShiftCounters, one GrossTotals (the
// device's whole life) and one SectionTotals (per department, current
// shift). Documents that carry counters (shift close, fiscalization, archive
// close) hold copies. Amounts are unsigned counts of hundredths of the
// currency unit; every addition wraps at the field's width without a check.
//
// The byte images of the records are in counters/counters_format.h, their TLV
// form in counters/counters_tlv.h, their printed blocks in
// counters/counters_print.h.
//
// Plain values without shared state; any thread may use its own copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

// Receipt operation types that have a counter slot: 0 sale, 1 purchase,
// 2 sale return, 3 purchase return.
constexpr int kOperationTypeCount = 4;
// Tax sums per slot, one per vatCode 1 to 5.
constexpr int kTaxSumCount = 5;
// Sections (departments) 1 to 20.
constexpr int kSectionCount = 20;

// The totals of one operation type inside a ShiftCounters record.
struct OperationCounters {
  static constexpr size_t kSize = 93;
  uint8_t operationType = 0;
  uint32_t receiptCount = 0;
  uint64_t total = 0;
  uint64_t cash = 0;
  uint64_t electronic = 0;
  std::array<uint64_t, kTaxSumCount> taxSums{};  // vatCode k at k - 1

  bool operator==(const OperationCounters& other) const;
};

// OperationCounters without the tax sums: one slot of GrossTotals.
struct OperationTotals {
  static constexpr size_t kSize = 53;
  uint8_t operationType = 0;
  uint32_t receiptCount = 0;
  uint64_t total = 0;
  uint64_t cash = 0;
  uint64_t electronic = 0;

  bool operator==(const OperationTotals& other) const;
};

struct ShiftCounters {
  static constexpr size_t kSize = 406;
  // The shift number in the current-shift record; the number of shifts in
  // the since-registration record.
  uint16_t shiftNumber = 0;
  uint16_t depositCount = 0;
  uint16_t withdrawalCount = 0;
  uint64_t depositSum = 0;
  uint64_t withdrawalSum = 0;
  uint32_t receiptCount = 0;
  uint64_t cash = 0;  // cash in the drawer
  std::array<OperationCounters, kOperationTypeCount> operations{};  // slot t: type t

  // Sets the type byte of slot t to t, whatever it held.
  void applyMarkers();
  Bytes image() const;
  // Takes exactly kSize bytes; false (record unchanged) for any other size.
  bool setImage(const Bytes& image);
  bool operator==(const ShiftCounters& other) const;
};

struct GrossTotals {
  static constexpr size_t kSize = 238;
  uint16_t shiftNumber = 0;  // the current shift number
  uint16_t depositCount = 0;
  uint16_t withdrawalCount = 0;
  uint64_t depositSum = 0;
  uint64_t withdrawalSum = 0;
  uint32_t receiptCount = 0;
  std::array<OperationTotals, kOperationTypeCount> operations{};  // slot t: type t

  void applyMarkers();
  Bytes image() const;
  bool setImage(const Bytes& image);
  bool operator==(const GrossTotals& other) const;
};

// Per-section sums of the current shift: one block per operation type 0 to
// 3, each with the sums of sections 1 to 20.
struct SectionTotals {
  static constexpr size_t kBlockSize = 160;
  static constexpr size_t kSize = kBlockSize * kOperationTypeCount;
  std::array<std::array<uint64_t, kSectionCount>, kOperationTypeCount> sums{};  // [type][section - 1]

  // The first `blocks` blocks (1 to 4), 160 bytes each; empty otherwise.
  Bytes image(int blocks = kOperationTypeCount) const;
  // Takes 160 * n bytes for n = 1 to 4 and replaces the first n blocks;
  // false (unchanged) for any other size.
  bool setImage(const Bytes& image);
  bool operator==(const SectionTotals& other) const;
};

// A zeroed ShiftCounters record with its markers and `first` as its first
// field (the shift number, or the number of shifts).
ShiftCounters freshShiftCounters(uint16_t first);

// --- Update rules ---

// Cash deposit of `amount`: one more deposit, the sum and the drawer grow.
void addCashDeposit(uint64_t amount, ShiftCounters* record);
void addCashDeposit(uint64_t amount, GrossTotals* record);
// Cash withdrawal: the amount is first limited to the record's cash in the
// drawer; one more withdrawal, the sum grows and the drawer shrinks by the
// limited amount, which is returned (the next record is given that one).
uint64_t addCashWithdrawal(uint64_t amount, ShiftCounters* record);
void addCashWithdrawal(uint64_t amount, GrossTotals* record);

// What a stored receipt adds to the counters, in kopecks.
struct ReceiptFigures {
  uint8_t operationType = 0;  // 0 to 14; only 0 to 3 have counter slots
  uint64_t total = 0;
  uint64_t cash = 0;
  uint64_t electronic = 0;
  std::array<uint64_t, kTaxSumCount> taxTotals{};   // vatCode k at k - 1
  std::array<uint64_t, kSectionCount> sectionSums{};  // section s at s - 1

  // Types 0 (sale) and 3 (purchase return) bring cash into the drawer.
  bool isMoneyIn() const { return operationType == 0 || operationType == 3; }
};

// One more receipt; the drawer grows by the cash of a money-in receipt and
// shrinks by at most what it holds for any other; for types 0 to 3 the slot
// of the type counts it with its sums and tax sums.
void addReceipt(const ReceiptFigures& receipt, ShiftCounters* record);
// One more receipt; for types 0 to 3 the slot of the type counts it.
void addReceipt(const ReceiptFigures& receipt, GrossTotals* record);
// For types 0 to 3 the block of the type adds each section's sum. A receipt
// of type 4 to 14 has no block and changes nothing.
void addReceipt(const ReceiptFigures& receipt, SectionTotals* totals);
