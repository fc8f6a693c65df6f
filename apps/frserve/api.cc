/*
 * Turns JSON bodies into register requests, and results into HTTP status codes with JSON.
 * parseBody() goes first: it bounds the nesting and ensures an object in which the other parsers
 * look up members. The order parsers build the begin, item and finish requests in full before they
 * return true, and set the close kind by which closeFields() later picks the decoder for the
 * closing data. Nothing here talks to the register; body parsers report bad input as false with a
 * message in *error.
 */
#include "apps/frserve/api.h"

#include <algorithm>

#include "apps/frhost/describe.h"
#include "apps/frhost/fields_json.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/value_text.h"

namespace {

// A member that must be a string when present; false with a message when
// it is another type. *present tells whether it was there.
bool optionalString(const Json& object, const char* key, std::string* out, bool* present, std::string* error) {
  *present = false;
  const auto it = object.find(key);
  // A null counts as missing. In both cases *out keeps what it held, so a caller's default
  // survives.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) {
    *error = std::string("\"") + key + "\" must be a string";
    return false;
  }
  *out = it->get<std::string>();
  *present = true;
  return true;
}

bool requiredString(const Json& object, const char* key, std::string* out, std::string* error) {
  bool present = false;
  if (!optionalString(object, key, out, &present, error)) return false;
  if (present) return true;
  *error = std::string("\"") + key + "\" is missing";
  return false;
}

// A whole number member within min..max; *present as above.
bool optionalNumber(const Json& object, const char* key, int64_t min, int64_t max, int64_t* out, bool* present,
                    std::string* error) {
  *present = false;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // A number written with a fraction, even 5.0, is not an integer to the JSON library. One from
  // 2^63 up turns negative in the conversion to int64_t, and as every call here has a minimum of
  // 1, it is refused as too small.
  if (!it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max) {
    *error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
             std::to_string(max);
    return false;
  }
  *out = it->get<int64_t>();
  *present = true;
  return true;
}

// The amount must be a JSON string: "12.34" is read, a bare 12.34 is refused. A missing optional
// amount returns true and leaves *out as it was.
bool money(const Json& object, const char* key, bool required, Decimal* out, std::string* error) {
  std::string text;
  bool present = false;
  if (!optionalString(object, key, &text, &present, error)) return false;
  if (!present) {
    if (required) *error = std::string("\"") + key + "\" is missing";
    return !required;
  }
  if (parseMoney(text, out, error)) return true;
  *error = std::string("\"") + key + "\": " + *error;
  return false;
}

bool parsePositionJson(const Json& item, Position* p, std::string* error) {
  if (!item.is_object()) {
    *error = "is not an object";
    return false;
  }
  bool present = false;
  int64_t n = 0;
  std::string text;
  if (!requiredString(item, "name", &p->name, error) || !money(item, "price", true, &p->price, error)) return false;
  const auto quantity = item.find("quantity");
  // A positive JSON integer is turned into text and takes the same path as a string: 3 becomes "3"
  // for parseQuantity(). Zero, negative numbers and a bare 1.5 fall to the string branch, which
  // refuses them, while a missing or null quantity leaves p->quantity at its default.
  if (quantity != item.end() && quantity->is_number_integer() && quantity->get<int64_t>() > 0) {
    text = std::to_string(quantity->get<int64_t>());
    present = true;
  } else if (!optionalString(item, "quantity", &text, &present, error)) {
    *error = "\"quantity\" must be a string such as \"1.250\"";
    return false;
  }
  if (present && !parseQuantity(text, &p->quantity, error)) {
    *error = "\"quantity\": " + *error;
    return false;
  }
  if (!optionalString(item, "unit", &p->unit, &present, error) ||
      !optionalString(item, "code", &p->productCode, &present, error)) {
    return false;
  }
  if (!optionalNumber(item, "section", 1, 20, &n, &present, error)) return false;
  if (present) p->section = static_cast<int>(n);
  if (!optionalNumber(item, "tax", 1, 5, &n, &present, error)) return false;
  if (present) p->taxIndex = static_cast<int>(n);
  const auto discount = item.find("discount");
  // The JSON type picks the meaning: the string "10.00" is an amount, the integer 10 is discount
  // record 10. A string returns at once, so a position gets one kind or the other.
  if (discount != item.end() && discount->is_string()) return money(item, "discount", true, &p->discountAmount, error);
  if (!optionalNumber(item, "discount", 1, 20, &n, &present, error)) {
    *error = "\"discount\" must be a discount record 1 to 20 or an amount such as \"10.00\"";
    return false;
  }
  if (present) p->discount = static_cast<int>(n);
  return true;
}

