/*
 * Checks a parsed JSON body against a static description and finds the description that belongs to
 * a method and path. Small builder functions fill the Member records, these make up the Shape
 * constants, and the endpoint table points to the shapes. matchesShape enters matchesAt, which
 * hands each present member to memberMatches, and that goes back into matchesAt for nested objects
 * and list items, carrying the place reached along as text. The walk stops at the first fault and
 * writes it to the caller's ShapeFault.
 */
#include "apps/frserve/schema.h"

#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// As a maximum, 0 switches the whole length check off in memberMatches, so a minimum given with it
// has no effect.
constexpr int64_t kAnyLength = 0;
// Serves as the open upper end of a range and as the guard in fitsInteger against unsigned values
// that int64_t cannot hold.
constexpr int64_t kMaxInteger = std::numeric_limits<int64_t>::max();

Member text(const char* name, bool required, int64_t minLength = 0, int64_t maxLength = kAnyLength) {
  return {name, MemberType::kString, required, minLength, maxLength, nullptr, {}, ""};
}

// The choices alone decide which strings pass; the length is not looked at.
Member oneOf(const char* name, bool required, std::vector<const char*> choices) {
  return {name, MemberType::kString, required, 0, kAnyLength, nullptr, std::move(choices), ""};
}

Member integer(const char* name, bool required, int64_t min, int64_t max) {
  return {name, MemberType::kInteger, required, min, max, nullptr, {}, ""};
}

// An optional member whose range applies to the number form only. A string of any content passes
// here and is left to the value parsers.
Member textOrInteger(const char* name, int64_t min, int64_t max, const char* mismatch) {
  return {name, MemberType::kStringOrInteger, false, min, max, nullptr, {}, mismatch};
}

// Keeps only the pointer, so the shape must live as long as the member; the shapes used here are
// constants of this file.
Member object(const char* name, bool required, const Shape* shape) {
  return {name, MemberType::kObject, required, 0, 0, shape, {}, ""};
}

// A required list without an upper limit. With minItems 0 an empty list passes, but leaving the
// member out or giving null is still refused.
Member list(const char* name, const Shape* shape, int64_t minItems, const char* mismatch) {
  return {name, MemberType::kArray, true, minItems, 0, shape, {}, mismatch};
}

Member boolean(const char* name) { return {name, MemberType::kBoolean, false, 0, 0, nullptr, {}, ""}; }

// "id" makes a document request idempotent (apps/frserve/journal.h).
Member documentId() { return text("id", false, 1, 128); }

// The operator of one request, instead of the service's cashier.
std::vector<Member> withOperator(std::vector<Member> members) {
  // Each of the two is optional by itself, and nothing here ties them together: a body with only
  // one of them passes the shape.
  members.push_back(integer("cashier", false, 1, 20));
  members.push_back(integer("password", false, 0, 0xFFFFFFFFll));
  return members;
}

// A document: its id, its operator, and whether the answer is waited for.
std::vector<Member> document(std::vector<Member> members) {
  // The order of members is the order of checking. With "id" in front, a body whose id and amount
  // are both of the wrong type is refused for its id.
  members.insert(members.begin(), documentId());
  members.push_back(boolean("wait"));
  return withOperator(std::move(members));
}

// With no members in the shape, {} is the only object that matches; even a null member is refused
// as unknown.
const Shape kNothing{"body", {}};
const Shape kOperator{"body", withOperator({})};
// "price" takes a string only, so the number 1 is refused where "1" passes. "discount" takes two
// forms: a whole number is a record and must be 1 to 20, a string is an amount and is not read
// here.
const Shape kPosition{"position",
                      {text("name", true), text("price", true),
                       textOrInteger("quantity", 1, kMaxInteger,
                                     "\"quantity\" must be a string such as \"1.250\" or a whole number above 0"),
                       text("unit", false), text("code", false), integer("section", false, 1, 20),
                       integer("tax", false, 1, 5),
                       textOrInteger("discount", 1, 20,
                                     "\"discount\" must be a discount record 1 to 20 or an amount such as \"10.00\"")}};
// Both members are optional, so an empty object passes too.
const Shape kPayments{"payments", {text("cash", false), text("card", false)}};
const Shape kReceipt{"receipt",
                     document({oneOf("type", true, {"sale", "purchase", "sale-return", "purchase-return"}),
                               list("items", &kPosition, 1, "\"items\" must be a list of at least one position"),
                               object("payments", false, &kPayments)})};
const Shape kCash{"cash", document({text("amount", true)})};
const Shape kShift{"shift", document({})};
const Shape kTaxRate{"tax",
                     {integer("index", true, 1, 5), text("rate", true),
                      oneOf("mode", false, {"whole", "included", "added"}), text("name", true)}};
