#include "storage/discount_table.h"

#include <gtest/gtest.h>

#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "encoding/coding.h"

namespace {

const char kDiscountsPath[] = "/nv/DISCOUNTS";

Discount makeDiscount(int number, int32_t kind, int64_t value, const std::string& name) {
  Discount discount;
  discount.number = static_cast<uint8_t>(number);
  discount.kind = kind;
  discount.value = value;
  discount.name = name;
  return discount;
}

// What getDiscount returns for a number that is not cached. Its kind stays 2, although an empty
// record in the file has kind 0.
Discount defaultWithNumber(int number) {
  Discount discount;
  discount.number = static_cast<uint8_t>(number);
  return discount;
}

class DiscountTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table.loadDiscounts()); }

  Bytes fileRecord(int number) {
    const Bytes whole = memory.contents(kDiscountsPath);
    auto begin = whole.begin() + kDiscountRecordSize * (number - 1);
    return Bytes(begin, begin + kDiscountRecordSize);
  }

  // Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a
  // function that returns a Discount.
  Discount discount(int number) {
    Discount out;
    EXPECT_TRUE(table.getDiscount(number, &out));
    return out;
  }

  // A file of twenty records, the given ones at their places.
  void setFile(const std::vector<Discount>& records) {
    // Places not given stay all zero, number byte included; their value 0 keeps them out of the
    // cache.
    Bytes whole(2820, 0);
    for (const Discount& d : records) {
      const Bytes image = discountToBytes(d);
      // Each record goes to the place of its own number, so number 3 lands at 141 * 2 = 282. The
      // number must be 1 to 20 for the copy to stay inside the buffer.
      std::copy(image.begin(), image.end(), whole.begin() + 141 * (d.number - 1));
    }
    memory.setContents(kDiscountsPath, whole);
  }

  // Declared in the order they depend on each other: the table uses the board, and the board wraps
  // the memory.
  board::MemoryBoard memory;
  board::FaultyBoard board{memory};
  DiscountTable table{board};
};

TEST_F(DiscountTableTest, FreshTableHoldsTwentyEmptyRecords) {
  ASSERT_EQ(2820u, memory.contents(kDiscountsPath).size());
  for (int number = 1; number <= 20; ++number) {
    Bytes empty(kDiscountRecordSize, 0);
    empty[0] = static_cast<uint8_t>(number);
    // The file and the table differ here by design: the stored kind bytes are 0, but the record is
    // not valid and so not cached, and getDiscount makes up one with kind 2.
    EXPECT_EQ(empty, fileRecord(number)) << number;
    EXPECT_EQ(defaultWithNumber(number), discount(number));
  }
}

TEST_F(DiscountTableTest, DefaultRecordIsNotValid) {
  const Discount d;
  EXPECT_EQ(0, d.number);
  EXPECT_EQ(2, d.kind);
  EXPECT_EQ(0, d.value);
  EXPECT_TRUE(d.name.empty());
  EXPECT_FALSE(d.isValid());
}

TEST_F(DiscountTableTest, NumbersOutsideTheTableAreNotFound) {
  Discount out;
  for (int number : {0, 21}) EXPECT_FALSE(table.getDiscount(number, &out)) << number;
}

TEST_F(DiscountTableTest, LoadCachesOnlyValidRecords) {
  // Records 2 and 5 are valid, one of each kind and the second without a name. Record 3 fails on
  // its value, 4 and 6 on their kinds.
  setFile({makeDiscount(2, 1, 1000, "Ten"), makeDiscount(3, 0, 0, "Zero"),
           makeDiscount(4, 2, 500, "Kind two"), makeDiscount(5, 0, 250, ""),
           makeDiscount(6, -1, 500, "Negative kind")});
  // setFile changes only the file, so the table has to load again before it can see these records.
  ASSERT_TRUE(table.loadDiscounts());
  EXPECT_EQ(makeDiscount(2, 1, 1000, "Ten"), discount(2));
  EXPECT_EQ(defaultWithNumber(3), discount(3));
  EXPECT_EQ(defaultWithNumber(4), discount(4));
  EXPECT_EQ(makeDiscount(5, 0, 250, ""), discount(5));
  EXPECT_EQ(defaultWithNumber(6), discount(6));
}

