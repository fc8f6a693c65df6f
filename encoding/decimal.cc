#include "encoding/decimal.h"

#include <cmath>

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
int64_t mantissaAt(const Decimal& d, uint32_t larger) {
  if (d.scale() == 0) return 0;
  return wrapMul(d.mantissa(), static_cast<int64_t>(larger / d.scale()));
}

// 2^-52: two representations closer than this are the same number.
constexpr double kEqualityTolerance = 2.220446049250313e-16;

}  // namespace

int Decimal::precision() const {
  int digits = 0;
  for (uint32_t s = scale_; s > 1; s /= 10) ++digits;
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
  uint32_t scale = 1;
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

Decimal Decimal::rescaled(uint32_t newScale) const {
  if (newScale == scale_) return *this;
  if (scale_ == 0) return Decimal(newScale, 0);
  if (newScale == 0) return Decimal(0, 0);
  if (newScale > scale_) {
    // Between powers of ten the factor is whole; multiplying by it rather than
    // by newScale keeps large mantissas from wrapping before the division.
    if (newScale % scale_ == 0) {
      return Decimal(newScale, wrapMul(mantissa_, static_cast<int64_t>(newScale / scale_)));
    }
    return Decimal(newScale, wrapMul(mantissa_, newScale) / static_cast<int64_t>(scale_));
  }
  // Digits are dropped. The rule is applied to the magnitude, so a negative
  // amount rounds like its positive counterpart.
  const uint64_t divisor = scale_ / newScale;
  const uint64_t whole = magnitude(mantissa_);
  uint64_t kept = whole / divisor;
  const uint64_t dropped = whole % divisor;
  // r * 10 / d is the first dropped digit r / (d / 10) for a divisor that is
  // a power of ten, and cannot divide by zero for one that is not.
  const uint64_t firstDropped = dropped * 10 / divisor;
  if (firstDropped > 5 || (firstDropped == 5 && (kept & 1) != 0)) ++kept;
  const int64_t result = static_cast<int64_t>(kept);
  return Decimal(newScale, mantissa_ < 0 ? wrapSub(0, result) : result);
}

bool Decimal::operator==(const Decimal& other) const {
  if (scale_ == other.scale_ && mantissa_ == other.mantissa_) return true;
  return std::fabs(toDouble() - other.toDouble()) <= kEqualityTolerance;
}

bool Decimal::operator<(const Decimal& other) const {
  if (scale_ == other.scale_) return mantissa_ < other.mantissa_;
  if (scale_ == 0) return true;
  if (other.scale_ == 0) return false;
  const uint32_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
  return mantissaAt(*this, larger) < mantissaAt(other, larger);
}

Decimal Decimal::operator+(const Decimal& other) const {
  if (scale_ == other.scale_) return Decimal(scale_, wrapAdd(mantissa_, other.mantissa_));
  const uint32_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
  return Decimal(larger, wrapAdd(mantissaAt(*this, larger), mantissaAt(other, larger)));
}

Decimal Decimal::operator-(const Decimal& other) const {
  if (scale_ == other.scale_) return Decimal(scale_, wrapSub(mantissa_, other.mantissa_));
  const uint32_t larger = scale_ > other.scale_ ? scale_ : other.scale_;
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
