// The document base, tested through the shift open report, the thinnest
// document of the family.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "board/memory_board.h"
#include "documents/create_document.h"
#include "documents/cycle_open_document.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "encoding/hex.h"
#include "printing/print_form.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"

namespace {

using document_test::makeTestIdentity;
using document_test::TestIdentity;

constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC

// The printed lines of one form on the narrow paper in the small font: the
// attribute prefix (ESC a 0, ESC 3 1, ESC ! mode, GS B 0), then each line
// ended by LF.
constexpr uint8_t kSmall = 0x01;
constexpr uint8_t kSmallBold = 0x09;
// 0x39 is small (0x01) and bold (0x08) with double height and double width (0x30) added.
constexpr uint8_t kSmallBoldDoubleSize = 0x39;
Bytes printedForm(uint8_t printMode, const std::vector<std::string>& lines) {
  Bytes out = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01, 0x1B, 0x21, printMode, 0x1D, 0x42, 0x00};
  for (const std::string& line : lines) appendBytes(&out, bytesOf(line + "\n"));
  return out;
}
// Sets the line spacing to 255, feeds one line and then cuts with ESC i; the feed has to come
// before the cut to move the printed text on.
const Bytes kCut = {0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69};

std::string spaces(size_t n) { return std::string(n, ' '); }
// A line split by a TAB: the right part ends at the 44th column.
std::string row(const std::string& left, const std::string& right) {
  // Code page 866 has one byte per character, so size() counts columns: "СМЕНА" and "6" take 5 +
  // 1, which leaves 38 spaces. The two parts together must not exceed 44, or the unsigned
  // subtraction wraps around.
  return left + spaces(44 - left.size() - right.size()) + right;
}

class DocumentTest : public testing::Test {
 protected:
  void SetUp() override {
    // The foot prints a local date and time, so the zone is fixed to make the expected text
    // independent of the host. tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // The shift open report numbers itself one above the current shift, which is why the tests
    // expect 6.
    device_.status.setShiftNumber(5);
  }

  std::shared_ptr<CycleOpenDocument> newDocument() {
    return std::make_shared<CycleOpenDocument>(device_, identity_.model, identity_.reg, identity_.cashier);
  }

  // Opened with an empty payload and completed now.
  std::shared_ptr<CycleOpenDocument> completedDocument() {
    auto document = newDocument();
    uint16_t missing = 0;
    EXPECT_EQ(document->open({}), 0);
    EXPECT_EQ(document->complete(kNow, identity_.key, {}, &missing), 0);
    return document;
  }

  // The stored items after the kind byte.
  static TlvList storedItems(const Bytes& form) {
    // The kind byte has no tag and is skipped. The rest is wrapped as the value of one Tlv so that
    // toStlv can split it into items.
    Tlv all(1, Bytes(form.begin() + 1, form.end()));
    return all.toStlv();
  }

  ScopedDefaultPaperWidth paperWidth_{60};
  // Declared before device_, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the board outlives the device.
  board::MemoryBoard board_;
  Device device_{board_};
  TestIdentity identity_ = makeTestIdentity();
};

TEST_F(DocumentTest, ANewDocumentHasNoNumbersAndTheRecordsItWasGiven) {
  auto document = newDocument();
  EXPECT_EQ(document->docKind(), DocumentKind::CycleOpen);
  EXPECT_EQ(document->docNumber(), 0u);
  EXPECT_EQ(document->regDocNumber(), 0u);
  EXPECT_EQ(document->dateTime(), 0u);
  EXPECT_EQ(document->fiscalSign(), 0u);
  EXPECT_EQ(document->shiftNumber(), 0);
  EXPECT_EQ(document->modelData(), *identity_.model);
  EXPECT_EQ(document->regData(), *identity_.reg);
  EXPECT_EQ(document->cashier(), identity_.cashier);

  // Without records the document holds default ones instead of null, so its getters can be used at
  // once.
  CycleOpenDocument bare(device_);
  EXPECT_EQ(bare.modelData(), ModelData());
  EXPECT_EQ(bare.regData(), RegData());
}

