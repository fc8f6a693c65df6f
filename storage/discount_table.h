// The discount table ("DISCOUNTS" in the non-volatile directory) and its
// record.
//
// Record image (141 bytes; record n at offset 141 * (n - 1), 2820 bytes in
// all): byte 0 the number 1 to 20; bytes 1-4 the kind (signed 32-bit LE:
// 1 a percentage, 0 an amount; any other kind, a negative one included,
// makes a record that is no discount); bytes 5-12 the value (signed 64-bit LE, in
// hundredths: kopecks for an amount, hundredths of a percent for a
// percentage); bytes 13-139 the name, code page 866, zero-filled; byte 140 a
// terminator, always written and read as 0.
//
// Threads: a DiscountTable serializes every operation, file access included,
// on its own mutex. The board must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "board/board.h"
#include "base/mutex.h"
#include "base/bytes.h"
#include "encoding/decimal.h"
#include "storage/table_file.h"

constexpr size_t kDiscountRecordSize = 141;
constexpr size_t kDiscountNameSize = 127;

constexpr int32_t kDiscountAmount = 0;
constexpr int32_t kDiscountPercent = 1;
constexpr int32_t kDiscountUnset = 2;  // the kind of a default record

struct Discount {
  uint8_t number = 0;
  int32_t kind = kDiscountUnset;
  int64_t value = 0;
  std::string name;  // at most 127 bytes reach the table

  // Kind 0 or 1 and a value above 0. A record of any other kind (a negative
  // one included) takes nothing off: an unknown kind is no amount to guess.
  bool isValid() const;
  bool operator==(const Discount& other) const;
};

// The 141-byte image; a longer name keeps its first 127 bytes.
Bytes discountToBytes(const Discount& discount);

// Parses exactly 141 bytes into *discount (left alone for any other size).
// True when the size is right and the number is 1 to 20.
bool discountFromBytes(const Bytes& image, Discount* discount);

// The amount the discount takes off `base`: 0 at base's scale when the
// discount is not valid or base is not above 0; for an amount (kind 0) the
// value itself in kopecks (scale 100, not limited by base); for a percentage
// (kind 1), base times the value (hundredths of a percent) over 10000,
// exact and rounded to the nearest unit of base's scale, an exact half to
// the even unit (Decimal::fraction). *ok (when given) is false, and the result 0,
// when a percentage of the base does not fit a mantissa.
Decimal amountFor(const Discount& discount, const Decimal& base, bool* ok = nullptr);

// The text printed for a discount line: empty for a discount that is not
// valid; its name when it has one; otherwise "СКИДКА", for a percentage
// followed by a blank, the percentage ("10.00") and "%".
std::string discountLabel(const Discount& discount);

class DiscountTable {
 public:
  explicit DiscountTable(board::Board& board);

  DiscountTable(const DiscountTable&) = delete;
  DiscountTable& operator=(const DiscountTable&) = delete;

  // Start-up: empties the cache; creates the file with twenty empty records
  // (each carrying its number) when it does not exist, or reads it and caches
  // every valid record under the number of its place. False when a new file
  // could not be made whole, or the file could not be read or holds fewer
  // than twenty records; the valid records read up to then are cached.
  bool loadDiscounts() EXCLUDES(mutex_);

  // False for a number outside 1 to 20; else true with the cached record, or
  // a default record carrying that number when none is cached.
  bool getDiscount(int number, Discount* out) EXCLUDES(mutex_);

  // Removes the number's cache entry, writes the record at its place and
  // flushes; on success a valid record is cached again as stored. A failed
  // write leaves the entry removed.
  bool writeDiscount(const Discount& discount) EXCLUDES(mutex_);

 private:
  TableFile file_;
  Mutex mutex_;
  std::map<int, Discount> cache_ GUARDED_BY(mutex_);
};
