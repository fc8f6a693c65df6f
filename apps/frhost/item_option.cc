/*
 * Turns the text of an --item or --tax option into a Position or a TaxRateEntry. The text is first
 * split into a map of pairs, then checked for unknown and missing keys, and only then are the
 * values converted one by one. Each step returns at its first error with a message that quotes the
 * whole option. The results are built in a local object and copied out at the end, so a failed
 * parse leaves the caller's object as it was.
 */
#include "apps/frhost/item_option.h"

#include "client/value_text.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// True means an error was found, the reverse of the other helpers. The map is sorted by key, so of
// several unknown keys the alphabetically first is named, not the first typed.
bool unknownKeys(const Pairs& pairs, std::initializer_list<const char*> known, const std::string& what,
                 std::string* error) {
  for (const auto& pair : pairs) {
    bool found = false;
    for (const char* k : known) found = found || pair.first == k;
    if (!found) {
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      *error = what + ": unknown key \"" + pair.first + "\" (known: " + list + ")";
      return true;
    }
  }
  return false;
}

// Only the key's presence counts: "name=" passes with an empty value.
bool required(const Pairs& pairs, const char* key, const std::string& what, std::string* value, std::string* error) {
  auto it = pairs.find(key);
  if (it == pairs.end()) {
    *error = what + " needs " + key + "=";
    return false;
  }
  *value = it->second;
  return true;
}

// A small number among the pairs; absent keeps *out.
bool optionalNumber(const Pairs& pairs, const char* key, uint64_t min, uint64_t max, const std::string& what,
                    int* out, std::string* error) {
  auto it = pairs.find(key);
  if (it == pairs.end()) return true;
  uint64_t value = 0;
  if (!parseNumber(it->second, min, max, &value)) {
    *error = what + ": " + key + " \"" + it->second + "\" is not a number from " + std::to_string(min) + " to " +
             std::to_string(max);
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

bool splitPairs(const std::string& text, Pairs* pairs, std::string* error) {
  // Starting with one part means that text without a comma is one pair, while an empty text gives
  // one empty part, which is then rejected as not KEY=VALUE.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash escapes only a comma or another backslash; anywhere else, and at the very end,
    // it is kept as an ordinary character. So "a\,b" becomes "a,b" within one part, while "a\b"
    // stays as typed.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == '\\')) {
      parts.back().push_back(text[++i]);
    } else if (text[i] == ',') {
      parts.emplace_back();
    } else {
      parts.back().push_back(text[i]);
    }
  }
  pairs->clear();
  for (const std::string& part : parts) {
    // The pair is cut at its first '=', so a value may contain more of them: "code=a=b" gives the
    // value "a=b".
    const size_t eq = part.find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "\"" + part + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key = part.substr(0, eq);
    // emplace does not replace an existing entry, so a repeated key shows up as second being
    // false.
    if (!pairs->emplace(key, part.substr(eq + 1)).second) {
      *error = "\"" + key + "\" is given twice";
      return false;
    }
  }
  return true;
}

bool parsePosition(const std::string& text, Position* out, std::string* error) {
  const std::string what = "--item \"" + text + "\"";
  Pairs pairs;
  if (!splitPairs(text, &pairs, error)) {
    *error = what + ": " + *error;
    return false;
  }
  if (unknownKeys(pairs, {"name", "price", "qty", "quantity", "unit", "section", "tax", "discount",
                          "discount-amount", "code"},
                  what, error)) {
    return false;
  }
  // splitPairs catches one key given twice, but not these two spellings of the same thing.
  if (pairs.count("qty") && pairs.count("quantity")) {
    *error = what + ": give qty or quantity, not both";
    return false;
  }
  // Keys that are absent leave the defaults of Position in place.
  Position p;
  std::string price, message;
  if (!required(pairs, "name", what, &p.name, error) || !required(pairs, "price", what, &price, error)) return false;
  if (!parseMoney(price, &p.price, &message)) {
    *error = what + ": price " + message;
    return false;
  }
  // At most one of the two is present after the check above, so the order does not matter.
  for (const char* key : {"qty", "quantity"}) {
    auto it = pairs.find(key);
    if (it != pairs.end() && !parseQuantity(it->second, &p.quantity, &message)) {
      *error = what + ": quantity " + message;
      return false;
    }
  }
  if (pairs.count("unit")) p.unit = pairs["unit"];
  if (pairs.count("code")) p.productCode = pairs["code"];
  // Their ranges are the request builder's to judge.
  if (!optionalNumber(pairs, "section", 0, 255, what, &p.section, error) ||
      !optionalNumber(pairs, "tax", 0, 255, what, &p.taxIndex, error) ||
      !optionalNumber(pairs, "discount", 0, 255, what, &p.discount, error)) {
    return false;
  }
  auto amount = pairs.find("discount-amount");
  if (amount != pairs.end() && !parseMoney(amount->second, &p.discountAmount, &message)) {
    *error = what + ": discount-amount " + message;
    return false;
  }
  *out = p;
  return true;
}

bool parseTaxRate(const std::string& text, TaxRateEntry* out, std::string* error) {
  const std::string what = "--tax \"" + text + "\"";
  Pairs pairs;
  if (!splitPairs(text, &pairs, error)) {
    *error = what + ": " + *error;
    return false;
  }
  if (unknownKeys(pairs, {"index", "rate", "mode", "name"}, what, error)) return false;
  TaxRateEntry t;
  std::string index, rate, message;
  // For index this only proves that the key is there; the text fetched is not used again, and the
  // call to optionalNumber below converts it.
  if (!required(pairs, "index", what, &index, error) || !required(pairs, "rate", what, &rate, error) ||
      !required(pairs, "name", what, &t.name, error)) {
    return false;
  }
  if (!optionalNumber(pairs, "index", 0, 255, what, &t.index, error)) return false;
  // One trailing percent sign is allowed: "10%" becomes "10" and is stored as 1000 hundredths.
  // With "10%%" a sign remains and goes on to parseMoney.
  if (!rate.empty() && rate.back() == '%') rate.pop_back();
  if (!parseMoney(rate, &t.rate, &message)) {
    *error = what + ": rate " + message;
    return false;
  }
  auto mode = pairs.find("mode");
  // Without a mode the entry keeps its own default.
  if (mode != pairs.end()) {
    if (mode->second == "whole") {
      t.mode = TaxMode::kWhole;
    } else if (mode->second == "included") {
      t.mode = TaxMode::kIncluded;
    } else if (mode->second == "added") {
      t.mode = TaxMode::kAdded;
    } else {
      *error = what + ": mode \"" + mode->second + "\" is not whole, included or added";
      return false;
    }
  }
  *out = t;
  return true;
}
