// The cash deposit and withdrawal document.
#include "documents/cash_ctrl_document.h"

#include <gtest/gtest.h>

#include "documents/create_document.h"
#include "documents/cycle_open_document.h"
#include "documents/document_testing.h"
#include "encoding/coding.h"
#include "encoding/crc.h"

namespace {

using documents_testing::block;
using documents_testing::kFactoryNumber;
using documents_testing::kNow;
using documents_testing::kopecks;

// Start value for the missing-tag output. A case that still reads it afterwards shows that
// complete wrote no tag, which a start value of 11031 or 11021 could hide.
constexpr uint16_t kNoTag = 0xFFFF;

// Base for the tests below. The helpers build on one another: newDocument opens, completed adds
// the amount, sealed adds the numbers and the sign, so each test starts from the stage it needs.
class CashDocumentTest : public documents_testing::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    // The withdrawal cases lean on this figure: 30000 kopecks pass and 30001 are refused.
    device_.status.setCash(30000);  // 300.00 in the drawer
  }

  // The amount is still 0.00 after this, so the document is not valid until complete or setAmount
  // gives it one. The helper checks with EXPECT because the ASSERT macros need a function
  // returning void.
  std::shared_ptr<CashCtrlDocument> newDocument(bool cashIn) {
    auto document = std::make_shared<CashCtrlDocument>(device_, cashIn, model_, reg_, cashier_);
    EXPECT_EQ(document->open({}), 0);
    return document;
  }

  // Opened and completed now with the amount.
  std::shared_ptr<CashCtrlDocument> completed(bool cashIn, int64_t amount) {
    // A withdrawal made here must not exceed the cash in the device status at the time of the
    // call, or the expected 0 fails.
    auto document = newDocument(cashIn);
    uint16_t missing = kNoTag;
    EXPECT_EQ(document->complete(kNow, key_, kopecks(amount), &missing), 0);
    return document;
  }

  // Completed and sealed as document 9 of registration 1.
  std::shared_ptr<CashCtrlDocument> sealed(bool cashIn, int64_t amount) {
    // Completing has to come before sealing, since a document whose amount is still zero is
    // refused with kNotValid.
    auto document = completed(cashIn, amount);
    EXPECT_TRUE(sealWith(*document, 9, 1, key_));
    return document;
  }
};

TEST_F(CashDocumentTest, TheFactoryMakesBothKindsOfOneClass) {
  struct Case {
    uint8_t kind;
    bool cashIn;
    const char* title;
  };
  for (const Case& c : {Case{5, true, "Внесение"}, Case{6, false, "Выплата"}}) {
    auto document =
        std::dynamic_pointer_cast<CashCtrlDocument>(createDocument(device_, c.kind, model_, reg_, cashier_));
    // Stops the test when the factory gives nothing or another class, since the lines below use
    // the pointer.
    ASSERT_NE(document, nullptr) << int(c.kind);
    EXPECT_EQ(kindByte(document->docKind()), c.kind);
    EXPECT_EQ(document->isCashIn(), c.cashIn);
    EXPECT_EQ(document->title(), cp866(c.title));
    // Decimal takes the scale first and then the units, so Decimal(100, 15000) would be 150.00.
    EXPECT_EQ(document->amount(), Decimal(100, 0));
    EXPECT_EQ(document->amount().scale(), 100u);
    EXPECT_EQ(document->stateAnswer(), Bytes{c.kind});
  }
}