bool receiptType(const std::string& text, ReceiptType* out) {
  static const std::pair<const char*, ReceiptType> kTypes[] = {{"sale", ReceiptType::kSale},
                                                               {"purchase", ReceiptType::kPurchase},
                                                               {"sale-return", ReceiptType::kSaleReturn},
                                                               {"purchase-return", ReceiptType::kPurchaseReturn}};
  for (const auto& [name, type] : kTypes) {
    if (text == name) {
      *out = type;
      return true;
    }
  }
  return false;
}

bool taxRateJson(const Json& entry, TaxRateEntry* out, std::string* error) {
  if (!entry.is_object()) {
    *error = "is not an object";
    return false;
  }
  int64_t index = 0;
  bool present = false;
  if (!optionalNumber(entry, "index", 1, 5, &index, &present, error)) return false;
  if (!present) {
    *error = "\"index\" is missing";
    return false;
  }
  out->index = static_cast<int>(index);
  std::string mode = "included";
  // The rate is a string read by the same parser as prices. mode still holds its default here, so
  // leaving the member out gives kIncluded.
  if (!money(entry, "rate", true, &out->rate, error) || !requiredString(entry, "name", &out->name, error) ||
      !optionalString(entry, "mode", &mode, &present, error)) {
    return false;
  }
  if (mode == "whole") {
    out->mode = TaxMode::kWhole;
  } else if (mode == "included") {
    out->mode = TaxMode::kIncluded;
  } else if (mode == "added") {
    out->mode = TaxMode::kAdded;
  } else {
    *error = "\"mode\" is whole, included or added, not \"" + mode + "\"";
    return false;
  }
  return true;
}

bool localTime(const Json& body, const char* key, uint32_t* out, std::string* error) {
  std::string text;
  if (!requiredString(body, key, &text, error)) return false;
  if (parseLocalTime(text, out)) return true;
  *error = std::string("\"") + key + "\" is not a local time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"";
  return false;
}

}  // namespace

Reply acceptedReply(const Fields& fields) { return {200, fieldsJson(fields)}; }

Reply badInputReply(const std::string& message) { return {400, {{"error", message}}}; }

Reply refusalReply(int code, const Json& extra) {
  Json body = {{"code", code}, {"name", result::name(code)}, {"message", result::meaning(code)}};
  // Members of extra go in last and replace code, name or message if they bear the same key. A
  // null extra adds nothing.
  for (const auto& [key, value] : extra.items()) body[key] = value;
  return {409, body};
}

Reply noAnswerReply(const std::string& step) { return {504, {{"error", "no answer from the register"}, {"step", step}}}; }

// Counts brackets in the raw text in one pass, without recursion, so deep input costs no stack.
// For {"a":[1,"[["]} it gives 2, as brackets inside strings do not count. Whether the kinds of
// brackets match is left to the parser.
int nestingDepth(const std::string& text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string, while a quote after a doubled backslash does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stops at the first level too many: with a limit of 2, [[[ returns 3 whatever follows.
      if (deepest > limit) return limit + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for depth > 0 keeps stray closing brackets from taking the count below zero,
      // which would hide later levels.
      --depth;
    }
  }
  return deepest;
}

bool parseBody(const std::string& text, Json* out, std::string* error) {
  // A blank body stands for an empty object, so a shift can be opened without sending any JSON.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    *out = Json::object();
    return true;
  }
  // nlohmann's parser keeps every level it opens, and dump() recurses into
  // each: the depth is bounded before either sees the text.
  if (nestingDepth(text, kMaxBodyDepth) > kMaxBodyDepth) {
    *error = "the body nests deeper than " + std::to_string(kMaxBodyDepth) + " levels";
    return false;
  }
  *out = Json::parse(text, nullptr, false);
  // With exceptions switched off, a syntax error yields a discarded value, which is not an object
  // either; arrays and bare values fail the same test. *out is of use only after true.
  if (out->is_object()) return true;
  *error = out->is_discarded() ? "the body is not JSON" : "the body is not a JSON object";
  return false;
}

