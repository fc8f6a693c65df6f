/*
 * Tests the archive close report, made through the document factory, in its stored, printed,
 * read-back and copied forms. The completed helper yields a report with fixed numbers and sign,
 * and formUpToShift builds by hand the bytes such a report stores before counters are attached, so
 * a test can append the expected counter items to it. Both counter groups are optional, and the
 * tests also cover reports that lack one or both.
 */
#include "documents/archive_close_doc.h"

#include <gtest/gtest.h>

#include "counters/counters_print.h"
#include "counters/counters_tlv.h"
#include "documents/create_document.h"
#include "documents/document_testing.h"
#include "encoding/coding.h"

namespace {

using namespace documents_testing;

class ArchiveCloseTest : public DocumentFixture {
 protected:
  std::shared_ptr<ArchiveCloseDoc> completed() {
    auto document = std::dynamic_pointer_cast<ArchiveCloseDoc>(createDocument(device_, 4, model_, reg_, cashier_));
    EXPECT_NE(document, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so after the failed expectation
    // the helper leaves by itself before the pointer is used.
    if (!document) return nullptr;
    EXPECT_EQ(document->open({}), 0);
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(kNow, key_, {}, &missing), 0);
    // The numbers and the sign are set directly instead of by sealing, which keeps the expected
    // bytes known in advance.
    document->setDocNumber(30);
    document->setRegDocNumber(8);
    document->setFiscalSign(0x0BADF00D);
    return document;
  }
  Bytes formUpToShift() const {
    // The kind byte comes first, without tag or length. The six items follow in stored order, with
    // the shift number last.
    Bytes out{4};
    for (const Tlv& item :
         {Tlv::uint32(11040, 30), Tlv::uint32(12117, 8), Tlv::text(11021, cashier_.name),
          Tlv::uint32(11012, static_cast<uint32_t>(kNow)), Tlv::uint32(11077, 0x0BADF00D), Tlv::uint16(11038, 5)}) {
      appendBytes(&out, item.encode());
    }
    return out;
  }
};

TEST_F(ArchiveCloseTest, HeadAnswerAndSignData) {
  auto document = completed();
  EXPECT_EQ(document->printHeader(), baseHead(cp866("Отчет о закрытии архива")));
  EXPECT_EQ(document->shiftNumber(), 5);
  // Three 4-byte fields, 12 bytes in all; unlike the answer of the shift open report, this one has
  // no shift number.
  Bytes answer;
  putFixed32(&answer, 30);
  putFixed32(&answer, 0x0BADF00D);
  putFixed32(&answer, static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->closeAnswer(), answer);
  Bytes data;
  putFixed32(&data, reg_->regCheck());
  putFixed32(&data, 30);
  putFixed32(&data, static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->signData(), data);

  document->setCashierName("");
  uint16_t missing = 0;
  // Completing the same document again without a cashier name fails with 37 and writes the tag of
  // the missing item.
  EXPECT_EQ(document->complete(kNow, key_, {}, &missing), 37);
  EXPECT_EQ(missing, 11021);
}

TEST_F(ArchiveCloseTest, StoredFormCarriesTheCountersItWasGivenInTheirOrder) {
  auto document = completed();
  EXPECT_EQ(document->toStorage(), formUpToShift());
  const ShiftCounters since = sampleShiftCounters(12);
  const GrossTotals gross = sampleGrossTotals();
  // Handed over in the archive's order, stored in the report's.
  document->attachGrossTotals(gross);
  EXPECT_EQ(document->toStorage(), concat({formUpToShift(), countersToTlv(gross).encode()}));
  document->attachRegistrationCounters(since);
  document->attachShiftCounters(sampleShiftCounters(5));  // not an archive close report's
  // The report ignores the counters of a single shift: the pointer stays null and the stored form
  // below gains no item for them.
  EXPECT_EQ(document->shiftCounters(), nullptr);
  EXPECT_EQ(document->toStorage(),
            concat({formUpToShift(), countersToTlv(since, false).encode(), countersToTlv(gross).encode()}));
}

TEST_F(ArchiveCloseTest, AReportReadBackShowsOnlyTheCountersThatWereStored) {
  const ShiftCounters since = sampleShiftCounters(12);
  const GrossTotals gross = sampleGrossTotals();
  struct Case {
    const char* what;
    bool withSince;
    bool withGross;
  };
  for (const Case& c : {Case{"none", false, false}, Case{"since the registration", true, false},
                        Case{"gross totals", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.what);
    auto document = completed();
    if (c.withSince) document->attachRegistrationCounters(since);
    if (c.withGross) document->attachGrossTotals(gross);
    // The reader starts with an empty cashier, so equal stored forms show that the name came from
    // the stored items.
    auto read = createDocument(device_, 4, model_, reg_, Cashier());
    readBack(document->toStorage(), read.get());
    EXPECT_EQ(read->toStorage(), document->toStorage());
    EXPECT_EQ(read->registrationCounters() != nullptr, c.withSince);
    EXPECT_EQ(read->grossTotals() != nullptr, c.withGross);
    if (c.withSince) {
      EXPECT_EQ(*read->registrationCounters(), since);
    }
    if (c.withGross) {
      EXPECT_EQ(*read->grossTotals(), gross);
    }
    // A group that was not stored still prints, in the form its print function gives for null.
    EXPECT_EQ(read->printTotals(), concat({printShiftCounters(false, c.withSince ? &since : nullptr, reg_.get()),
                                           printGrossTotals(c.withGross ? &gross : nullptr)}));
  }
  EXPECT_TRUE(board_.diagnostics().empty());
}

TEST_F(ArchiveCloseTest, TotalsPrintAsWholeLines) {
  auto document = completed();
  // The amount 5000 is in hundredths: it prints as 50.00 beside the count of 1.
  document->attachRegistrationCounters(shiftCountersOf(12, {1, 5000, 0, 0, 0}, 0));
  document->attachGrossTotals(sampleGrossTotals());
  // These three operation kinds have a count of 0 in both sections and print one line each.
  // Returns of sales differ: the gross totals hold one, which adds a cash and a non-cash line, so
  // that block is written out in each section.
  const Bytes left0 = block(1, PrintAttributes::kStyleLeft, {cp866("ПРОДАЖ 0\tНА 0.00")});
  const Bytes left1 = block(1, PrintAttributes::kStyleLeft, {cp866("ПОКУПОК 0\tНА 0.00")});
  const Bytes left3 = block(1, PrintAttributes::kStyleLeft, {cp866("ВОЗВРАТОВ ПОКУПОК 0\tНА 0.00")});
  EXPECT_EQ(
      document->printTotals(),
      concat({block(1, PrintAttributes::kStyleCentred, {cp866("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ")}),
              block(1, PrintAttributes::kStyleLeft,
                    {cp866("СМЕН\t12"), cp866("ВНЕСЕНИЙ 1\tНА 50.00"), cp866("ВЫПЛАТ 0\tНА 0.00"),
                     cp866("ВСЕГО ЧЕКОВ\t0")}),
              left0, left1, block(1, PrintAttributes::kStyleLeft, {cp866("ВОЗВРАТОВ ПРОДАЖ 0\tНА 0.00")}), left3,
              block(1, PrintAttributes::kStyleCentred, {cp866("ГРОСС ИТОГИ")}),
              block(1, PrintAttributes::kStyleLeft,
                    {cp866("СМЕН\t9"), cp866("ВНЕСЕНИЙ 4\tНА 100.00"), cp866("ВЫПЛАТ 0\tНА 0.00"),
                     cp866("ВСЕГО ЧЕКОВ\t12")}),
              left0, left1,
              block(1, PrintAttributes::kStyleLeft,
                    {cp866("ВОЗВРАТОВ ПРОДАЖ 1\tНА 7.00"), cp866("НАЛИЧНЫМИ\t7.00"), cp866("БЕЗНАЛИЧНЫМИ\t0.00")}),
              left3}));
}

TEST_F(ArchiveCloseTest, ACopyHasNoCounters) {
  auto document = completed();
  const Bytes withoutCounters = document->toStorage();
  document->attachRegistrationCounters(sampleShiftCounters(12));
  document->attachGrossTotals(sampleGrossTotals());
  auto copy = document->clone();
  ASSERT_NE(std::dynamic_pointer_cast<ArchiveCloseDoc>(copy), nullptr);
  // clone carries over the common fields but no counters, so the copy stores what the original did
  // before the two attachments.
  EXPECT_EQ(copy->toStorage(), withoutCounters);
  EXPECT_EQ(copy->grossTotals(), nullptr);
}

}  // namespace
