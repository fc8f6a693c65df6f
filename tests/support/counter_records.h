// Counter records filled for tests: the movements that both kinds of
// record count, given by name, and the slots given whole, e.g.
//
//   shiftCountersOf(5, {2, 150000, 1, 2500, 3}, 147500,
//                   {OperationCounters{0, 3, 36000, 30000, 6000, {6000}}})
//
// is shift 5 with two deposits of 1500.00 in all, one withdrawal of 25.00,
// three receipts, 1475.00 in the drawer and the sale slot's figures.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "counters/counters.h"

// The movements of a ShiftCounters or GrossTotals record; sums in kopecks.
struct Movements {
  uint16_t depositCount;
  uint64_t depositSum;
  uint16_t withdrawalCount;
  uint64_t withdrawalSum;
  uint32_t receiptCount;
};

// Sets the movement fields of *record, the rest unchanged.
template <typename Record>
void setMovements(const Movements& movements, Record* record) {
  record->depositCount = movements.depositCount;
  record->depositSum = movements.depositSum;
  record->withdrawalCount = movements.withdrawalCount;
  record->withdrawalSum = movements.withdrawalSum;
  record->receiptCount = movements.receiptCount;
}

// freshShiftCounters(first) with the movements, the drawer's cash and each
// slot at the place of its operation type (0 to 3).
inline ShiftCounters shiftCountersOf(uint16_t first, const Movements& movements, uint64_t cash,
                                     std::initializer_list<OperationCounters> slots = {}) {
  ShiftCounters record = freshShiftCounters(first);
  setMovements(movements, &record);
  record.cash = cash;
  for (const OperationCounters& slot : slots) record.operations.at(slot.operationType) = slot;
  return record;
}

// Gross totals with their markers, the shift number, the movements and each
// slot at the place of its operation type (0 to 3).
inline GrossTotals grossTotalsOf(uint16_t shiftNumber, const Movements& movements,
                                 std::initializer_list<OperationTotals> slots = {}) {
  GrossTotals record;
  record.applyMarkers();
  record.shiftNumber = shiftNumber;
  setMovements(movements, &record);
  for (const OperationTotals& slot : slots) record.operations.at(slot.operationType) = slot;
  return record;
}
