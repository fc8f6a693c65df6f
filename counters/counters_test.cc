/*
 * Checks the counter records from two sides: their byte images, and the rules by which cash
 * movements and receipts change them. Image tests fill records with distinct values, decode the
 * bytes at offsets written out as plain numbers, and read the image back. Because the offsets are
 * not taken from the layout constants, an accidental change of those constants shows up here. Rule
 * tests apply the update functions to small records and compare single fields or whole records.
 */
#include "counters/counters.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"
#include "tests/support/counter_records.h"

namespace {

// A record whose every field holds a different value, so a field read from
// or written to the wrong place shows.
ShiftCounters distinctShiftCounters() {
  // The helper takes each count next to its sum, while the image stores both counts before both
  // sums. The bytes within each number differ as well, so a wrong byte order would be noticed.
  ShiftCounters r = shiftCountersOf(0x0102, {0x0304, 0x1112131415161718ull, 0x0506, 0x2122232425262728ull, 0x31323334},
                                    0x4142434445464748ull);
  for (int t = 0; t < kOperationTypeCount; ++t) {
    OperationCounters& slot = r.operations[t];
    slot = OperationCounters{static_cast<uint8_t>(t), 100u + t, 1000u + t, 2000u + t, 3000u + t, {}};
    // The value encodes its own place: type 2 with k = 2 holds 30002, so a sum found in the wrong
    // slot or position can be recognised.
    for (int k = 0; k < kTaxSumCount; ++k) slot.taxSums[k] = 10000 * (t + 1) + k;
  }
  return r;
}

TEST(ShiftCountersImage, PlacesEveryFieldAtItsOffset) {
  const Bytes image = distinctShiftCounters().image();
  ASSERT_EQ(image.size(), 406u);
  EXPECT_EQ(decodeFixed16(&image[0]), 0x0102);
  EXPECT_EQ(decodeFixed16(&image[2]), 0x0304);
  EXPECT_EQ(decodeFixed16(&image[4]), 0x0506);
  EXPECT_EQ(decodeFixed64(&image[6]), 0x1112131415161718ull);
  EXPECT_EQ(decodeFixed64(&image[14]), 0x2122232425262728ull);
  EXPECT_EQ(decodeFixed32(&image[22]), 0x31323334u);
  EXPECT_EQ(decodeFixed64(&image[26]), 0x4142434445464748ull);
  // The slots start after the 34-byte head and are 93 bytes apart.
  const size_t slotOffsets[] = {34, 127, 220, 313};
  for (int t = 0; t < kOperationTypeCount; ++t) {
    SCOPED_TRACE(t);
    const uint8_t* slot = &image[slotOffsets[t]];
    EXPECT_EQ(slot[0], t);
    EXPECT_EQ(decodeFixed32(slot + 1), 100u + t);
    EXPECT_EQ(decodeFixed64(slot + 5), 1000u + t);
    EXPECT_EQ(decodeFixed64(slot + 13), 2000u + t);
    EXPECT_EQ(decodeFixed64(slot + 21), 3000u + t);
    // These 24 bytes lie between the electronic sum and the tax sums. No field maps to them, so
    // they must be written as zero.
    for (int i = 29; i < 53; ++i) EXPECT_EQ(slot[i], 0) << "reserved byte " << i;
    for (int k = 0; k < kTaxSumCount; ++k) EXPECT_EQ(decodeFixed64(slot + 53 + 8 * k), 10000u * (t + 1) + k);
  }
}

TEST(ShiftCountersImage, RoundTripsAndRefusesOtherSizes) {
  const ShiftCounters original = distinctShiftCounters();
  ShiftCounters read;
  ASSERT_TRUE(read.setImage(original.image()));
  EXPECT_EQ(read, original);
  EXPECT_FALSE(read.setImage(Bytes(405, 0)));
  // The refused image was one byte short and all zero; equality with the original shows that
  // nothing was copied before the size was rejected.
  EXPECT_EQ(read, original);
}

TEST(GrossTotalsImage, PlacesEveryFieldAtItsOffsetAndRoundTrips) {
  // In the helper's order this is 8 deposits with sum 10, 9 withdrawals with sum 11, and 12
  // receipts.
  GrossTotals r = grossTotalsOf(7, {8, 10, 9, 11, 12});
  for (int t = 0; t < kOperationTypeCount; ++t) {
    r.operations[t] = OperationTotals{static_cast<uint8_t>(t), 20u + t, 30u + t, 40u + t, 50u + t};
  }
  const Bytes image = r.image();
  ASSERT_EQ(image.size(), 238u);
  EXPECT_EQ(decodeFixed16(&image[0]), 7);
  EXPECT_EQ(decodeFixed16(&image[4]), 9);
  EXPECT_EQ(decodeFixed64(&image[14]), 11u);
  EXPECT_EQ(decodeFixed32(&image[22]), 12u);
  // Gross totals have no drawer field, so the slots start at 26, and without tax sums they are
  // only 53 bytes apart.
  const size_t slotOffsets[] = {26, 79, 132, 185};
  for (int t = 0; t < kOperationTypeCount; ++t) {
    EXPECT_EQ(image[slotOffsets[t]], t);
    EXPECT_EQ(decodeFixed32(&image[slotOffsets[t] + 1]), 20u + t);
    EXPECT_EQ(decodeFixed64(&image[slotOffsets[t] + 21]), 50u + t);
  }
  GrossTotals read;
  ASSERT_TRUE(read.setImage(image));
  EXPECT_EQ(read, r);
}

TEST(SectionTotalsImage, BlocksOfTwentySumsInTypeOrder) {
  SectionTotals totals;
  totals.sums[2][4] = 555;  // sale returns, section 5
  totals.sums[3][19] = 999;  // purchase returns, section 20
  const Bytes image = totals.image();
  ASSERT_EQ(image.size(), 640u);
  // Offset 160 * 2 + 8 * 4 = 352. The next one, 632, is the last sum of the 640-byte image, so
  // both an inner position and the far end are covered.
  EXPECT_EQ(decodeFixed64(&image[160 * 2 + 8 * 4]), 555u);
  EXPECT_EQ(decodeFixed64(&image[160 * 3 + 8 * 19]), 999u);
  EXPECT_EQ(totals.image(3).size(), 480u);
  // Block counts just outside 1 to 4 give an empty image; they are not clamped to the nearest
  // valid count.
  EXPECT_TRUE(totals.image(0).empty());
  EXPECT_TRUE(totals.image(5).empty());

  SectionTotals read;
  ASSERT_TRUE(read.setImage(image));
  EXPECT_EQ(read, totals);
  // 161 is not a multiple of the block size; 800 is one, but stands for five blocks. The two sizes
  // test separate conditions.
  EXPECT_FALSE(read.setImage(Bytes(161, 0)));
  EXPECT_FALSE(read.setImage(Bytes(800, 0)));
}

TEST(FreshShiftCounters, ZeroWithMarkersAndFirstField) {
  const ShiftCounters r = freshShiftCounters(42);
  EXPECT_EQ(r.shiftNumber, 42);
  const Bytes image = r.image();
  // Only the low byte of the first field and the markers of types 1 to 3 are non-zero. The marker
  // of type 0, at offset 34, is itself 0 and needs no line.
  Bytes expected(406, 0);
  expected[0] = 42;
  expected[127] = 1;
  expected[220] = 2;
  expected[313] = 3;
  EXPECT_EQ(image, expected);
}

TEST(CashRules, DepositCountsInBothRecordKinds) {
  ShiftCounters shift;
  // Starting from a non-empty drawer shows that the deposit is added to it: 100 + 2500 = 2600.
  shift.cash = 100;
  GrossTotals gross;
  addCashDeposit(2500, &shift);
  addCashDeposit(2500, &gross);
  EXPECT_EQ(shift.depositCount, 1);
  EXPECT_EQ(shift.depositSum, 2500u);
  EXPECT_EQ(shift.cash, 2600u);
  EXPECT_EQ(gross.depositCount, 1);
  EXPECT_EQ(gross.depositSum, 2500u);
}

TEST(CashRules, WithdrawalAboveTheDrawerTakesOnlyWhatIsThere) {
  // 50.00 asked with 20.00 in the shift's drawer and 15.00 in the
  // since-registration record's: each record limits the amount again and the
  // gross totals count the final one.
  ShiftCounters shift;
  shift.cash = 2000;
  ShiftCounters sinceRegistration;
  sinceRegistration.cash = 1500;
  GrossTotals gross;
  uint64_t amount = addCashWithdrawal(5000, &shift);
  EXPECT_EQ(amount, 2000u);
  amount = addCashWithdrawal(amount, &sinceRegistration);
  EXPECT_EQ(amount, 1500u);
  addCashWithdrawal(amount, &gross);

  EXPECT_EQ(shift.withdrawalCount, 1);
  EXPECT_EQ(shift.withdrawalSum, 2000u);
  EXPECT_EQ(shift.cash, 0u);
  // The limited amount is handed on from record to record, so one withdrawal may be booked with
  // different sums: 2000 in the shift record, 1500 here and in the gross totals.
  EXPECT_EQ(sinceRegistration.withdrawalSum, 1500u);
  EXPECT_EQ(sinceRegistration.cash, 0u);
  EXPECT_EQ(gross.withdrawalCount, 1);
  EXPECT_EQ(gross.withdrawalSum, 1500u);
}

// Builds a receipt whose tax sums are fixed and unrelated to the total. The total is split between
// sections 1 and 20, the two ends of the array; the second takes the remainder, so an odd total
// such as 1001 gives 500 and 501 and loses nothing.
ReceiptFigures receipt(uint8_t type, uint64_t total, uint64_t cash, uint64_t electronic) {
  ReceiptFigures r;
  r.operationType = type;
  r.total = total;
  r.cash = cash;
  r.electronic = electronic;
  r.taxTotals = {100, 0, 7, 0, 0};
  r.sectionSums[0] = total / 2;
  r.sectionSums[19] = total - total / 2;
  return r;
}

// One receipt against one drawer: the cash held before, the cash of the receipt and the cash
// expected afterwards, all in hundredths.
struct DrawerCase {
  uint8_t type;
  uint64_t drawerBefore;
  uint64_t cash;
  uint64_t drawerAfter;
};

class ReceiptDrawerTest : public testing::TestWithParam<DrawerCase> {};

TEST_P(ReceiptDrawerTest, MoneyInAddsCashMoneyOutTakesAtMostTheDrawer) {
  const DrawerCase& c = GetParam();
  ShiftCounters record;
  record.cash = c.drawerBefore;
  addReceipt(receipt(c.type, c.cash, c.cash, 0), &record);
  EXPECT_EQ(record.receiptCount, 1u);
  EXPECT_EQ(record.cash, c.drawerAfter);
}

// Types 0 and 3 add to the drawer and the others take from it, including 9 and 14, which have no
// slot. Where 1000 is taken from 300 or 200 the drawer must stop at 0 and not wrap round to a huge
// unsigned value.
INSTANTIATE_TEST_SUITE_P(Types, ReceiptDrawerTest,
                         testing::Values(DrawerCase{0, 500, 1000, 1500},   // sale
                                         DrawerCase{3, 500, 1000, 1500},   // purchase return
                                         DrawerCase{1, 300, 1000, 0},      // purchase, 10.00 with 3.00
                                         DrawerCase{2, 5000, 1000, 4000},  // sale return
                                         DrawerCase{9, 5000, 1000, 4000},  // type without a slot
                                         DrawerCase{14, 200, 1000, 0}));

TEST(ReceiptRules, SaleFillsItsSlotWithSumsAndTaxes) {
  ShiftCounters shift;
  shift.applyMarkers();
  GrossTotals gross;
  gross.applyMarkers();
  const ReceiptFigures sale = receipt(0, 15000, 10000, 5000);
  addReceipt(sale, &shift);
  addReceipt(sale, &shift);
  addReceipt(sale, &gross);

  // The sale was added twice, so every figure is doubled: the total is 2 * 15000 = 30000 and the
  // tax sums 100 and 7 become 200 and 14.
  EXPECT_EQ(shift.operations[0], (OperationCounters{0, 2, 30000, 20000, 10000, {200, 0, 14, 0, 0}}));
  for (int t = 1; t < kOperationTypeCount; ++t) EXPECT_EQ(shift.operations[t].receiptCount, 0u);

  EXPECT_EQ(gross.receiptCount, 1u);
  EXPECT_EQ(gross.operations[0].receiptCount, 1u);
  EXPECT_EQ(gross.operations[0].total, 15000u);
  EXPECT_EQ(gross.operations[0].electronic, 5000u);
}

TEST(ReceiptRules, TypesAboveThreeTouchOnlyTheReceiptCountAndTheDrawer) {
  ShiftCounters shift = freshShiftCounters(3);
  shift.cash = 9000;
  GrossTotals gross;
  gross.applyMarkers();
  SectionTotals sections;
  // A non-zero sum at the very end of the last block lets the test notice if the totals were
  // cleared or that sum altered.
  sections.sums[3][19] = 77;
  const ShiftCounters shiftBefore = shift;
  const GrossTotals grossBefore = gross;
  const SectionTotals sectionsBefore = sections;

  // Covers the whole range of types without a slot. Each pass works on new copies, so the receipt
  // count is 1 every time and does not build up.
  for (uint8_t type = 4; type <= 14; ++type) {
    SCOPED_TRACE(static_cast<int>(type));
    ShiftCounters s = shiftBefore;
    GrossTotals g = grossBefore;
    SectionTotals t = sectionsBefore;
    const ReceiptFigures r = receipt(type, 1000, 1000, 0);
    addReceipt(r, &s);
    addReceipt(r, &g);
    addReceipt(r, &t);
    ShiftCounters expectedShift = shiftBefore;
    expectedShift.receiptCount = 1;
    // None of these types counts as money in, so the cash leaves the drawer: 9000 - 1000 = 8000.
    // Comparing whole records then shows that no slot, deposit or withdrawal field moved.
    expectedShift.cash = 8000;
    EXPECT_EQ(s, expectedShift);
    GrossTotals expectedGross = grossBefore;
    expectedGross.receiptCount = 1;
    EXPECT_EQ(g, expectedGross);
    EXPECT_EQ(t, sectionsBefore);
  }
}

TEST(ReceiptRules, SectionSumsGoToTheBlockOfTheType) {
  SectionTotals totals;
  addReceipt(receipt(2, 1001, 1001, 0), &totals);
  EXPECT_EQ(totals.sums[2][0], 500u);
  EXPECT_EQ(totals.sums[2][19], 501u);
  // The three other blocks must remain zero, which shows that the type selects a single block.
  for (int t : {0, 1, 3}) {
    for (uint64_t sum : totals.sums[t]) EXPECT_EQ(sum, 0u);
  }
}

}  // namespace
