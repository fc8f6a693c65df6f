// The receipt's stored record in its four groups, reading it back, its
// fiscal sign and its counter folds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/receipt_doc.h"
#include "documents/document_testing.h"
#include "encoding/crc.h"

namespace {

using namespace documents_testing;

using ReceiptStorageTest = ReceiptFixture;

// The base record and the receipt's own items come from toStorage(); taxes, sections and positions
// come from additionalStoredItems(), in that order.
TEST_F(ReceiptStorageTest, TheStoredRecordInItsFourGroups) {
  auto receipt = twoPositions();
  ASSERT_EQ(complete(*receipt, payments(10000, 0)), 0);

  // 11031 holds the 76.88 kept, not the 100.00 handed over. Nothing was paid electronically, so no
  // item for that stands between the cash and the shift number.
  const Bytes own = concat({Tlv::uint16(11042, 5).encode(), Tlv::vln(11020, 7688).encode(),
                            Tlv::vln(11031, 7688).encode(), Tlv::uint16(11038, 12).encode(),
                            Tlv::byte(11054, 0).encode()});
  EXPECT_EQ(receipt->toStorage(), concat({receipt->BaseWorkDocument::toStorage(), own}));

  // 30.00 at the included 20 % holds 5.00 of tax, and 10 % of 46.88 is 4.69. The index passed to
  // toStorage below is the tax code less one.
  const Decimal tax1(100, 500), tax2(100, 469);
  EXPECT_EQ(receipt->taxItems(), concat({TaxRate(1, 2000, cp866("НДС 20%")).toStorage(0, &tax1).encode(),
                                         TaxRate(2, 1000, cp866("НДС 10%")).toStorage(1, &tax2).encode()}));
  EXPECT_EQ(receipt->sectionItems(), concat({sectionToTlv(section(1, cp866("Бакалея"))).encode(),
                                             sectionToTlv(section(2, "")).encode()}));
  EXPECT_EQ(receipt->positionItems(),
            concat({receipt->positions()[0].toStorage(), receipt->positions()[1].toStorage()}));
  EXPECT_EQ(receipt->additionalStoredItems(),
            concat({receipt->taxItems(), receipt->sectionItems(), receipt->positionItems()}));
}

TEST_F(ReceiptStorageTest, PaymentsOfZeroAreLeftOut) {
  auto byCard = twoPositions();
  ASSERT_EQ(complete(*byCard, payments(0, 7688)), 0);
  const Bytes form = byCard->toStorage();
  // The stored form has one byte before its first item, which signData() steps over as well. The
  // rest is wrapped in a Tlv whose tag plays no part, just to have toStlv() split it.
  const TlvList items = Tlv(1, Bytes(form.begin() + 1, form.end())).toStlv();
  std::vector<uint16_t> tags;
  for (const Tlv& item : items) tags.push_back(item.tag());
  // The first five tags belong to the base record. Among the receipt's own, 11081 for the card
  // payment is present and 11031 for cash is missing.
  EXPECT_EQ(tags, (std::vector<uint16_t>{11040, 12117, 11021, 11012, 11077, 11042, 11020, 11081, 11038, 11054}));
}

TEST_F(ReceiptStorageTest, AReceiptReadBackStoresAndPrintsAsItWasStored) {
  auto receipt = twoPositions();
  ASSERT_EQ(add(*receipt, with(goods(cp866("Чай"), 15000, units(1), 2, 1), Tlv::byte(kDiscountNumberTag, 3))), 0);
  ASSERT_EQ(add(*receipt, with(goods(cp866("Сыр"), 10000, units(1), 5, 3), Tlv::vln(kDiscountAmountTag, 150))), 0);
  ASSERT_EQ(complete(*receipt, payments(30000, 5000)), 0);
  receipt->setDocNumber(9);
  receipt->setRegDocNumber(1);
  receipt->setFiscalSign(123456);

  auto back = readBackReceipt(*receipt);
  EXPECT_EQ(back->toStorage(), receipt->toStorage());
  EXPECT_EQ(back->additionalStoredItems(), receipt->additionalStoredItems());
  EXPECT_EQ(back->total(), receipt->total());
  EXPECT_EQ(back->cashSum(), receipt->cashSum());
  EXPECT_EQ(back->electronicSum(), receipt->electronicSum());
  EXPECT_EQ(back->change(), Decimal());
  EXPECT_EQ(back->operationType(), 0);
  EXPECT_EQ(back->receiptNumber(), 5);
  ASSERT_EQ(back->positions().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back->positions()[i].sum(), receipt->positions()[i].sum()) << i;
    EXPECT_EQ(back->positions()[i].vatAmount(), receipt->positions()[i].vatAmount()) << i;
  }
  EXPECT_EQ(back->taxTotals(), receipt->taxTotals());
  // Every item of the record is the register's own: none is reported.
  EXPECT_TRUE(board_.diagnostics().empty());
}

