#include "apps/frserve/schema.h"

#include <limits>

namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t kAnyLength = 0;
constexpr int64_t kMaxInteger = std::numeric_limits<int64_t>::max();

Member text(const char* name, bool required, int64_t minLength = 0, int64_t maxLength = kAnyLength) {
  return {name, MemberType::kString, required, minLength, maxLength, nullptr, {}, ""};
}

Member oneOf(const char* name, bool required, std::vector<const char*> choices) {
  return {name, MemberType::kString, required, 0, kAnyLength, nullptr, std::move(choices), ""};
}

Member integer(const char* name, bool required, int64_t min, int64_t max) {
  return {name, MemberType::kInteger, required, min, max, nullptr, {}, ""};
}

Member textOrInteger(const char* name, int64_t min, int64_t max, const char* mismatch) {
  return {name, MemberType::kStringOrInteger, false, min, max, nullptr, {}, mismatch};
}

Member object(const char* name, bool required, const Shape* shape) {
  return {name, MemberType::kObject, required, 0, 0, shape, {}, ""};
}

Member list(const char* name, const Shape* shape, int64_t minItems, const char* mismatch) {
  return {name, MemberType::kArray, true, minItems, 0, shape, {}, mismatch};
}

// "id" makes a document request idempotent (apps/frserve/journal.h).
Member documentId() { return text("id", false, 1, 128); }

const Shape kNothing{"body", {}};
const Shape kPosition{"position",
                      {text("name", true), text("price", true),
                       textOrInteger("quantity", 1, kMaxInteger,
                                     "\"quantity\" must be a string such as \"1.250\" or a whole number above 0"),
                       text("unit", false), text("code", false), integer("section", false, 1, 20),
                       integer("tax", false, 1, 5),
                       textOrInteger("discount", 1, 20,
                                     "\"discount\" must be a discount record 1 to 20 or an amount such as \"10.00\"")}};
const Shape kPayments{"payments", {text("cash", false), text("card", false)}};
const Shape kReceipt{"receipt",
                     {documentId(), oneOf("type", true, {"sale", "purchase", "sale-return", "purchase-return"}),
                      list("items", &kPosition, 1, "\"items\" must be a list of at least one position"),
                      object("payments", false, &kPayments)}};
const Shape kCash{"cash", {documentId(), text("amount", true)}};
const Shape kShift{"shift", {documentId()}};
const Shape kTaxRate{"tax",
                     {integer("index", true, 1, 5), text("rate", true),
                      oneOf("mode", false, {"whole", "included", "added"}), text("name", true)}};
const Shape kFiscalization{"fiscalization",
                           {documentId(), text("inn", true), text("reg_number", true), text("user", true),
                            text("place", true), text("address", true),
                            list("taxes", &kTaxRate, 0, "\"taxes\" must be a list of tax rates")}};
const Shape kPeriod{"period", {text("from", true), text("to", true)}};
const Shape kShiftRange{"shift range", {integer("first", true, 1, 65535), integer("last", true, 1, 65535)}};
const Shape kTape{"tape", {integer("from", false, 1, 0xFFFFFFFFll)}};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// "a", "b" or "c".
std::string alternatives(const std::vector<std::string>& names, const char* last) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    out += names[i];
  }
  return out;
}

bool fitsInteger(const Json& value, int64_t min, int64_t max) {
  if (!value.is_number_integer()) return false;
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(kMaxInteger)) return false;
  const int64_t n = value.get<int64_t>();
  return n >= min && n <= max;
}

bool matchesAt(const Json& body, const Shape& shape, const std::string& where, ShapeFault* fault);

// A refusal of one member: its message, after where it sits.
bool refuse(const std::string& where, const std::string& message, ShapeFault* fault) {
  fault->message = where.empty() ? message : where + ": " + message;
  return false;
}