bool parseDocumentId(const Json& body, std::string* id, std::string* error) {
  bool present = false;
  // An empty id afterwards means that none was given, since an explicit "" is refused below.
  id->clear();
  if (!optionalString(body, "id", id, &present, error)) return false;
  if (present && (id->empty() || id->size() > 128)) {
    *error = "\"id\" must have 1 to 128 characters";
    return false;
  }
  return true;
}

// On false *out may already hold a new id and some items, so it must not be used; begin, finish
// and close are set only when everything has passed.
bool parseReceiptOrder(const Json& body, const Credentials& who, DocumentOrder* out, std::string* error) {
  std::string typeText;
  ReceiptType type = ReceiptType::kSale;
  if (!parseDocumentId(body, &out->id, error) || !requiredString(body, "type", &typeText, error)) return false;
  if (!receiptType(typeText, &type)) {
    *error = "\"type\" is sale, purchase, sale-return or purchase-return, not \"" + typeText + "\"";
    return false;
  }
  const auto items = body.find("items");
  if (items == body.end() || !items->is_array() || items->empty()) {
    *error = "\"items\" must be a list of at least one position";
    return false;
  }
  out->items.clear();
  // Each position is built into its request here, so an error in the last one refuses the whole
  // receipt. Messages count from 1: items[0] is "position 1".
  for (size_t i = 0; i < items->size(); ++i) {
    Position position;
    const std::string which = "position " + std::to_string(i + 1) + ": ";
    if (!parsePositionJson((*items)[i], &position, error)) {
      *error = which + *error;
      return false;
    }
    const Built item = positionRequest(position);
    if (!item.ok()) {
      *error = which + item.error;
      return false;
    }
    out->items.push_back(item.request);
  }
  // Without payments both amounts stay at their defaults, and finishReceiptRequest() decides what
  // to make of them.
  Decimal cash, card;
  const auto payments = body.find("payments");
  if (payments != body.end() && !payments->is_null()) {
    if (!payments->is_object()) {
      *error = "\"payments\" must be an object with \"cash\" and \"card\"";
      return false;
    }
    if (!money(*payments, "cash", false, &cash, error) || !money(*payments, "card", false, &card, error)) return false;
  }
  const Built finish = finishReceiptRequest(cash, card);
  const Built begin = beginReceiptRequest(who, type);
  if (!finish.ok() || !begin.ok()) {
    *error = finish.ok() ? begin.error : finish.error;
    return false;
  }
  out->begin = begin.request;
  out->finish = finish.request;
  out->close = CloseKind::kReceipt;
  out->itemName = "position";
  return true;
}

// deposit picks the begin and finish commands together, and the two must stay a pair. A cash
// document has no items, so any left in *out are cleared.
bool parseCashOrder(const Json& body, const Credentials& who, bool deposit, DocumentOrder* out, std::string* error) {
  Decimal amount;
  if (!parseDocumentId(body, &out->id, error) || !money(body, "amount", true, &amount, error)) return false;
  const Built finish = finishCashRequest(deposit ? command::kFinishCashIn : command::kFinishCashOut, amount);
  const Built begin = beginDocumentRequest(deposit ? command::kBeginCashIn : command::kBeginCashOut, who);
  if (!finish.ok() || !begin.ok()) {
    *error = finish.ok() ? begin.error : finish.error;
    return false;
  }
  out->begin = begin.request;
  out->items.clear();
  out->finish = finish.request;
  out->close = CloseKind::kCash;
  return true;
}

bool parseFiscalizationOrder(const Json& body, const Credentials& who, DocumentOrder* out, std::string* error) {
  Registration r;
  if (!parseDocumentId(body, &out->id, error) || !requiredString(body, "inn", &r.inn, error) ||
      !requiredString(body, "reg_number", &r.registrationNumber, error) ||
      !requiredString(body, "user", &r.user, error) || !requiredString(body, "place", &r.place, error) ||
      !requiredString(body, "address", &r.address, error)) {
    return false;
  }
  // Unlike a receipt's items, the list may be empty at this point; registrationRequests() has the
  // last word through ok().
  const auto taxes = body.find("taxes");
  if (taxes == body.end() || !taxes->is_array()) {
    *error = "\"taxes\" must be a list of tax rates";
    return false;
  }
  for (size_t i = 0; i < taxes->size(); ++i) {
    TaxRateEntry rate;
    if (!taxRateJson((*taxes)[i], &rate, error)) {
      *error = "tax " + std::to_string(i + 1) + ": " + *error;
      return false;
    }
    r.taxRates.push_back(rate);
  }
  const RegistrationRequests requests = registrationRequests(r);
  if (!requests.ok()) {
    *error = requests.error;
    return false;
  }
  const Built begin = beginDocumentRequest(command::kBeginFiscalization, who);
  if (!begin.ok()) {
    *error = begin.error;
    return false;
  }
  out->begin = begin.request;
  out->items = requests.items;
  out->finish = requests.finish;
  out->close = CloseKind::kPlain;
  return true;
}

