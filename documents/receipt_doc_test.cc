// The receipt's host operations: open, positions, complete and the answers,
// with every result code leaving the receipt as it was.
#include "documents/receipt_doc.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "documents/create_document.h"
#include "documents/document_testing.h"

namespace {

using namespace documents_testing;

// Drives a receipt the way a host does: open with a payload, add positions, complete with
// payments, then read the answers. Each step is checked by its result code and by the receipt's
// accessors, and refusals are also checked for what they leave unchanged, often by comparing
// snapshots taken before and after. Amounts are kopecks, so 15000 stands for 150.00. Complete
// depends on the drawer cash in device_.status for the money-out types, so tests set it before
// completing.
class ReceiptTest : public ReceiptFixture {
 protected:
  // A receipt of `type` with one position of 150.00, tax code 3.
  std::shared_ptr<ReceiptDoc> receiptOf150(uint8_t type = ReceiptDoc::kSale) {
    auto receipt = openReceipt(type);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one; after a failure the receipt is still handed back.
    EXPECT_EQ(add(*receipt, goods("x", 15000, units(1), 3)), 0);
    return receipt;
  }
};

TEST_F(ReceiptTest, ANewReceiptIsNotOpened) {
  auto receipt = newReceipt();
  EXPECT_EQ(receipt->docKind(), DocumentKind::Receipt);
  EXPECT_EQ(receipt->operationType(), ReceiptDoc::kNotOpened);
  EXPECT_EQ(receipt->receiptNumber(), 0);
  EXPECT_EQ(receipt->maxStoredSize(), 32768u);
  // The factory returns a document pointer, so the cast gives null unless kind 3 really produced a
  // ReceiptDoc.
  auto made = createDocument(device_, 3, model_, reg_, cashier_);
  ASSERT_NE(std::dynamic_pointer_cast<ReceiptDoc>(made), nullptr);
}

TEST_F(ReceiptTest, OpenTakesTheTypeTheShiftAndTheNextReceiptNumber) {
  auto receipt = newReceipt();
  // The payload is the type byte, then the length of the cashier's name and its bytes: 2, 3,
  // "Ann".
  ASSERT_EQ(receipt->open(Bytes{2, 3, 'A', 'n', 'n'}), 0);
  EXPECT_EQ(receipt->operationType(), 2);
  EXPECT_EQ(receipt->shiftNumber(), 12);
  EXPECT_EQ(receipt->receiptNumber(), 5);
  EXPECT_EQ(receipt->cashier().name, "Ann");
  // The common items are counted against the limit from the start.
  EXPECT_EQ(receipt->storedSize(), receipt->BaseWorkDocument::toStorage().size());
}

// `rights` replaces the cashier's permissions for one case, and `result` is the code open must
// return for `payload`.
struct OpenCase {
  const char* what;
  Bytes payload;
  uint16_t rights;
  int result;
};

TEST_F(ReceiptTest, OpenResults) {
  // 0x3FE is 0x3FF without its lowest bit, so the refused sale lacks right 0x01 and nothing else.
  // The single-bit masks show the opposite: that one right is enough for the type. In the last
  // case the name claims three bytes and only two follow.
  const OpenCase cases[] = {
      {"no type", {}, 0x3FF, 42},
      {"type 15", {15}, 0x3FF, 42},
      {"type 255", {255}, 0x3FF, 42},
      {"type 14 needs no right", {14}, 0x02, 0},
      {"sale with right 0x01", {0}, 0x01, 0},
      {"sale without it", {0}, 0x3FE, 16},
      {"purchase without 0x01", {1}, 0x10, 16},
      {"sale return with 0x10", {2}, 0x10, 0},
      {"purchase return without it", {3}, 0x01, 16},
      {"name longer than the payload", {0, 3, 'A', 'B'}, 0x3FF, 39},
  };
  for (const OpenCase& c : cases) {
    // A copy is changed so that cashier_ keeps its rights for the next case.
    Cashier cashier = cashier_;
    cashier.permissions = c.rights;
    ReceiptDoc receipt(device_, model_, reg_, cashier);
    EXPECT_EQ(receipt.open(c.payload), c.result) << c.what;
  }
}

TEST_F(ReceiptTest, APositionAddsItsSumsAndPrintsItsLines) {
  auto receipt = openReceipt();
  // Taken after open, because the common items are already counted then; what is added from here
  // on belongs to the positions.
  const size_t before = receipt->storedSize();
  Bytes printed;
  ASSERT_EQ(add(*receipt, goods(cp866("Хлеб"), 1250, Decimal(1000, 1500)), &printed), 0);
  // The last two arguments of goods are the tax code and then the section. Here 19.99 x 2.345 =
  // 46.87655, which becomes 46.88.
  ASSERT_EQ(add(*receipt, goods(cp866("Соль"), 1999, Decimal(1000, 2345), 2, 2)), 0);
  ASSERT_EQ(add(*receipt, with(goods(cp866("Чай"), 10000, units(1), 1, 2), Tlv::vln(kDiscountAmountTag, 150))), 0);

  ASSERT_EQ(receipt->positions().size(), 3u);
  EXPECT_EQ(printed, receipt->positions()[0].printLines());
  // 18.75 + 46.88 + 98.50
  EXPECT_EQ(receipt->total(), Decimal(100, 16413));
  // 18.75 x 20 / 120 = 3.125, a half to the even 3.12; 98.50 holds 16.416..
  EXPECT_EQ(receipt->taxTotals().at(1), Decimal(100, 312 + 1642));
  EXPECT_EQ(receipt->taxTotals().at(2), Decimal(100, 469));
  EXPECT_EQ(receipt->sectionSums().at(1), Decimal(100, 1875));
  // Section 2 holds the second and third positions, the latter after its discount: 100.00 - 1.50 =
  // 98.50, and 46.88 + 98.50 = 145.38.
  EXPECT_EQ(receipt->sectionSums().at(2), Decimal(100, 4688 + 9850));
  // Positions are measured in their stored form, which also carries the computed sum and tax that
  // the host did not send.
  size_t stored = 0;
  for (const ReceiptOperation& p : receipt->positions()) stored += p.toStorage().size();
  EXPECT_EQ(receipt->storedSize(), before + stored);
  // Three positions share two sections and two tax rates: a record is kept once per number, not
  // once per position.
  EXPECT_EQ(receipt->sections().size(), 2u);
  EXPECT_EQ(receipt->taxRates().size(), 2u);
  // The last eight bytes are the total, low byte first: 0x401D is 16413, or 164.13.
  EXPECT_EQ(receipt->stateAnswer(), (Bytes{3, 0, 5, 0, 3, 0, 0x1D, 0x40, 0, 0, 0, 0, 0, 0}));
}

// `item` goes to addTag as it stands, and `result` is the expected refusal code.
struct RefusedCase {
  const char* what;
  Tlv item;
  int result;
};

TEST_F(ReceiptTest, ARefusedPositionLeavesTheReceiptAsItWas) {
  const TlvList bread = goods(cp866("Хлеб"), 1000, units(1));
  // Each refused item looks up records the receipt does not hold yet
  // (section 2, tax code 2, discount 1), which must not stay behind.
  const TlvList fresh = with(goods(cp866("Соль"), 1000, units(1), 2, 2), Tlv::byte(kDiscountNumberTag, 1));
  // The amounts in kopecks are read as signed, so the largest uint64_t is a price of -1. The
  // discount of 500.00 turns a cost of 100.00 into -400.00, and a negative sum is not valid. In
  // the last case 10.00 x 10^17 needs a mantissa of 10^20, beyond int64_t, so the product does not
  // fit.
  const RefusedCase cases[] = {
      {"not a position", Tlv::text(kCashierNameTag, "Ann"), 34},
      {"empty position", positionItem({}), 19},
      {"unknown item", positionItem(with(fresh, Tlv(1234, Bytes{1, 2}))), 22},
      {"section 21", positionItem(with(fresh, Tlv::byte(kSectionNumberTag, 21))), 43},
      {"section 0", positionItem(with(fresh, Tlv::byte(kSectionNumberTag, 0))), 43},
      {"discount 21", positionItem(with(fresh, Tlv::byte(kDiscountNumberTag, 21))), 44},
      {"tax code 0", positionItem(with(fresh, Tlv::byte(kVatCodeTag, 0))), 45},
      {"tax code 6", positionItem(with(fresh, Tlv::byte(kVatCodeTag, 6))), 45},
      {"tax entry not set", positionItem(with(fresh, Tlv::byte(kVatCodeTag, 4))), 45},
      {"no name", positionItem(with(fresh, Tlv::text(kItemNameTag, ""))), 46},
      {"name of 128 bytes", positionItem(with(fresh, Tlv::text(kItemNameTag, std::string(128, 'n')))), 46},
      {"unit of 16 bytes", positionItem(with(fresh, Tlv::text(kMeasureUnitTag, std::string(16, 'u')))), 46},
      {"quantity 0", positionItem(with(fresh, Tlv::fvln(kQuantityTag, Decimal(1000, 0)))), 46},
      {"quantity with 10 decimals", positionItem(with(fresh, Tlv(kQuantityTag, Bytes{10, 1}))), 46},
      {"negative price", positionItem(with(fresh, Tlv::vln(kPriceTag, std::numeric_limits<uint64_t>::max()))), 46},
      {"negative host discount",
       positionItem(with(goods("x", 1000, units(1), 2, 2), Tlv::vln(kDiscountAmountTag, ~uint64_t{0}))), 46},
      {"500.00 off 100.00", positionItem(with(goods("x", 10000, units(1), 2, 2), Tlv::byte(kDiscountNumberTag, 2))),
       46},
      {"a cost no mantissa holds",
       positionItem(with(fresh, Tlv::fvln(kQuantityTag, Decimal(1, 100000000000000000)))), 46},
  };
  for (const RefusedCase& c : cases) {
    auto receipt = openReceipt();
    // The receipt already holds a position, so a refusal has sums, sizes and records that it could
    // disturb.
    ASSERT_EQ(add(*receipt, bread), 0);
    const Bytes before = snapshot(*receipt);
    // The marker byte shows that a refused position neither clears the caller's print buffer nor
    // appends to it.
    Bytes printed{0x55};
    EXPECT_EQ(receipt->addTag(c.item, &printed), c.result) << c.what;
    EXPECT_EQ(snapshot(*receipt), before) << c.what;
    // This section and the tax rate below are those of the bread; a second one would be left over
    // from looking up the refused item's numbers.
    EXPECT_EQ(receipt->sections().size(), 1u) << c.what;
    EXPECT_EQ(receipt->taxRates().size(), 1u) << c.what;
    EXPECT_TRUE(receipt->discounts().empty()) << c.what;
    EXPECT_EQ(printed, Bytes{0x55}) << c.what;
  }
}

TEST_F(ReceiptTest, AnUnknownItemIsReported) {
  auto receipt = openReceipt();
  EXPECT_EQ(add(*receipt, with(goods("x", 1000, units(1)), Tlv(1234, Bytes{0xAB, 0x01}))), 22);
  // Comparing the whole vector also proves that the item is reported once and that nothing else
  // is. The text differs from the one ReceiptOperation::setStorageTag writes, which includes the
  // value's length.
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"UNKNOWN TAG 1234 AB01"});
}