TEST_F(DiscountTableTest, LoadNumbersRecordsByPlace) {
  Discount moved = makeDiscount(9, 0, 100, "Nine");
  Bytes whole(2820, 0);
  Bytes image = discountToBytes(moved);
  image[0] = 12;  // record 9 claims number 12
  // The ninth place starts at 141 * 8 = 1128. The discount must be found under 9, and number 12
  // must stay empty.
  std::copy(image.begin(), image.end(), whole.begin() + 141 * 8);
  memory.setContents(kDiscountsPath, whole);
  ASSERT_TRUE(table.loadDiscounts());
  EXPECT_EQ(moved, discount(9));
  EXPECT_EQ(defaultWithNumber(12), discount(12));
}

TEST_F(DiscountTableTest, ReloadEmptiesTheCache) {
  ASSERT_TRUE(table.writeDiscount(makeDiscount(1, 0, 100, "")));
  // A file of zeros holds no valid record, so a discount 1 found after the reload could only be
  // left over from the old cache.
  memory.setContents(kDiscountsPath, Bytes(2820, 0));
  ASSERT_TRUE(table.loadDiscounts());
  EXPECT_EQ(defaultWithNumber(1), discount(1));
}

TEST_F(DiscountTableTest, ShortFileKeepsTheWholeRecordsAndFails) {
  setFile({makeDiscount(1, 0, 100, "One"), makeDiscount(2, 0, 200, "Two")});
  Bytes whole = memory.contents(kDiscountsPath);
  // 241 bytes hold record 1 whole and 100 of the 141 bytes of record 2. The load fails, yet record
  // 1 must be usable.
  whole.resize(141 + 100);
  memory.setContents(kDiscountsPath, whole);
  EXPECT_FALSE(table.loadDiscounts());
  EXPECT_EQ(makeDiscount(1, 0, 100, "One"), discount(1));
  EXPECT_EQ(defaultWithNumber(2), discount(2));
}

TEST(DiscountRecord, RoundTripsThroughItsImage) {
  // Parsing asks only for the right size and number, so kind -5 and value -1 must survive the trip
  // although neither record is valid. The 127-byte name fills its field up to the terminator.
  const Discount cases[] = {
      makeDiscount(1, 1, 1000, "Ten percent"),
      makeDiscount(20, 0, 50000, std::string(127, 'd')),
      makeDiscount(3, -5, INT64_MAX, ""),
      makeDiscount(4, 0, -1, "\x91\x8A\x88\x84\x8A\x80"),
  };
  for (const Discount& d : cases) {
    const Bytes image = discountToBytes(d);
    ASSERT_EQ(kDiscountRecordSize, image.size());
    EXPECT_EQ(0, image[140]);
    Discount back;
    EXPECT_TRUE(discountFromBytes(image, &back));
    EXPECT_EQ(d, back);
  }
}

TEST(DiscountRecord, ImageLayoutIsLittleEndian) {
  const Bytes image = discountToBytes(makeDiscount(6, -2, 0x0102030405060708, "N"));
  // Kind -2 is FE FF FF FF in two's complement, low byte first, and the value's bytes come out in
  // reverse order.
  EXPECT_EQ((Bytes{6, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1, 'N', 0}),
            Bytes(image.begin(), image.begin() + 15));
}

