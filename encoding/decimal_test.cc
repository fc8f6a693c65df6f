/*
 * Pins the arithmetic of Decimal, a signed 64-bit mantissa over an integer scale: 12345 at scale
 * 100 is 123.45, and scale 0 means unset. Where the form of a result matters, mantissa and scale
 * are checked apart, because equality holds across scales and would accept 1.50 for 1.500. Two
 * answers to overflow are kept distinct: functions that return bool refuse and leave their target
 * as it was, while operator + wraps. Targets therefore start with values such as 42 or 7, which
 * show whether a call wrote to them.
 */
#include "encoding/decimal.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct RescaleCase {
  uint32_t fromScale;
  int64_t mantissa;
  uint32_t toScale;
  int64_t expected;
};

// Going from scale 10000 to 100 splits 12351 into 123 and 51. The first dropped digit is 5 and 123
// is odd, so the result is 124; 12451 stays at 124 because that is even, although 51 is above a
// half. Decimal::fraction rounds by the whole remainder instead, so the two are not
// interchangeable.
TEST(Decimal, RescaledRoundsByTheFirstDroppedDigitHalfToEven) {
  const RescaleCase cases[] = {
      {10000, 12450, 100, 124},   // 1.2450: 5 after an even digit stays
      {10000, 12550, 100, 126},   // 1.2550: 5 after an odd digit goes up
      {10000, 12451, 100, 124},   // 1.2451: only the first dropped digit counts
      {10000, 12351, 100, 124},   // 1.2351
      {10000, 12499, 100, 125},   // 1.2499
      {10000, 12460, 100, 125},   // 1.2460
      {10000, 12440, 100, 124},   // 1.2440
      {100000, 1875000, 100, 1875},  // 12.50 x 1.500
      {100000, 32967, 100, 33},      // 0.99 x 0.333
      {1000, 999, 1, 1},             // 0.999 to whole units
      {100, 125, 1000, 1250},        // to a larger scale: never rounds
      {100, 125, 100, 125},          // same scale
      // A negative amount rounds like its magnitude.
      {10000, -12450, 100, -124},
      {10000, -12550, 100, -126},
      {10000, -12460, 100, -125},
      {10000, -12440, 100, -124},
      {100, -125, 1000, -1250},
  };
  for (const RescaleCase& c : cases) {
    const Decimal result = Decimal(c.fromScale, c.mantissa).rescaled(c.toScale);
    EXPECT_EQ(c.toScale, result.scale()) << c.mantissa << "/" << c.fromScale;
    EXPECT_EQ(c.expected, result.mantissa()) << c.mantissa << "/" << c.fromScale << " -> " << c.toScale;
  }
}

TEST(Decimal, RescaledOfTheMostNegativeMantissaDoesNotOverflow) {
  // -922337203685477580.8 rounds away from zero on its dropped 8.
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  // The magnitude of the lowest mantissa is 2^63, one more than int64_t holds, so rounding must
  // not negate it in int64_t first.
  EXPECT_EQ(-922337203685477581, Decimal(10, lowest).rescaled(1).mantissa());
}

TEST(Decimal, RescaledOfUnsetAndToScaleZero) {
  const Decimal fromUnset = Decimal(0, 5).rescaled(100);
  EXPECT_EQ(100u, fromUnset.scale());
  EXPECT_EQ(0, fromUnset.mantissa());
  const Decimal toUnset = Decimal(100, 5).rescaled(0);
  EXPECT_FALSE(toUnset.isSet());
  EXPECT_EQ(0, toUnset.mantissa());
}

TEST(Decimal, RescaledToALargerScaleMultipliesByTheFactor) {
  // 10^17 kopecks at scale 100 moved to scale 1000 fits 64 bits; multiplying
  // by the new scale before dividing would not.
  const int64_t large = 100000000000000000;
  // The factor is 1000 / 100 = 10, giving 10^18, below the limit of about 9.22 x 10^18;
  // multiplying by 1000 first would need 10^20.
  EXPECT_EQ(large * 10, Decimal(100, large).rescaled(1000).mantissa());
}