TEST_F(ReceiptTest, OnlyTheRecordsOfTheAcceptedPositionAreKept) {
  auto receipt = openReceipt();
  // Section 2 and tax code 2 are replaced by later items of the same tags.
  TlvList items = goods("x", 1000, units(1), 2, 2);
  // With a repeated tag the last item wins, so the position ends with section 3 and tax code 1,
  // and the records numbered 2 must not be kept.
  items.push_back(Tlv::byte(kSectionNumberTag, 3));
  items.push_back(Tlv::byte(kVatCodeTag, 1));
  items.push_back(Tlv::byte(kDiscountNumberTag, 3));
  ASSERT_EQ(add(*receipt, items), 0);
  ASSERT_EQ(receipt->sections().size(), 1u);
  EXPECT_EQ(receipt->sections().begin()->first, 3);
  ASSERT_EQ(receipt->taxRates().size(), 1u);
  EXPECT_EQ(receipt->taxRates().begin()->first, 1);
  ASSERT_EQ(receipt->discounts().size(), 1u);
  const ReceiptOperation& p = receipt->positions()[0];
  // Addresses are compared, not contents: a position refers to the receipt's own records, so these
  // must stay in place for as long as the position is used.
  EXPECT_EQ(p.section(), &receipt->sections().at(3));
  EXPECT_EQ(p.taxRate(), &receipt->taxRates().at(1));
  EXPECT_EQ(p.discount(), &receipt->discounts().at(3));
  // Discount 3 takes a tenth here: 10.00 becomes 9.00.
  EXPECT_EQ(p.sum().mantissa(), 900);
}

