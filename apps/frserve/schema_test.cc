/*
 * Runs the shape check on a table of JSON bodies and then checks the endpoint table itself. Each
 * body goes the way a request's body would: the path picks the shape, the text is parsed, and
 * matchesShape fills a ShapeFault. The messages are compared in full, so a change of wording, of
 * member order or of a limit in the shapes can show up here.
 */
#include "apps/frserve/schema.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Json = nlohmann::ordered_json;

// One body sent to one path and the fault it must give. Since checking stops at the first fault, a
// row can expect only one.
struct Case {
  // Looked up as a POST path, so one that takes a segment is given with it, such as
  // "/api/tables/cashiers/3".
  const char* path;
  const char* body;
  // The whole message, with the place in front when the fault lies inside a list item or nested
  // object.
  const char* message;  // empty: the body matches
  // The bare member name; empty for a match and for every other kind of fault.
  const char* unknown;
};

TEST(FrserveSchemaTest, EveryEndpointTakesExactlyTheMembersItDocuments) {
  // Several rows sit right at an edge. "tax": 1.0 is refused although its value is in range,
  // because it is not a JSON integer. "card": null passes as absent. 18446744073709551615 tests a
  // number too large for int64_t, and 4294967295 is the largest password taken. "012345678" has 9
  // characters where exactly 10 are wanted. The body with "paymnets" has valid items, so only the
  // unknown key can refuse it, while the one with "itemz" also lacks "items" and shows which of
  // the two faults is told.
  const Case cases[] = {
      {"/api/receipts", R"({"id": "r", "type": "sale", "items": [{"name": "a", "price": "1", "quantity": 2,
          "unit": "kg", "code": "4601", "section": 20, "tax": 5, "discount": "1.00"}],
          "payments": {"cash": "1", "card": null}})", "", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "qty": "3"}]})",
       "position 1: unknown member \"qty\"", "qty"},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "paymnets": {"cash": "1"}})",
       "unknown member \"paymnets\"", "paymnets"},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "discount_amount": "1"}]})",
       "position 1: unknown member \"discount_amount\"", "discount_amount"},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "payments": {"qr": "1"}})",
       "\"payments\": unknown member \"qr\"", "qr"},
      // An unknown member is named before a missing one it may stand for.
      {"/api/receipts", R"({"type": "sale", "itemz": []})", "unknown member \"itemz\"", "itemz"},
      {"/api/receipts", R"({"type": "sale"})", "\"items\" is missing", ""},
      {"/api/receipts", R"({"type": "gift", "items": [{"name": "a", "price": "1"}]})",
       "\"type\" is sale, purchase, sale-return or purchase-return, not \"gift\"", ""},
      {"/api/receipts", R"({"type": "sale", "items": []})", "\"items\" must be a list of at least one position", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"}, 5]})",
       "position 2: is not an object", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": 1}]})",
       "position 1: \"price\" must be a string", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "section": 21}]})",
       "position 1: \"section\" must be a whole number from 1 to 20", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "tax": 1.0}]})",
       "position 1: \"tax\" must be a whole number from 1 to 5", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "quantity": 0}]})",
       "position 1: \"quantity\" must be a string such as \"1.250\" or a whole number above 0", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1", "discount": 18446744073709551615}]})",
       "position 1: \"discount\" must be a discount record 1 to 20 or an amount such as \"10.00\"", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "payments": []})",
       "\"payments\" must be an object with \"cash\" and \"card\"", ""},
      {"/api/receipts", R"({"id": "", "type": "sale", "items": [{"name": "a", "price": "1"}]})",
       "\"id\" must have 1 to 128 characters", ""},
      {"/api/cash/in", R"({"amount": "1", "amount_cents": 100})", "unknown member \"amount_cents\"", "amount_cents"},
      {"/api/cash/out", R"({"id": "c", "amount": "1"})", "", ""},
      {"/api/shift/open", R"({"id": "s", "operator": 3})", "unknown member \"operator\"", "operator"},
      {"/api/shift/open", R"({"id": "s", "cashier": 3, "password": 4294967295, "wait": false})", "", ""},
      {"/api/shift/open", R"({"cashier": 21, "password": 1})", "\"cashier\" must be a whole number from 1 to 20", ""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"}], "password": "30"})",
       "\"password\" must be a whole number from 0 to 4294967295", ""},
      {"/api/cash/in", R"({"amount": "1", "wait": "no"})", "\"wait\" must be true or false", ""},
      {"/api/reports/x", R"({"cashier": 1, "password": 1})", "", ""},
      {"/api/factory-number", R"({"factory_number": "012345678"})", "\"factory_number\" must have 10 to 10 characters",
       ""},
      {"/api/clock", R"({"time": "2024-05-01 10:00:00", "zone": "UTC"})", "unknown member \"zone\"", "zone"},
      {"/api/tables/cashiers/3", R"({"name": "Анна", "permissions": 65536})",
       "\"permissions\" must be a whole number from 0 to 65535", ""},
      {"/api/tables/cashiers/3", R"({"password": 5, "new_password": 0})",
       "\"new_password\" must be a whole number from 1 to 4294967295", ""},
      {"/api/tables/discounts/1", R"({"name": "Сезон", "percent": "5.00"})", "", ""},
      {"/api/tables/sections/1", R"({"title": "x"})", "unknown member \"title\"", "title"},
      {"/api/printer", R"({"width": 256})", "\"width\" must be a whole number from 0 to 255", ""},
      {"/api/print", R"({"text": "Спасибо", "align": "center", "bold": true, "cut": 1})",
       "\"cut\" must be true or false", ""},
      {"/api/print", R"({"text": "x", "align": "middle"})", "\"align\" is left, center or right, not \"middle\"",
       ""},
      {"/api/document/cancel", R"({"id": "c"})", "unknown member \"id\"", "id"},
      {"/api/shift/close", "{}", "", ""},
      {"/api/fiscalization", R"({"inn": "1", "reg_number": "2", "user": "u", "place": "p", "address": "a",
          "taxes": [{"index": 1, "rate": "20", "mode": "whole", "name": "n", "code": 1}]})",
       "tax 1: unknown member \"code\"", "code"},
      {"/api/fiscalization", R"({"inn": "1", "reg_number": "2", "user": "u", "place": "p", "address": "a",
          "taxes": [{"index": 1, "rate": "20", "mode": "odd", "name": "n"}]})",
       "tax 1: \"mode\" is whole, included or added, not \"odd\"", ""},
      {"/api/reports/x", R"({"shift": 1})", "unknown member \"shift\"", "shift"},
      {"/api/reports/period", R"({"from": "2024-01-01", "to": "2024-01-02", "till": "x"})",
       "unknown member \"till\"", "till"},
      {"/api/reports/shifts", R"({"first": 1, "last": 65536})", "\"last\" must be a whole number from 1 to 65535", ""},
      {"/api/tape", R"({"from": 4294967295})", "", ""},
      {"/api/tape", R"({"start": 1})", "unknown member \"start\"", "start"},
      {"/api/copies/12", R"({"copies": 2})", "unknown member \"copies\"", "copies"},
  };
  for (const Case& c : cases) {
    const Shape* shape = bodyShapeOf(c.path);
    // An ASSERT, not an EXPECT, because the shape is dereferenced below; a path without one ends
    // the test here.
    ASSERT_NE(shape, nullptr) << c.path;
    const Json body = Json::parse(c.body);
    // A new fault for each row, so nothing from the row before can satisfy the comparisons.
    ShapeFault fault;
    const bool matches = matchesShape(body, *shape, &fault);
    // An empty expected message means the body must match, so !*c.message is the expected result.
    EXPECT_EQ(matches, !*c.message) << c.body;
    // Compared for matching bodies too, which shows that a match leaves the fault empty.
    EXPECT_EQ(fault.message, c.message) << c.body;
    EXPECT_EQ(fault.unknownMember, c.unknown) << c.body;
  }
}