struct FromDoubleCase {
  uint32_t scale;
  double x;
  int64_t expected;
};

// At scale 100, 0.375 is 37.5 units and the odd 37 goes up to 38, while -0.375 stops at -37.
// Unlike in rescaled, the sign matters: 1.2461 gives 125 but -1.2461 gives -124, so negating
// before or after the conversion can differ.
TEST(Decimal, SetFromDoubleRoundsHalfToEven) {
  const FromDoubleCase cases[] = {
      {100, 0.125, 12},   {100, 0.375, 38},   {100, 1.2461, 125}, {100, 20.004, 2000},
      {100, 166.7, 16670}, {10000, 1.0 / 6.0, 1667}, {10000, 10.0 / 110.0, 909},
      {100, 0.0, 0},      {1, 2.5, 2},        {1, 3.5, 4},        {100, 0.129, 13},
      // The digit is read off the double, so a negative half is dropped.
      {100, -0.375, -37}, {100, -1.2461, -124},
      // An unset number has no units to fill.
      {0, 12.5, 0},
  };
  for (const FromDoubleCase& c : cases) {
    // The old mantissa 777 must be replaced even at scale 0, where the call succeeds and stores 0.
    Decimal d(c.scale, 777);
    EXPECT_TRUE(d.setFromDouble(c.x)) << c.x;
    EXPECT_EQ(c.scale, d.scale());
    EXPECT_EQ(c.expected, d.mantissa()) << c.x << " at scale " << c.scale;
  }
}

TEST(Decimal, SetFromDoubleRefusesWhatTheMantissaCannotHold) {
  // At scale 100, 1e17 needs a mantissa of 10^19, which is too large. NaN compares false with
  // every number, so a check that only looks for values too large or too small would let it pass.
  const double cases[] = {1e17, -1e17, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double x : cases) {
    Decimal d(100, 42);
    EXPECT_FALSE(d.setFromDouble(x)) << x;
    EXPECT_EQ(42, d.mantissa()) << x;
    EXPECT_EQ(100u, d.scale());
  }
}

struct TextCase {
  uint32_t scale;
  int64_t mantissa;
  const char* text;
};

// Digits after the point are zero-filled to the precision of the scale. For -5 at scale 100 the
// whole part is 0 and carries no sign, so the minus of -0.05 has to come from the mantissa. Scales
// 0 and 1 print no point.
TEST(Decimal, ToStringForms) {
  const TextCase cases[] = {
      {100, 12345, "123.45"}, {100, -5, "-0.05"},  {1000, 1500, "1.500"}, {100, 0, "0.00"},
      {1, 7, "7"},            {1, -3, "-3"},       {10, 5, "0.5"},        {0, 42, "42"},
      {0, -42, "-42"},        {100, -12345, "-123.45"}, {1000000000, 1, "0.000000001"},
      {100, std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.text, Decimal(c.scale, c.mantissa).toString()) << c.mantissa << "/" << c.scale;
  }
  EXPECT_EQ("0.00", Decimal().toString());
}

// The one-argument constructor takes a scale, not an amount: Decimal(1000) is 0.000, and
// Decimal(0) is unset while Decimal() is a set zero.
TEST(Decimal, ConstructorsAndAccessors) {
  EXPECT_EQ(100u, Decimal().scale());
  EXPECT_EQ(0, Decimal().mantissa());
  EXPECT_TRUE(Decimal().isSet());
  EXPECT_EQ(1000u, Decimal(1000).scale());
  EXPECT_EQ(0, Decimal(1000).mantissa());
  EXPECT_FALSE(Decimal(0).isSet());
  Decimal d(100, 1);
  d.setMantissa(-250);
  EXPECT_EQ(100u, d.scale());
  EXPECT_EQ(-250, d.mantissa());
  EXPECT_DOUBLE_EQ(-2.5, d.toDouble());
  // Scale 0 must not become a divisor; an unset number gives its bare mantissa.
  EXPECT_DOUBLE_EQ(17.0, Decimal(0, 17).toDouble());
}