TEST(DiscountRecord, ParsingNeedsExactSizeAndANumberInRange) {
  Discount untouched = makeDiscount(4, 0, 1, "keep");
  EXPECT_FALSE(discountFromBytes(Bytes(140, 0), &untouched));
  EXPECT_FALSE(discountFromBytes(Bytes(142, 0), &untouched));
  EXPECT_EQ(makeDiscount(4, 0, 1, "keep"), untouched);
  Discount out;
  // The size is right here, so it is the number 0 that causes the refusal.
  EXPECT_FALSE(discountFromBytes(Bytes(141, 0), &out));
  Bytes image = discountToBytes(makeDiscount(1, 0, 1, ""));
  image[0] = 21;
  EXPECT_FALSE(discountFromBytes(image, &out));
}

TEST(DiscountRecord, LongNameKeepsItsFirst127Bytes) {
  Discount back;
  ASSERT_TRUE(
      discountFromBytes(discountToBytes(makeDiscount(2, 0, 1, std::string(200, 'q'))), &back));
  EXPECT_EQ(std::string(127, 'q'), back.name);
}

TEST(DiscountRecord, ValidityNeedsKindZeroOrOneAndAPositiveValue) {
  // Both kinds are tried at the smallest valid value, 1. The kinds on either side of the range and
  // the lowest 32-bit number must fail even with a good value.
  struct Case {
    int32_t kind;
    int64_t value;
    bool valid;
  } cases[] = {
      {0, 1, true},   {1, 1, true},   {-1, 10, false}, {INT32_MIN, 10, false},
      {2, 10, false}, {3, 10, false}, {0, 0, false},   {1, -5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.valid, makeDiscount(1, c.kind, c.value, "").isValid()) << c.kind << " " << c.value;
  }
}

TEST_F(DiscountTableTest, WriteStoresAndCachesAValidRecord) {
  const Discount ten = makeDiscount(8, 1, 1000, "Ten");
  ASSERT_TRUE(table.writeDiscount(ten));
  EXPECT_EQ(discountToBytes(ten), fileRecord(8));
  EXPECT_EQ(2820u, memory.contents(kDiscountsPath).size());
  EXPECT_EQ(ten, discount(8));
}

TEST_F(DiscountTableTest, WritingValueZeroRemovesTheDiscount) {
  ASSERT_TRUE(table.writeDiscount(makeDiscount(8, 1, 1000, "Ten")));
  // The write itself succeeds and the file keeps the kind and the name; only the cache entry goes,
  // because value 0 is not valid.
  ASSERT_TRUE(table.writeDiscount(makeDiscount(8, 1, 0, "Ten")));
  EXPECT_EQ(defaultWithNumber(8), discount(8));
}

TEST_F(DiscountTableTest, CacheHoldsTheNameAsStored) {
  // writeDiscount caches the record decoded from its image, so three of the 130 characters are
  // gone without a reload.
  ASSERT_TRUE(table.writeDiscount(makeDiscount(8, 0, 10, std::string(130, 'c'))));
  EXPECT_EQ(std::string(127, 'c'), discount(8).name);
}

TEST_F(DiscountTableTest, WriteOutsideTheTableFails) {
  // Both numbers are turned away by writeDiscount's own check, before it touches the cache or the
  // file.
  EXPECT_FALSE(table.writeDiscount(makeDiscount(0, 0, 1, "")));
  EXPECT_FALSE(table.writeDiscount(makeDiscount(21, 0, 1, "")));
}

TEST_F(DiscountTableTest, FailedWriteLeavesTheEntryRemoved) {
  ASSERT_TRUE(table.writeDiscount(makeDiscount(8, 1, 1000, "Ten")));
  // The first write has cached ten percent. The second removes that entry before it fails, so
  // neither the old nor the new discount may be returned. CashierTable differs here: it keeps its
  // entry.
  board.failFlushes(kDiscountsPath);
  EXPECT_FALSE(table.writeDiscount(makeDiscount(8, 1, 500, "Five")));
  EXPECT_EQ(defaultWithNumber(8), discount(8));
}