// A position can name a tax code and a section that have no record yet. setStoredTag then creates
// entries, an unnamed section 7 and an empty rate for code 4, so the position does not end up with
// null pointers.
TEST_F(ReceiptStorageTest, APositionWhoseRecordsAreMissingGetsPlaceholders) {
  auto receipt = newReceipt();
  receipt->setStoredTag(positionItem(goods("x", 100, units(1), 4, 7)));
  ASSERT_EQ(receipt->positions().size(), 1u);
  ASSERT_EQ(receipt->sections().count(7), 1u);
  EXPECT_EQ(receipt->sections().at(7).name, "");
  ASSERT_EQ(receipt->taxRates().count(4), 1u);
  EXPECT_EQ(receipt->taxRates().at(4), TaxRate(0, 0, ""));
  // The position points into the receipt's own map, so a record that arrives later can fill the
  // same entry.
  EXPECT_EQ(receipt->positions()[0].section(), &receipt->sections().at(7));
  EXPECT_EQ(receipt->positions()[0].taxRate(), &receipt->taxRates().at(4));
}

// The two maps treat a repeated item differently: the rate is assigned and the last one wins,
// while the total is emplaced and the first one stays.
TEST_F(ReceiptStorageTest, StoredRecordsReplaceCachedOnesAndTotalsAreKeptOnce) {
  auto receipt = newReceipt();
  const Decimal first(100, 111), second(100, 222);
  receipt->setStoredTag(TaxRate(1, 2000, "A").toStorage(0, &first));
  // Index 0 again, so this is tax code 1 a second time. The rate becomes "B" and the total stays
  // at 1.11.
  receipt->setStoredTag(TaxRate(2, 1000, "B").toStorage(0, &second));
  EXPECT_EQ(receipt->taxRates().at(1), TaxRate(2, 1000, "B"));
  EXPECT_EQ(receipt->taxTotals().at(1), first);

  // The position comes before the record of its section 3 and gets a placeholder. The record below
  // is assigned into the same map entry, which is why the position sees the name without being
  // touched.
  receipt->setStoredTag(positionItem(goods("x", 100, units(1), 1, 3)));
  receipt->setStoredTag(sectionToTlv(section(3, "Three")));
  EXPECT_EQ(receipt->positions()[0].section()->name, "Three");

  // Items that do not read are reported, not taken.
  receipt->setStoredTag(Tlv::stlv(13105, {Tlv::byte(13102, 9)}));
  // Section 30 is outside the table, so sectionFromTlv refuses it and the item goes to the base
  // class, which reports it.
  receipt->setStoredTag(Tlv::stlv(11300, {Tlv::byte(11301, 30)}));
  EXPECT_EQ(board_.diagnostics().size(), 2u);
  // One rate and one section remain, those for code 1 and section 3: the refused items created no
  // entries.
  EXPECT_EQ(receipt->taxRates().size(), 1u);
  EXPECT_EQ(receipt->sections().size(), 1u);
}

TEST_F(ReceiptStorageTest, TheSignCoversTheStoredFormWithItsSignAtZero) {
  auto receipt = twoPositions();
  ASSERT_EQ(complete(*receipt, payments(0, 0)), 0);
  DocDescriptor descriptor;
  Bytes form;
  ASSERT_TRUE(seal(*receipt, &descriptor, &form, 7, 1, key_, 0));
  const uint32_t sign = receipt->fiscalSign();
  ASSERT_NE(sign, 0u);

  // As a new receipt has always been signed: over its form with sign 0.
  receipt->setFiscalSign(0);
  // The expected sign is built by hand: a CRC-32 over the key, the factory number, the stored form
  // with a zero sign, and the registration check as four bytes. The order is part of the format.
  Bytes regCheck;
  putFixed32(&regCheck, reg_->regCheck());
  EXPECT_EQ(sign, crc32(concat({key_, bytesOf(kFactoryNumber), receipt->toStorage(), regCheck})));
  // Zeroing the sign for the sum above changed the receipt itself, so it is put back before the
  // receipt is verified.
  receipt->setFiscalSign(sign);

  EXPECT_TRUE(receipt->verifySign(key_, kFactoryNumber));
  // Sealed again, as after a store the archive refused: the same sign.
  ASSERT_TRUE(seal(*receipt, &descriptor, &form, 7, 1, key_, 0));
  EXPECT_EQ(receipt->fiscalSign(), sign);
  // A receipt read back verifies too; a changed one does not.
  auto back = readBackReceipt(*receipt);
  back->setCashier(receipt->cashier());
  EXPECT_TRUE(back->verifySign(key_, kFactoryNumber));
  // Overwrites the total of 76.88 with 0.01. The total is in the signed form, so the sign no
  // longer matches.
  back->setStoredTag(Tlv::vln(11020, 1));
  EXPECT_FALSE(back->verifySign(key_, kFactoryNumber));
}

