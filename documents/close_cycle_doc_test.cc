/*
 * Follows the shift close report from opening through completion, counters and storage to reading
 * back and sealing. The completed helper builds on opened, while formUpToShift writes the expected
 * stored bytes item by item. That form has fixed numbers in it, so a test that compares with it
 * must first set document number 21, registration document number 1 and sign 0xCAFE. Attached
 * counters are then expected straight after it.
 */
#include "documents/close_cycle_doc.h"

#include <gtest/gtest.h>

#include "counters/counters_print.h"
#include "counters/counters_tlv.h"
#include "documents/create_document.h"
#include "documents/document_testing.h"
#include "encoding/coding.h"

namespace {

using namespace documents_testing;

class CloseCycleDocTest : public DocumentFixture {
 protected:
  std::shared_ptr<CloseCycleDoc> opened() {
    auto document = std::make_shared<CloseCycleDoc>(device_, model_, reg_, cashier_);
    EXPECT_EQ(document->open({}), 0);
    return document;
  }
  std::shared_ptr<CloseCycleDoc> completed() {
    auto document = opened();
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(kNow, key_, {}, &missing), 0);
    return document;
  }
  // The stored form of a completed report given the numbers and sign, up
  // to its shift number item.
  Bytes formUpToShift(uint16_t shift) const {
    // The kind byte comes first, before any encoded item.
    Bytes out{2};
    for (const Tlv& item :
         {Tlv::uint32(11040, 21), Tlv::uint32(12117, 1), Tlv::text(11021, cashier_.name),
          Tlv::uint32(11012, static_cast<uint32_t>(kNow)), Tlv::uint32(11077, 0xCAFE), Tlv::uint16(11038, shift)}) {
      appendBytes(&out, item.encode());
    }
    return out;
  }
};

TEST_F(CloseCycleDocTest, TakesTheNumberOfTheShiftItClosesAndPrintsItInTheHead) {
  auto document = opened();
  EXPECT_EQ(document->shiftNumber(), 5);
  EXPECT_EQ(document->printHeader(),
            concat({baseHead(cp866("Z-Отчет")), block(1, PrintAttributes::kStyleLeft, {"", cp866("СМЕНА\t5")})}));

  device_.status.setShiftNumber(7);  // read again at completion
  uint16_t missing = 0;
  ASSERT_EQ(document->complete(kNow, key_, {}, &missing), 0);
  EXPECT_EQ(document->shiftNumber(), 7);
  EXPECT_EQ(document->dateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->title(), cp866("Z-Отчет"));
}

TEST_F(CloseCycleDocTest, CompleteWithoutACashierNameAsksForIt) {
  auto document = opened();
  document->setCashierName("");
  uint16_t missing = 0;
  EXPECT_EQ(document->complete(kNow, key_, {}, &missing), 37);
  EXPECT_EQ(missing, 11021);
}

TEST_F(CloseCycleDocTest, CloseAnswerAndSignDataAreFourteenBytes) {
  auto document = completed();
  // The four bytes of each value differ, so a swapped byte order or two exchanged fields would
  // show.
  document->setDocNumber(0x01020304);
  document->setFiscalSign(0xA1B2C3D4);
  Bytes answer;
  putFixed32(&answer, 0x01020304);
  putFixed32(&answer, 0xA1B2C3D4);
  putFixed32(&answer, static_cast<uint32_t>(kNow));
  putFixed16(&answer, 5);
  EXPECT_EQ(document->closeAnswer(), answer);

  // 4 + 4 + 2 + 4 = 14 bytes, with the document number ahead of the shift number.
  Bytes signData;
  putFixed32(&signData, reg_->regCheck());
  putFixed32(&signData, 0x01020304);
  putFixed16(&signData, 5);
  putFixed32(&signData, static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->signData(), signData);
}

TEST_F(CloseCycleDocTest, AReportNeverStoredHasNoCountersAndEndsWithTheShiftNumber) {
  auto document = completed();
  document->setDocNumber(21);
  document->setRegDocNumber(1);
  document->setFiscalSign(0xCAFE);
  EXPECT_EQ(document->shiftCounters(), nullptr);
  EXPECT_EQ(document->toStorage(), formUpToShift(5));
  // Without attached counters there is nothing to total, and the result is empty rather than a set
  // of zero lines.
  EXPECT_TRUE(document->printTotals().empty());
}

