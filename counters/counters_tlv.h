// The stored TLV form of the counter records, carried inside the documents
// that hold counter copies (shift close, fiscalization, archive close).
//
// Each record is one STLV item whose value is a list of items:
//   ShiftCounters  container 11194 (current shift) or 11158 (since the
//                  registration): 11038 shift number or number of shifts
//                  (u16), 12001 deposits (u16), 12003 withdrawals (u16),
//                  12002 deposit sum (VLN), 12004 withdrawal sum (VLN),
//                  11118 receipts (u32), 11136 cash in the drawer (VLN), then
//                  the four operation containers in slot order. Every item
//                  is written, zero or not.
//   GrossTotals    container 11157: the same without 11136.
//   Operation      container by type: 0 -> 11129, 1 -> 11131, 2 -> 11130,
//                  3 -> 11132; 11118 receipts (u32) always, and only when
//                  there are receipts: 11201 total, then 11136 cash,
//                  11138 electronic and 13110 + i tax sum i (i = 0 to 4),
//                  each VLN and only when not zero. OperationTotals have no
//                  tax sums.
//
// Readers take items by tag into a record the caller zeroed (fields without
// an item keep their values). A tag the record does not have is reported as
// one diagnostic line "tlvToCounters <reader> UNKNOWN TAG <tag>" with the
// reader's number (81 ShiftCounters, 291 OperationCounters, 105 GrossTotals,
// 351 OperationTotals), and reading goes on.
//
// Pure functions apart from the diagnostics, which go to the given board.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "encoding/tlv.h"
#include "counters/counters.h"

constexpr uint16_t kShiftCountersTag = 11194;
constexpr uint16_t kRegistrationCountersTag = 11158;
constexpr uint16_t kGrossTotalsTag = 11157;

// The container tag of operation type t (0 to 3); 0 for any other type.
uint16_t operationContainerTag(int t);

// shift true: container 11194; false: 11158. The type bytes of the slots are
// taken as 0, 1, 2, 3 in slot order.
Tlv countersToTlv(const ShiftCounters& record, bool shift);
Tlv countersToTlv(const GrossTotals& record);
// The container of the slot's type into *out; false (nothing written) for a
// type above 3.
bool countersToTlv(const OperationCounters& record, Tlv* out);
bool countersToTlv(const OperationTotals& record, Tlv* out);

// Read a container into a record (not cleared first). True, with unknown
// tags reported on `diagnostics`; the operation readers return false and
// leave the record alone when the container's own tag is not one of the four
// operation tags, and otherwise set the type byte from it.
bool tlvToCounters(const Tlv& item, ShiftCounters* record, board::Board& diagnostics);
bool tlvToCounters(const Tlv& item, OperationCounters* record, board::Board& diagnostics);
bool tlvToCounters(const Tlv& item, GrossTotals* record, board::Board& diagnostics);
bool tlvToCounters(const Tlv& item, OperationTotals* record, board::Board& diagnostics);