TEST_F(ReceiptTest, ATotalThatNoMantissaHoldsIsRefused) {
  auto receipt = openReceipt(7);
  // Below the int64_t maximum of about 9.22 x 10^18, so one such position fits and only the sum of
  // two does not.
  const int64_t sixQuintillion = 6000000000000000000;
  ASSERT_EQ(add(*receipt, goods("x", sixQuintillion, units(1), 3)), 0);
  const Bytes before = snapshot(*receipt);
  // 12 000 000 000 000 000 000 kopecks would wrap to a negative total.
  EXPECT_EQ(add(*receipt, goods("y", sixQuintillion, units(1), 3)), 48);
  EXPECT_EQ(snapshot(*receipt), before);
  EXPECT_EQ(receipt->total().mantissa(), sixQuintillion);
}

// Space left for positions before the limit, in bytes.
size_t spaceLeft(const ReceiptDoc& receipt) { return ReceiptDoc::kPositionSpace - receipt.storedSize(); }

// A position item of exactly `size` encoded bytes, made by the name's
// length: name + price + quantity + tax code 1 + section 1.
TlvList positionOfSize(size_t size) {
  // Measured with an empty name, so each further byte of name accounts for one byte of size.
  // `size` must not be below this value, or the unsigned subtraction wraps.
  const size_t bare = positionItem(goods("", 1000, units(1))).encode().size();
  return goods(std::string(size - bare, 'n'), 1000, units(1));
}

