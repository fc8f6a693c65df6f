/*
 * Takes the report through its life on a memory board: opened by the factory, filled by host
 * items, completed, sealed, read back and copied. The fixture's helpers build on each other,
 * completed() calling opened() and addHostItems(), so a test can start at the stage it needs.
 * Result codes and tags are written as plain numbers, which pins the values the host sees. Many
 * checks compare whole registration images or stored forms, so an unwanted change in another field
 * is caught as well.
 */
#include "documents/fiscalization_document.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "counters/counters_print.h"
#include "counters/counters_tlv.h"
#include "documents/create_document.h"
#include "documents/document_testing.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "storage/tax_rate.h"

namespace {

using namespace documents_testing;

// 12 and 16 characters, which fill their payload fields exactly: together the 28 bytes that
// complete accepts as close data.
const std::string kInn = "500100732259";
const std::string kRegNumber = "0000000001002003";

// Joins without padding, so a caller passing other widths shifts the number or changes the
// payload's size.
Bytes registrationPayload(const std::string& inn, const std::string& regNumber) { return bytesOf(inn + regNumber); }

// Builds the item by hand instead of through TaxRate, so it can carry values out of range, such as
// mode 4.
Tlv taxRateItem(uint16_t tag, uint8_t mode, uint16_t rate, const std::string& name) {
  return Tlv::stlv(tag, {Tlv::byte(13102, mode), Tlv::uint16(13103, rate), Tlv::text(13104, name)});
}

class FiscalizationTest : public DocumentFixture {
 protected:
  // A new report as the documents worker makes it, opened.
  std::shared_ptr<FiscalizationDocument> opened() {
    // The factory returns the base type; the cast gives the tests resealRegData and
    // printFullHeader, and is null if kind 1 made another class.
    auto document =
        std::dynamic_pointer_cast<FiscalizationDocument>(createDocument(device_, 1, model_, reg_, cashier_));
    // Not ASSERT_NE, because a fatal assertion needs a function that returns void; hence the
    // separate null test below.
    EXPECT_NE(document, nullptr);
    if (document) {
      EXPECT_EQ(document->open({}), 0);
    }
    return document;
  }
  // The host's registration items: user, place, address and a 10 % VAT.
  void addHostItems(FiscalizationDocument* document) {
    // The tax rate goes to entry 2, so its tag is 13107 and entries 0 and 1 stay erased.
    for (const Tlv& item :
         {Tlv::text(11048, cp866("ИП Сидоров")), Tlv::text(11187, cp866("Киоск")),
          Tlv::text(11009, cp866("Тула, ул. Мира, 5")), TaxRate(1, 1000, cp866("НДС 10%")).toStorage(2)}) {
      EXPECT_EQ(document->addTag(item, nullptr), 0) << item.tag();
    }
  }
  // A report ready to be sealed. A failed complete prints the tag it found missing.
  std::shared_ptr<FiscalizationDocument> completed(time_t now = kNow) {
    auto document = opened();
    addHostItems(document.get());
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(now, key_, registrationPayload(kInn, kRegNumber), &missing), 0) << missing;
    return document;
  }
  // Clears *missing first, so a tag left from an earlier call cannot pass for the answer of this
  // one.
  int complete(FiscalizationDocument* document, const Bytes& payload, uint16_t* missing) {
    *missing = 0;
    return document->complete(kNow, key_, payload, missing);
  }
};

TEST_F(FiscalizationTest, ANewReportStartsFromTheDefaultRegistrationWhateverIsInForce) {
  auto document = opened();
  // The registration handed to the factory has a 20 % rate in entry 0; equal images show that
  // nothing of it came through.
  EXPECT_EQ(document->regData().image(), RegData().image());
  EXPECT_EQ(document->modelData(), *model_);
  EXPECT_EQ(document->cashier(), cashier_);
  EXPECT_EQ(document->shiftNumber(), 5);
  EXPECT_EQ(document->title(), cp866("Отчет о фискализации/перерегистрации"));
}

