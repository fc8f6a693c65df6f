// The texts of frhost's --item and --tax options: comma-separated KEY=VALUE
// pairs, "\," for a comma and "\\" for a backslash inside a value.
//
//   --item "name=Хлеб,price=45.50,qty=2,unit=шт,section=1,tax=1,discount=3"
//     name and price are required; qty (or quantity) defaults to 1, section
//     and tax to 1; discount names a discount record 1 to 20,
//     discount-amount takes money off the position, code is the product code
//   --tax "index=1,rate=20,mode=included,name=НДС 20%"
//     mode is whole, included (the default) or added; rate is a percentage
//     with at most two decimals
//
// The parsers check each option's form and values as text; the request
// builders then check what the register's fields allow. Pure functions.
#pragma once

#include <map>
#include <string>

#include "client/requests.h"

// The pairs of an option's text; false (with a message) for a pair without '=', an
// empty or repeated key.
bool splitPairs(const std::string& text, std::map<std::string, std::string>* pairs, std::string* error);

bool parsePosition(const std::string& text, Position* out, std::string* error);
bool parseTaxRate(const std::string& text, TaxRateEntry* out, std::string* error);