// Runs each payload against a document that already holds 1.00, so both the accepted amount and an
// untouched one can be told from a fresh 0.00.
TEST_F(CashDocumentTest, CompleteTakesTheAmountWithinItsLimits) {
  struct Case {
    const char* what;
    bool cashIn;
    Bytes payload;
    int result;
    uint16_t missingTag;
  };
  // The limits are tried on both sides: 100000000000 and 100000000001 for a deposit, 30000 and
  // 30001 for a withdrawal. INT64_MIN has no positive counterpart, so a check that negated the
  // amount would overflow on it. Payloads of 7, 9 and 0 bytes must be refused for their length,
  // before any amount is read.
  const Case cases[] = {
      {"deposit", true, kopecks(15000), 0, kNoTag},
      {"deposit of the maximum", true, kopecks(100000000000), 0, kNoTag},
      {"deposit one kopeck above the maximum", true, kopecks(100000000001), 41, kNoTag},
      {"deposit of nothing", true, kopecks(0), 40, kNoTag},
      {"negative deposit", true, kopecks(-15000), 40, kNoTag},
      {"most negative deposit", true, kopecks(INT64_MIN), 40, kNoTag},
      {"withdrawal of the whole drawer", false, kopecks(30000), 0, kNoTag},
      {"withdrawal one kopeck above the drawer", false, kopecks(30001), 40, kNoTag},
      {"withdrawal of nothing", false, kopecks(0), 40, kNoTag},
      {"negative withdrawal", false, kopecks(-1), 40, kNoTag},
      {"nine bytes", true, concat({kopecks(100), {0}}), 37, 11031},
      {"seven bytes", false, Bytes(7, 1), 37, 11031},
      {"no amount", true, {}, 37, 11031},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A document completed once before, so that a failure that touched the
    // amount or the numbers would show.
    auto document = completed(c.cashIn, 100);
    // Gives the stored form a number other than the default, so losing it would show in the
    // comparison.
    document->setDocNumber(4);
    const Bytes before = document->toStorage();
    uint16_t missing = kNoTag;
    // A minute later than the first completion, so that the new time can be told from the old one.
    EXPECT_EQ(document->complete(kNow + 60, key_, c.payload, &missing), c.result);
    EXPECT_EQ(missing, c.missingTag);
    // Checked for failures too: complete sets the time before it looks at the payload.
    EXPECT_EQ(document->dateTime(), static_cast<uint32_t>(kNow + 60));
    if (c.result == 0) {
      // The payload's 64 bits are read as a signed count of kopecks, so 15000 must come back as
      // 150.00.
      EXPECT_EQ(document->amount(), Decimal(100, static_cast<int64_t>(decodeFixed64(c.payload.data()))));
      continue;
    }
    // Puts back the one field a failure may change, so that the whole stored form can be compared
    // with the earlier one.
    document->setDateTime(static_cast<uint32_t>(kNow));
    EXPECT_EQ(document->toStorage(), before) << "nothing but the time changes";
    EXPECT_EQ(document->amount(), Decimal(100, 100));
  }
}

TEST_F(CashDocumentTest, CompleteWithoutACashierNameAsksForItFirst) {
  auto document = newDocument(false);
  document->setCashierName("");
  uint16_t missing = kNoTag;
  // The empty payload is wrong as well and would give 37 with 11031. Getting 11021 shows that the
  // name is checked first.
  EXPECT_EQ(document->complete(kNow, key_, {}, &missing), 37);
  EXPECT_EQ(missing, 11021);
  // Supplying the tag that was asked for is enough: the same document then completes without being
  // opened again.
  ASSERT_EQ(document->addTag(Tlv::text(11021, "Sidorov"), nullptr), 0);
  EXPECT_EQ(document->complete(kNow, key_, kopecks(500), &missing), 0);
  EXPECT_EQ(document->cashAmount(), 500u);
}

// The document is opened with 300.00 in the drawer, but the limit is read when complete runs. With
// 0 in the drawer one kopeck is refused, and with 1 the same call passes.
TEST_F(CashDocumentTest, AWithdrawalIsMeasuredAgainstTheDrawerAtCompletion) {
  auto document = newDocument(false);
  device_.status.setCash(0);
  uint16_t missing = kNoTag;
  EXPECT_EQ(document->complete(kNow, key_, kopecks(1), &missing), 40);
  device_.status.setCash(1);
  EXPECT_EQ(document->complete(kNow, key_, kopecks(1), &missing), 0);
  // A deposit has no drawer limit.
  EXPECT_EQ(newDocument(true)->complete(kNow, key_, kopecks(50000), &missing), 0);
}

TEST_F(CashDocumentTest, ValidOnlyWithAnAmountAboveZero) {
  auto document = sealed(true, 1);
  EXPECT_TRUE(document->isValid());
  // setAmount does not check the sign of the amount, so isValid and cashAmount have to deal with
  // zero and negative values themselves. Converted directly to uint64_t, -1 would become
  // 18446744073709551615.
  for (int64_t amount : {0, -1}) {
    auto copy = std::dynamic_pointer_cast<CashCtrlDocument>(document->clone());
    copy->setAmount(Decimal(100, amount));
    EXPECT_FALSE(copy->isValid()) << amount;
    EXPECT_EQ(copy->cashAmount(), 0u) << "negative money is never counted";
  }
}