TEST_F(DocumentTest, CreateDocumentMakesTheShiftOpenReportAndNothingForUnknownKinds) {
  auto document = createDocument(device_, 7, identity_.model, identity_.reg, identity_.cashier);
  ASSERT_NE(document, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CycleOpenDocument>(document), nullptr);
  EXPECT_EQ(document->regData(), *identity_.reg);
  // 0 and 8 lie just outside the valid kinds 1 to 7, and 255 is the largest value a byte can hold.
  for (uint8_t kind : {0, 8, 255}) EXPECT_EQ(createDocument(device_, kind, nullptr, nullptr, Cashier()), nullptr);
}

TEST_F(DocumentTest, OpenPayloads) {
  struct Case {
    const char* what;
    Bytes payload;
    int result;
    std::string name;
  };
  const std::string kept = identity_.cashier.name;
  // The payload is a length byte and then the name. {2, 'Y', 'o', 'Z'} takes two bytes and ignores
  // the Z, while {3, 'A', 'B'} promises three with only two left and fails with 39. A zero length
  // or an empty payload keeps the cashier given at creation.
  for (const Case& c : {Case{"length above the rest", {3, 'A', 'B'}, 39, kept},
                        Case{"zero length", {0, 'X'}, 0, kept},
                        Case{"empty", {}, 0, kept},
                        Case{"a name", {2, 'Y', 'o', 'Z'}, 0, "Yo"}}) {
    SCOPED_TRACE(c.what);
    auto document = newDocument();
    EXPECT_EQ(document->open(c.payload), c.result);
    EXPECT_EQ(document->cashier().name, c.name);
    EXPECT_EQ(document->shiftNumber(), 6) << "one above the current shift, even on a failure";
  }
}

TEST_F(DocumentTest, CompleteStampsTheTimeAndTheNextShiftNumber) {
  auto document = newDocument();
  ASSERT_EQ(document->open({}), 0);
  device_.status.setShiftNumber(8);  // re-read at completion
  uint16_t missing = 0;
  EXPECT_EQ(document->complete(kNow, identity_.key, {}, &missing), 0);
  EXPECT_EQ(document->dateTime(), static_cast<uint32_t>(kNow));
  // open had already set 6 from shift 5; the 9 shows that complete takes the status again (8 + 1)
  // and does not keep the earlier number.
  EXPECT_EQ(document->shiftNumber(), 9);
}

TEST_F(DocumentTest, CompleteWithoutACashierNameAsksForIt) {
  auto document = newDocument();
  document->setCashierName("");
  uint16_t missing = 0;
  EXPECT_EQ(document->complete(kNow, identity_.key, {}, &missing), 37);
  EXPECT_EQ(missing, 11021);
  // A failed completion leaves the document usable: the missing name is added as a tag and the
  // same object then completes.
  ASSERT_EQ(document->addTag(Tlv::text(11021, "Petrov"), nullptr), 0);
  EXPECT_EQ(document->complete(kNow, identity_.key, {}, &missing), 0);
}

TEST_F(DocumentTest, AddTagTakesOnlyTheCashierName) {
  auto document = newDocument();
  Bytes printed;
  // A tag that the document does not take is refused with 34 and leaves the cashier as it was.
  EXPECT_EQ(document->addTag(Tlv::text(11030, "x"), &printed), 34);
  EXPECT_EQ(document->cashier().name, identity_.cashier.name);
  EXPECT_EQ(document->addTag(Tlv::text(11021, "Sidorov"), &printed), 0);
  EXPECT_EQ(document->cashier().name, "Sidorov");
  EXPECT_TRUE(printed.empty());
}

TEST_F(DocumentTest, StoredFormIsTheKindByteTheCommonItemsAndTheShiftNumber) {
  auto document = completedDocument();
  document->setDocNumber(0x0A0B0C0D);
  document->setRegDocNumber(2);
  document->setFiscalSign(0xDEADBEEF);
  Bytes expected{7};
  // The order of the items is part of the stored form, because the whole byte string is compared.
  // The shift number is 6, one above the status value of 5.
  for (const Tlv& item : {Tlv::uint32(11040, 0x0A0B0C0D), Tlv::uint32(12117, 2), Tlv(11021, bytesOf(identity_.cashier.name)),
                          Tlv::uint32(11012, static_cast<uint32_t>(kNow)), Tlv::uint32(11077, 0xDEADBEEF),
                          Tlv::uint16(11038, 6)}) {
    const Bytes encoded = item.encode();
    expected.insert(expected.end(), encoded.begin(), encoded.end());
  }
  EXPECT_EQ(document->toStorage(), expected);
}