// Scales 0 and 1 both have precision 0, so precision cannot tell an unset number from an integer;
// isSet can.
TEST(Decimal, PrecisionCountsDigitsAfterThePoint) {
  const struct {
    uint32_t scale;
    int precision;
  } cases[] = {{0, 0}, {1, 0}, {10, 1}, {100, 2}, {1000, 3}, {1000000000, 9}};
  for (const auto& c : cases) EXPECT_EQ(c.precision, Decimal(c.scale).precision()) << c.scale;
}

// This changes the amount: 12.34 becomes 1.234, because 1234 is put over a new scale. To keep the
// amount, use rescaled. A negative precision changes nothing.
TEST(Decimal, SetPrecisionKeepsTheMantissa) {
  Decimal d(100, 1234);
  d.setPrecision(3);
  EXPECT_EQ(1000u, d.scale());
  EXPECT_EQ(1234, d.mantissa());
  EXPECT_EQ("1.234", d.toString());
  d.setPrecision(-1);
  EXPECT_EQ(1000u, d.scale());
  EXPECT_EQ(1234, d.mantissa());
  d.setPrecision(0);
  EXPECT_EQ(1u, d.scale());
  d.setPrecision(9);
  EXPECT_EQ(1000000000u, d.scale());
}

// 10^9 is the largest power of ten in 32 bits. Above it the mantissa is dropped with the scale,
// since a leftover 1234 would read as an integer.
TEST(Decimal, SetPrecisionAboveNineLeavesAnUnsetNumber) {
  for (int n : {10, 11, 255}) {
    Decimal d(100, 1234);
    d.setPrecision(n);
    EXPECT_FALSE(d.isSet()) << n;
    EXPECT_EQ(0, d.mantissa()) << n;
  }
}

TEST(Decimal, EqualityAcrossScales) {
  EXPECT_EQ(Decimal(100, 150), Decimal(1000, 1500));
  EXPECT_EQ(Decimal(100, 150), Decimal(100, 150));
  EXPECT_NE(Decimal(100, 150), Decimal(1000, 1501));
  EXPECT_NE(Decimal(100, 150), Decimal(100, 151));
  EXPECT_EQ(Decimal(1, 3), Decimal(100, 300));
  // An unset number compares by its bare mantissa.
  EXPECT_EQ(Decimal(0, 2), Decimal(100, 200));
}

TEST(Decimal, EqualityIsExactWhereADoubleIsNot) {
  // Beyond 2^53 two mantissas a unit apart have the same double.
  const int64_t big = int64_t{1} << 60;
  EXPECT_NE(Decimal(100, big), Decimal(100, big + 1));
  EXPECT_FALSE(Decimal(100, big + 1) <= Decimal(100, big));
  EXPECT_TRUE(Decimal(100, big) <= Decimal(100, big + 1));
  // Moving to scale 1000 multiplies by 10: 2^59 x 10 is about 5.76 x 10^18 and fits the mantissa,
  // while 2^60 x 10 would not.
  const int64_t half = int64_t{1} << 59;
  EXPECT_EQ(Decimal(100, half), Decimal(1000, half * 10));
  EXPECT_NE(Decimal(100, half), Decimal(1000, half * 10 + 1));
  // A unit at scale 10^18 is below 2^-52, and still not nothing.
  EXPECT_NE(Decimal(1000000000000000000u, 1), Decimal(100, 0));
  EXPECT_NE(Decimal(1000000000000000000u, 1), Decimal(1000000000000000000u, 0));
  EXPECT_EQ(Decimal(1000000000000000000u, 0), Decimal(100, 0));
  // Signs, and the most negative mantissa.
  EXPECT_NE(Decimal(100, -150), Decimal(1000, 1500));
  EXPECT_EQ(Decimal(100, -150), Decimal(1000, -1500));
  EXPECT_EQ(Decimal(1, INT64_MIN), Decimal(1, INT64_MIN));
  // The left side is -922337203685477580.8 and the division cuts the right one to
  // -922337203685477580, so a comparison that truncated to the smaller scale would call them
  // equal.
  EXPECT_NE(Decimal(10, INT64_MIN), Decimal(1, INT64_MIN / 10));
}