TEST_F(FiscalizationTest, HostTextsOfOneTo255BytesAreTaken) {
  struct Case {
    uint16_t tag;
    std::string (RegData::*field)() const;
  };
  // The getter is kept as a member pointer, so one loop covers the three texts and checks that
  // each tag reaches its own field.
  for (const Case& c :
       {Case{11048, &RegData::userName}, Case{11187, &RegData::place}, Case{11009, &RegData::address}}) {
    SCOPED_TRACE(c.tag);
    auto document = opened();
    EXPECT_EQ(document->addTag(Tlv::text(c.tag, std::string(255, 'p')), nullptr), 0);
    EXPECT_EQ((document->regData().*c.field)(), std::string(255, 'p'));
    // One byte over the limit, then an empty item: both ends of the permitted range.
    EXPECT_EQ(document->addTag(Tlv::text(c.tag, std::string(256, 'q')), nullptr), 35);
    EXPECT_EQ(document->addTag(Tlv(c.tag, Bytes{}), nullptr), 35);
    EXPECT_EQ((document->regData().*c.field)(), std::string(255, 'p')) << "refused texts change nothing";
  }
}

TEST_F(FiscalizationTest, ATaxRateItemReplacesItsTableEntry) {
  auto document = opened();
  Bytes printed;
  ASSERT_EQ(document->addTag(TaxRate(2, 1800, cp866("НДС 18%")).toStorage(4), &printed), 0);
  EXPECT_TRUE(printed.empty());
  RegEntry entry;
  ASSERT_TRUE(document->regData().entry(4, &entry));
  // The mode sits in the top two bits and the rate in the lower 14: mode 2 gives 2 << 14 = 0x8000,
  // and 1800 is 18.00 %.
  EXPECT_EQ(entry.word(), 0x8000 | 1800);
  EXPECT_EQ(entry.name(), cp866("НДС 18%"));
  ASSERT_TRUE(document->regData().entry(0, &entry));
  EXPECT_EQ(entry.word(), 0xC000) << "the other entries stay erased";
}

