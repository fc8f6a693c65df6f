/*
 * Tests the stored form of the counter records from both sides. Round trips write a record, read
 * it into a fresh one and compare; the other cases check the exact tag order or feed hand-built
 * containers to the readers. Tags are spelled as numbers rather than taken from the constants, so
 * an accidental change of the stored format fails here. Diagnostics collect in the fixture's
 * memory board.
 */
#include "counters/counters_tlv.h"

#include <gtest/gtest.h>

#include "board/memory_board.h"
#include "tests/support/counter_records.h"

namespace {

class CountersTlvTest : public testing::Test {
 protected:
  // Lists the tags of the outermost items in stored order; nested containers appear as one tag and
  // are not opened.
  std::vector<uint16_t> tagsOf(const Tlv& container) {
    std::vector<uint16_t> tags;
    for (const Tlv& item : container.toStlv()) tags.push_back(item.tag());
    return tags;
  }

  // The test framework builds a new fixture for each test, so the diagnostics of one test cannot
  // show up in another.
  board::MemoryBoard board_;
};

// Deposits, withdrawals, receipts, the drawer and two slots, one of them
// with tax sums.
ShiftCounters sampleShift() {
  // The head's 3 receipts are the 2 of slot 0 plus the 1 of slot 2. Slot 0 has tax sums at indexes
  // 1 and 4 only, which lets a test see that zero sums are skipped without shifting the others.
  return shiftCountersOf(12, {2, 300000, 1, 50, 3}, 123456789,
                         {OperationCounters{0, 2, 15000, 10000, 5000, {0, 2500, 0, 0, 9}},
                          OperationCounters{2, 1, 700, 700, 0, {}}});
}

TEST_F(CountersTlvTest, ShiftRecordRoundTrips) {
  const ShiftCounters original = sampleShift();
  // One reader serves both containers because it does not look at the container's own tag.
  for (bool shift : {true, false}) {
    SCOPED_TRACE(shift);
    const Tlv item = countersToTlv(original, shift);
    EXPECT_EQ(item.tag(), shift ? 11194 : 11158);
    ShiftCounters read;
    ASSERT_TRUE(tlvToCounters(item, &read, board_));
    read.applyMarkers();
    EXPECT_EQ(read, original);
  }
  EXPECT_TRUE(board_.diagnostics().empty());
}

TEST_F(CountersTlvTest, ShiftRecordItemsInOrderAllWrittenEvenWhenZero) {
  const Tlv item = countersToTlv(freshShiftCounters(0), true);
  // The last four tags follow slot order, not numeric order, hence 11131 before 11130.
  EXPECT_EQ(tagsOf(item), (std::vector<uint16_t>{11038, 12001, 12003, 12002, 12004, 11118, 11136, 11129,
                                                 11131, 11130, 11132}));
}

TEST_F(CountersTlvTest, SlotWithoutReceiptsHoldsOnlyTheReceiptCount) {
  OperationCounters slot;
  slot.operationType = 1;
  slot.total = 500;  // not written without receipts
  Tlv item;
  ASSERT_TRUE(countersToTlv(slot, &item));
  EXPECT_EQ(item.tag(), 11131);
  const TlvList items = item.toStlv();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tag(), 11118);
  // The zero count is still stored as a full four-byte number.
  EXPECT_EQ(items[0].value(), (Bytes{0, 0, 0, 0}));
}

TEST_F(CountersTlvTest, SlotWritesOnlyNonZeroSums) {
  const OperationCounters slot = sampleShift().operations[0];
  Tlv item;
  ASSERT_TRUE(countersToTlv(slot, &item));
  // Tax sums 1 and 4 give 13110 + 1 and 13110 + 4; the three zero sums leave no item.
  EXPECT_EQ(tagsOf(item), (std::vector<uint16_t>{11118, 11201, 11136, 11138, 13111, 13114}));
  EXPECT_EQ(item.tag(), 11129);
}

TEST_F(CountersTlvTest, TypeAboveThreeHasNoContainer) {
  OperationCounters slot;
  slot.operationType = 4;
  // Starts with a recognisable tag, so the check after the refused write can tell that the output
  // was not touched.
  Tlv item(1, Bytes{1});
  EXPECT_FALSE(countersToTlv(slot, &item));
  EXPECT_EQ(item.tag(), 1);
  OperationTotals totals;
  totals.operationType = 7;
  EXPECT_FALSE(countersToTlv(totals, &item));
}

