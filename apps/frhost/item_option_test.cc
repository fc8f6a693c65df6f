/*
 * Checks the option parsers on text alone, with no register or session involved. Successful parses
 * are compared field by field, down to the scale and mantissa of the decimals, and failed ones by
 * their complete message. A change of wording, or of the order of the known keys, therefore breaks
 * these tests even when the parsing is still right.
 */
#include "apps/frhost/item_option.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemOption, APositionWithEveryKey) {
  Position p;
  std::string error;
  // The doubled backslash is C++ escaping; the parser sees "\," and keeps the comma inside the
  // name.
  ASSERT_TRUE(parsePosition("name=Хлеб\\, ржаной,price=45.50,qty=0.250,unit=кг,section=3,tax=2,discount=4,"
                            "discount-amount=0.05,code=46",
                            &p, &error))
      << error;
  EXPECT_EQ(p.name, "Хлеб, ржаной");
  EXPECT_EQ(p.price, Decimal(100, 4550));
  // The quantity keeps the decimals as typed: 0.250 is 250 with a scale of 1000, not 25 with a
  // scale of 100.
  EXPECT_EQ(p.quantity.scale(), 1000u);
  EXPECT_EQ(p.quantity.mantissa(), 250);
  EXPECT_EQ(p.unit, "кг");
  EXPECT_EQ(p.section, 3);
  EXPECT_EQ(p.taxIndex, 2);
  EXPECT_EQ(p.discount, 4);
  EXPECT_EQ(p.discountAmount.mantissa(), 5);
  EXPECT_EQ(p.productCode, "46");
}

TEST(ItemOption, DefaultsAreOneOfSectionOneTaxRateOne) {
  Position p;
  std::string error;
  ASSERT_TRUE(parsePosition("name=Чай,price=90", &p, &error)) << error;
  // An omitted quantity is 1 with scale 1, a whole number without decimals.
  EXPECT_EQ(p.quantity.scale(), 1u);
  EXPECT_EQ(p.quantity.mantissa(), 1);
  EXPECT_EQ(p.section, 1);
  EXPECT_EQ(p.taxIndex, 1);
  EXPECT_EQ(p.discount, 0);
  EXPECT_EQ(p.price, Decimal(100, 9000));
}

TEST(ItemOption, WrongPositionsSayWhatIsWrong) {
  // Each row breaks one rule and is otherwise acceptable, so the message expected can come only
  // from that rule.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"name=Чай", "--item \"name=Чай\" needs price="},
      {"price=1", "--item \"price=1\" needs name="},
      {"name=Чай,price=1.005", "--item \"name=Чай,price=1.005\": price \"1.005\" has more than two decimals"},
      {"name=Чай,price=1,qty=1.0005", "--item \"name=Чай,price=1,qty=1.0005\": quantity \"1.0005\" has more than three decimals"},
      {"name=Чай,price=1,colour=red",
       "--item \"name=Чай,price=1,colour=red\": unknown key \"colour\" (known: name, price, qty, quantity, unit, "
       "section, tax, discount, discount-amount, code)"},
      {"name=Чай,price", "--item \"name=Чай,price\": \"price\" is not KEY=VALUE"},
      {"name=Чай,name=Кофе,price=1", "--item \"name=Чай,name=Кофе,price=1\": \"name\" is given twice"},
      {"name=Чай,price=1,tax=x", "--item \"name=Чай,price=1,tax=x\": tax \"x\" is not a number from 0 to 255"},
  };
  // A fresh Position and error for every row keep one case from hiding the result of another.
  for (const auto& c : cases) {
    Position p;
    std::string error;
    EXPECT_FALSE(parsePosition(c.text, &p, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ItemOption, TaxRates) {
  TaxRateEntry t;
  std::string error;
  ASSERT_TRUE(parseTaxRate("index=2,rate=10%,mode=added,name=НДС 10%", &t, &error)) << error;
  EXPECT_EQ(t.index, 2);
  EXPECT_EQ(t.rate, Decimal(100, 1000));
  EXPECT_EQ(t.mode, TaxMode::kAdded);
  EXPECT_EQ(t.name, "НДС 10%");
  // t still holds kAdded from the parse before, so this also shows that a successful parse
  // replaces the whole entry instead of only the keys given.
  ASSERT_TRUE(parseTaxRate("index=1,rate=20,name=НДС", &t, &error)) << error;
  EXPECT_EQ(t.mode, TaxMode::kIncluded) << "the default";
  EXPECT_FALSE(parseTaxRate("index=1,rate=20,mode=half,name=НДС", &t, &error));
  EXPECT_EQ(error, "--tax \"index=1,rate=20,mode=half,name=НДС\": mode \"half\" is not whole, included or added");
  // Rates follow the same limit of two decimals as money, since parseMoney reads both.
  EXPECT_FALSE(parseTaxRate("index=1,rate=20.001,name=НДС", &t, &error));
  EXPECT_EQ(error, "--tax \"index=1,rate=20.001,name=НДС\": rate \"20.001\" has more than two decimals");
  EXPECT_FALSE(parseTaxRate("rate=20,name=НДС", &t, &error));
  EXPECT_EQ(error, "--tax \"rate=20,name=НДС\" needs index=");
}

}  // namespace