TEST_F(FiscalizationTest, ATaxRateThatDoesNotParseOrFitTheEntryWordIsRefused) {
  struct Case {
    const char* what;
    Tlv item;
  };
  // In a 16-bit word, mode 4 shifted by 14 is 0x10000 and would be lost, leaving mode 0. A rate of
  // 0x4000 would land on the mode bits, so with mode 1 it would read as a rate of 0.
  const Case cases[] = {
      // Packed into the entry word these would become another tax.
      {"mode above 3", taxRateItem(13105, 4, 2000, "X")},
      {"rate above 14 bits", taxRateItem(13105, 1, 0x4000, "X")},
      {"an item of another tag inside", Tlv::stlv(13105, {Tlv::byte(13102, 1), Tlv::byte(13999, 1)})},
      {"a value that is no item list", Tlv(13106, Bytes{1, 2, 3})},
      {"a total, which a registration has not", Tlv::stlv(13105, {Tlv::byte(13102, 1), Tlv::vln(11102, 5)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = opened();
    EXPECT_EQ(document->addTag(c.item, nullptr), 35);
    // Every case has a fresh report, so the default image proves that this one item left nothing
    // behind.
    EXPECT_EQ(document->regData().image(), RegData().image());
  }
}

TEST_F(FiscalizationTest, OtherTagsGoToTheBase) {
  auto document = opened();
  EXPECT_EQ(document->addTag(Tlv::text(11021, "Orlov"), nullptr), 0);
  EXPECT_EQ(document->cashier().name, "Orlov");
  // 11037 and 11018 are registration values, but they come with the close data, not as host items.
  // 11041 is taken from stored reports alone. 13104 and 13110 lie just outside the tax rate tags
  // 13105 to 13109.
  for (uint16_t tag : {11037, 11018, 11041, 13104, 13110}) {
    EXPECT_EQ(document->addTag(Tlv::text(tag, "1234567890"), nullptr), 34) << tag;
  }
  EXPECT_EQ(document->regData().image(), RegData().image());
}

TEST_F(FiscalizationTest, CompleteAsksForTheMissingValuesInTheirOrder) {
  auto document = opened();
  document->setCashierName("");
  // 12 + 5 + 11 = 28 bytes, so the payload is taken, but a number of five digits is not valid.
  const Bytes noNumber = bytesOf(kInn + std::string("12345") + std::string(11, '\0'));
  const Bytes whole = registrationPayload(kInn, kRegNumber);
  uint16_t missing = 0;
  // Everything is missing here, and the cashier name comes first in the order.
  EXPECT_EQ(complete(document.get(), {}, &missing), 37);
  EXPECT_EQ(missing, 11021);
  ASSERT_EQ(document->addTag(Tlv::text(11021, cashier_.name), nullptr), 0);
  EXPECT_EQ(complete(document.get(), {}, &missing), 37);
  EXPECT_EQ(missing, 11018);
  EXPECT_EQ(complete(document.get(), noNumber, &missing), 37);
  EXPECT_EQ(missing, 11037);
  EXPECT_EQ(document->regData().userInn(), kInn + '\0') << "taken although the number is not valid";
  const Tlv texts[] = {Tlv::text(11048, "User"), Tlv::text(11187, "Shop"), Tlv::text(11009, "Street")};
  const uint16_t next[] = {11048, 11187, 11009, 13105};
  // Pass i must report next[i]; the text it asked for is then supplied, so the following pass
  // moves one step on. The fourth pass has all three texts and asks for a tax rate.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(complete(document.get(), whole, &missing), 37) << i;
    EXPECT_EQ(missing, next[i]);
    if (i < 3) {
      ASSERT_EQ(document->addTag(texts[i], nullptr), 0);
    }
  }
  // A rate that is not valid (rate 100.00 %) is no tax rate.
  ASSERT_EQ(document->addTag(TaxRate(1, 10000, "Too much").toStorage(0), nullptr), 0);
  EXPECT_EQ(complete(document.get(), whole, &missing), 37);
  EXPECT_EQ(missing, 13105);
  // A rate of zero is a valid tax. It goes into entry 1 while entry 0 still holds the refused
  // rate, so one bad entry does not block the report.
  ASSERT_EQ(document->addTag(TaxRate(0, 0, cp866("БЕЗ НДС")).toStorage(1), nullptr), 0);
  EXPECT_EQ(complete(document.get(), whole, &missing), 0);
}

TEST_F(FiscalizationTest, AShortPayloadKeepsTheNumbersOfAnEarlierAttempt) {
  auto document = opened();
  addHostItems(document.get());
  uint16_t missing = 0;
  // 27 bytes is one short of the close data, so none of it is taken, although its first twelve are
  // digits.
  EXPECT_EQ(complete(document.get(), bytesOf(std::string(27, '1')), &missing), 37);
  EXPECT_EQ(missing, 11018) << "without an earlier attempt there is no INN";

  document->setCashierName("");  // the earlier attempt fails after taking the numbers
  EXPECT_EQ(complete(document.get(), registrationPayload(kInn, kRegNumber), &missing), 37);
  EXPECT_EQ(missing, 11021);
  document->setCashierName(cashier_.name);
  // The same short payload now succeeds, because the numbers of the failed attempt are still in
  // the registration.
  EXPECT_EQ(complete(document.get(), bytesOf(std::string(27, '1')), &missing), 0);
  EXPECT_EQ(document->regData().userInn(), kInn + '\0') << "a full INN reads with its zero byte";
  EXPECT_EQ(document->regData().regNumber(), kRegNumber + '\0') << "a full number reads with its zero byte";
}

TEST_F(FiscalizationTest, DigitsAfterTheEndOfTheRegistrationNumberAreRefused) {
  auto document = opened();
  addHostItems(document.get());
  uint16_t missing = 0;
  // 10 + 1 + 5 = 16 bytes. Read as a zero-terminated text this would end after ten digits, and the
  // last five would go unnoticed.
  const std::string hidden = std::string("1234567890") + '\0' + "12345";
  EXPECT_EQ(complete(document.get(), registrationPayload(kInn, hidden), &missing), 37);
  EXPECT_EQ(missing, 11037);
  // 10 + 1 + 1 = 12 bytes, the same trick in the INN. The registration number is good this time,
  // and the answer changes to the tag of the INN.
  const std::string innWithHiddenDigit = std::string("1234567890") + '\0' + "7";
  EXPECT_EQ(complete(document.get(), registrationPayload(innWithHiddenDigit, kRegNumber), &missing), 37);
  EXPECT_EQ(missing, 11018);
}

TEST_F(FiscalizationTest, CompleteStampsTheRegistrationAndChecksItWithTheDeviceKey) {
  auto document = completed();
  const RegData& reg = document->regData();
  EXPECT_EQ(document->dateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(reg.regDateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(reg.userName(), cp866("ИП Сидоров"));
  // Checked with the same factory number and key that complete was given through the model record
  // and its argument.
  EXPECT_TRUE(reg.verifyCheck(kFactoryNumber, key_));
  EXPECT_EQ(document->shiftNumber(), 5) << "the shift of the opening";
}

TEST_F(FiscalizationTest, ARegistrationAfterJanuary2038IsTaken) {
  // 0x80000001 is 2147483649, two above the largest signed 32-bit value, so a signed time anywhere
  // on the way would turn negative.
  auto document = completed(static_cast<time_t>(0x80000001u));
  EXPECT_EQ(document->regData().regDateTime(), 0x80000001u);
  EXPECT_TRUE(document->regData().isValid());
}

TEST_F(FiscalizationTest, ARegistrationThatCannotBeValidIsRefusedWith36) {
  auto document = opened();
  addHostItems(document.get());
  uint16_t missing = 0;
  // At time 0 the registration has no time and is not valid.
  EXPECT_EQ(document->complete(0, key_, registrationPayload(kInn, kRegNumber), &missing), 36);
  EXPECT_FALSE(document->regData().isValid());
}

TEST_F(FiscalizationTest, SignDataAndTheSignOfTheRegistrationBeingMade) {
  auto document = completed();
  // Set after complete, which is allowed because the shift enters the sign data and not the
  // registration. The two bytes differ, so a wrong order or width would show.
  document->setShiftNumber(0x0102);
  Bytes data;
  putFixed32(&data, document->regData().regCheck());
  putFixed32(&data, 0x0102);
  putFixed32(&data, static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->signData(), data);

  ASSERT_TRUE(document->sign(key_, kFactoryNumber));
  // The sign is a CRC-32 over key, factory number and sign data, in this order; verifySign must
  // come to the same value.
  EXPECT_EQ(document->fiscalSign(), crc32(concat({key_, bytesOf(kFactoryNumber), data})));
  EXPECT_TRUE(document->verifySign(key_, kFactoryNumber));

  auto unchecked = completed();
  EXPECT_FALSE(unchecked->sign(Bytes(16, 0), kFactoryNumber)) << "the model record does not check out";
  // sign gives up before it stores anything, so the report still has no sign.
  EXPECT_EQ(unchecked->fiscalSign(), 0u);
}

TEST_F(FiscalizationTest, SignGivesARegistrationWithoutCheckWordItsCheck) {
  // A copy of a report whose registration lost its check word (a preview
  // of a report not yet completed with a valid time, say).
  auto document = completed();
  RegData withoutCheck = document->regData();
  Bytes image = withoutCheck.image();
  // The image is 968 bytes long and the check word is its last four; the other fields stay as
  // completed.
  std::fill(image.begin() + 964, image.end(), 0);
  ASSERT_TRUE(withoutCheck.setImage(image));
  document->setRegData(withoutCheck);
  ASSERT_FALSE(document->regData().isValid());
  // sign has to renew the check word before it computes the sign. In the other order the sign
  // would cover the old word, and verifySign below would fail.
  ASSERT_TRUE(document->sign(key_, kFactoryNumber));
  EXPECT_TRUE(document->regData().verifyCheck(kFactoryNumber, key_));
  EXPECT_TRUE(document->verifySign(key_, kFactoryNumber));
}

TEST_F(FiscalizationTest, StoredFormIsTheCommonItemsTheRegistrationAndTheCountersSinceTheLastOne) {
  auto document = completed();
  document->setArchiveNumber(0x01020304);
  Bytes first;
  ASSERT_TRUE(sealWith(*document, 1, 1, key_, &first));
  EXPECT_EQ(document->regDocNumber(), 1u);
  // The stored form opens with the kind byte, which is no item, so the items are appended after
  // it.
  Bytes expected{1};
  // The expected form is encoded item by item to fix the order as well as the values. INN and
  // registration number are stored with their closing zero byte. Just one tax rate item follows,
  // since the erased entries are left out.
  for (const Tlv& item :
       {Tlv::uint32(11040, 1), Tlv::uint32(12117, 1), Tlv::text(11021, cashier_.name),
        Tlv::uint32(11012, static_cast<uint32_t>(kNow)), Tlv::uint32(11077, document->fiscalSign()),
        Tlv::text(11037, kRegNumber + '\0'), Tlv::text(11018, kInn + '\0'), Tlv::text(11048, cp866("ИП Сидоров")),
        Tlv::text(11187, cp866("Киоск")), Tlv::text(11009, cp866("Тула, ул. Мира, 5")), Tlv::uint32(11041, 0x01020304),
        TaxRate(1, 1000, cp866("НДС 10%")).toStorage(2)}) {
    appendBytes(&expected, item.encode());
  }
  EXPECT_EQ(first, expected) << "the archive's first document has no counters";

  const ShiftCounters since = sampleShiftCounters(3);
  document->attachRegistrationCounters(since);
  document->attachShiftCounters(sampleShiftCounters(9));  // not a fiscalization's
  Bytes again;
  // The same report is sealed again under number 8, now with counters attached, so the difference
  // from the first form comes from them and the new numbers.
  ASSERT_TRUE(sealWith(*document, 8, 8, key_, &again));
  EXPECT_EQ(document->shiftCounters(), nullptr);
  const TlvList items = storedItems(again);
  ASSERT_FALSE(items.empty());
  // The counters come after all registration items, so comparing the last item is enough.
  EXPECT_EQ(items.back().encode(), countersToTlv(since, false).encode());
}

TEST_F(FiscalizationTest, AStoredReportReadsBackAsTheRegistrationItMade) {
  auto document = completed();
  document->setArchiveNumber(77);
  document->attachRegistrationCounters(sampleShiftCounters(3));
  Bytes form;
  ASSERT_TRUE(sealWith(*document, 8, 8, key_, &form));

  // Read back through the factory, even with another registration in force.
  auto read = std::dynamic_pointer_cast<FiscalizationDocument>(createDocument(device_, 1, model_, reg_, Cashier()));
  ASSERT_NE(read, nullptr);
  readBack(form, read.get());
  read->setShiftNumber(document->shiftNumber());  // the archive takes it from the descriptor
  // No diagnostics were written while the stored items were read.
  EXPECT_TRUE(board_.diagnostics().empty());
  // Storing the report again gives the same bytes, so no item was lost or altered on the way
  // through setStoredTag.
  EXPECT_EQ(read->toStorage(), form);
  EXPECT_EQ(read->regData().image().size(), 968u);
  EXPECT_EQ(read->regData().archiveNumber(), 77u);
  EXPECT_EQ(read->regData().regDateTime(), static_cast<uint32_t>(kNow));
  EXPECT_FALSE(read->regData().isValid()) << "the check word is not stored";
  const Bytes titleAndCashier = concat({block(1, PrintAttributes::kStyleTitle, {read->title()}),
                                        block(1, PrintAttributes::kStyleLeft, {cp866("КАССИР\tИванова")})});
  EXPECT_EQ(read->printFullHeader(), titleAndCashier) << "no registration lines without the check word";

  // Needed before the checks that follow: the registration lines print just for a valid
  // registration, and the sign data begins with the restored check word.
  ASSERT_TRUE(read->resealRegData());
  EXPECT_EQ(read->regData().image(), document->regData().image());
  EXPECT_EQ(read->printFullHeader(), concat({printRegHeader(document->regData()), titleAndCashier}));
  ASSERT_NE(read->registrationCounters(), nullptr);
  EXPECT_EQ(*read->registrationCounters(), sampleShiftCounters(3));
  EXPECT_TRUE(read->verifySign(key_, kFactoryNumber));
}

TEST_F(FiscalizationTest, AStoredTaxRateThatDoesNotParseIsSkipped) {
  FiscalizationDocument read(device_);
  // Mode 7 does not fit the two mode bits. The item after it is good and belongs to entry 13108 -
  // 13105 = 3, so this also shows that a skipped item does not stop later ones.
  read.setStoredTag(taxRateItem(13107, 7, 100, "X"));
  read.setStoredTag(taxRateItem(13108, 2, 100, "Y"));
  RegEntry entry;
  ASSERT_TRUE(read.regData().entry(2, &entry));
  EXPECT_EQ(entry.word(), 0xC000);
  ASSERT_TRUE(read.regData().entry(3, &entry));
  EXPECT_EQ(entry.word(), 0x8000 | 100);
  EXPECT_TRUE(board_.diagnostics().empty());
}

TEST_F(FiscalizationTest, PrintedOnlyOnceStoredWithTheNewRegistrationsHeadAndTotals) {
  auto document = completed();
  // Still empty after complete, so the head cannot be printed early through the base interface.
  EXPECT_TRUE(document->printHeader().empty());
  const RegData& reg = document->regData();
  EXPECT_EQ(document->printFullHeader(),
            concat({block(1, PrintAttributes::kStyleCentred,
                          {cp866("ИП Сидоров"), cp866("Киоск"), cp866("Тула, ул. Мира, 5")}),
                    block(1, PrintAttributes::kStyleTitle, {cp866("Отчет о фискализации/перерегистрации")}),
                    block(1, PrintAttributes::kStyleLeft, {cp866("КАССИР\tИванова")})}));
  // Without registration counters there are no totals to print, as for the archive's first
  // document.
  EXPECT_TRUE(document->printTotals().empty());
  const ShiftCounters since = sampleShiftCounters(3);
  document->attachRegistrationCounters(since);
  // The names and rates for the totals come from the registration being made, not from the one in
  // force.
  EXPECT_EQ(document->printTotals(), printShiftCounters(false, &since, &reg));
}

TEST_F(FiscalizationTest, ACopyKeepsTheRegistrationBeingMadeButNotTheCounters) {
  auto document = completed();
  // Taken before the counters are attached, so it is the form the copy is expected to have.
  const Bytes withoutCounters = document->toStorage();
  document->attachRegistrationCounters(sampleShiftCounters(3));
  auto copy = std::dynamic_pointer_cast<FiscalizationDocument>(document->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->regData().image(), document->regData().image());
  EXPECT_EQ(copy->registrationCounters(), nullptr);
  // Equal forms show that the copy kept the items stored before the counters, such as cashier and
  // time, and not the registration alone.
  EXPECT_EQ(copy->toStorage(), withoutCounters);
}

TEST_F(FiscalizationTest, HostTextsPrintWithTheirControlBytesMadeVisibleButAreStoredAsReceived) {
  auto document = opened();
  addHostItems(document.get());
  const std::string name = std::string("AB\x1B") + "i\x1D" + "V0";  // a partial cut, a full cut
  ASSERT_EQ(document->addTag(Tlv::text(11048, name), nullptr), 0);
  // A line feed and a tab inside the name. Each must print as a question mark, while the tab that
  // the report itself puts after the cashier label still separates the columns.
  ASSERT_EQ(document->addTag(Tlv::text(11021, std::string("Kassa\n\t1")), nullptr), 0);
  uint16_t missing = 0;
  ASSERT_EQ(complete(document.get(), registrationPayload(kInn, kRegNumber), &missing), 0);
  EXPECT_EQ(document->printFullHeader(),
            concat({block(1, PrintAttributes::kStyleCentred, {"AB?i?V0", cp866("Киоск"), cp866("Тула, ул. Мира, 5")}),
                    block(1, PrintAttributes::kStyleTitle, {cp866("Отчет о фискализации/перерегистрации")}),
                    block(1, PrintAttributes::kStyleLeft, {cp866("КАССИР\t") + "Kassa??1"})}));
  // The replacement belongs to printing alone; the stored items must hold the very bytes the host
  // sent.
  const TlvList items = storedItems(document->toStorage());
  ASSERT_NE(findTag(items, 11048), nullptr);
  EXPECT_EQ(findTag(items, 11048)->toText(), name);
  EXPECT_EQ(findTag(items, 11021)->toText(), "Kassa\n\t1");
}

}  // namespace