TEST_F(CountersTlvTest, OperationReaderTakesTheTypeFromTheContainerTag) {
  struct Case {
    uint16_t tag;
    bool accepted;
    uint8_t type;
  };
  for (const Case& c : {Case{11129, true, 0}, Case{11131, true, 1}, Case{11130, true, 2}, Case{11132, true, 3},
                        Case{11038, false, 9}}) {
    SCOPED_TRACE(c.tag);
    const Tlv item = Tlv::stlv(c.tag, {Tlv::uint32(11118, 5)});
    OperationCounters slot;
    // 9 is not an operation type, so it survives only if the reader leaves the record alone. That
    // is expected for 11038, a known tag that is not an operation container.
    slot.operationType = 9;
    EXPECT_EQ(tlvToCounters(item, &slot, board_), c.accepted);
    EXPECT_EQ(slot.operationType, c.type);
    EXPECT_EQ(slot.receiptCount, c.accepted ? 5u : 0u);
    OperationTotals totals;
    totals.operationType = 9;
    EXPECT_EQ(tlvToCounters(item, &totals, board_), c.accepted);
    EXPECT_EQ(totals.operationType, c.type);
  }
}

TEST_F(CountersTlvTest, GrossTotalsRoundTripWithoutDrawerCash) {
  const GrossTotals original = grossTotalsOf(4, {1, 99, 0, 0, 17}, {OperationTotals{3, 17, 1700, 0, 1700}});
  const Tlv item = countersToTlv(original);
  EXPECT_EQ(item.tag(), 11157);
  // No 11136 stands between the receipt count and the first operation container, unlike in the
  // shift record.
  EXPECT_EQ(tagsOf(item),
            (std::vector<uint16_t>{11038, 12001, 12003, 12002, 12004, 11118, 11129, 11131, 11130, 11132}));
  GrossTotals read;
  ASSERT_TRUE(tlvToCounters(item, &read, board_));
  read.applyMarkers();
  EXPECT_EQ(read, original);
}

TEST_F(CountersTlvTest, FieldsWithoutItemsKeepTheirValues) {
  ShiftCounters record;
  record.cash = 777;
  ASSERT_TRUE(tlvToCounters(Tlv::stlv(11194, {Tlv::uint16(12001, 3)}), &record, board_));
  EXPECT_EQ(record.depositCount, 3);
  EXPECT_EQ(record.cash, 777u);
}

TEST_F(CountersTlvTest, UnknownTagsAreReportedWithTheReaderNumberAndReadingGoesOn) {
  struct Case {
    const char* name;
    Tlv item;
    std::string diagnostic;
  };
  // Each container puts a known deposit count of 6 after the unknown item; finding that 6 in the
  // record shows that reading went on past the unknown tag.
  const Tlv unknownInShift = Tlv::stlv(11194, {Tlv::uint16(4242, 1), Tlv::uint16(12001, 6)});
  // 13110 is a valid tax tag for OperationCounters but not for the totals inside a gross record,
  // so reader 351 must report it.
  const Tlv taxInTotals = Tlv::stlv(11157, {Tlv::stlv(11129, {Tlv::vln(13110, 5)}), Tlv::uint16(12001, 6)});
  const Tlv cashInGross = Tlv::stlv(11157, {Tlv::vln(11136, 5), Tlv::uint16(12001, 6)});
  const Tlv unknownInSlot = Tlv::stlv(11194, {Tlv::stlv(11130, {Tlv::vln(11000, 1)}), Tlv::uint16(12001, 6)});

  ShiftCounters shift;
  ASSERT_TRUE(tlvToCounters(unknownInShift, &shift, board_));
  EXPECT_EQ(shift.depositCount, 6);
  ASSERT_TRUE(tlvToCounters(unknownInSlot, &shift, board_));
  GrossTotals gross;
  ASSERT_TRUE(tlvToCounters(taxInTotals, &gross, board_));
  ASSERT_TRUE(tlvToCounters(cashInGross, &gross, board_));
  EXPECT_EQ(gross.depositCount, 6);
  // The lines follow the order of the calls above. The unknown tag inside a slot carries the slot
  // reader's number 291, not 81 of the enclosing shift reader.
  EXPECT_EQ(board_.diagnostics(), (std::vector<std::string>{
                                      "tlvToCounters 81 UNKNOWN TAG 4242",
                                      "tlvToCounters 291 UNKNOWN TAG 11000",
                                      "tlvToCounters 351 UNKNOWN TAG 13110",
                                      "tlvToCounters 105 UNKNOWN TAG 11136",
                                  }));
}

TEST_F(CountersTlvTest, ValuesOfTheWrongLengthReadAsZero) {
  ShiftCounters record;
  record.depositCount = 9;
  record.receiptCount = 9;
  // Three bytes for a 16-bit field and one for a 32-bit field. The earlier 9s become 0, so a
  // malformed item overwrites the field, unlike a missing item, which keeps it.
  ASSERT_TRUE(tlvToCounters(Tlv::stlv(11194, {Tlv(12001, Bytes{1, 2, 3}), Tlv(11118, Bytes{1})}), &record, board_));
  EXPECT_EQ(record.depositCount, 0);
  EXPECT_EQ(record.receiptCount, 0u);
}

}  // namespace
