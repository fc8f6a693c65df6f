/*
 * Checks the parsers and reply builders of the JSON side without a register or a socket. The order
 * tests turn a JSON text into a DocumentOrder and compare its requests, command and bytes, with
 * those the client library builds from the same values, so no wire bytes are spelled out for them.
 * Refusals are checked by their message, or just by there being one where the text comes from a
 * value parser. Replies are compared as dumped text, which fixes the order of their members as
 * well as their values.
 */
#include "apps/frserve/api.h"

#include <gtest/gtest.h>

#include "base/result_codes.h"
#include "client/value_text.h"

namespace {

// Goes both into the parser under test and into the expected requests, so the numbers matter less
// than their being the same on both sides.
const Credentials kWho{20, 30};

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function.
// After a failed parse the caller still gets a Json and runs on, so the first failure reported is
// the one to read.
Json body(const std::string& text) {
  Json j;
  std::string error;
  EXPECT_TRUE(parseBody(text, &j, &error)) << error;
  return j;
}

Decimal money(const std::string& text) {
  Decimal d;
  std::string error;
  EXPECT_TRUE(parseMoney(text, &d, &error)) << error;
  return d;
}

Decimal quantity(const std::string& text) {
  Decimal d;
  std::string error;
  EXPECT_TRUE(parseQuantity(text, &d, &error)) << error;
  return d;
}

// Takes the request out of the library's Built result. A position the library itself rejects shows
// up here with its error, before the comparison that would follow from it.
Request position(const Position& p) {
  const Built b = positionRequest(p);
  EXPECT_TRUE(b.ok()) << b.error;
  return b.request;
}

// Both checks are non-fatal, so a wrong command does not hide wrong data.
void expectSame(const Request& a, const Request& b) {
  EXPECT_EQ(a.command, b.command);
  EXPECT_EQ(a.data, b.data);
}

TEST(FrserveApiTest, AReceiptIsTheClientLibrarysRequests) {
  DocumentOrder order;
  std::string error;
  // The three items cover different forms of the same fields: "quantity" as a string and as a
  // plain number, "discount" as a number (a record) and as a string (money), and optional fields
  // left out.
  ASSERT_TRUE(parseReceiptOrder(body(R"({"id": "r-1", "type": "sale-return", "items": [
      {"name": "Хлеб", "price": "45.50", "quantity": "2"},
      {"name": "Молоко", "price": "89.90", "quantity": "1.500", "unit": "л", "section": 2, "tax": 2, "discount": 3},
      {"name": "Сыр", "price": "300", "quantity": 3, "code": "4601", "discount": "30.00"}],
      "payments": {"cash": "300.00", "card": "12.5"}})"),
                                kWho, &order, &error))
      << error;
  EXPECT_EQ(order.id, "r-1");
  EXPECT_EQ(order.close, CloseKind::kReceipt);
  EXPECT_EQ(order.itemName, "position");
  expectSame(order.begin, beginReceiptRequest(kWho, ReceiptType::kSaleReturn).request);
  // Amounts are compared by value, not by spelling: "300.00" in the body must give the bytes of
  // "300", and "12.5" those of "12.50".
  expectSame(order.finish, finishReceiptRequest(money("300"), money("12.50")).request);
  Position bread, milk, cheese;
  bread.name = "Хлеб";
  bread.price = money("45.50");
  bread.quantity = quantity("2");
  milk.name = "Молоко";
  milk.price = money("89.90");
  milk.quantity = quantity("1.500");
  milk.unit = "л";
  milk.section = 2;
  milk.taxIndex = 2;
  // A JSON number 3 lands in the discount record, while the cheese's string "30.00" lands in
  // discountAmount. The JSON type alone chooses between them.
  milk.discount = 3;
  cheese.name = "Сыр";
  cheese.price = money("300");
  cheese.quantity = quantity("3");
  cheese.productCode = "4601";
  cheese.discountAmount = money("30.00");
  // Fatal, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(order.items.size(), 3u);
  expectSame(order.items[0], position(bread));
  expectSame(order.items[1], position(milk));
  expectSame(order.items[2], position(cheese));
}