// Guards the table against slips when an endpoint is added: a doubled entry, of which findEndpoint
// would only ever return the first, or a POST without a shape to check its body against.
TEST(FrserveSchemaTest, TheTableNamesEachEndpointOnceAndEveryPostHasAShape) {
  std::set<std::string> seen;
  for (const Endpoint& e : apiEndpoints()) {
    // insert().second is false for a key already there. The method is part of the key because a
    // path such as "/api/clock" is listed for both GET and POST.
    EXPECT_TRUE(seen.insert(std::string(e.method) + " " + e.path).second) << e.path;
    // Works both ways: a POST without a shape fails, and so does a GET that has one.
    EXPECT_EQ(std::string(e.method) == "POST", e.body != nullptr) << e.path;
  }
  EXPECT_EQ(bodyShapeOf("/api/nothing"), nullptr);
  EXPECT_EQ(bodyShapeOf("/api/copies/"), nullptr);  // the number is part of the path
  EXPECT_EQ(bodyShapeOf("/api/status"), nullptr);   // GET only
  ShapeFault fault;
  // An empty array against a shape without required members: only the object test at the start of
  // matchesShape can refuse it.
  EXPECT_FALSE(matchesShape(Json::array(), *bodyShapeOf("/api/tape"), &fault));
}

}  // namespace
