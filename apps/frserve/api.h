// The JSON side of frserve: what each request body may hold, turned into the
// host line's requests (every check made before anything is sent), and the
// register's answers shaped into HTTP replies.
//
// Bodies (all fields are JSON strings unless said otherwise):
//   every document request: "id" (optional, 1 to 128 characters) makes it
//     idempotent: see apps/frserve/journal.h
//   receipts: "type" sale | purchase | sale-return | purchase-return,
//     "items": [{"name", "price", "quantity" (up to three decimals, default
//     "1"), "unit", "code", "section" (number 1-20), "tax" (number 1-5),
//     "discount" (number: a discount record 1-20; string: money taken off)}],
//     "payments": {"cash", "card"} (both missing: the total in cash)
//   cash in and out: "amount"
//   fiscalization: "inn", "reg_number", "user", "place", "address",
//     "taxes": [{"index" (number), "rate" ("20.00"), "mode" whole |
//     included | added, "name"}]
//   period report: "from", "to" (local "YYYY-MM-DD[ HH:MM:SS]");
//   shift range: "first", "last" (numbers); tape: "from" (a document number)
//
// Replies: 200 with the answer's fields; 400 {"error"} for bad input; 409
// {"code", "name", "message", ...} for a refusal by the register; 504
// {"error", "step"} when the register did not answer. Pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/frhost/output.h"
#include "client/requests.h"

using Json = nlohmann::ordered_json;

struct Reply {
  int status = 200;
  Json body = Json::object();
};

Reply acceptedReply(const Fields& fields);
Reply badInputReply(const std::string& message);
// The code, its name and meaning, then the extra members.
Reply refusalReply(int code, const Json& extra = Json::object());
Reply noAnswerReply(const std::string& step);

// How the finish of a document answers.
enum class CloseKind { kPlain, kShift, kCash, kReceipt };

// One fiscal document: begin, its items, finish. `itemName` is what a
// refusal of an item calls it ("position" for a receipt's).
struct DocumentOrder {
  std::string id;
  Request begin;
  std::vector<Request> items;
  Request finish;
  CloseKind close = CloseKind::kPlain;
  std::string itemName = "item";
};

// The most a request body may hold, and how deep its arrays and objects
// may nest.
constexpr size_t kMaxBodyBytes = 1 << 20;
constexpr int kMaxBodyDepth = 400;

// The body as JSON: an empty body is an empty object. False with a message
// for text that is not one JSON object, or nests deeper than kMaxBodyDepth
// (told from the text before anything of it is parsed).
bool parseBody(const std::string& text, Json* out, std::string* error);
// How deep the arrays and objects of JSON text nest, outside its strings;
// counting stops past `limit` (then the result is limit + 1).
int nestingDepth(const std::string& text, int limit);


bool parseDocumentId(const Json& body, std::string* id, std::string* error);
bool parseReceiptOrder(const Json& body, const Credentials& who, DocumentOrder* out, std::string* error);
bool parseCashOrder(const Json& body, const Credentials& who, bool deposit, DocumentOrder* out, std::string* error);
bool parseFiscalizationOrder(const Json& body, const Credentials& who, DocumentOrder* out, std::string* error);
// Shift open or close: only the id.
bool parseShiftOrder(const Json& body, const Credentials& who, bool open, DocumentOrder* out, std::string* error);

bool parsePeriod(const Json& body, uint32_t* from, uint32_t* to, std::string* error);
bool parseShiftRange(const Json& body, uint16_t* first, uint16_t* last, std::string* error);
// 0 when the body names no document.
bool parseTapeStart(const Json& body, uint32_t* from, std::string* error);
// A document number in a path: "1" to "4294967295".
bool parseDocumentNumber(const std::string& text, uint32_t* out);

// The fields of a finish answer of the kind; false when the data is not
// its layout.
bool closeFields(CloseKind kind, const Bytes& data, Fields* out);
