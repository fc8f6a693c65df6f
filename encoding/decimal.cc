#include "encoding/decimal.h"

#include <cmath>
#include <cstdint>

namespace {

// Mantissa arithmetic wraps like two's complement hardware; doing it on
// unsigned words keeps the wrap defined behaviour.
int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

uint64_t magnitude(int64_t v) {
  // Negating in unsigned arithmetic also covers the most negative value.
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// The mantissa of d expressed at `larger` (a scale at least d's own); an unset
// number contributes nothing.
int64_t mantissaAt(const Decimal& d, uint64_t larger) {
  if (d.scale() == 0) return 0;
  return wrapMul(d.mantissa(), static_cast<int64_t>(larger / d.scale()));
}

// An unsigned 128-bit number for the exact intermediates of the checked
// forms; the board's compiler has no 128-bit integer type.
struct Wide {
  uint64_t high = 0;
  uint64_t low = 0;
};

Wide wideProduct(uint64_t a, uint64_t b) {
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow;
  const uint64_t lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  Wide out;
  out.low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
  out.high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return out;
}

// n / d and n % d for a quotient that fits 64 bits; false when it does not
// (or d is 0).
bool wideDivide(const Wide& n, uint64_t d, uint64_t* quotient, uint64_t* remainder) {
  if (d == 0 || n.high >= d) return false;
  // Most money fits 64 bits: the machine's own division, with the same
  // quotient and remainder as the long division below.
  if (n.high == 0) {
    *quotient = n.low / d;
    *remainder = n.low % d;
    return true;
  }
  uint64_t r = n.high;
  uint64_t q = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // r < d before the shift, so r * 2 + 1 < 2 * d: one subtraction brings
    // it back below d, and its wrap undoes a lost top bit.
    const bool carry = (r >> 63) != 0;
    r = (r << 1) | ((n.low >> bit) & 1);
    q <<= 1;
    if (carry || r >= d) {
      r -= d;
      q |= 1;
    }
  }
  *quotient = q;
  *remainder = r;
  return true;
}

// The first dropped digit of a remainder r below the divisor d: r / (d / 10)
// for a power of ten, computed without overflow for any 64-bit divisor.
uint64_t firstDroppedDigit(uint64_t r, uint64_t d) {
  if (d <= UINT64_MAX / 10) return r * 10 / d;
  return r / (d / 10);
}

// A magnitude with its sign as a mantissa; false when it does not fit.
bool signedMantissa(uint64_t magnitudeValue, bool negative, int64_t* out) {
  const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
  if (magnitudeValue > limit) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitudeValue) : static_cast<int64_t>(magnitudeValue);
  return true;
}

// The exact magnitude |m| / d rounded by the first dropped digit, half to
// even; false when the quotient does not fit 64 bits.
bool roundedQuotient(const Wide& m, uint64_t d, uint64_t* out) {
  uint64_t kept = 0, dropped = 0;
  if (!wideDivide(m, d, &kept, &dropped)) return false;
  const uint64_t digit = firstDroppedDigit(dropped, d);
  if (digit > 5 || (digit == 5 && (kept & 1) != 0)) {
    if (kept == UINT64_MAX) return false;
    ++kept;
  }
  *out = kept;
  return true;
}

// d's mantissa at `larger` (a multiple of d's scale); false when it does
// not fit.
bool checkedMantissaAt(const Decimal& d, uint64_t larger, int64_t* out) {
  if (d.scale() == 0) {
    *out = 0;
    return true;
  }
  const Wide m = wideProduct(magnitude(d.mantissa()), larger / d.scale());
  return m.high == 0 && signedMantissa(m.low, d.mantissa() < 0, out);
}

bool checkedAdd(int64_t a, int64_t b, int64_t* out) {
  if ((b > 0 && a > INT64_MAX - b) || (b < 0 && a < INT64_MIN - b)) return false;
  *out = a + b;
  return true;
}

bool operator==(const Wide& a, const Wide& b) { return a.high == b.high && a.low == b.low; }

}  // namespace

int Decimal::precision() const {
  int digits = 0;
  for (uint64_t s = scale_; s > 1; s /= 10) ++digits;
  return digits;
}