TEST_F(DocumentTest, StoredCashierNameKeepsItsFirst256Bytes) {
  auto document = completedDocument();
  document->setCashierName(std::string(300, 'n'));
  const TlvList items = storedItems(document->toStorage());
  const Tlv* name = findTag(items, 11021);
  ASSERT_NE(name, nullptr);
  // The limit applies to the stored item: of the 300 bytes set above, 256 are written.
  EXPECT_EQ(name->length(), 256u);
}

TEST_F(DocumentTest, AnswersAndSignData) {
  auto document = completedDocument();
  document->setDocNumber(10);
  document->setFiscalSign(0x11223344);
  // The answer is 14 bytes: number, sign and time at 4 bytes each, then the shift number at 2.
  Bytes answer;
  putFixed32(&answer, 10);
  putFixed32(&answer, 0x11223344);
  putFixed32(&answer, static_cast<uint32_t>(kNow));
  putFixed16(&answer, 6);
  EXPECT_EQ(document->closeAnswer(), answer);
  EXPECT_EQ(document->stateAnswer(), Bytes{7});

  // Here the shift number comes second, between the registration check word and the document
  // number. The order matters, since the fiscal sign is computed over exactly these bytes.
  Bytes signData;
  putFixed32(&signData, identity_.reg->regCheck());
  putFixed16(&signData, 6);
  putFixed32(&signData, 10);
  putFixed32(&signData, static_cast<uint32_t>(kNow));
  EXPECT_EQ(document->signData(), signData);
}

TEST_F(DocumentTest, FiscalSignIsTheCrc32OfKeyFactoryNumberAndSignData) {
  auto document = completedDocument();
  // The number is part of the sign data, so it has to be set before sign; changing it afterwards
  // would make the sign no longer match.
  document->setDocNumber(1);
  const std::string factory = identity_.model->factoryNumber();
  ASSERT_TRUE(document->sign(identity_.key, factory));
  // The check value covers the key, then the factory number, then the sign data, joined without
  // separators.
  Bytes signed_ = identity_.key;
  const Bytes data = document->signData();
  signed_.insert(signed_.end(), factory.begin(), factory.end());
  signed_.insert(signed_.end(), data.begin(), data.end());
  EXPECT_EQ(document->fiscalSign(), crc32(signed_));
  EXPECT_TRUE(document->verifySign(identity_.key, factory));
  // Any other sign value must be rejected, even one that differs by 1.
  document->setFiscalSign(document->fiscalSign() + 1);
  EXPECT_FALSE(document->verifySign(identity_.key, factory));
}

