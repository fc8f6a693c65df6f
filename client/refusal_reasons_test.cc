/*
 * Runs explainRefusal against a fake register that answers from a map and notes each command it is
 * asked. Tables pair a refused request and its status with the exact sentence, the figures or the
 * record looked for, and the commands that had to be sent. The fake's helpers build whole answers
 * by hand, so their offsets must keep to the layouts the decoders take. The last test covers
 * refusals and data that must give no reason, then register answers that cannot be used.
 */
#include "client/refusal_reasons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>

#include "base/result_codes.h"
#include "encoding/coding.h"

namespace {

// The cast to unsigned keeps the bits, so signedAt reads a negative amount back unchanged.
Bytes le64(int64_t v) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(v));
  return out;
}

// Cash first, then card, sixteen bytes in all: the order and length receiptSums insists on.
Request receiptFinish(int64_t cash, int64_t card) { return {command::kFinishReceipt, concat({le64(cash), le64(card)})}; }
Request cashFinish(uint8_t command, int64_t amount) { return {command, le64(amount)}; }

// The register's answers to the state requests, and the commands asked.
struct FakeRegister {
  // A command absent from this map gets no answer, as if the line had failed.
  std::map<uint8_t, hostframe::Answer> answers;
  // Filled even when no answer is given, so a case can prove both what was asked and that nothing
  // was.
  std::vector<uint8_t> asked;

  // The hook keeps a pointer to this object, so the fake must outlive it; answers set later are
  // still seen.
  AskRegister hook() {
    return [this](const Request& r, hostframe::Answer* answer) {
      asked.push_back(r.command);
      const auto found = answers.find(r.command);
      if (found == answers.end()) return false;
      *answer = found->second;
      return true;
    };
  }
  // The cash goes in as eight bytes at offset 21, after 21 bytes of which only the first is set. A
  // negative argument stands for a huge unsigned sum.
  void drawer(int64_t kopecks) {
    Bytes data(21);
    data[0] = 1;
    appendBytes(&data, le64(kopecks));
    answers[command::kShortStatus] = {0, 0, data};
  }
  // The operation type is the second byte and the total starts at offset 6, for 14 bytes in all.
  void receipt(uint8_t type, int64_t total) {
    Bytes data = {3, type, 4, 0, 1, 0};
    appendBytes(&data, le64(total));
    answers[command::kDocumentState] = {0, 0, data};
  }
  // Ten characters and six filler bytes put the number at offset 16; eleven more bytes complete
  // the 31 of the layout.
  void lastDocument(uint32_t number) {
    Bytes data = bytesOf("0123456789");
    appendBytes(&data, Bytes(6));
    putFixed32(&data, number);
    appendBytes(&data, Bytes(11));
    answers[command::kFullStatus] = {0, 0, data};
  }
};

struct Case {
  const char* what;
  Request refused;
  int status;
  // A plain function pointer takes only lambdas without captures, so each case sets up the fake it
  // is handed.
  void (*setUp)(FakeRegister*);
  std::string text;
  std::vector<RefusalFigure> figures;
  std::vector<uint8_t> asked;
};