void Decimal::setPrecision(int n) {
  if (n < 0) return;
  if (n > kMaxPrecision) {
    // 10^n would wrap to a scale that is not a power of ten and silently
    // change the value by an arbitrary factor; an unset number is visible.
    *this = Decimal(0, 0);
    return;
  }
  uint64_t scale = 1;
  for (int i = 0; i < n; ++i) scale *= 10;
  scale_ = scale;
}

double Decimal::toDouble() const {
  if (scale_ == 0) return static_cast<double>(mantissa_);
  return static_cast<double>(mantissa_) / static_cast<double>(scale_);
}

bool Decimal::setFromDouble(double x) {
  const double y = static_cast<double>(scale_) * x;
  // Whole units are taken after rounding to a tenth, so that a y just below a
  // whole number (a double's approximation of it) counts as that number.
  const double t = std::round(y * 10.0) / 10.0;
  // Converting a double outside the int64 range (or NaN) is undefined.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return false;
  const int64_t units = static_cast<int64_t>(t);
  const int32_t digit = static_cast<int32_t>(std::round((y - static_cast<double>(units)) * 10.0));
  if (digit > 5 || (digit == 5 && (units & 1) != 0)) {
    mantissa_ = units + 1;
  } else {
    mantissa_ = units;
  }
  return true;
}

Decimal Decimal::rescaled(uint64_t newScale) const {
  if (newScale == scale_) return *this;
  if (scale_ == 0) return Decimal(newScale, 0);
  if (newScale == 0) return Decimal(0, 0);
  if (newScale > scale_) {
    // Between powers of ten the factor is whole; multiplying by it rather than
    // by newScale keeps large mantissas from wrapping before the division.
    if (newScale % scale_ == 0) {
      return Decimal(newScale, wrapMul(mantissa_, static_cast<int64_t>(newScale / scale_)));
    }
    return Decimal(newScale, wrapMul(mantissa_, static_cast<int64_t>(newScale)) / static_cast<int64_t>(scale_));
  }
  // Digits are dropped. The rule is applied to the magnitude, so a negative
  // amount rounds like its positive counterpart.
  const uint64_t divisor = scale_ / newScale;
  const uint64_t whole = magnitude(mantissa_);
  uint64_t kept = whole / divisor;
  const uint64_t dropped = whole % divisor;
  // The first dropped digit r / (d / 10) for a divisor that is a power of
  // ten, without a division by zero for one that is not.
  const uint64_t firstDropped = firstDroppedDigit(dropped, divisor);
  if (firstDropped > 5 || (firstDropped == 5 && (kept & 1) != 0)) ++kept;
  const int64_t result = static_cast<int64_t>(kept);
  return Decimal(newScale, mantissa_ < 0 ? wrapSub(0, result) : result);
}

bool Decimal::operator==(const Decimal& other) const {
  if (scale_ == other.scale_) return mantissa_ == other.mantissa_;
  if ((mantissa_ < 0) != (other.mantissa_ < 0)) return false;
  // Cross-multiplied, a / s == b / t exactly when a * t == b * s; an unset
  // number's value is its bare mantissa, as if its scale were 1.
  const uint64_t ownScale = scale_ == 0 ? 1 : scale_;
  const uint64_t otherScale = other.scale_ == 0 ? 1 : other.scale_;
  return wideProduct(magnitude(mantissa_), otherScale) == wideProduct(magnitude(other.mantissa_), ownScale);
}

bool Decimal::operator<(const Decimal& other) const {
  if (scale_ == other.scale_) return mantissa_ < other.mantissa_;
  if (scale_ == 0) return true;
  if (other.scale_ == 0) return false;
  const uint64_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
  return mantissaAt(*this, larger) < mantissaAt(other, larger);
}

Decimal Decimal::operator+(const Decimal& other) const {
  if (scale_ == other.scale_) return Decimal(scale_, wrapAdd(mantissa_, other.mantissa_));
  const uint64_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
  return Decimal(larger, wrapAdd(mantissaAt(*this, larger), mantissaAt(other, larger)));
}