TEST_F(DocumentTest, SealGivesTheFormAndADescriptorWithBothCheckWords) {
  auto document = completedDocument();
  DocDescriptor descriptor;
  Bytes form;
  // seal stores the document number 17 and the registration document number 4 in the document
  // before signing it. The file offset is just above 32 bits, so a descriptor that cut it to 32
  // bits would return 4 and fail below.
  ASSERT_TRUE(seal(*document, &descriptor, &form, 17, 4, identity_.key, 0x100000004ull));
  EXPECT_EQ(document->docNumber(), 17u);
  EXPECT_EQ(document->regDocNumber(), 4u);
  EXPECT_NE(document->fiscalSign(), 0u);
  EXPECT_EQ(form, document->toStorage());

  EXPECT_EQ(descriptor.docKind(), 7);
  EXPECT_EQ(descriptor.docNumber(), 17u);
  EXPECT_EQ(descriptor.dateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(descriptor.shiftNumber(), 6);
  EXPECT_EQ(descriptor.fiscalSign(), document->fiscalSign());
  EXPECT_EQ(descriptor.cashierNumber(), identity_.cashier.number);
  EXPECT_EQ(descriptor.length(), form.size());
  EXPECT_EQ(descriptor.fileOffset(), 0x100000004ull);
  // The two check words cover different data: this one the complete stored form, and the header
  // one the first 38 bytes of the descriptor itself.
  EXPECT_EQ(descriptor.dataCrc(), crc16(form));
  EXPECT_EQ(descriptor.regDocNumber(), 4u);
  EXPECT_EQ(descriptor.headerCrc(), crc16(descriptor.data(), 38));
}

TEST_F(DocumentTest, SealWithAnotherKeyFailsTheIdentityChecksAndLeavesNoSign) {
  auto document = completedDocument();
  DocDescriptor descriptor;
  Bytes form;
  SealFailure failure = SealFailure::kNone;
  // The key does not fit the identity records, so sign refuses. The failed call must leave neither
  // a sign in the document nor bytes in the form.
  EXPECT_FALSE(seal(*document, &descriptor, &form, 1, 1, document_test::testKey(99), 0, &failure));
  EXPECT_EQ(failure, SealFailure::kNotSigned);
  EXPECT_EQ(document->fiscalSign(), 0u);
  EXPECT_TRUE(form.empty());
}

TEST_F(DocumentTest, ASignedDocumentThatCannotBeSignedAgainIsNotSealedWithItsOldSign) {
  auto document = completedDocument();
  DocDescriptor descriptor;
  Bytes form;
  ASSERT_TRUE(seal(*document, &descriptor, &form, 1, 1, identity_.key, 0));
  ASSERT_NE(document->fiscalSign(), 0u);

  Bytes again;
  SealFailure failure = SealFailure::kNone;
  // The second attempt asks for number 2 while the document still carries the sign made for number
  // 1. The sign has to be dropped, or the failure would leave a sign that does not belong to the
  // new number.
  EXPECT_FALSE(seal(*document, &descriptor, &again, 2, 1, document_test::testKey(99), 0, &failure));
  EXPECT_EQ(failure, SealFailure::kNotSigned);
  EXPECT_EQ(document->fiscalSign(), 0u) << "the sign of the first sealing covers another number";
  EXPECT_TRUE(again.empty());
}

TEST_F(DocumentTest, TheCashierNamePrintsWithItsControlBytesMadeVisible) {
  auto document = completedDocument();
  // With a default registration the head starts at the title, which keeps the expected bytes to
  // the three forms below.
  document->setRegData(RegData());
  document->setCashierName(std::string("A\x1B@\x1D" "V\x00\nB", 8));
  EXPECT_EQ(document->printHeader(),
            concat({styledForm(1, PrintAttributes::kStyleTitle, {cp866("Открытие смены")}).render(false),
                    styledForm(1, PrintAttributes::kStyleLeft, {cp866("КАССИР\tA?@?V??B")}).render(false),
                    styledForm(1, PrintAttributes::kStyleLeft, {cp866("\nСМЕНА\t6")}).render(false)}));
  const TlvList items = storedItems(document->toStorage());
  ASSERT_NE(findTag(items, 11021), nullptr);
  EXPECT_EQ(findTag(items, 11021)->toText(), std::string("A\x1B@\x1D" "V\x00\nB", 8)) << "stored as received";
}

// The shift open report with a stored-form limit of a test's choosing.
class LimitedDocument : public CycleOpenDocument {
 public:
  LimitedDocument(Device& device, const TestIdentity& identity, size_t limit)
      : CycleOpenDocument(device, identity.model, identity.reg, identity.cashier), limit_(limit) {}
  // seal compares the size of the form with this value, so overriding it tests the limit without
  // building a huge document.
  size_t maxStoredSize() const override { return limit_; }

 private:
  size_t limit_;
};

TEST_F(DocumentTest, AFormOfExactlyTheLimitSealsOneByteMoreDoesNot) {
  // Measured before sealing, while the numbers and the sign are still 0. They are stored as 32-bit
  // values of fixed width, so the sealed form has the same size.
  const size_t formSize = completedDocument()->toStorage().size();
  for (size_t limit : {formSize, formSize - 1}) {
    LimitedDocument document(device_, identity_, limit);
    uint16_t missing = 0;
    // open is not called here; complete sets the shift number from the status by itself.
    ASSERT_EQ(document.complete(kNow, identity_.key, {}, &missing), 0);
    DocDescriptor descriptor;
    Bytes form;
    SealFailure failure = SealFailure::kNone;
    const bool sealed = seal(document, &descriptor, &form, 1, 1, identity_.key, 0, &failure);
    EXPECT_EQ(sealed, limit == formSize) << limit;
    EXPECT_EQ(failure, sealed ? SealFailure::kNone : SealFailure::kTooLarge);
  }
}

TEST_F(DocumentTest, ValidityNeedsEveryPart) {
  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*spoil)(CycleOpenDocument*);
  };
  const Case cases[] = {
      {"no fiscal sign", [](CycleOpenDocument* d) { d->setFiscalSign(0); }},
      {"no document number", [](CycleOpenDocument* d) { d->setDocNumber(0); }},
      {"no registration number", [](CycleOpenDocument* d) { d->setRegDocNumber(0); }},
      {"cashier not in use", [](CycleOpenDocument* d) { d->setCashierName(""); }},
      {"model record not valid", [](CycleOpenDocument* d) { d->setModelData(ModelData()); }},
      {"registration not valid", [](CycleOpenDocument* d) { d->setRegData(RegData()); }},
  };
  // The numbers and sign only have to differ from 0 for isValid, which does not recompute the
  // sign; 1 is enough for each.
  auto valid = completedDocument();
  valid->setDocNumber(1);
  valid->setRegDocNumber(1);
  valid->setFiscalSign(1);
  EXPECT_TRUE(valid->isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh clone, so exactly one part is wrong and the failure can be put down
    // to it.
    auto document = std::dynamic_pointer_cast<CycleOpenDocument>(valid->clone());
    ASSERT_NE(document, nullptr);
    c.spoil(document.get());
    EXPECT_FALSE(document->isValid());
  }
}

