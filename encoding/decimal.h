// Decimal: the exact fixed-point number of money amounts, prices and
// quantities.
//
// A Decimal is an integer count of units (`mantissa`, signed 64-bit) and the
// number of units in one whole (`scale`, a power of ten, unsigned 64-bit). 12.34 held with two
// digits after the point is scale 100, mantissa 1234; held with three digits
// it is scale 1000, mantissa 12340. Both are equal numbers, but the
// representation decides the text form and the point byte of an FVLN value.
// Money is kept at scale 100 (kopecks).
//
// Scale 0 marks an unset number (isSet() is false): it contributes nothing to
// sums and differences, compares below every set number and prints as its
// bare mantissa.
//
// The operators' mantissa arithmetic is 64-bit two's complement: overflow
// wraps and is not detected. Money that must never wrap goes through the
// checked forms (sum, difference, product, fraction), which work on the exact value
// (128-bit intermediates) and report a result that does not fit instead of
// giving one. A product of a price and a quantity is product(price,
// quantity, price.scale()): the exact product at the product of the two
// scales, brought back with the rounding of rescaled().
//
// Decimal is a plain value type: no heap use, no shared state; any thread may
// use its own copies.
#pragma once

#include <cstdint>
#include <string>

class Decimal {
 public:
  static constexpr uint64_t kDefaultScale = 100;
  // The most digits after the point that a number given by its point
  // position (setPrecision, an FVLN) may have, so that the product of two
  // such scales still fits the 64-bit scale.
  static constexpr int kMaxPrecision = 9;

  // Scale 100, mantissa 0.
  Decimal() = default;
  // The given scale, mantissa 0. Decimal(0) is an unset number.
  explicit Decimal(uint64_t scale) : scale_(scale) {}
  Decimal(uint64_t scale, int64_t mantissa) : scale_(scale), mantissa_(mantissa) {}

  uint64_t scale() const { return scale_; }
  int64_t mantissa() const { return mantissa_; }
  // Replaces the mantissa; the scale stays.
  void setMantissa(int64_t mantissa) { mantissa_ = mantissa; }

  // False for an unset number (scale 0).
  bool isSet() const { return scale_ != 0; }

  // Digits after the point: how often the scale divides by 10 while it is
  // above 1. 2 for scale 100; 0 for scales 1 and 0.
  int precision() const;

  // Sets the scale to 10^n and keeps the mantissa (so the value changes).
  // A negative n changes nothing. An n above kMaxPrecision is refused: the
  // number becomes unset (scale 0, mantissa 0) rather than take a scale that
  // products could not hold.
  void setPrecision(int n);

  // mantissa / scale; the bare mantissa when the number is unset.
  double toDouble() const;

  // Sets the mantissa from x at the current scale, rounding half to even on
  // the first digit after the last unit: at scale 100, 0.125 gives 0.12,
  // 0.375 gives 0.38, 1.2461 gives 1.25. The digit is read off the double,
  // so a negative x rounds toward zero on a half (-0.375 gives -0.37).
  // Returns false and changes nothing when x * scale is not finite or does
  // not fit the 64-bit mantissa.
  bool setFromDouble(double x);

  // The same value at `newScale`. Moving to a larger scale is exact (up to
  // wrap-around); moving to a smaller one drops digits and rounds by the first
  // dropped digit alone: above 5 rounds up, 5 rounds to the even neighbour,
  // below 5 rounds down (1.2451 -> 1.24, 1.2351 -> 1.24, 1.2461 -> 1.25). A
  // negative number is rounded by the same rule on its magnitude. An unset
  // number gives mantissa 0 at the new scale; rescaled(0) gives an unset
  // number.
  Decimal rescaled(uint64_t newScale) const;

  // Exact: two numbers are equal when their values are, whatever their
  // scales (1.50 == 1.500, 1.50 != 1.501); an unset number counts as its
  // bare mantissa (toDouble's value). No double is involved, so mantissas
  // beyond 2^53 that differ by one unit are not equal.
  bool operator==(const Decimal& other) const;
  bool operator!=(const Decimal& other) const { return !(*this == other); }
  // Order by the mantissas brought to the larger scale; an unset number is
  // below every set one. The forms with equality also hold when == holds.
  bool operator<(const Decimal& other) const;
  bool operator>(const Decimal& other) const { return other < *this; }
  bool operator<=(const Decimal& other) const { return *this < other || *this == other; }
  bool operator>=(const Decimal& other) const { return other < *this || *this == other; }

  // Sum and difference at the larger of the two scales; an unset operand
  // counts as nothing.
  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  // Adds other in place: an unset other changes nothing; an unset *this
  // becomes a copy of other.
  Decimal& operator+=(const Decimal& other);

  // The checked forms. Each computes the exact result and stores it in *out
  // only when it fits a 64-bit mantissa (and, for the product, its scale a
  // 64-bit scale); otherwise it returns false and leaves *out alone.
  // sum and difference: at the larger scale, as operator+ and operator-.
  static bool sum(const Decimal& a, const Decimal& b, Decimal* out);
  static bool difference(const Decimal& a, const Decimal& b, Decimal* out);
  // a times b, formed at the scale a.scale() * b.scale() and brought to
  // `resultScale` by the rule of rescaled (so 12.50 x 1.500 to scale 100 is
  // 18.75, 0.99 x 0.333 is 0.33). An unset operand gives 0 at resultScale.
  static bool product(const Decimal& a, const Decimal& b, uint64_t resultScale, Decimal* out);
  // a times numerator / denominator at a's scale, from the exact product
  // (128-bit) rounded to the nearest unit, an exact half to the even unit
  // (1/6 of 0.03 is 0.005: 0.00; of 0.09, 0.015: 0.02); a negative a is
  // rounded on its magnitude. Taxes and percentages: 1000.00 x 2000 / 12000
  // is 166.67. False for a denominator of 0 or a result that does not fit;
  // an unset a gives an unset result.
  static bool fraction(const Decimal& a, uint64_t numerator, uint64_t denominator, Decimal* out);

  // Text form of printed documents: "123.45", "-0.05", "1.500", "0.00"; at
  // scale 1 or 0 the bare integer ("7", "-3"). No digit grouping.
  std::string toString() const;

 private:
  uint64_t scale_ = kDefaultScale;
  int64_t mantissa_ = 0;
};