TEST_F(ReceiptStorageTest, ASaleFillsItsSlotTheDrawerAndItsSectionBlock) {
  auto receipt = twoPositions();
  ASSERT_EQ(complete(*receipt, payments(5000, 2688)), 0);

  ShiftCounters shift = freshShiftCounters(12);
  shift.cash = 1000;
  receipt->addToCounters(&shift);
  EXPECT_EQ(shift.receiptCount, 1u);
  // The drawer held 10.00 and gains the cash part alone: 1000 + 5000 = 6000.
  EXPECT_EQ(shift.cash, 6000u);
  EXPECT_EQ(shift.operations[0], (OperationCounters{0, 1, 7688, 5000, 2688, {500, 469, 0, 0, 0}}));

  GrossTotals gross;
  gross.applyMarkers();
  receipt->addToArchiveTotals(&gross);
  EXPECT_EQ(gross.receiptCount, 1u);
  EXPECT_EQ(gross.operations[0].total, 7688u);
  EXPECT_EQ(gross.operations[0].cash, 5000u);

  SectionTotals sections;
  receipt->addToSectionTotals(&sections);
  // The first index is the operation type and the second the section number less one.
  EXPECT_EQ(sections.sums[0][0], 3000u);
  EXPECT_EQ(sections.sums[0][1], 4688u);
}

// With no payment given the whole 76.88 counts as cash. A purchase finds 30.00 in the drawer and
// empties it, not going below zero; the return of a sale takes 100.00 down to 23.12; the return of
// a purchase adds, 0.10 becoming 76.98. Type 9 pays out like type 2.
TEST_F(ReceiptStorageTest, MoneyOutTakesAtMostTheDrawerAndTypesAboveThreeHaveNoSlot) {
  device_.status.setCash(100000);
  const struct {
    uint8_t type;
    uint64_t drawerBefore;
    uint64_t drawerAfter;
  } cases[] = {{1, 3000, 0}, {2, 10000, 2312}, {9, 10000, 2312}, {3, 10, 7698}};
  for (const auto& c : cases) {
    auto receipt = twoPositions(c.type);
    ASSERT_EQ(complete(*receipt, payments(0, 0)), 0);
    ShiftCounters shift = freshShiftCounters(12);
    shift.cash = c.drawerBefore;
    receipt->addToCounters(&shift);
    EXPECT_EQ(shift.cash, c.drawerAfter) << int(c.type);
    // The shift record must move as applyDrawerCashChange() does by itself, since addToCounters()
    // replaces the cash left by the general fold with that result.
    EXPECT_EQ(shift.cash, applyDrawerCashChange(c.drawerBefore, receipt->drawerCashChange())) << int(c.type);
    SectionTotals sections;
    receipt->addToSectionTotals(&sections);
    GrossTotals gross;
    receipt->addToArchiveTotals(&gross);
    // Type 9 still moves the drawer but is entered in no operation slot and no section sum.
    if (c.type > 3) {
      EXPECT_EQ(sections, SectionTotals()) << int(c.type);
      for (const OperationCounters& slot : shift.operations) EXPECT_EQ(slot.receiptCount, 0u);
      for (const OperationTotals& slot : gross.operations) EXPECT_EQ(slot.receiptCount, 0u);
    } else {
      EXPECT_EQ(sections.sums[c.type][1], 4688u) << int(c.type);
      EXPECT_EQ(shift.operations[c.type].receiptCount, 1u) << int(c.type);
    }
    // The overall count goes up for type 9 as well, so it can exceed the sum of the slots' counts.
    EXPECT_EQ(gross.receiptCount, 1u);
  }
}

}  // namespace