TEST_F(DocumentTest, StorableNeedsValidIdentityRecords) {
  // Unlike isValid, isStorable does not need numbers or a sign: a document that was neither opened
  // nor completed passes as long as its identity records are valid.
  EXPECT_TRUE(newDocument()->isStorable());
  auto noModel = newDocument();
  noModel->setModelData(ModelData());
  EXPECT_FALSE(noModel->isStorable());
  auto noRegistration = newDocument();
  noRegistration->setRegData(RegData());
  EXPECT_FALSE(noRegistration->isStorable());
}

// A document of another kind, to show that copyTo keeps to its own kind.
class OtherKindDocument : public BaseWorkDocument {
 public:
  // The kind passed to the base is what copyTo compares; the overrides below exist only because
  // the class could not be instantiated without them.
  explicit OtherKindDocument(Device& device)
      : BaseWorkDocument(device, DocumentKind::CycleClose, nullptr, nullptr, Cashier()) {}
  std::shared_ptr<BaseWorkDocument> clone() const override { return nullptr; }
  std::string title() const override { return "other"; }
  int complete(time_t, const Bytes&, const Bytes&, uint16_t*) override { return 0; }
  Bytes signData() const override { return {}; }
};

TEST_F(DocumentTest, CopyToCopiesEveryCommonFieldWithinItsKindOnly) {
  auto source = completedDocument();
  source->setDocNumber(3);
  source->setRegDocNumber(2);
  source->setFiscalSign(77);

  auto copy = source->clone();
  ASSERT_NE(std::dynamic_pointer_cast<CycleOpenDocument>(copy), nullptr);
  // Equal stored forms cover the numbers, sign, time, shift and cashier name at once. The model
  // and registration records are not stored items, so they are compared separately.
  EXPECT_EQ(copy->toStorage(), source->toStorage());
  EXPECT_EQ(copy->modelData(), source->modelData());
  EXPECT_EQ(copy->regData(), source->regData());
  EXPECT_EQ(copy->cashier(), source->cashier());
  copy->setDocNumber(4);
  EXPECT_EQ(source->docNumber(), 3u) << "the copy is independent";

  auto other = std::make_shared<OtherKindDocument>(device_);
  // The target comes back as the same pointer with its fields untouched, so the caller gets no
  // error value for a kind that does not match.
  EXPECT_EQ(source->copyTo(other), other);
  EXPECT_EQ(other->docNumber(), 0u);
  EXPECT_EQ(other->fiscalSign(), 0u);
  EXPECT_EQ(source->copyTo(nullptr), nullptr);
}