TEST_F(CashDocumentTest, ANewDocumentDoesNotSeal) {
  auto document = newDocument(true);
  DocDescriptor descriptor;
  Bytes form;
  SealFailure failure = SealFailure::kNone;
  // Opening leaves the amount at 0.00, which makes isValid false, and seal must report that as its
  // reason.
  EXPECT_FALSE(seal(*document, &descriptor, &form, 1, 1, key_, 0, &failure));
  EXPECT_EQ(failure, SealFailure::kNotValid);
}

// Completing and sealing do not move the status cash, so the first answer still shows 30000. Once
// the status is lowered by hand to 17655, the same document must answer with the new figure.
TEST_F(CashDocumentTest, CloseAnswerCarriesTheDrawerWhenTheAnswerIsMade) {
  auto document = sealed(false, 12345);
  Bytes expected;
  putFixed32(&expected, 9);
  putFixed32(&expected, document->fiscalSign());
  putFixed32(&expected, static_cast<uint32_t>(kNow));
  putFixed16(&expected, 5);
  // These 14 bytes are the same in both answers. The 8 bytes of cash that follow make up the 22.
  const Bytes head = expected;
  putFixed64(&expected, 30000);
  EXPECT_EQ(document->closeAnswer(), expected);

  device_.status.setCash(30000 - 12345);
  Bytes later = head;
  putFixed64(&later, 30000 - 12345);
  EXPECT_EQ(document->closeAnswer(), later);
  EXPECT_EQ(later.size(), 22u);
}

TEST_F(CashDocumentTest, StoredFormIsTheCommonItemsTheAmountAndTheShift) {
  auto document = sealed(true, 15000);
  // The form opens with the bare kind byte, and the encoded items follow it in a fixed order.
  Bytes expected{5};
  // 9 and 1 are the document and registration numbers given by sealed. The sign is taken from the
  // document, as its value is tested separately.
  for (const Tlv& item : {Tlv::uint32(11040, 9), Tlv::uint32(12117, 1), Tlv(11021, bytesOf(cashier_.name)),
                          Tlv::uint32(11012, static_cast<uint32_t>(kNow)), Tlv::uint32(11077, document->fiscalSign()),
                          Tlv::vln(11031, 15000), Tlv::uint16(11038, 5)}) {
    const Bytes encoded = item.encode();
    expected.insert(expected.end(), encoded.begin(), encoded.end());
  }
  EXPECT_EQ(document->toStorage(), expected);
}

TEST_F(CashDocumentTest, ReadingBackTheStoredItemsReproducesTheDocument) {
  for (bool cashIn : {true, false}) {
    SCOPED_TRACE(cashIn ? "deposit" : "withdrawal");
    auto source = sealed(cashIn, 2599);
    const Bytes form = source->toStorage();
    // The first byte of the form is the kind, and it alone decides whether a deposit or a
    // withdrawal is built.
    auto read = createDocument(device_, form[0], model_, reg_, cashier_);
    ASSERT_NE(read, nullptr);
    readBack(form, read.get());
    auto cash = std::dynamic_pointer_cast<CashCtrlDocument>(read);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->isCashIn(), cashIn);
    // 2599 kopecks must return as 25.99, with the scale of 100 restored.
    EXPECT_EQ(cash->amount().toString(), "25.99");
    EXPECT_EQ(cash->toStorage(), form);
    // The sign is checked against the fields just read, so a signed field that was lost or changed
    // on the way would fail here.
    EXPECT_TRUE(cash->verifySign(key_, kFactoryNumber));
    // An unknown tag would leave a diagnostic, so an empty list means every stored item was
    // recognised.
    EXPECT_TRUE(board_.diagnostics().empty());
  }
}