TEST_F(ReceiptTest, TheHostItemThatWouldReachTheLimitIsRefused) {
  auto receipt = openReceipt();
  while (spaceLeft(*receipt) > 300) ASSERT_EQ(add(*receipt, positionOfSize(120)), 0);
  // Value length + storedSize + 3 reaches 24576.
  const size_t reaching = spaceLeft(*receipt) + 1;
  const Bytes before = snapshot(*receipt);
  // The name can be longer than a valid name may be, yet the expected code is 7, not 46: the size
  // is judged before the position's contents.
  EXPECT_EQ(add(*receipt, goods(std::string(reaching - positionItem(goods("", 1000, units(1))).encode().size(), 'n'),
                                1000, units(1))),
            7);
  EXPECT_EQ(snapshot(*receipt), before);
}

TEST_F(ReceiptTest, APositionIsCountedAtItsStoredSize) {
  auto receipt = openReceipt();
  // Names stay below 128 bytes with this much left.
  while (spaceLeft(*receipt) > 157) ASSERT_EQ(add(*receipt, positionOfSize(100)), 0);
  // The host's item fits what is left; stored with its sum and tax it does
  // not.
  const TlvList tooLarge = positionOfSize(spaceLeft(*receipt));
  const Bytes before = snapshot(*receipt);
  EXPECT_EQ(add(*receipt, tooLarge), 7);
  EXPECT_EQ(snapshot(*receipt), before);

  // One that is stored in exactly what is left is taken.
  const size_t growth = positionItem(tooLarge).encode().size();
  // An empty second receipt has room for the item the full one refused, so its stored size can be
  // measured there.
  ReceiptDoc probe(device_, model_, reg_, cashier_);
  probe.open(Bytes{0});
  ASSERT_EQ(add(probe, tooLarge), 0);
  const size_t storedGrowth = probe.positions()[0].toStorage().size();
  // Also guards the unsigned subtraction below against wrapping.
  ASSERT_GT(storedGrowth, growth);
  // Shortening the name by what storing adds makes the stored size equal the space left. If
  // storing added 12 bytes and 150 were left, the host's item would be 138 bytes. The price and
  // quantity stay the same, so the stored sum and tax do not change with the name.
  const TlvList exact = positionOfSize(spaceLeft(*receipt) - (storedGrowth - growth));
  ASSERT_EQ(add(*receipt, exact), 0);
  // Nothing is left and the position was still taken, so the limit itself may be reached by the
  // stored size.
  EXPECT_EQ(spaceLeft(*receipt), 0u);

  // Whatever addTag took fits the archive's record with room to spare.
  EXPECT_LE(receipt->toStorage().size() + receipt->additionalStoredItems().size(), ReceiptDoc::kMaxRecordSize);
}