TEST_F(DocumentTest, ReadingBackTheStoredItemsReproducesTheDocument) {
  auto source = completedDocument();
  DocDescriptor descriptor;
  Bytes form;
  ASSERT_TRUE(seal(*source, &descriptor, &form, 12, 5, identity_.key, 0));

  // The reader starts without records, so the values checked below can only come from the stored
  // items.
  CycleOpenDocument read(device_);
  for (const Tlv& item : storedItems(form)) read.setStoredTag(item);
  EXPECT_EQ(read.docNumber(), 12u);
  EXPECT_EQ(read.regDocNumber(), 5u);
  EXPECT_EQ(read.cashier().name, identity_.cashier.name);
  EXPECT_EQ(read.dateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(read.fiscalSign(), source->fiscalSign());
  EXPECT_EQ(read.shiftNumber(), 6);
  EXPECT_TRUE(board_.diagnostics().empty());
}

TEST_F(DocumentTest, AnUnknownStoredItemLeavesOneLineAndChangesNothing) {
  auto document = completedDocument();
  const Bytes before = document->toStorage();
  document->setStoredTag(Tlv(4242, Bytes{0x0A, 0xFF}));
  EXPECT_EQ(document->toStorage(), before);
  // The line gives the tag, the length of the value and its bytes in hex: 4242, 2 and 0AFF.
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"setStoredTag UNKNOWN TAG 4242 2 0AFF"});
}

TEST_F(DocumentTest, HeadIsTheRegistrationTitleCashierAndShiftLines) {
  // Centred text is indented by half the free columns, rounded down: "ООО Ромашка" has 11
  // characters, so (44 - 11) / 2 gives 16. The empty string in the last form is the blank line
  // that comes before the shift line.
  const Bytes expected = concat({
      printedForm(kSmall, {spaces(16) + cp866("ООО Ромашка"), spaces(18) + cp866("Магазин"),
                    spaces(11) + cp866("Москва, ул. Ленина, 1")}),
      printedForm(kSmallBold, {spaces(15) + cp866("Открытие смены")}),
      printedForm(kSmall, {row(cp866("КАССИР"), cp866("Иванова"))}),
      printedForm(kSmall, {"", row(cp866("СМЕНА"), "6")}),
  });
  EXPECT_EQ(textOf(completedDocument()->printHeader()), textOf(expected));
}

TEST_F(DocumentTest, HeadWithoutAValidRegistrationStartsWithTheTitle) {
  auto document = completedDocument();
  document->setRegData(RegData());
  // With a default registration record the registration form is left out entirely, with no blank
  // lines in its place.
  const Bytes expected = concat({
      printedForm(kSmallBold, {spaces(15) + cp866("Открытие смены")}),
      printedForm(kSmall, {row(cp866("КАССИР"), cp866("Иванова"))}),
      printedForm(kSmall, {"", row(cp866("СМЕНА"), "6")}),
  });
  EXPECT_EQ(textOf(document->printHeader()), textOf(expected));
}

TEST_F(DocumentTest, FootIsTheRegistrationDateNumberModelAndTheTenDigitSign) {
  struct Case {
    uint32_t sign;
    const char* line;
  };
  for (const Case& c : {Case{1234, "ФП 0000001234"}, Case{4294967295u, "ФП 4294967295"}}) {
    SCOPED_TRACE(c.line);
    auto document = completedDocument();
    document->setDocNumber(31);
    document->setFiscalSign(c.sign);
    const Bytes uncut = concat({
        // Both fields are full, so each reads with the zero byte that ends
        // it, which prints as a blank in its place.
        printedForm(kSmall, {row(cp866("ИНН"), "770123456789 "), row(cp866("ФН"), "1234567890123456 ")}),
        printedForm(kSmall, {row(cp866("ДАТА"), "01.01.2026 00:00:00"),
                      row(cp866("ФД 31"), cp866("ВИРТ-80-Ф 0000000042"))}),
        printedForm(kSmallBoldDoubleSize, {spaces(4) + cp866(c.line)}),
    });
    EXPECT_EQ(textOf(document->printFooter(false)), textOf(uncut));
    EXPECT_EQ(textOf(document->printFooter(true)), textOf(concat({uncut, kCut})));
  }
}

}  // namespace