TEST_F(CloseCycleDocTest, AttachedShiftCountersAreStoredAfterTheShiftNumberAndReadBack) {
  auto document = completed();
  const ShiftCounters shift = sampleShiftCounters(5);
  document->attachShiftCounters(shift);
  // Only the shift's own record belongs to a close report.
  document->attachRegistrationCounters(sampleShiftCounters(40));
  // This call and the one before it must have no effect on a report of this kind, as the null
  // pointers checked below show.
  document->attachGrossTotals(sampleGrossTotals());
  document->setDocNumber(21);
  document->setRegDocNumber(1);
  document->setFiscalSign(0xCAFE);
  EXPECT_EQ(document->registrationCounters(), nullptr);
  EXPECT_EQ(document->grossTotals(), nullptr);
  // With true the counters are encoded under the shift's tag, 11194; with false they get 11158.
  EXPECT_EQ(document->toStorage(), concat({formUpToShift(5), countersToTlv(shift, true).encode()}));

  // Built with an empty cashier, so the name in the repeated stored form can only have come from
  // the items read back.
  auto read = createDocument(device_, 2, model_, reg_, Cashier());
  ASSERT_NE(std::dynamic_pointer_cast<CloseCycleDoc>(read), nullptr);
  readBack(document->toStorage(), read.get());
  ASSERT_NE(read->shiftCounters(), nullptr);
  // Compares the values, not the pointers: the report read back holds counters of its own.
  EXPECT_EQ(*read->shiftCounters(), shift);
  EXPECT_EQ(read->toStorage(), document->toStorage());
  EXPECT_EQ(read->printTotals(), printShiftCounters(true, &shift, reg_.get()));
  EXPECT_TRUE(board_.diagnostics().empty());
}

// The sample adds up: 300.00 in cash and 60.00 cashless make 360.00 of sales, and 20/120 of that
// is the 60.00 of tax. Operations with a count of 0 still print their one line.
TEST_F(CloseCycleDocTest, ShiftTotalsPrintAsWholeLinesWithTheRegistrationsTaxLabel) {
  auto document = completed();
  document->attachShiftCounters(sampleShiftCounters(5));
  const unsigned font = 1;
  EXPECT_EQ(document->printTotals(),
            concat({block(font, PrintAttributes::kStyleCentred, {cp866("ИТОГИ СМЕНЫ")}),
                    block(font, PrintAttributes::kStyleLeft,
                          {cp866("ВНЕСЕНИЙ 2\tНА 1500.00"), cp866("ВЫПЛАТ 1\tНА 25.00"), cp866("ВСЕГО ЧЕКОВ\t3"),
                           cp866("НАЛ. В КАССЕ\t1475.00")}),
                    block(font, PrintAttributes::kStyleLeft,
                          {cp866("ПРОДАЖ 3\tНА 360.00"), cp866("НАЛИЧНЫМИ\t300.00"), cp866("БЕЗНАЛИЧНЫМИ\t60.00"),
                           cp866("НДС 20%\t60.00")}),
                    block(font, PrintAttributes::kStyleLeft, {cp866("ПОКУПОК 0\tНА 0.00")}),
                    block(font, PrintAttributes::kStyleLeft, {cp866("ВОЗВРАТОВ ПРОДАЖ 0\tНА 0.00")}),
                    block(font, PrintAttributes::kStyleLeft, {cp866("ВОЗВРАТОВ ПОКУПОК 0\tНА 0.00")})}));
}

TEST_F(CloseCycleDocTest, ForeignCounterItemsInAStoredReportAreUnknown) {
  CloseCycleDoc read(device_);
  // Encoded with false, the item carries tag 11158, which a close report does not take. It must
  // leave one diagnostic and no counters.
  read.setStoredTag(countersToTlv(sampleShiftCounters(1), false));
  EXPECT_EQ(read.registrationCounters(), nullptr);
  ASSERT_EQ(board_.diagnostics().size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text free.
  EXPECT_EQ(board_.diagnostics()[0].rfind("setStoredTag UNKNOWN TAG 11158 ", 0), 0u) << board_.diagnostics()[0];
}

// A clone drops the counters, so its stored form ends at the shift number even though the source's
// goes on.
TEST_F(CloseCycleDocTest, ACopyHasEveryFieldButTheCounters) {
  auto document = completed();
  document->attachShiftCounters(sampleShiftCounters(5));
  document->setDocNumber(21);
  document->setRegDocNumber(1);
  document->setFiscalSign(0xCAFE);

  auto copy = std::dynamic_pointer_cast<CloseCycleDoc>(document->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->shiftCounters(), nullptr);
  EXPECT_EQ(copy->toStorage(), formUpToShift(5));
  EXPECT_EQ(copy->regData(), *reg_);
  EXPECT_EQ(copy->modelData(), *model_);
  EXPECT_EQ(copy->cashier(), cashier_);
}

TEST_F(CloseCycleDocTest, SealedWithTheDeviceKey) {
  auto document = completed();
  Bytes form;
  ASSERT_TRUE(sealWith(*document, 21, 1, key_, &form));
  EXPECT_TRUE(document->verifySign(key_, kFactoryNumber));
  // Sealing hands out the stored form; it must equal what the sealed document writes afterwards,
  // sign included.
  EXPECT_EQ(form, document->toStorage());
}

}  // namespace
