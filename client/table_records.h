// The records of the register's three tables as commands 1 and 2 carry
// them, and plain structs for them. Names are UTF-8 here and CP866,
// zero-filled, in the record. All numbers little-endian.
//
//   cashier, 263 bytes: number (1), permission bits (2), password (4),
//     name (255), a zero byte
//   section, 128 bytes: number (1), name (126), a zero byte
//   discount, 141 bytes: number (1), kind (4, signed: 1 a percentage, 0 an
//     amount), value (8, signed hundredths: kopecks or hundredths of a
//     percent), name (127), a zero byte
//
// The encoders refuse a number outside 1 to 20 or a name too long for its
// field, with a message that says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

struct CashierRecord {
  uint8_t number = 0;
  uint16_t permissions = 0;
  uint32_t password = 0;  // never to be shown
  std::string name;
};
bool decodeCashier(const Bytes& record, CashierRecord* out);
// The cashier's permission bits by what they allow ("sales", "reports",
// ...), lowest bit first.
std::vector<std::string> cashierPermissionNames(uint16_t permissions);
bool encodeCashier(const CashierRecord& cashier, Bytes* record, std::string* error);

struct SectionRecord {
  uint8_t number = 0;
  std::string name;
};
bool decodeSection(const Bytes& record, SectionRecord* out);
bool encodeSection(const SectionRecord& section, Bytes* record, std::string* error);

struct DiscountRecord {
  uint8_t number = 0;
  int32_t kind = 0;   // 1 a percentage, 0 an amount
  int64_t value = 0;  // hundredths
  std::string name;
};
bool decodeDiscount(const Bytes& record, DiscountRecord* out);
bool encodeDiscount(const DiscountRecord& discount, Bytes* record, std::string* error);