TEST(RefusalReasons, FiguresOfMoneyNameWhatDisagreed) {
  // The order of figures counts too: the register's figure leads when it is known, and a limit
  // comes last. The two cases whose question gets no answer keep the sentence but lose that figure
  // and the difference.
  const Case cases[] = {
      {"payments below the total", receiptFinish(8999, 0), result::kSumsDisagree,
       [](FakeRegister* r) { r->receipt(0, 9000); },
       "the payments 89.99 (cash 89.99, card 0.00) are 0.01 short of the receipt's total 90.00",
       {{"receipt total", 9000}, {"cash payment", 8999}, {"card payment", 0}},
       {command::kDocumentState}},
      {"payments below a total the register did not tell", receiptFinish(5000, 2500), result::kSumsDisagree,
       [](FakeRegister*) {}, "the payments 75.00 (cash 50.00, card 25.00) are short of the receipt's total",
       {{"cash payment", 5000}, {"card payment", 2500}}, {command::kDocumentState}},
      {"the card above the total", receiptFinish(0, 16000), result::kSumsExceedLimits,
       [](FakeRegister* r) { r->receipt(0, 15000); }, "the card payment 160.00 is above the receipt's total 150.00",
       {{"receipt total", 15000}, {"cash payment", 0}, {"card payment", 16000}}, {command::kDocumentState}},
      {"change on a purchase", receiptFinish(20000, 0), result::kSumsExceedLimits,
       [](FakeRegister* r) { r->receipt(1, 15000); },
       "a purchase receipt gives no change: the payments 200.00 (cash 200.00, card 0.00) are 50.00 above the "
       "receipt's total 150.00",
       {{"receipt total", 15000}, {"cash payment", 20000}, {"card payment", 0}}, {command::kDocumentState}},
      {"a total above the limit", receiptFinish(100000000001, 0), result::kSumsExceedLimits,
       [](FakeRegister* r) { r->receipt(0, 100000000001); },
       "the receipt's total 1000000000.01 is above 1000000000.00, the most a receipt may be",
       {{"receipt total", 100000000001}, {"cash payment", 100000000001}, {"card payment", 0}, {"limit", 100000000000}},
       {command::kDocumentState}},
      {"a purchase paying out more than the drawer", receiptFinish(15000, 0), result::kBadAmount,
       [](FakeRegister* r) { r->drawer(10000); },
       "the drawer holds 100.00, 50.00 less than the 150.00 the receipt pays out in cash",
       {{"drawer cash", 10000}, {"cash payment", 15000}}, {command::kShortStatus}},
      {"a withdrawal above the drawer", cashFinish(command::kFinishCashOut, 70000), result::kBadAmount,
       [](FakeRegister* r) { r->drawer(67985); },
       "the drawer holds 679.85, 20.15 less than the 700.00 the withdrawal asks for",
       {{"drawer cash", 67985}, {"amount", 70000}}, {command::kShortStatus}},
      {"a withdrawal when the status did not come", cashFinish(command::kFinishCashOut, 70000), result::kBadAmount,
       [](FakeRegister*) {}, "the 700.00 the withdrawal asks for is more than the drawer holds", {{"amount", 70000}},
       {command::kShortStatus}},
      {"a deposit of nothing", cashFinish(command::kFinishCashIn, 0), result::kBadAmount, [](FakeRegister*) {},
       "a deposit must be above 0.00, not 0.00", {{"amount", 0}}, {}},
      {"a deposit above the limit", cashFinish(command::kFinishCashIn, 100000000001), result::kAmountTooLarge,
       [](FakeRegister*) {}, "the deposit 1000000000.01 is above 1000000000.00, the most one deposit may be",
       {{"amount", 100000000001}, {"limit", 100000000000}}, {}},
      {"a shift closing with cash in the drawer", beginDocumentRequest(command::kBeginShiftClose, {20, 30}).request,
       result::kCashInDrawer, [](FakeRegister* r) { r->drawer(67985); },
       "the drawer holds 679.85, which a withdrawal must take out first", {{"drawer cash", 67985}},
       {command::kShortStatus}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegister fake;
    c.setUp(&fake);
    const RefusalReason why = explainRefusal(c.refused, c.status, fake.hook());
    EXPECT_EQ(why.text, c.text);
    EXPECT_EQ(why.lookedFor, "");
    // Stops here on a mismatch, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(why.figures.size(), c.figures.size());
    for (size_t i = 0; i < c.figures.size(); ++i) {
      EXPECT_EQ(why.figures[i].name, c.figures[i].name);
      EXPECT_EQ(why.figures[i].kopecks, c.figures[i].kopecks) << c.figures[i].name;
    }
    EXPECT_EQ(fake.asked, c.asked);
  }
}

TEST(RefusalReasons, NotFoundSaysWhatWasLookedFor) {
  // The period texts are in local time, so the zone is fixed before any is made: 1714521600 is
  // 2024-05-01 00:00:00 in UTC. tzset makes the change take effect, and it stays for the rest of
  // the process.
  setenv("TZ", "UTC", 1);
  tzset();
  const Credentials who{20, 30};
  // Carries section 2 and later section 7 with another tag between, so the expected 7 shows that
  // the scan goes past the first match. The one position serves all three statuses, each picking
  // its own tag.
  const Tlv position = Tlv::stlv(tag::kPosition, {Tlv::text(tag::kItemName, "Tea"), Tlv::byte(tag::kSection, 2),
                                                  Tlv::byte(tag::kVatCode, 3), Tlv::byte(tag::kSection, 7),
                                                  Tlv::byte(tag::kDiscount, 9)});
  const struct {
    Request refused;
    int status;
    std::string lookedFor, text;
    std::vector<uint8_t> asked;
  } cases[] = {
      {documentCopyRequest(who, 10), result::kNotFound, "document 10", "the archive holds documents 1 to 9, not 10",
       {command::kFullStatus}},
      {readTableRecordRequest(who, Table::kSections, 7), result::kNotFound, "section 7",
       "the section table has no section 7", {}},
      {readTableRecordRequest(who, Table::kCashiers, 21), result::kNotFound, "cashier 21",
       "the cashier table has no cashier 21", {}},
      {periodReportRequest(who, 1714521600, 1714608000), result::kNotFound,
       "shifts closed from 2024-05-01 00:00:00 to 2024-05-02 00:00:00",
       "no shift was closed from 2024-05-01 00:00:00 to 2024-05-02 00:00:00", {}},
      {shiftsReportRequest(who, 3, 5), result::kNotFound, "closed shifts 3 to 5",
       "the archive holds none of the closed shifts 3 to 5", {}},
      {reportRequest(who, ReportType::kX), result::kNotFound, "a shift", "no shift has been opened yet", {}},
      {controlTapeRequest(who), result::kNotFound, "documents of the shift after its opening",
       "the shift has no documents after its opening", {}},
      {controlTapeRequest(who, 12), result::kNotFound, "documents of the shift from 12 on",
       "the shift has no documents from 12 on", {}},
      // A later item of the same tag counts, as the register takes it.
      {addItemRequest(position), result::kSectionNotFound, "section 7", "the section table has no section 7", {}},
      {addItemRequest(position), result::kDiscountNotFound, "discount 9", "the discount table has no discount 9", {}},
      {addItemRequest(position), result::kBadTaxRate, "tax rate 3", "the registration has no valid tax rate 3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeRegister fake;
    // Document 9 is on offer in every case, so an empty asked list shows that the other requests
    // need nothing from the register.
    fake.lastDocument(9);
    const RefusalReason why = explainRefusal(c.refused, c.status, fake.hook());
    EXPECT_EQ(why.lookedFor, c.lookedFor);
    EXPECT_EQ(why.text, c.text);
    EXPECT_TRUE(why.figures.empty());
    EXPECT_EQ(fake.asked, c.asked);
  }
  FakeRegister empty;
  empty.lastDocument(0);
  EXPECT_EQ(explainRefusal(documentCopyRequest(who, 1), result::kNotFound, empty.hook()).text,
            "the archive holds no document yet");
}

TEST(RefusalReasons, OtherRefusalsAndOddDataAskNothingAndAddNothing) {
  // Both answers are usable, so a request let through by mistake would leave a trace in asked or
  // in the text.
  FakeRegister fake;
  fake.drawer(500);
  fake.receipt(0, 9000);
  const Credentials who{20, 30};
  // A well-formed item, but with the section's own tag outermost, so it fails the tag check and
  // not the decoding.
  Bytes notAPosition = Tlv::byte(tag::kSection, 7).encode();
  // Several causes are covered: a command or status that is not explained, data of the wrong
  // length or type, a position with no matching item, and sums beyond the money range.
  const struct {
    Request refused;
    int status;
  } cases[] = {
      {beginDocumentRequest(command::kBeginShiftClose, who).request, result::kShiftIsClosed},
      {receiptFinish(100, 0), result::kShiftIsClosed},
      {{command::kFinishReceipt, Bytes(15)}, result::kSumsDisagree},  // not the finish's layout
      {{command::kFinishReceipt, Bytes(17)}, result::kBadAmount},
      {{command::kFinishCashOut, Bytes(9)}, result::kBadAmount},
      {cashFinish(command::kFinishCashIn, 500), result::kBadAmount},  // neither nothing nor a withdrawal
      {cashFinish(command::kFinishCashOut, 500), result::kAmountTooLarge},
      {{command::kReadTableRecord, concat({Bytes(5), {4, 1}})}, result::kNotFound},
      {{command::kDocumentCopy, Bytes(8)}, result::kNotFound},
      {{command::kReport, concat({Bytes(5), {5, 1, 2}})}, result::kNotFound},
      {{command::kSetClock, Bytes(9)}, result::kNotFound},
      {{command::kAddItem, notAPosition}, result::kSectionNotFound},
      {{command::kAddItem, {0x3B, 0x2B, 0x05}}, result::kSectionNotFound},  // torn
      {addItemRequest(Tlv::stlv(tag::kPosition, {Tlv::text(tag::kItemName, "x")})), result::kSectionNotFound},
      // Figures no money text gives, whose sums would overflow.
      {receiptFinish(INT64_MAX, INT64_MAX), result::kSumsDisagree},
      {receiptFinish(INT64_MIN, 0), result::kBadAmount},
      {cashFinish(command::kFinishCashOut, INT64_MAX), result::kBadAmount},
      {cashFinish(command::kFinishCashIn, INT64_MIN), result::kBadAmount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.refused.command) + " status " + std::to_string(c.status));
    const RefusalReason why = explainRefusal(c.refused, c.status, fake.hook());
    EXPECT_EQ(why.text, "");
    EXPECT_EQ(why.lookedFor, "");
    EXPECT_TRUE(why.figures.empty());
  }
  EXPECT_TRUE(fake.asked.empty());

  // A state that is not a receipt's, or not its layout, tells no total.
  const Bytes answers[] = {{0}, {3, 0, 1}, {}};
  // Each answer has status 0 but fails on decoding or on not being a receipt; the sentence then
  // stands without the total.
  for (const Bytes& data : answers) {
    FakeRegister odd;
    odd.answers[command::kDocumentState] = {0, 0, data};
    EXPECT_EQ(explainRefusal(receiptFinish(100, 0), result::kSumsDisagree, odd.hook()).text,
              "the payments 1.00 (cash 1.00, card 0.00) are short of the receipt's total");
  }
  // A total or a drawer beyond any money leaves its figure out.
  FakeRegister huge;
  // The total is above kMostMoney, so asMoney turns it down and the wording for an unknown total
  // is used.
  huge.receipt(0, INT64_MAX);
  huge.drawer(-1);  // 2^64 - 1 kopecks
  EXPECT_EQ(explainRefusal(receiptFinish(100, 0), result::kSumsExceedLimits, huge.hook()).text,
            "the payments 1.00 (cash 1.00, card 0.00) are more than the receipt's total allows");
  // The cast alone would make this drawer -0.01 and the reason a shortfall of 1.01; the unsigned
  // comparison drops it first.
  EXPECT_EQ(explainRefusal(cashFinish(command::kFinishCashOut, 100), result::kBadAmount, huge.hook()).text,
            "the 1.00 the withdrawal asks for is more than the drawer holds");
  FakeRegister refusing;
  refusing.receipt(0, 9000);
  // Set after receipt(), which stores a whole answer with status 0. The data still decodes, so
  // only the status can turn it down.
  refusing.answers[command::kDocumentState].status = result::kNoDocumentInProgress;
  EXPECT_EQ(explainRefusal(receiptFinish(100, 0), result::kSumsDisagree, refusing.hook()).figures.size(), 2u);
}

}  // namespace