// "taxes" must be present but may be an empty list.
const Shape kFiscalization{"fiscalization",
                           document({text("inn", true), text("reg_number", true), text("user", true),
                                     text("place", true), text("address", true),
                                     list("taxes", &kTaxRate, 0, "\"taxes\" must be a list of tax rates")})};
const Shape kPeriod{"period", withOperator({text("from", true), text("to", true)})};
// Each number is held to its own range; the shape does not compare the two.
const Shape kShiftRange{"shift range",
                        withOperator({integer("first", true, 1, 65535), integer("last", true, 1, 65535)})};
const Shape kTape{"tape", withOperator({integer("from", false, 1, 0xFFFFFFFFll)})};
// Equal limits demand exactly 10 bytes. Whether they are digits is not checked here.
const Shape kFactoryNumber{"factory number", withOperator({text("factory_number", true, 10, 10)})};
const Shape kClock{"clock", withOperator({text("time", true)})};
// "password" already belongs to the operator that withOperator adds, so the value for the record
// needs a name of its own. Unlike "password" it may not be 0.
const Shape kCashierRecord{"cashier", withOperator({text("name", false), integer("permissions", false, 0, 0xFFFF),
                                                    integer("new_password", false, 1, 0xFFFFFFFFll)})};
const Shape kSectionRecord{"section", withOperator({text("name", false)})};
const Shape kDiscountRecord{"discount", withOperator({text("name", false), text("percent", false),
                                                      text("amount", false)})};
const Shape kPrinterSetting{"printer setting", withOperator({integer("width", true, 0, 255)})};
// Built without withOperator or document, so "cashier", "password", "id" and "wait" are unknown
// members here.
const Shape kPrintText{"text",
                       {text("text", true), oneOf("align", false, {"left", "center", "right"}),
                        integer("font", false, 0, 3), integer("spacing", false, 0, 5), boolean("bold"),
                        boolean("inverse"), boolean("double"), boolean("cut")}};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// "a", "b" or "c".
std::string alternatives(const std::vector<std::string>& names, const char* last) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name gets the word, the ones between get a comma: four names with "or" give "a, b,
    // c or d", and a single name stands alone.
    if (i > 0) out += i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    out += names[i];
  }
  return out;
}

bool fitsInteger(const Json& value, int64_t min, int64_t max) {
  // Goes by the JSON number's kind, not its value: 1.0 is parsed as a floating-point number and is
  // refused even where 1 is allowed.
  if (!value.is_number_integer()) return false;
  // Must come before the conversion below: 18446744073709551615 is held as unsigned and would
  // become -1 as int64_t.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(kMaxInteger)) return false;
  const int64_t n = value.get<int64_t>();
  return n >= min && n <= max;
}

// Declared ahead because memberMatches and matchesAt call each other.
bool matchesAt(const Json& body, const Shape& shape, const std::string& where, ShapeFault* fault);

// A refusal of one member: its message, after where it sits.
bool refuse(const std::string& where, const std::string& message, ShapeFault* fault) {
  // Returning false lets a caller record the fault and leave in one return statement.
  fault->message = where.empty() ? message : where + ": " + message;
  return false;
}