// Opening and closing differ here only in their commands: neither has items, and both end with the
// layout of CloseKind::kShift.
bool parseShiftOrder(const Json& body, const Credentials& who, bool open, DocumentOrder* out, std::string* error) {
  if (!parseDocumentId(body, &out->id, error)) return false;
  const Built begin = beginDocumentRequest(open ? command::kBeginShiftOpen : command::kBeginShiftClose, who);
  if (!begin.ok()) {
    *error = begin.error;
    return false;
  }
  out->begin = begin.request;
  out->items.clear();
  out->finish = finishDocumentRequest(open ? command::kFinishShiftOpen : command::kFinishShiftClose);
  out->close = CloseKind::kShift;
  return true;
}

bool parsePeriod(const Json& body, uint32_t* from, uint32_t* to, std::string* error) {
  // Stops at the first bad member, so *from may be written although the result is false.
  return localTime(body, "from", from, error) && localTime(body, "to", to, error);
}

bool parseShiftRange(const Json& body, uint16_t* first, uint16_t* last, std::string* error) {
  int64_t a = 0, b = 0;
  bool haveFirst = false, haveLast = false;
  if (!optionalNumber(body, "first", 1, 65535, &a, &haveFirst, error) ||
      !optionalNumber(body, "last", 1, 65535, &b, &haveLast, error)) {
    return false;
  }
  // Names the first one missing: "first" when neither is given, "last" when only first is. The
  // outputs are written after this test, and the limits above make the casts exact.
  if (!haveFirst || !haveLast) {
    *error = std::string("\"") + (haveFirst ? "last" : "first") + "\" is missing";
    return false;
  }
  *first = static_cast<uint16_t>(a);
  *last = static_cast<uint16_t>(b);
  return true;
}

bool parseTapeStart(const Json& body, uint32_t* from, std::string* error) {
  int64_t n = 0;
  bool present = false;
  // A body cannot give 0 itself, as the least accepted value is 1, so *from = 0 means that the
  // member was left out.
  if (!optionalNumber(body, "from", 1, 0xFFFFFFFFll, &n, &present, error)) return false;
  *from = present ? static_cast<uint32_t>(n) : 0;
  return true;
}

bool parseDocumentNumber(const std::string& text, uint32_t* out) {
  uint64_t n = 0;
  // The upper limit is the largest uint32_t, so the cast below loses nothing: 4294967295 passes,
  // 4294967296 does not.
  if (!parseNumber(text, 1, 0xFFFFFFFFull, &n)) return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

// kind must be that of the order whose closing answer gave the data, since each layout has its own
// decoder. *out is written only after a successful decode.
bool closeFields(CloseKind kind, const Bytes& data, Fields* out) {
  switch (kind) {
    case CloseKind::kPlain: {
      DocumentClose d;
      if (!decodeDocumentClose(data, &d)) return false;
      *out = documentCloseFields(d);
      return true;
    }
    case CloseKind::kShift: {
      ShiftDocumentClose d;
      if (!decodeShiftDocumentClose(data, &d)) return false;
      *out = shiftDocumentCloseFields(d);
      return true;
    }
    case CloseKind::kCash: {
      CashDocumentClose d;
      if (!decodeCashDocumentClose(data, &d)) return false;
      *out = cashDocumentCloseFields(d);
      return true;
    }
    case CloseKind::kReceipt: {
      ReceiptClose d;
      if (!decodeReceiptClose(data, &d)) return false;
      *out = receiptCloseFields(d);
      return true;
    }
  }
  // Reached only by a value outside the enumerators; without a default label, a compiler can warn
  // when a new kind has no case.
  return false;
}