bool memberMatches(const Member& m, const Json& value, const std::string& where, ShapeFault* fault) {
  const std::string name = quoted(m.name);
  auto mismatch = [&](const std::string& built) { return refuse(where, *m.mismatch ? m.mismatch : built, fault); };
  switch (m.type) {
    case MemberType::kString: {
      if (!value.is_string()) return mismatch(name + " must be a string");
      const std::string& s = value.get_ref<const std::string&>();
      if (m.max > 0 && (static_cast<int64_t>(s.size()) < m.min || static_cast<int64_t>(s.size()) > m.max)) {
        return mismatch(name + " must have " + std::to_string(m.min) + " to " + std::to_string(m.max) +
                        " characters");
      }
      if (m.choices.empty()) return true;
      std::vector<std::string> names;
      for (const char* choice : m.choices) {
        if (s == choice) return true;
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
        std::vector<std::string> names;
        for (const Member& inner : m.shape->members) names.push_back(quoted(inner.name));
        return mismatch(name + " must be an object with " + alternatives(names, "and"));
      }
      return matchesAt(value, *m.shape, where.empty() ? name : where + ": " + name, fault);
    }
    case MemberType::kArray: {
      if (!value.is_array() || static_cast<int64_t>(value.size()) < m.min ||
          (m.max > 0 && static_cast<int64_t>(value.size()) > m.max)) {
        return mismatch(name + " must be a list of " + m.shape->name);
      }
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string item = (where.empty() ? "" : where + ": ") + m.shape->name + " " + std::to_string(i + 1);
        if (!value[i].is_object()) return refuse(item, "is not an object", fault);
        if (!matchesAt(value[i], *m.shape, item, fault)) return false;
      }
      return true;
    }
  }
  return false;
}

bool matchesAt(const Json& body, const Shape& shape, const std::string& where, ShapeFault* fault) {
  // Unknown members first: a misspelt member is the likelier fault than
  // the missing one it was meant to be.
  for (const auto& [key, value] : body.items()) {
    bool known = false;
    for (const Member& m : shape.members) known = known || key == m.name;
    if (!known) {
      fault->unknownMember = key;
      return refuse(where, "unknown member \"" + key + "\"", fault);
    }
  }
  for (const Member& m : shape.members) {
    const auto it = body.find(m.name);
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
  static const std::vector<Endpoint> endpoints = {
      {"GET", "/api/status", nullptr},
      {"GET", "/api/identity", nullptr},
      {"GET", "/api/counters/shift", nullptr},
      {"GET", "/api/counters/registration", nullptr},
      {"GET", "/api/counters/gross", nullptr},
      {"GET", "/api/counters/sections", nullptr},
      {"POST", "/api/receipts", &kReceipt},
      {"POST", "/api/fiscalization", &kFiscalization},
      {"POST", "/api/shift/open", &kShift},
      {"POST", "/api/shift/close", &kShift},
      {"POST", "/api/cash/in", &kCash},
      {"POST", "/api/cash/out", &kCash},
      {"POST", "/api/reports/x", &kNothing},
      {"POST", "/api/reports/since-registration", &kNothing},
      {"POST", "/api/reports/gross", &kNothing},
      {"POST", "/api/reports/departments", &kNothing},
      {"POST", "/api/reports/period", &kPeriod},
      {"POST", "/api/reports/shifts", &kShiftRange},
      {"POST", "/api/tape", &kTape},
      {"POST", "/api/copies/", &kNothing},
  };
  return endpoints;
}

const Shape* bodyShapeOf(const std::string& path) {
  for (const Endpoint& e : apiEndpoints()) {
    const std::string known = e.path;
    if (std::string(e.method) != "POST") continue;
    const bool prefix = known.back() == '/';
    if (prefix ? path.size() > known.size() && path.compare(0, known.size(), known) == 0 : path == known) {
      return e.body;
    }
  }
  return nullptr;
}

bool matchesShape(const nlohmann::ordered_json& body, const Shape& shape, ShapeFault* fault) {
  if (!body.is_object()) {
    fault->message = "the body is not a JSON object";
    return false;
  }
  return matchesAt(body, shape, "", fault);
}