// Judges one value that is present and not null; matchesAt has dealt with absent and null ones.
// `where` is the place of the enclosing object, empty at the top level.
bool memberMatches(const Member& m, const Json& value, const std::string& where, ShapeFault* fault) {
  const std::string name = quoted(m.name);
  // The table's own text, when it has one, replaces the built message. It stands only for a fault
  // of this member itself; faults deeper inside a list or object keep their own messages. The
  // pointer is read without a null test, so a Member must have at least "" here.
  auto mismatch = [&](const std::string& built) { return refuse(where, *m.mismatch ? m.mismatch : built, fault); };
  switch (m.type) {
    case MemberType::kString: {
      if (!value.is_string()) return mismatch(name + " must be a string");
      const std::string& s = value.get_ref<const std::string&>();
      // size() counts bytes, not letters: an id of 65 Cyrillic letters is 130 bytes in UTF-8 and
      // exceeds the limit of 128.
      if (m.max > 0 && (static_cast<int64_t>(s.size()) < m.min || static_cast<int64_t>(s.size()) > m.max)) {
        return mismatch(name + " must have " + std::to_string(m.min) + " to " + std::to_string(m.max) +
                        " characters");
      }
      if (m.choices.empty()) return true;
      std::vector<std::string> names;
      for (const char* choice : m.choices) {
        if (s == choice) return true;
        // Collects the choices passed over, so that after the loop the message can list them all.
        names.push_back(choice);
      }
      return mismatch(name + " is " + alternatives(names, "or") + ", not \"" + s + "\"");
    }
    case MemberType::kInteger:
      if (fitsInteger(value, m.min, m.max)) return true;
      return mismatch(name + " must be a whole number from " + std::to_string(m.min) + " to " + std::to_string(m.max));
    case MemberType::kStringOrInteger:
      if (value.is_string() || fitsInteger(value, m.min, m.max)) return true;
      return mismatch(name + " must be a string or a whole number from " + std::to_string(m.min) + " to " +
                      std::to_string(m.max));
    case MemberType::kObject: {
      if (!value.is_object()) {
        // The names come from the nested shape, so the message follows it when members are added:
        // for payments it reads "cash" and "card".
        std::vector<std::string> names;
        for (const Member& inner : m.shape->members) names.push_back(quoted(inner.name));
        return mismatch(name + " must be an object with " + alternatives(names, "and"));
      }
      // The member's name joins the place, so an unknown "qr" in payments is reported as
      // "payments": unknown member "qr".
      return matchesAt(value, *m.shape, where.empty() ? name : where + ": " + name, fault);
    }
    case MemberType::kArray: {
      if (!value.is_array() || static_cast<int64_t>(value.size()) < m.min ||
          (m.max > 0 && static_cast<int64_t>(value.size()) > m.max)) {
        return mismatch(name + " must be a list of " + m.shape->name);
      }
      for (size_t i = 0; i < value.size(); ++i) {
        // Items are counted from 1 and called by their shape's name, not the list's: the second
        // entry of "items" is "position 2".
        const std::string item = (where.empty() ? "" : where + ": ") + m.shape->name + " " + std::to_string(i + 1);
        // A null item is refused here as well; null counts as absent only for a member.
        if (!value[i].is_object()) return refuse(item, "is not an object", fault);
        if (!matchesAt(value[i], *m.shape, item, fault)) return false;
      }
      return true;
    }
    case MemberType::kBoolean:
      if (value.is_boolean()) return true;
      return mismatch(name + " must be true or false");
  }
  // Every case above returns, so this is reached only by a type outside the enum, which is then
  // refused without a message.
  return false;
}

// Two passes over one object: first its keys against the shape, then the shape's members against
// the object. A nested object is entered only in the second pass, so an unknown member at this
// level is reported before any fault inside its items. The fault is left untouched when everything
// matches.
bool matchesAt(const Json& body, const Shape& shape, const std::string& where, ShapeFault* fault) {
  // Unknown members first: a misspelt member is the likelier fault than
  // the missing one it was meant to be.
  for (const auto& [key, value] : body.items()) {
    bool known = false;
    for (const Member& m : shape.members) known = known || key == m.name;
    if (!known) {
      // The bare key goes here, without its place, which only the message tells.
      fault->unknownMember = key;
      return refuse(where, "unknown member \"" + key + "\"", fault);
    }
  }
  for (const Member& m : shape.members) {
    const auto it = body.find(m.name);
    // A required member given as null is therefore reported as missing, not as one of the wrong
    // type.
    if (it == body.end() || it->is_null()) {
      if (m.required) return refuse(where, quoted(m.name) + " is missing", fault);
      continue;
    }
    if (!memberMatches(m, *it, where, fault)) return false;
  }
  return true;
}

}  // namespace

