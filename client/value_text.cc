/*
 * Turns typed text into amounts, quantities, numbers and times, and turns amounts and times back
 * into text. Decimal text is split at the point, its digits are joined into one integer, and that
 * integer is paired with a scale, so no floating point rounds a value. The parsers write *out only
 * on success; those for money and quantities explain a refusal in *error.
 */
#include "client/value_text.h"

#include <cstdio>

namespace {

// Refusing empty text is what makes splitNumber reject ".5" and "5."; signs and spaces fail too.
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Splits "123.45" into its whole and decimal digits; false for anything but
// digits with at most one point that has digits on both sides.
bool splitNumber(const std::string& text, std::string* whole, std::string* decimals) {
  const size_t point = text.find('.');
  *whole = text.substr(0, point);
  *decimals = point == std::string::npos ? "" : text.substr(point + 1);
  if (!allDigits(*whole)) return false;
  return point == std::string::npos || allDigits(*decimals);
}

// The digits as one number; false when it passes max.
bool digitsValue(const std::string& digits, uint64_t max, uint64_t* out) {
  uint64_t value = 0;
  for (char c : digits) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so value cannot wrap. With max 255 and a value of 25, the digit 5
    // passes since (255 - 5) / 10 is 25, but 6 gives 24 and is refused.
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

uint64_t powerOfTen(size_t n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// whole.decimals as a mantissa at 10^scaleDigits; false beyond max.
bool mantissaOf(const std::string& whole, const std::string& decimals, size_t scaleDigits, uint64_t max,
                uint64_t* out) {
  // The subtraction is unsigned, so callers must first refuse more decimals than scaleDigits. "12"
  // and "5" at two digits become "1250".
  std::string digits = whole + decimals + std::string(scaleDigits - decimals.size(), '0');
  return digitsValue(digits, max, out);
}

}  // namespace

bool parseMoney(const std::string& text, Decimal* out, std::string* error) {
  std::string whole, decimals;
  if (!splitNumber(text, &whole, &decimals)) {
    *error = "\"" + text + "\" is not an amount (write it as 12.34)";
    return false;
  }
  if (decimals.size() > 2) {
    *error = "\"" + text + "\" has more than two decimals";
    return false;
  }
  uint64_t mantissa = 0;
  if (!mantissaOf(whole, decimals, 2, 99999999999999999ull, &mantissa)) {
    *error = "\"" + text + "\" is too large an amount";
    return false;
  }
  *out = Decimal(100, static_cast<int64_t>(mantissa));
  return true;
}

bool parseQuantity(const std::string& text, Decimal* out, std::string* error) {
  std::string whole, decimals;
  if (!splitNumber(text, &whole, &decimals)) {
    *error = "\"" + text + "\" is not a quantity (write it as 2 or 0.250)";
    return false;
  }
  if (decimals.size() > 3) {
    *error = "\"" + text + "\" has more than three decimals";
    return false;
  }
  uint64_t mantissa = 0;
  // Scaling by the decimals as typed adds no padding: "0.250" becomes 250 at scale 1000, and "2"
  // stays 2 at scale 1.
  if (!mantissaOf(whole, decimals, decimals.size(), 999999999999999ull, &mantissa)) {
    *error = "\"" + text + "\" is too large a quantity";
    return false;
  }
  if (mantissa == 0) {
    *error = "a quantity must be above 0";
    return false;
  }
  *out = Decimal(powerOfTen(decimals.size()), static_cast<int64_t>(mantissa));
  return true;
}

bool parseNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t* out) {
  uint64_t value = 0;
  // allDigits must run first, because digitsValue subtracts '0' from whatever it is given.
  if (!allDigits(text) || !digitsValue(text, max, &value) || value < min) return false;
  *out = value;
  return true;
}

bool parseLocalTime(const std::string& text, uint32_t* out) {
  struct tm fields = {};
  char tail = 0;
  // The final %c catches anything after the seconds: it would raise the count to 7. A bare date
  // stops at 3, so its length of 10 is checked instead.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                      &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &tail);
  const bool dateOnly = n == 3 && text.size() == 10;
  if (n != 6 && !dateOnly) return false;
  if (dateOnly) fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
  // Keeps the typed values, because mktime rewrites its argument. Month 13 or hour 25 would roll
  // over into another date and then differ from this copy.
  const struct tm given = fields;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // Lets mktime work out whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  const time_t t = mktime(&fields);
  // mktime moves 31 February to March: such a date was not a date.
  if (t == static_cast<time_t>(-1) || fields.tm_mday != given.tm_mday || fields.tm_mon != given.tm_mon - 1 ||
      fields.tm_hour != given.tm_hour || fields.tm_min != given.tm_min || fields.tm_sec != given.tm_sec) {
    return false;
  }
  if (t < 0 || static_cast<uint64_t>(t) > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(t);
  return true;
}

std::string moneyText(int64_t kopecks) { return Decimal(100, kopecks).toString(); }

// Covers the upper half of the unsigned range, which moneyText's signed parameter cannot hold. The
// padding turns 5 into "0.05".
std::string unsignedMoneyText(uint64_t kopecks) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(kopecks / 100),
                static_cast<unsigned long long>(kopecks % 100));
  return text;
}

// Uses the process's time zone and the layout parseLocalTime reads. Where clocks are set back, two
// different times in the repeated hour give the same text.
std::string localTimeText(uint32_t time) {
  const time_t t = static_cast<time_t>(time);
  struct tm fields;
  localtime_r(&t, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}