// `drawer` is the cash available before completing. The last three fields are what the receipt
// must hold afterwards, also when the payments are refused.
struct CompleteCase {
  const char* what;
  uint8_t type;
  uint64_t drawer;
  Bytes payload;
  int result;
  int64_t cash, electronic, change;
};

TEST_F(ReceiptTest, CompleteChecksThePayments) {
  // Cash covers what the card leaves open, and a money-in receipt returns the rest: with 100.00 by
  // card and 100.00 in cash for 150.00, 50.00 of the cash is kept and 50.00 is change. Money-out
  // types give no change, so paying above the total is refused. Payments of zero become cash for
  // the whole total before the drawer is checked, which is why 149.99 in the drawer is too little.
  // Negative payments are refused without being taken over.
  const CompleteCase cases[] = {
      {"change from 200.00", 0, 0, payments(20000, 0), 0, 15000, 0, 5000},
      {"paid with nothing is paid in cash", 0, 0, payments(0, 0), 0, 15000, 0, 0},
      {"card and cash", 3, 0, payments(10000, 5000), 0, 10000, 5000, 0},
      {"card and change", 0, 0, payments(10000, 10000), 0, 5000, 10000, 5000},
      {"below the total", 0, 0, payments(10000, 4999), 47, 10000, 4999, 0},
      {"card above the total", 0, 0, payments(0, 16000), 48, 0, 16000, 0},
      {"card above the total of a return", 2, 90000, payments(0, 16000), 48, 0, 16000, 0},
      {"purchase paid above its total", 1, 90000, payments(20000, 0), 48, 20000, 0, 0},
      {"purchase with too little in the drawer", 1, 10000, payments(15000, 0), 40, 15000, 0, 0},
      {"purchase with enough", 1, 15000, payments(15000, 0), 0, 15000, 0, 0},
      {"purchase paid with nothing takes the total from the drawer", 2, 14999, payments(0, 0), 40, 15000, 0, 0},
      {"purchase by card needs no cash", 1, 0, payments(0, 15000), 0, 0, 15000, 0},
      {"type 7 is money-out", 7, 100, payments(15000, 0), 40, 15000, 0, 0},
      {"type 7 gives no change", 7, 90000, payments(16000, 0), 48, 16000, 0, 0},
      {"negative cash", 0, 0, payments(-1, 20000), 40, 0, 0, 0},
      {"negative card", 0, 0, payments(20000, -1), 40, 0, 0, 0},
      {"payments no mantissa holds", 0, 0, payments(std::numeric_limits<int64_t>::max(), 1), 48,
       std::numeric_limits<int64_t>::max(), 1, 0},
  };
  for (const CompleteCase& c : cases) {
    // Set anew for each case, as the drawer decides whether a money-out receipt can be paid.
    device_.status.setCash(c.drawer);
    auto receipt = receiptOf150(c.type);
    EXPECT_EQ(complete(*receipt, c.payload), c.result) << c.what;
    // The time is set even when the payments are refused.
    EXPECT_EQ(receipt->dateTime(), static_cast<uint32_t>(kNow)) << c.what;
    EXPECT_EQ(receipt->cashSum().mantissa(), c.cash) << c.what;
    EXPECT_EQ(receipt->electronicSum().mantissa(), c.electronic) << c.what;
    EXPECT_EQ(receipt->change().mantissa(), c.change) << c.what;
    EXPECT_EQ(receipt->total().mantissa(), 15000) << c.what;
    EXPECT_EQ(receipt->positions().size(), 1u) << c.what;
  }
}

