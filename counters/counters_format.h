// Byte layouts of the counter records, shared by their readers and writers
// (the archive file and the host commands that answer the records as they
// stand). All fields little-endian, packed, unaligned.
//
// OperationCounters, 93 bytes:
//   0  1  operation type        13  8  cash sum
//   1  4  number of receipts    21  8  electronic sum
//   5  8  total sum             29 24  reserved, always zero
//                               53 40  tax sums 1 to 5, 8 bytes each
// OperationTotals, 53 bytes: the first 53 bytes of OperationCounters.
//
// ShiftCounters, 406 bytes:
//   0  2  shift number (or number of shifts)   22  4  number of receipts
//   2  2  number of cash deposits               26  8  cash in the drawer
//   4  2  number of cash withdrawals            34 93  OperationCounters, type 0
//   6  8  sum of cash deposits                 127 93  type 1
//  14  8  sum of cash withdrawals              220 93  type 2
//                                              313 93  type 3
// GrossTotals, 238 bytes: the same first 26 bytes (no cash in the drawer),
// then four OperationTotals at 26, 79, 132 and 185.
//
// SectionTotals, 640 bytes: four blocks of 160 bytes in operation-type order,
// each the 8-byte sums of sections 1 to 20 (section s at 8 (s - 1)).
//
// The type bytes of the operation blocks (34, 127, 220, 313 of a
// ShiftCounters record; 26, 79, 132, 185 of GrossTotals) are the marker
// bytes that the archive sets to 0, 1, 2, 3 whenever it reads or writes a
// record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace counters_format {

// OperationCounters / OperationTotals.
constexpr size_t kTypeOffset = 0;
constexpr size_t kReceiptCountOffset = 1;
constexpr size_t kTotalOffset = 5;
constexpr size_t kCashOffset = 13;
constexpr size_t kElectronicOffset = 21;
constexpr size_t kReservedOffset = 29;
constexpr size_t kReservedSize = 24;
constexpr size_t kTaxSumsOffset = 53;

// The head shared by ShiftCounters and GrossTotals.
constexpr size_t kShiftNumberOffset = 0;
constexpr size_t kDepositCountOffset = 2;
constexpr size_t kWithdrawalCountOffset = 4;
constexpr size_t kDepositSumOffset = 6;
constexpr size_t kWithdrawalSumOffset = 14;
constexpr size_t kHeadReceiptCountOffset = 22;

// ShiftCounters only.
constexpr size_t kDrawerCashOffset = 26;
constexpr size_t kShiftOperationsOffset = 34;
// GrossTotals only.
constexpr size_t kGrossOperationsOffset = 26;

// Offset of the operation block of type t.
constexpr size_t shiftOperationOffset(int t) { return kShiftOperationsOffset + 93 * static_cast<size_t>(t); }
constexpr size_t grossOperationOffset(int t) { return kGrossOperationsOffset + 53 * static_cast<size_t>(t); }

static_assert(kTaxSumsOffset == kReservedOffset + kReservedSize, "tax sums follow the reserved bytes");
static_assert(shiftOperationOffset(3) == 313 && shiftOperationOffset(4) == 406, "ShiftCounters is 406 bytes");
static_assert(grossOperationOffset(3) == 185 && grossOperationOffset(4) == 238, "GrossTotals is 238 bytes");

}  // namespace counters_format