// The mantissa times numerator / denominator is rounded once, by the whole remainder: 28 x 1000 /
// 11000 is 2.545 and gives 3, while 3 / 6 is exactly 0.5 and goes to the even 0. In rows that do
// not fit, the expected value is a filler and is not compared.
TEST(Decimal, FractionRoundsTheExactShareToTheNearestUnit) {
  struct Case {
    const char* what;
    Decimal a;
    uint64_t numerator, denominator;
    bool fits;
    Decimal expected;
  } cases[] = {
      {"1000.00 x 2000 / 12000", Decimal(100, 100000), 2000, 12000, true, Decimal(100, 16667)},
      {"a half goes to the even unit, down", Decimal(100, 3), 1, 6, true, Decimal(100, 0)},
      {"a half goes to the even unit, up", Decimal(100, 9), 1, 6, true, Decimal(100, 2)},
      // The first dropped digit alone (0.5..) would keep 2.
      {"6/11 of a unit is above a half", Decimal(100, 28), 1000, 11000, true, Decimal(100, 3)},
      {"below a half", Decimal(100, 16), 1000, 11000, true, Decimal(100, 1)},
      {"the scale stays", Decimal(1000, 1000000), 2000, 12000, true, Decimal(1000, 166667)},
      {"a negative amount rounds its magnitude", Decimal(100, -28), 1000, 11000, true, Decimal(100, -3)},
      {"numerator 0", Decimal(100, 12345), 0, 7, true, Decimal(100, 0)},
      {"unset", Decimal(0, 5), 1, 2, true, Decimal(0, 0)},
      {"the whole 128-bit product", Decimal(100, INT64_MAX), 9999, 10000, true,
       Decimal(100, 9222449699651090329)},
      {"a share above the mantissa", Decimal(100, INT64_MAX), 3, 2, false, Decimal()},
      {"a quotient above 64 bits", Decimal(100, INT64_MAX), UINT64_MAX, 1, false, Decimal()},
      {"denominator 0", Decimal(100, 1), 1, 0, false, Decimal()},
      {"the largest denominator", Decimal(100, INT64_MAX), UINT64_MAX, UINT64_MAX, true, Decimal(100, INT64_MAX)},
  };
  for (const Case& c : cases) {
    // Scale 7 and mantissa 7 match no expected result, so a missing write shows as clearly as a
    // stray one.
    Decimal out(7, 7);
    EXPECT_EQ(c.fits, Decimal::fraction(c.a, c.numerator, c.denominator, &out)) << c.what;
    if (!c.fits) {
      EXPECT_EQ(7u, out.scale()) << c.what << ": left alone";
      EXPECT_EQ(7, out.mantissa()) << c.what << ": left alone";
      continue;
    }
    EXPECT_EQ(c.expected.scale(), out.scale()) << c.what;
    EXPECT_EQ(c.expected.mantissa(), out.mantissa()) << c.what;
  }
}

TEST(Decimal, Ordering) {
  EXPECT_LT(Decimal(100, 149), Decimal(1000, 1500));
  EXPECT_GT(Decimal(1000, 1501), Decimal(100, 150));
  EXPECT_LT(Decimal(100, -1), Decimal(100, 0));
  EXPECT_LE(Decimal(100, 150), Decimal(1000, 1500));
  EXPECT_GE(Decimal(100, 150), Decimal(1000, 1500));
  EXPECT_FALSE(Decimal(100, 150) < Decimal(1000, 1500));
  EXPECT_FALSE(Decimal(100, 150) > Decimal(1000, 1500));
  // Unset is below every set number, even a negative one.
  EXPECT_LT(Decimal(0, 500), Decimal(100, -1000));
  EXPECT_GT(Decimal(100, -1000), Decimal(0, 500));
  // By bare amount 500 would be above -10.00; an unset number goes first whatever its mantissa.
  EXPECT_FALSE(Decimal(100, -1000) <= Decimal(0, 500));
  EXPECT_LT(Decimal(0, 1), Decimal(0, 2));
}

