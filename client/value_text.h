// The text forms in which people write and read the register's values:
// money ("12.34", at most two decimals), quantities (at most three
// decimals), local date and time ("2024-05-01 09:30:00"). The parsers give
// a message that names what is wrong and never throw. Any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "encoding/decimal.h"

// Money at scale 100: digits with an optional point and one or two
// decimals. No sign, no grouping; at most 999999999999999.99.
bool parseMoney(const std::string& text, Decimal* out, std::string* error);

// A quantity: digits with an optional point and one to three decimals, kept
// at the scale the text gives ("2" scale 1, "0.50" scale 100, "1.250" scale
// 1000), which is what the register stores and prints. Above 0.
bool parseQuantity(const std::string& text, Decimal* out, std::string* error);

// A whole number from min to max, decimal only ("010" is ten).
bool parseNumber(const std::string& text, uint64_t min, uint64_t max, uint64_t* out);

// Local time "YYYY-MM-DD HH:MM:SS", or "YYYY-MM-DD" for midnight, as Unix
// time; refused before 1970 or after 2106 (an unsigned 32-bit time).
bool parseLocalTime(const std::string& text, uint32_t* out);

// Kopecks as money: "12.34", "-0.05". The unsigned form is for the sums of
// the counter records, which may pass the signed range.
std::string moneyText(int64_t kopecks);
std::string unsignedMoneyText(uint64_t kopecks);

// Unix time as local "YYYY-MM-DD HH:MM:SS".
std::string localTimeText(uint32_t time);