const std::vector<Endpoint>& apiEndpoints() {
  // Built once, on the first call, and never changed, so the pointers findEndpoint hands out stay
  // valid while the program runs.
  static const std::vector<Endpoint> endpoints = {
      {"GET", "/api/status", nullptr, "Status", false, "the register's short and full status, and its line"},
      {"GET", "/api/identity", nullptr, "Identity", false, "model, factory number, firmware, registration"},
      {"GET", "/api/counters/shift", nullptr, "ShiftCounters", false, "the current shift's counters"},
      {"GET", "/api/counters/registration", nullptr, "ShiftCounters", false, "the counters since the registration"},
      {"GET", "/api/counters/gross", nullptr, "GrossTotals", false, "the gross totals"},
      {"GET", "/api/counters/sections", nullptr, "SectionTotals", false, "the sums of each section"},
      {"GET", "/api/factory-number", nullptr, "FactoryNumber", false, "the factory number (empty: not set)"},
      {"POST", "/api/factory-number", &kFactoryNumber, "FactoryNumber", false, "sets the factory number, once"},
      {"GET", "/api/clock", nullptr, "Clock", false, "the register's clock"},
      {"POST", "/api/clock", &kClock, "Clock", false, "sets the register's clock"},
      {"GET", "/api/tables/cashiers/", nullptr, "Cashier", false, "a cashier record 1 to 20 (never its password)"},
      {"POST", "/api/tables/cashiers/", &kCashierRecord, "Cashier", false, "changes a cashier record"},
      {"GET", "/api/tables/sections/", nullptr, "Section", false, "a section (department) record 1 to 20"},
      {"POST", "/api/tables/sections/", &kSectionRecord, "Section", false, "changes a section record"},
      {"GET", "/api/tables/discounts/", nullptr, "Discount", false, "a discount record 1 to 20"},
      {"POST", "/api/tables/discounts/", &kDiscountRecord, "Discount", false, "changes a discount record"},
      {"GET", "/api/printer", nullptr, "PrinterSetting", false, "the printer setting (the paper width)"},
      {"POST", "/api/printer", &kPrinterSetting, "PrinterSetting", false, "sets the paper width"},
      {"GET", "/api/printer/status", nullptr, "PrinterStatus", false, "asks the printer for its state"},
      {"GET", "/api/document", nullptr, "DocumentState", false, "the document in progress"},
      {"POST", "/api/document/cancel", &kNothing, "Empty", false, "cancels the document in progress"},
      {"POST", "/api/print", &kPrintText, "Empty", false, "prints a text (not a fiscal document)"},
      {"POST", "/api/receipts", &kReceipt, "Receipt", true, "a receipt"},
      {"POST", "/api/fiscalization", &kFiscalization, "Document", true, "the registration"},
      {"POST", "/api/shift/open", &kShift, "ShiftDocument", true, "opens the shift"},
      {"POST", "/api/shift/close", &kShift, "ShiftClose", true, "closes the shift; answers its counters"},
      {"POST", "/api/cash/in", &kCash, "CashDocument", true, "a cash deposit"},
      {"POST", "/api/cash/out", &kCash, "CashDocument", true, "a cash withdrawal"},
      {"POST", "/api/reports/x", &kOperator, "XReport", false, "the X-report; answers the shift's counters"},
      {"POST", "/api/reports/since-registration", &kOperator, "Empty", false, "the report since the registration"},
      {"POST", "/api/reports/gross", &kOperator, "Empty", false, "the gross totals report"},
      {"POST", "/api/reports/departments", &kOperator, "Empty", false, "the sections report"},
      {"POST", "/api/reports/period", &kPeriod, "Empty", false, "the report of the shifts closed in a period"},
      {"POST", "/api/reports/shifts", &kShiftRange, "Empty", false, "the report of a range of shifts"},
      {"POST", "/api/tape", &kTape, "Empty", false, "the shift's control tape"},
      {"POST", "/api/copies/", &kOperator, "Empty", false, "a copy of a document by its number"},
      {"GET", "/api/requests/", nullptr, "RequestState", false, "a document request by its id, from the journal"},
      {"GET", "/api/registers", nullptr, "Registers", false, "the service's registers"},
  };
  return endpoints;
}

// *segment is written only when an entry ending in '/' matches; otherwise it keeps what the caller
// had in it. A null segment is allowed for callers that need only the entry.
const Endpoint* findEndpoint(const std::string& method, const std::string& path, std::string* segment) {
  for (const Endpoint& e : apiEndpoints()) {
    const std::string known = e.path;
    if (method != e.method) continue;
    if (known.back() != '/') {
      if (path == known) return &e;
      continue;
    }
    // The segment must be non-empty and hold no further '/': "/api/copies/12" gives "12", while
    // "/api/copies/" and "/api/copies/12/3" match nothing. Its content is not checked, so
    // "/api/copies/x" matches too.
    if (path.size() > known.size() && path.compare(0, known.size(), known) == 0 &&
        path.find('/', known.size()) == std::string::npos) {
      if (segment) *segment = path.substr(known.size());
      return &e;
    }
  }
  return nullptr;
}

const Shape* bodyShapeOf(const std::string& path) {
  // Looks among the POST entries only, so a path served just by GET gives null.
  const Endpoint* e = findEndpoint("POST", path, nullptr);
  return e ? e->body : nullptr;
}

bool matchesShape(const nlohmann::ordered_json& body, const Shape& shape, ShapeFault* fault) {
  // matchesAt relies on this test. An empty array has no keys and find() on it yields end(), so
  // without it [] would pass any shape that has no required member.
  if (!body.is_object()) {
    fault->message = "the body is not a JSON object";
    return false;
  }
  return matchesAt(body, shape, "", fault);
}