Decimal Decimal::operator-(const Decimal& other) const {
  if (scale_ == other.scale_) return Decimal(scale_, wrapSub(mantissa_, other.mantissa_));
  const uint64_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
  return Decimal(larger, wrapSub(mantissaAt(*this, larger), mantissaAt(other, larger)));
}

Decimal& Decimal::operator+=(const Decimal& other) {
  if (other.scale_ == 0) return *this;
  if (scale_ == 0) {
    *this = other;
    return *this;
  }
  *this = *this + other;
  return *this;
}

bool Decimal::sum(const Decimal& a, const Decimal& b, Decimal* out) {
  const uint64_t larger = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  int64_t ma = 0, mb = 0, result = 0;
  if (a.scale_ == b.scale_) {
    ma = a.mantissa_;
    mb = b.mantissa_;
  } else if (!checkedMantissaAt(a, larger, &ma) || !checkedMantissaAt(b, larger, &mb)) {
    return false;
  }
  if (!checkedAdd(ma, mb, &result)) return false;
  *out = Decimal(larger, result);
  return true;
}

bool Decimal::difference(const Decimal& a, const Decimal& b, Decimal* out) {
  // -b is the same magnitude with the other sign; only the most negative
  // mantissa has no opposite.
  if (b.mantissa_ == INT64_MIN) return false;
  return sum(a, Decimal(b.scale_, -b.mantissa_), out);
}

bool Decimal::product(const Decimal& a, const Decimal& b, uint64_t resultScale, Decimal* out) {
  if (a.scale_ == 0 || b.scale_ == 0 || resultScale == 0) {
    *out = Decimal(resultScale, 0);
    return true;
  }
  if (a.scale_ > UINT64_MAX / b.scale_) return false;
  const uint64_t scale = a.scale_ * b.scale_;
  const Wide exact = wideProduct(magnitude(a.mantissa_), magnitude(b.mantissa_));
  const bool negative = (a.mantissa_ < 0) != (b.mantissa_ < 0);
  uint64_t kept = 0;
  if (resultScale < scale) {
    if (!roundedQuotient(exact, scale / resultScale, &kept)) return false;
  } else {
    // Only a whole factor moves a number to a larger scale exactly.
    if (resultScale % scale != 0 || exact.high != 0) return false;
    const Wide moved = wideProduct(exact.low, resultScale / scale);
    if (moved.high != 0) return false;
    kept = moved.low;
  }
  int64_t mantissa = 0;
  if (!signedMantissa(kept, negative, &mantissa)) return false;
  *out = Decimal(resultScale, mantissa);
  return true;
}

bool Decimal::fraction(const Decimal& a, uint64_t numerator, uint64_t denominator, Decimal* out) {
  if (denominator == 0) return false;
  if (a.scale_ == 0) {
    *out = Decimal(0, 0);
    return true;
  }
  uint64_t kept = 0, dropped = 0;
  if (!wideDivide(wideProduct(magnitude(a.mantissa_), numerator), denominator, &kept, &dropped)) return false;
  // Nearest by the whole remainder, not by its first digit: 6/11 of a unit
  // is above a half and rounds up. dropped < denominator, so the comparison
  // against the rest of the denominator cannot wrap.
  const uint64_t rest = denominator - dropped;
  if (dropped > rest || (dropped == rest && (kept & 1) != 0)) {
    if (kept == UINT64_MAX) return false;
    ++kept;
  }
  int64_t mantissa = 0;
  if (!signedMantissa(kept, a.mantissa_ < 0, &mantissa)) return false;
  *out = Decimal(a.scale_, mantissa);
  return true;
}

std::string Decimal::toString() const {
  if (scale_ <= 1) return std::to_string(mantissa_);
  const uint64_t whole = magnitude(mantissa_);
  std::string text = mantissa_ < 0 ? "-" : "";
  text += std::to_string(whole / scale_);
  text += '.';
  const std::string fraction = std::to_string(whole % scale_);
  const size_t width = static_cast<size_t>(precision());
  if (fraction.size() < width) text.append(width - fraction.size(), '0');
  text += fraction;
  return text;
}