TEST_F(ReceiptTest, CompleteNamesWhatIsMissing) {
  // The result is 37 in every case, so only `tag` tells what was missing. A payload that is too
  // long is refused like one that is too short: 17 bytes give the same tag as 12.
  const struct {
    const char* what;
    bool named;
    bool withPosition;
    Bytes payload;
    uint16_t tag;
  } cases[] = {
      {"no cashier name", false, true, payments(0, 0), 11021},
      {"payload of 4 bytes", true, true, Bytes(4, 0), 11031},
      {"payload of 12 bytes", true, true, Bytes(12, 0), 11081},
      {"payload of 17 bytes", true, true, Bytes(17, 0), 11081},
      {"no position", true, false, payments(0, 0), 11059},
  };
  for (const auto& c : cases) {
    Cashier cashier = cashier_;
    // The payload of open below carries only the type, so it supplies no name in place of the
    // cleared one.
    if (!c.named) cashier.name.clear();
    ReceiptDoc receipt(device_, model_, reg_, cashier);
    ASSERT_EQ(receipt.open(Bytes{0}), 0);
    if (c.withPosition) {
      ASSERT_EQ(add(receipt, goods("x", 100, units(1))), 0);
    }
    // Reset for each case so that a tag reported earlier cannot satisfy the check.
    uint16_t missing = 0;
    EXPECT_EQ(complete(receipt, c.payload, &missing), 37) << c.what;
    EXPECT_EQ(missing, c.tag) << c.what;
  }
}

TEST_F(ReceiptTest, AReceiptNotOpenedCannotBeCompleted) {
  auto receipt = newReceipt();
  // With a position present the refusal cannot be the one for a receipt without positions; it has
  // to come from the type that was never set.
  receipt->setStoredTag(positionItem(goods("x", 100, units(1))));  // a position without open
  EXPECT_EQ(complete(*receipt, payments(0, 0)), 42);
}

TEST_F(ReceiptTest, AMoneyInTotalAboveOneBillionIsRefused) {
  auto sale = openReceipt(0);
  // One kopeck above the limit: 100000000001 is 1 000 000 000.01. The next receipt has exactly one
  // billion and is accepted, so the limit is inclusive.
  ASSERT_EQ(add(*sale, goods("x", 100000000001, units(1), 3)), 0);
  EXPECT_EQ(complete(*sale, payments(0, 0)), 48);

  auto exactly = openReceipt(3);
  ASSERT_EQ(add(*exactly, goods("x", 100000000000, units(1), 3)), 0);
  EXPECT_EQ(complete(*exactly, payments(0, 0)), 0);

  // A money-out receipt has no such limit, only the drawer's.
  device_.status.setCash(100000000001);
  // The drawer holds exactly this total, so the drawer check passes and a limit on the total would
  // be the only reason to refuse.
  auto purchase = openReceipt(1);
  ASSERT_EQ(add(*purchase, goods("x", 100000000001, units(1), 3)), 0);
  EXPECT_EQ(complete(*purchase, payments(0, 0)), 0);
}