// The operand with the smaller scale is multiplied up, so no digit is lost: 1.50 becomes 1500 at
// scale 1000, and 1500 - 1 is 1499.
TEST(Decimal, SumsAndDifferencesTakeTheLargerScale) {
  const Decimal sum = Decimal(100, 150) + Decimal(1000, 1500);
  EXPECT_EQ(1000u, sum.scale());
  EXPECT_EQ(3000, sum.mantissa());
  const Decimal difference = Decimal(100, 150) - Decimal(1000, 1);
  EXPECT_EQ(1000u, difference.scale());
  EXPECT_EQ(1499, difference.mantissa());
  const Decimal sameScale = Decimal(100, 100) - Decimal(100, 250);
  EXPECT_EQ(100u, sameScale.scale());
  EXPECT_EQ(-150, sameScale.mantissa());
}

// An unset operand is skipped together with its mantissa: 999 enters no result, and the scale
// comes from the set operand.
TEST(Decimal, UnsetContributesNothing) {
  const Decimal two(100, 200);
  const Decimal unset(0, 999);
  const Decimal sum = two + unset;
  EXPECT_EQ(100u, sum.scale());
  EXPECT_EQ(200, sum.mantissa());
  const Decimal difference = unset - two;
  EXPECT_EQ(100u, difference.scale());
  EXPECT_EQ(-200, difference.mantissa());

  Decimal inPlace = two;
  inPlace += unset;
  EXPECT_EQ(100u, inPlace.scale());
  EXPECT_EQ(200, inPlace.mantissa());

  // An unset total takes the scale of the first set amount added, so a running sum can start
  // without knowing it.
  Decimal fromUnset(0, 999);
  fromUnset += two;
  EXPECT_EQ(100u, fromUnset.scale());
  EXPECT_EQ(200, fromUnset.mantissa());
  EXPECT_EQ("2.00", fromUnset.toString());
}

TEST(Decimal, AddInPlaceMovesToTheLargerScale) {
  Decimal total(100, 150);
  total += Decimal(1000, 1);
  EXPECT_EQ(1000u, total.scale());
  EXPECT_EQ(1501, total.mantissa());
  // Here the addend is the one moved up: 0.5 is 500 at scale 1000, and 1501 + 500 is 2001.
  total += Decimal(10, 5);
  EXPECT_EQ(1000u, total.scale());
  EXPECT_EQ(2001, total.mantissa());
}

struct ProductCase {
  Decimal a;
  Decimal b;
  uint64_t resultScale;
  int64_t expected;
};

// Multiplying the mantissas also multiplies the scales: 1250 x 1500 is 1875000 at scale 100000,
// and dividing by 1000 gives 1875 at scale 100. Rounding comes last: 245 x 50 is 12250 at scale
// 10000, or 122.5 units, and the even 122 is kept.
TEST(Decimal, ProductRoundsTheExactProductToTheResultScale) {
  const ProductCase cases[] = {
      {Decimal(100, 1250), Decimal(1000, 1500), 100, 1875},  // 12.50 x 1.500 = 18.750
      {Decimal(100, 99), Decimal(1000, 333), 100, 33},       // 0.99 x 0.333 = 0.32967
      {Decimal(100, 1000), Decimal(1, 3), 100, 3000},        // 10.00 x 3
      {Decimal(100, 1000), Decimal(1, 3), 1000, 30000},      // to a larger scale
      {Decimal(100, 245), Decimal(100, 50), 100, 122},       // 1.225: 5 after an even digit
      {Decimal(100, -1250), Decimal(1000, 1500), 100, -1875},
      // A quantity of nine decimals: the product's scale 10^11 does not fit
      // 32 bits, the result does.
      {Decimal(100, 1999), Decimal(1000000000, 2500000000), 100, 4998},
      // The exact product passes 64 bits while the result fits.
      {Decimal(100, 1000000000000), Decimal(1000000000, 3000000000), 100, 3000000000000},
      // Exact products on either side of 2^64: (2^32 - 1)(2^32 + 1) = 2^64 - 1
      // and 2^32 (2^32 + 1) = 2^64 + 2^32, each over 1000 and rounded up.
      {Decimal(100, 4294967295), Decimal(1000, 4294967297), 100, 18446744073709552},
      {Decimal(100, 4294967296), Decimal(1000, 4294967297), 100, 18446744078004519},
      {Decimal(0, 5), Decimal(100, 7), 100, 0},  // an unset operand
  };
  for (const ProductCase& c : cases) {
    Decimal result(7, 7);
    ASSERT_TRUE(Decimal::product(c.a, c.b, c.resultScale, &result)) << c.a.toString() << " x " << c.b.toString();
    EXPECT_EQ(c.resultScale, result.scale());
    EXPECT_EQ(c.expected, result.mantissa()) << c.a.toString() << " x " << c.b.toString();
  }
}

