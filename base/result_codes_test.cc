/*
 * Walks the codes 0 to 255 to hold the table to one distinct name and a meaning per code, then
 * spot-checks a few.
 */
#include "base/result_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ResultCodes, EveryUsedCodeHasOneDistinctName) {
  std::set<std::string> names;
  int known = 0;
  for (int code = 0; code < 256; ++code) {
    std::string name = result::name(code);
    // The name "unknown" is what marks a code as unused here, so a constant without a row shows up
    // only in the count below.
    if (name == "unknown") {
      EXPECT_STREQ("", result::meaning(code)) << code;
      continue;
    }
    ++known;
    EXPECT_TRUE(names.insert(name).second) << "two codes named " << name;
    EXPECT_STRNE("", result::meaning(code)) << code;
  }
  // 0, 3 to 13, 15 to 48, 50 to 54 and 255.
  EXPECT_EQ(1 + 11 + 34 + 5 + 1, known);
}

TEST(ResultCodes, NamesOfSomeCodes) {
  EXPECT_STREQ("ok", result::name(result::kOk));
  EXPECT_STREQ("paper out", result::name(54));
  EXPECT_STREQ("required data missing", result::name(37));
  EXPECT_STREQ("unknown", result::name(14));
  EXPECT_STREQ("unknown", result::name(-1));
}

}  // namespace