TEST(FrserveApiTest, NoPaymentsPaysInCashAndNoIdIsEmpty) {
  DocumentOrder order;
  std::string error;
  ASSERT_TRUE(parseReceiptOrder(body(R"({"type": "purchase", "items": [{"name": "Лом", "price": "50"}]})"), kWho,
                                &order, &error));
  EXPECT_EQ(order.id, "");
  expectSame(order.begin, beginReceiptRequest(kWho, ReceiptType::kPurchase).request);
  // Two default amounts stand for absent payments: the parser leaves them so and does not add up
  // the items (here 50) itself.
  expectSame(order.finish, finishReceiptRequest(Decimal(), Decimal()).request);
}

TEST(FrserveApiTest, BadReceiptsAreRefusedWithWhatIsWrong) {
  // Each pair is a body and the exact message expected. Positions in messages count from 1, so the
  // second item without a name is "position 2".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"items": [{"name": "a", "price": "1"}]})", "\"type\" is missing"},
      {R"({"type": "gift", "items": [{"name": "a", "price": "1"}]})",
       "\"type\" is sale, purchase, sale-return or purchase-return, not \"gift\""},
      {R"({"type": "sale", "items": []})", "\"items\" must be a list of at least one position"},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1"}, {"price": "1"}]})",
       "position 2: \"name\" is missing"},
      {R"({"type": "sale", "items": [{"name": "a", "price": 1}]})", "position 1: \"price\" must be a string"},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1.234"}]})", ""},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1", "quantity": "0.0001"}]})", ""},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1", "section": 21}]})",
       "position 1: \"section\" must be a whole number from 1 to 20"},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1", "tax": 0}]})",
       "position 1: \"tax\" must be a whole number from 1 to 5"},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1", "discount": 21}]})",
       "position 1: \"discount\" must be a discount record 1 to 20 or an amount such as \"10.00\""},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "payments": {"cash": "-1"}})", ""},
      {R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "payments": 5})",
       "\"payments\" must be an object with \"cash\" and \"card\""},
      {R"({"id": "", "type": "sale", "items": [{"name": "a", "price": "1"}]})",
       "\"id\" must have 1 to 128 characters"},
      {R"({"id": 7, "type": "sale", "items": [{"name": "a", "price": "1"}]})", "\"id\" must be a string"},
  };
  for (const auto& [text, message] : cases) {
    DocumentOrder order;
    std::string error;
    // The body() helper expects the text to parse, so each refusal here comes from the receipt's
    // rules and not from broken JSON.
    EXPECT_FALSE(parseReceiptOrder(body(text), kWho, &order, &error)) << text;
    // An empty expectation: the value parser's own message, not empty.
    if (*message) {
      EXPECT_EQ(error, message) << text;
    } else {
      EXPECT_FALSE(error.empty()) << text;
    }
  }
}

TEST(FrserveApiTest, BodiesThatAreNotOneObjectAreRefused) {
  Json j;
  std::string error;
  // Blanks and line ends alone count as an empty body, which gives an empty object and not an
  // error.
  EXPECT_TRUE(parseBody("  \n", &j, &error));
  EXPECT_EQ(j, Json::object());
  EXPECT_FALSE(parseBody("{\"a\": ", &j, &error));
  EXPECT_EQ(error, "the body is not JSON");
  // Valid JSON, yet refused: the top level must be an object, and the message differs from the one
  // for broken text.
  EXPECT_FALSE(parseBody("[1, 2]", &j, &error));
  EXPECT_EQ(error, "the body is not a JSON object");
}