TEST_F(CashDocumentTest, SignDataEndsWithTheAmountAsText) {
  auto document = sealed(false, 15000);
  Bytes expected;
  putFixed32(&expected, reg_->regCheck());
  // Shift number before document number; the shift close report signs them the other way round.
  putFixed16(&expected, 5);
  putFixed32(&expected, 9);
  putFixed32(&expected, static_cast<uint32_t>(kNow));
  // The text goes in as bare characters, with no length and no closing zero.
  for (char c : std::string("150.00")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(document->signData(), expected);

  // The sign is a CRC-32 over the key, the factory number and the sign data, in that order.
  // Another order would give another sign for the same document.
  Bytes signedBytes = key_;
  for (char c : std::string(kFactoryNumber)) signedBytes.push_back(static_cast<uint8_t>(c));
  signedBytes.insert(signedBytes.end(), expected.begin(), expected.end());
  EXPECT_EQ(document->fiscalSign(), crc32(signedBytes));
}

TEST_F(CashDocumentTest, TheSignCoversTheAmountAndIsRecomputedBySigning) {
  auto document = sealed(true, 15000);
  const uint32_t first = document->fiscalSign();
  ASSERT_TRUE(document->verifySign(key_, kFactoryNumber));

  // Changing the amount leaves the old sign in place, so it no longer matches until sign is called
  // again.
  document->setAmount(Decimal(100, 15001));
  EXPECT_FALSE(document->verifySign(key_, kFactoryNumber));
  ASSERT_TRUE(document->sign(key_, kFactoryNumber));
  EXPECT_NE(document->fiscalSign(), first);
  EXPECT_TRUE(document->verifySign(key_, kFactoryNumber));

  // The same amount at another scale is the same text, so the same sign.
  document->setAmount(Decimal(1000, 150000));
  // 150000 at scale 1000 is 150.000, which setAmount turns into 15000 at scale 100.
  EXPECT_EQ(document->amount().scale(), 100u);
  EXPECT_TRUE(document->sign(key_, kFactoryNumber));
  // The other signed fields have not changed since the first sign, so the same text must bring
  // back the same value.
  EXPECT_EQ(document->fiscalSign(), first);
}

TEST_F(CashDocumentTest, CloneKeepsTheKindAndTheAmount) {
  for (bool cashIn : {true, false}) {
    auto source = sealed(cashIn, 777);
    auto copy = std::dynamic_pointer_cast<CashCtrlDocument>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->isCashIn(), cashIn);
    // The stored form holds the numbers, time and sign as well as the amount, so one comparison
    // covers them together.
    EXPECT_EQ(copy->toStorage(), source->toStorage());
    EXPECT_EQ(copy->signData(), source->signData());
    copy->setAmount(Decimal(100, 1));
    EXPECT_EQ(source->cashAmount(), 777u) << "the copy is independent";
  }
}

TEST_F(CashDocumentTest, CopyToADocumentOfTheOtherKindCopiesNothing) {
  auto deposit = sealed(true, 777);
  auto withdrawal = newDocument(false);
  const Bytes before = withdrawal->toStorage();
  // copyTo still returns the target it was given, even when the kinds differ and nothing is
  // copied.
  EXPECT_EQ(deposit->copyTo(withdrawal), withdrawal);
  EXPECT_EQ(withdrawal->toStorage(), before);
  EXPECT_EQ(withdrawal->cashAmount(), 0u);
}

TEST_F(CashDocumentTest, HeadIsTheBaseHeadAndTheShiftLine) {
  struct Case {
    bool cashIn;
    const char* title;
  };
  for (const Case& c : {Case{true, "Внесение"}, Case{false, "Выплата"}}) {
    // The document is opened but not completed: the shift number 5 is already known when the head
    // is printed.
    auto document = newDocument(c.cashIn);
    const Bytes expected =
        concat({baseHead(cp866(c.title)), block(1, PrintAttributes::kStyleLeft, {"", cp866("СМЕНА\t5")})});
    EXPECT_EQ(document->printHeader(), expected) << c.title;
  }
}

TEST_F(CashDocumentTest, FootIsTheCashLineThenTheBaseFoot) {
  auto document = sealed(false, 15000);
  // A shift open report with the same common fields prints the base foot.
  CycleOpenDocument twin(device_, model_, reg_, cashier_);
  // The twin gets the same number, time and sign, so that its foot can stand in for the base foot.
  twin.setDocNumber(document->docNumber());
  twin.setDateTime(document->dateTime());
  twin.setFiscalSign(document->fiscalSign());
  const Bytes cash = block(0, PrintAttributes::kStyleTotal, {cp866("НАЛ.\t150.00")});
  for (bool cut : {false, true}) {
    EXPECT_EQ(document->printFooter(cut), concat({cash, twin.printFooter(cut)})) << cut;
  }
  // If both cuts printed the same bytes, the loop above could not notice a cut flag that was
  // dropped.
  EXPECT_NE(twin.printFooter(true), twin.printFooter(false));
}

}  // namespace
