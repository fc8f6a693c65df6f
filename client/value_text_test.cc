/*
 * Runs the value parsers over tables of texts with their exact results, then the formatters
 * against fixed strings. Amounts are compared as mantissa and scale, never as floating point, and
 * refused amounts are mostly checked for their message too, so rewording a message means changing
 * it here. The local time test runs under a fixture that fixes the time zone, since its expected
 * Unix times hold for UTC.
 */
#include "client/value_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The scale stays 100 however many decimals are written, so "12.3" must give 1230 and "12" must
// give 1200.
TEST(ValueText, MoneyIsReadWithAtMostTwoDecimals) {
  const struct {
    const char* text;
    int64_t kopecks;
  } good[] = {{"12.34", 1234}, {"12.3", 1230}, {"12", 1200}, {"0.05", 5}, {"0", 0}, {"999999999999999.99", 99999999999999999}};
  for (const auto& c : good) {
    Decimal d;
    std::string error;
    ASSERT_TRUE(parseMoney(c.text, &d, &error)) << c.text << ": " << error;
    EXPECT_EQ(d.scale(), 100u) << c.text;
    EXPECT_EQ(d.mantissa(), c.kopecks) << c.text;
  }
  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"12.345", "\"12.345\" has more than two decimals"},
             {"-1.00", "\"-1.00\" is not an amount (write it as 12.34)"},
             {"1,50", "\"1,50\" is not an amount (write it as 12.34)"},
             {"", "\"\" is not an amount (write it as 12.34)"},
             {"12.", "\"12.\" is not an amount (write it as 12.34)"},
             {".5", "\".5\" is not an amount (write it as 12.34)"},
             {"1000000000000000.00", "\"1000000000000000.00\" is too large an amount"}};
  for (const auto& c : bad) {
    // The mantissa 7 is a marker: a parser that wrote to its output before refusing the text would
    // change it.
    Decimal d(100, 7);
    std::string error;
    EXPECT_FALSE(parseMoney(c.text, &d, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(d.mantissa(), 7) << "left alone";
  }
}

TEST(ValueText, QuantitiesKeepTheirDecimals) {
  const struct {
    const char* text;
    uint64_t scale;
    int64_t mantissa;
  } good[] = {{"2", 1, 2}, {"0.5", 10, 5}, {"0.50", 100, 50}, {"1.250", 1000, 1250}};
  for (const auto& c : good) {
    Decimal d;
    std::string error;
    ASSERT_TRUE(parseQuantity(c.text, &d, &error)) << c.text << ": " << error;
    EXPECT_EQ(d.scale(), c.scale) << c.text;
    EXPECT_EQ(d.mantissa(), c.mantissa) << c.text;
  }
  Decimal d;
  std::string error;
  EXPECT_FALSE(parseQuantity("1.2345", &d, &error));
  EXPECT_EQ(error, "\"1.2345\" has more than three decimals");
  // Three decimals are within the limit, so this refusal comes from the value being zero.
  EXPECT_FALSE(parseQuantity("0.000", &d, &error));
  EXPECT_EQ(error, "a quantity must be above 0");
  EXPECT_FALSE(parseQuantity("2x", &d, &error));
}

TEST(ValueText, NumbersAreDecimalWithinTheirRange) {
  uint64_t v = 0;
  EXPECT_TRUE(parseNumber("010", 0, 255, &v));
  EXPECT_EQ(v, 10u) << "not octal";
  EXPECT_FALSE(parseNumber("256", 0, 255, &v));
  EXPECT_FALSE(parseNumber("0", 1, 20, &v));
  EXPECT_FALSE(parseNumber("0x10", 0, 255, &v));
  EXPECT_FALSE(parseNumber("", 0, 255, &v));
  EXPECT_FALSE(parseNumber("-1", 0, 255, &v));
  EXPECT_FALSE(parseNumber("99999999999999999999999", 0, UINT64_MAX, &v));
}

class LocalTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    saved_ = tz ? tz : "";
    // An unset TZ and an empty one both save as "", so this flag tells TearDown whether to restore
    // or remove it.
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

TEST_F(LocalTimeTest, ReadAndWrittenAsLocalTime) {
  uint32_t t = 0;
  ASSERT_TRUE(parseLocalTime("2024-05-01 09:30:05", &t));
  // Midnight is 1714521600, and 9 * 3600 + 30 * 60 + 5 = 34205 seconds more give this value.
  EXPECT_EQ(t, 1714555805u);
  EXPECT_EQ(localTimeText(t), "2024-05-01 09:30:05");
  ASSERT_TRUE(parseLocalTime("2024-05-01", &t));
  EXPECT_EQ(t, 1714521600u);
  for (const char* bad : {"2024-02-30 10:00:00", "2024-05-01 24:00:00", "2024-05-01 10:00", "1969-12-31 23:59:59",
                          "2024-05-01 10:00:00x", "yesterday"}) {
    EXPECT_FALSE(parseLocalTime(bad, &t)) << bad;
  }
}

TEST(ValueText, MoneyIsShownWithTwoDecimals) {
  EXPECT_EQ(moneyText(1234), "12.34");
  EXPECT_EQ(moneyText(-5), "-0.05");
  EXPECT_EQ(moneyText(0), "0.00");
  EXPECT_EQ(unsignedMoneyText(18446744073709551615ull), "184467440737095516.15");
}

}  // namespace