TEST(FrserveApiTest, TheNestingIsBoundedBeforeTheBodyIsParsed) {
  EXPECT_EQ(nestingDepth("", 400), 0);
  // Object, array, object, array: the innermost empty array is the fourth level. The result is the
  // deepest point reached, not the number of brackets.
  EXPECT_EQ(nestingDepth(R"({"a": [1, {"b": []}]})", 400), 4);
  // Brackets in strings, escaped quotes included, do not count.
  EXPECT_EQ(nestingDepth(R"({"a": "[[[{{\"[[["})", 400), 1);
  // Closings without openings do not make room for more.
  EXPECT_EQ(nestingDepth("]]]]{{}", 1), 2);

  Json j;
  std::string error;
  // 399 arrays inside the body's object make exactly 400 levels, the last depth accepted. The next
  // body adds one array, 401 in all, and is refused.
  const std::string deepest = std::string(399, '[') + std::string(399, ']');
  EXPECT_TRUE(parseBody("{\"a\": " + deepest + "}", &j, &error)) << error;
  EXPECT_FALSE(parseBody("{\"a\": [" + deepest + "]}", &j, &error));
  EXPECT_EQ(error, "the body nests deeper than 400 levels");
  // What brought frserve down: 200 000 levels with an id, unclosed or not.
  std::string attack = "{\"id\": \"deep\", \"x\": " + std::string(200000, '[');
  EXPECT_FALSE(parseBody(attack, &j, &error));
  // Closing the brackets makes the text valid JSON, so this time depth is the one reason left to
  // refuse it, and the message can be checked.
  attack += std::string(200000, ']') + "}";
  EXPECT_FALSE(parseBody(attack, &j, &error));
  EXPECT_EQ(error, "the body nests deeper than 400 levels");
}

TEST(FrserveApiTest, CashShiftAndFiscalizationOrders) {
  DocumentOrder order;
  std::string error;
  // The false asks for cash out and true for a deposit; the expected commands below depend on it.
  ASSERT_TRUE(parseCashOrder(body(R"({"amount": "100.00"})"), kWho, false, &order, &error)) << error;
  expectSame(order.begin, beginDocumentRequest(command::kBeginCashOut, kWho).request);
  expectSame(order.finish, finishCashRequest(command::kFinishCashOut, money("100")).request);
  EXPECT_EQ(order.close, CloseKind::kCash);
  // A zero amount is refused although it is a well-formed number.
  EXPECT_FALSE(parseCashOrder(body(R"({"amount": "0"})"), kWho, true, &order, &error));
  EXPECT_FALSE(parseCashOrder(body("{}"), kWho, true, &order, &error));
  EXPECT_EQ(error, "\"amount\" is missing");

  ASSERT_TRUE(parseShiftOrder(body(R"({"id": "s"})"), kWho, false, &order, &error));
  EXPECT_EQ(order.id, "s");
  expectSame(order.begin, beginDocumentRequest(command::kBeginShiftClose, kWho).request);
  expectSame(order.finish, finishDocumentRequest(command::kFinishShiftClose));
  EXPECT_TRUE(order.items.empty());

  ASSERT_TRUE(parseFiscalizationOrder(body(R"({"inn": "7701234567", "reg_number": "0000000001234567",
      "user": "ИП Сидоров", "place": "Киоск", "address": "Тула",
      "taxes": [{"index": 1, "rate": "20", "mode": "included", "name": "НДС 20%"},
                {"index": 2, "rate": "10.00", "mode": "added", "name": "НДС 10%"}]})"),
                                      kWho, &order, &error))
      << error;
  // Filled by position, so the values must follow the order of Registration's fields. "20" here
  // and in the body, and "10" against "10.00", must give equal requests.
  Registration r{"7701234567", "0000000001234567", "ИП Сидоров", "Киоск", "Тула",
                 {{1, TaxMode::kIncluded, money("20"), "НДС 20%"}, {2, TaxMode::kAdded, money("10"), "НДС 10%"}}};
  const RegistrationRequests expected = registrationRequests(r);
  // Stops the test on a different count, since the loop indexes both lists by the same i.
  ASSERT_EQ(order.items.size(), expected.items.size());
  for (size_t i = 0; i < order.items.size(); ++i) expectSame(order.items[i], expected.items[i]);
  expectSame(order.finish, expected.finish);
  EXPECT_FALSE(parseFiscalizationOrder(body(R"({"inn": "7701234567", "reg_number": "0000000001234567",
      "user": "u", "place": "p", "address": "a", "taxes": [{"index": 1, "rate": "20", "mode": "odd", "name": "n"}]})"),
                                       kWho, &order, &error));
  EXPECT_EQ(error, "tax 1: \"mode\" is whole, included or added, not \"odd\"");
}

TEST(FrserveApiTest, ReportArguments) {
  // Period bounds are read as local time, so the zone is fixed to make the expected seconds hold
  // on any machine; tzset makes the C library take up the change. It stays set for the rest of the
  // process.
  setenv("TZ", "UTC", 1);
  tzset();
  uint32_t from = 0, to = 0;
  std::string error;
  ASSERT_TRUE(parsePeriod(body(R"({"from": "2024-05-01", "to": "2024-05-31 23:59:59"})"), &from, &to, &error));
  EXPECT_EQ(from, 1714521600u);
  // 31 days of 86400 seconds after the start, less one: 1714521600 + 2678400 - 1.
  EXPECT_EQ(to, 1717199999u);
  EXPECT_FALSE(parsePeriod(body(R"({"from": "2024-05-01"})"), &from, &to, &error));
  EXPECT_EQ(error, "\"to\" is missing");
  uint16_t first = 0, last = 0;
  ASSERT_TRUE(parseShiftRange(body(R"({"first": 1, "last": 5})"), &first, &last, &error));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 5);
  EXPECT_FALSE(parseShiftRange(body(R"({"first": 0, "last": 5})"), &first, &last, &error));
  // Starts at 7 so that the 0 expected next proves the parser wrote it, and was not just left
  // over.
  uint32_t start = 7;
  ASSERT_TRUE(parseTapeStart(body("{}"), &start, &error));
  EXPECT_EQ(start, 0u);
  ASSERT_TRUE(parseTapeStart(body(R"({"from": 12})"), &start, &error));
  EXPECT_EQ(start, 12u);
  uint32_t number = 0;
  EXPECT_TRUE(parseDocumentNumber("3", &number));
  EXPECT_EQ(number, 3u);
  EXPECT_FALSE(parseDocumentNumber("0", &number));
  // A number followed by anything else is refused whole; the leading 3 is not taken.
  EXPECT_FALSE(parseDocumentNumber("3x", &number));
}

TEST(FrserveApiTest, RepliesAreShapedWhole) {
  setenv("TZ", "UTC", 1);
  tzset();
  const Reply refusal = refusalReply(27, {{"step", "begin"}});
  EXPECT_EQ(refusal.status, 409);
  // Compared as text because ordered_json keeps insertion order: code, name and message come
  // first, then the extra members.
  EXPECT_EQ(refusal.body.dump(), Json({{"code", 27},
                                       {"name", result::name(27)},
                                       {"message", result::meaning(27)},
                                       {"step", "begin"}})
                                     .dump());
  EXPECT_EQ(badInputReply("x").status, 400);
  EXPECT_EQ(badInputReply("x").body.dump(), R"({"error":"x"})");
  EXPECT_EQ(noAnswerReply("finish").status, 504);
  EXPECT_EQ(noAnswerReply("finish").body.dump(), R"({"error":"no answer from the register","step":"finish"})");

  // A receipt's close answer: number 3, sign 384472546, time, shift 1,
  // receipt 1, total 225.85, change 74.15.
  const Bytes data = {3, 0, 0, 0, 0x62, 0x4F, 0xE9, 0x16, 0x00, 0x00, 0x00, 0x00, 1, 0, 1, 0,
                      0x39, 0x58, 0, 0, 0, 0, 0, 0, 0xF7, 0x1C, 0, 0, 0, 0, 0, 0};
  Fields fields;
  ASSERT_TRUE(closeFields(CloseKind::kReceipt, data, &fields));
  // Numbers are little-endian. The sign bytes 62 4F E9 16 are 0x16E94F62, 384388962, padded to ten
  // digits as a string. Four zero bytes of time become null. Money is in hundredths over eight
  // bytes: 0x5839 is 22585, so "225.85", and 0x1CF7 is 7415, so "74.15".
  EXPECT_EQ(acceptedReply(fields).body.dump(),
            R"({"document_number":3,"fiscal_sign":"0384388962","time":null,"shift_number":1,)"
            R"("receipt_number":1,"total":"225.85","change":"74.15"})");
  // The length must match exactly: 31 of the 32 bytes are refused, and so are the full 32 when
  // read as a shift's answer.
  EXPECT_FALSE(closeFields(CloseKind::kReceipt, Bytes(data.begin(), data.end() - 1), &fields));
  EXPECT_FALSE(closeFields(CloseKind::kShift, data, &fields));
}

}  // namespace
