// Decoders of the counter records that commands 54 to 57 answer, into plain
// structs. Sums are kopecks (unsigned); all numbers little-endian.
//
//   operation slot, 93 bytes: type (1), receipts (4), total (8), cash (8),
//     electronic (8), 24 reserved bytes, five tax sums (8 each)
//   shift counters (54, 55), 406 bytes: shift number, or shifts since the
//     registration (2), deposits (2), withdrawals (2), deposit sum (8),
//     withdrawal sum (8), receipts (4), cash in the drawer (8), then the
//     slots of sales, purchases, sale returns and purchase returns
//   gross totals (56), 238 bytes: shift number (2), deposits (2),
//     withdrawals (2), their sums (8, 8), receipts (4), then four slots of
//     53 bytes (the operation slot without its tax sums)
//   section totals (57), 640 bytes: four blocks (sales, purchases, sale
//     returns, purchase returns) of 20 sums, one per section 1 to 20
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"

struct OperationCounters {
  uint8_t type = 0;  // 0 sale, 1 purchase, 2 sale return, 3 purchase return
  uint32_t receipts = 0;
  uint64_t total = 0;
  uint64_t cash = 0;
  uint64_t electronic = 0;
  std::array<uint64_t, 5> taxes{};  // by tax rate 1 to 5; zero in gross totals
};

struct ShiftCounters {
  uint16_t shiftNumber = 0;  // the number of shifts in the since-registration record
  uint16_t deposits = 0;
  uint16_t withdrawals = 0;
  uint64_t depositSum = 0;
  uint64_t withdrawalSum = 0;
  uint32_t receipts = 0;
  uint64_t cashInDrawer = 0;
  std::array<OperationCounters, 4> operations{};
};
bool decodeShiftCounters(const Bytes& data, ShiftCounters* out);

struct GrossTotals {
  uint16_t shiftNumber = 0;
  uint16_t deposits = 0;
  uint16_t withdrawals = 0;
  uint64_t depositSum = 0;
  uint64_t withdrawalSum = 0;
  uint32_t receipts = 0;
  std::array<OperationCounters, 4> operations{};
};
bool decodeGrossTotals(const Bytes& data, GrossTotals* out);

struct SectionTotals {
  // sums[type][section - 1]
  std::array<std::array<uint64_t, 20>, 4> sums{};
};
bool decodeSectionTotals(const Bytes& data, SectionTotals* out);