TEST_F(ReceiptTest, ARefusedCompleteCanBeRepeatedWithOtherPayments) {
  auto receipt = receiptOf150();
  ASSERT_EQ(complete(*receipt, payments(10000, 0)), 47);
  // The new payments replace the refused ones. Were the first 100.00 still counted, the change
  // would be 150.00 instead of 50.00.
  ASSERT_EQ(complete(*receipt, payments(20000, 0)), 0);
  EXPECT_EQ(receipt->cashSum().mantissa(), 15000);
  EXPECT_EQ(receipt->change().mantissa(), 5000);
}

TEST_F(ReceiptTest, CloseAnswer) {
  auto receipt = receiptOf150();
  ASSERT_EQ(complete(*receipt, payments(20000, 0)), 0);
  // Document number and fiscal sign are set after complete, and the answer has to pick them up
  // from the receipt.
  receipt->setDocNumber(0x01020304);
  receipt->setFiscalSign(0xA1B2C3D4);
  // The fields follow each other without padding: 4 + 4 + 4 + 2 + 2 + 8 + 8 = 32 bytes.
  Bytes expected;
  putFixed32(&expected, 0x01020304);
  putFixed32(&expected, 0xA1B2C3D4);
  putFixed32(&expected, static_cast<uint32_t>(kNow));
  putFixed16(&expected, 12);
  putFixed16(&expected, 5);
  putFixed64(&expected, 15000);
  putFixed64(&expected, 5000);
  EXPECT_EQ(receipt->closeAnswer(), expected);
  EXPECT_EQ(expected.size(), 32u);
}

TEST_F(ReceiptTest, DrawerCashChangeFollowsTheMoneyDirection) {
  const struct {
    uint8_t type;
    int64_t change;
  } cases[] = {{0, 15000}, {3, 15000}, {1, -15000}, {2, -15000}, {4, -15000}, {14, -15000}};
  // Enough cash for the money-out types, which would otherwise be refused before their change
  // could be read.
  device_.status.setCash(1000000);
  for (const auto& c : cases) {
    auto receipt = receiptOf150(c.type);
    ASSERT_EQ(complete(*receipt, payments(15000, 0)), 0) << int(c.type);
    EXPECT_EQ(receipt->drawerCashChange(), c.change) << int(c.type);
  }
  EXPECT_EQ(applyDrawerCashChange(500, 1000), 1500u);
  EXPECT_EQ(applyDrawerCashChange(5000, -1000), 4000u);
  // The drawer stops at zero: 300 - 1000 must not wrap around in the unsigned result.
  EXPECT_EQ(applyDrawerCashChange(300, -1000), 0u);
}

TEST_F(ReceiptTest, ACopyIsSelfContained) {
  auto receipt = openReceipt();
  ASSERT_EQ(add(*receipt, with(goods("x", 1000, units(2), 1, 2), Tlv::byte(kDiscountNumberTag, 3))), 0);
  ASSERT_EQ(add(*receipt, goods("y", 500, units(1), 2, 1)), 0);
  ASSERT_EQ(complete(*receipt, payments(0, 0)), 0);
  auto copy = std::dynamic_pointer_cast<ReceiptDoc>(receipt->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(snapshot(*copy), snapshot(*receipt));
  // Positions point to records held by their receipt, so copying the pointers alone would leave
  // the copy referring to the original's records. Each pointer must lead into the copy's own
  // tables.
  for (const ReceiptOperation& p : copy->positions()) {
    EXPECT_EQ(p.section(), &copy->sections().at(p.section()->number));
    EXPECT_EQ(p.taxRate(), &copy->taxRates().at(p.vatCode()));
  }
  EXPECT_EQ(copy->positions()[0].discount(), &copy->discounts().at(3));
  // The original is released first, so the checks below can only work from what the copy holds.
  // The sum is computed anew through the discount pointer, 20.00 less a tenth, and the print lines
  // also read the section and the tax rate.
  receipt.reset();
  EXPECT_EQ(copy->positions()[0].sum().mantissa(), 1800);
  EXPECT_EQ(copy->positions()[0].printLines().empty(), false);
}

}  // namespace