TEST(DiscountAmount, ForBase) {
  struct Case {
    const char* what;
    int32_t kind;
    int64_t value;
    Decimal base;
    Decimal expected;
  } cases[] = {
      {"10 percent of 150.00", 1, 1000, Decimal(100, 15000), Decimal(100, 1500)},
      {"amount above the base", 0, 50000, Decimal(100, 10000), Decimal(100, 50000)},
      {"20 percent of 0.99 rounds", 1, 2000, Decimal(100, 99), Decimal(100, 20)},
      // Exact shares, where a product in double precision gave another kopeck.
      {"3.33 percent of 0.44 is 0.0146..", 1, 333, Decimal(100, 44), Decimal(100, 1)},
      {"3.33 percent of 0.16 is 0.0053..", 1, 333, Decimal(100, 16), Decimal(100, 1)},
      {"12.50 percent of 0.04 is a half: even", 1, 1250, Decimal(100, 4), Decimal(100, 0)},
      {"12.50 percent of 0.12 is a half: even", 1, 1250, Decimal(100, 12), Decimal(100, 2)},
      {"percent keeps the base scale", 1, 1500, Decimal(1000, 10000), Decimal(1000, 1500)},
      {"amount has scale 100", 0, 250, Decimal(1000, 10000), Decimal(100, 250)},
      {"negative kind takes nothing", -1, 300, Decimal(100, 1000), Decimal(100, 0)},
      {"kind two takes nothing", 2, 300, Decimal(100, 1000), Decimal(100, 0)},
      {"base 0", 1, 1000, Decimal(100, 0), Decimal(100, 0)},
      {"negative base", 0, 1000, Decimal(1000, -5), Decimal(1000, 0)},
      {"value 0", 0, 0, Decimal(100, 1000), Decimal(100, 0)},
      {"negative value", 1, -1000, Decimal(100, 1000), Decimal(100, 0)},
  };
  for (const Case& c : cases) {
    const Decimal amount = amountFor(makeDiscount(1, c.kind, c.value, ""), c.base);
    EXPECT_EQ(c.expected.scale(), amount.scale()) << c.what;
    EXPECT_EQ(c.expected.mantissa(), amount.mantissa()) << c.what;
  }
}

TEST(DiscountAmount, APercentageThatDoesNotFitIsReported) {
  bool ok = true;
  // The value is about 9.2e16 percent and the base 1,000,000,000.00, so the amount would be near
  // 9.2e23 and need a mantissa near 9.2e25 at scale 100.
  const Decimal amount = amountFor(makeDiscount(1, 1, INT64_MAX, ""), Decimal(100, 100000000000), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(0, amount.mantissa());
  // ok is still false from the call above, so this shows that amountFor sets it on success too.
  amountFor(makeDiscount(1, 1, 1000, ""), Decimal(100, 15000), &ok);
  EXPECT_TRUE(ok);
}

TEST(DiscountLabel, ByKindAndName) {
  // A value of 1250 prints as 12.50, with both decimals. A name replaces the word and the
  // percentage together, but the last two cases have names and still give an empty label, because
  // validity is checked first.
  struct Case {
    Discount discount;
    std::string label;
  } cases[] = {
      {makeDiscount(1, 1, 1000, ""), "\x91\x8A\x88\x84\x8A\x80 10.00%"},
      {makeDiscount(1, 1, 1250, ""), "\x91\x8A\x88\x84\x8A\x80 12.50%"},
      {makeDiscount(1, 0, 1000, ""), "\x91\x8A\x88\x84\x8A\x80"},
      {makeDiscount(1, -3, 1000, ""), ""},
      {makeDiscount(1, 1, 1000, "Club"), "Club"},
      {makeDiscount(1, 2, 1000, "Unset kind"), ""},
      {makeDiscount(1, 1, 0, "No value"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.label, discountLabel(c.discount)) << c.discount.name;
}

}  // namespace