TEST(Decimal, ProductRefusesAResultThatDoesNotFit) {
  const int64_t highest = std::numeric_limits<int64_t>::max();
  // The first product is 2^64 - 2, which fits 64 unsigned bits but not the signed mantissa, so a
  // check for carry out of 64 bits is not enough. These rows do not use their expected value.
  const ProductCase cases[] = {
      {Decimal(100, highest), Decimal(1, 2), 100, 0},
      {Decimal(100, highest), Decimal(1000, 1001), 100, 0},
      {Decimal(100, 4000000000000000000), Decimal(1, 4000000000), 100, 0},
      {Decimal(100, highest), Decimal(1, 1), 1000, 0},  // moved up past the mantissa
  };
  for (const ProductCase& c : cases) {
    Decimal result(100, 42);
    EXPECT_FALSE(Decimal::product(c.a, c.b, c.resultScale, &result)) << c.a.toString() << " x " << c.b.toString();
    EXPECT_EQ(42, result.mantissa());
  }
  // Scales whose product passes 64 bits.
  Decimal result(100, 42);
  // The scales multiply to 10^23, above 2^64, so the call refuses although the mantissas multiply
  // to 1.
  EXPECT_FALSE(Decimal::product(Decimal(10000000000000, 1), Decimal(10000000000, 1), 100, &result));
}

TEST(Decimal, CheckedSumAndDifferenceMatchTheOperatorsOrRefuse) {
  Decimal out;
  ASSERT_TRUE(Decimal::sum(Decimal(100, 150), Decimal(1000, 1500), &out));
  EXPECT_EQ(1000u, out.scale());
  EXPECT_EQ(3000, out.mantissa());
  ASSERT_TRUE(Decimal::difference(Decimal(100, 150), Decimal(1000, 1), &out));
  EXPECT_EQ(1499, out.mantissa());
  ASSERT_TRUE(Decimal::sum(Decimal(100, 200), Decimal(0, 999), &out));
  EXPECT_EQ(100u, out.scale());
  EXPECT_EQ(200, out.mantissa());

  const int64_t highest = std::numeric_limits<int64_t>::max();
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  // The five calls below must all refuse, so one check of 42 after them covers them together.
  out = Decimal(100, 42);
  EXPECT_FALSE(Decimal::sum(Decimal(100, highest), Decimal(100, 1), &out));
  EXPECT_FALSE(Decimal::sum(Decimal(100, lowest), Decimal(100, -1), &out));
  // The result would be 2^63, one above the highest mantissa; negating the second operand and
  // adding would overflow before the sum.
  EXPECT_FALSE(Decimal::difference(Decimal(100, 0), Decimal(100, lowest), &out));
  EXPECT_FALSE(Decimal::difference(Decimal(100, lowest), Decimal(100, 1), &out));
  // Moving to the larger scale would not fit.
  EXPECT_FALSE(Decimal::sum(Decimal(100, highest / 5), Decimal(1000, 1), &out));
  // In the last call, highest / 5 times 10 is almost twice the highest mantissa.
  EXPECT_EQ(42, out.mantissa());
}

// The operators cannot report overflow. Signed overflow is undefined in C++, so wrapping to the
// lowest mantissa needs unsigned arithmetic inside; callers that must notice it use Decimal::sum.
TEST(Decimal, OverflowWraps) {
  const int64_t highest = std::numeric_limits<int64_t>::max();
  const Decimal wrapped = Decimal(1, highest) + Decimal(1, 1);
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), wrapped.mantissa());
}

}  // namespace
