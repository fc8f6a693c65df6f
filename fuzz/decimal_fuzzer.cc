// Fuzz target: VLN and FVLN values to Decimal, and Decimal's arithmetic on
// what they give, each checked against exact 128-bit arithmetic.
//
// Input: byte 0 gives the lengths of two values, a (low four bits, FVLN) and
// b (high four bits, FVLN too when bit 0 of byte 1 is set, else a VLN of
// kopecks, as amounts arrive); byte 1 also picks a result scale 10^k for the
// product (k = bits 1 to 5, up to 18); then the value bytes of a and of b.
#include <cstddef>
#include <cstdint>
#include <string>

#include "encoding/coding.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"
#include "fuzz/fuzz_input.h"

namespace {

using Int128 = __int128;

Int128 power10(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool fitsMantissa(Int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

// |m| / d rounded by the first dropped digit, half to even, with m's sign.
Int128 roundedDivide(Int128 m, Int128 d) {
  const bool negative = m < 0;
  const Int128 magnitude = negative ? -m : m;
  Int128 kept = magnitude / d;
  const Int128 digit = (magnitude % d) * 10 / d;
  if (digit > 5 || (digit == 5 && (kept & 1) != 0)) ++kept;
  return negative ? -kept : kept;
}

Decimal fvlnOf(const Bytes& value, bool* ok) {
  const Decimal d = Tlv(11023, value).toFvln(ok);
  const int point = value.empty() ? 0 : value[0];
  FUZZ_CHECK(*ok == (point <= Decimal::kMaxPrecision), "an FVLN reads exactly when its point fits");
  if (!*ok) {
    FUZZ_CHECK(!d.isSet() && d.mantissa() == 0, "an FVLN of unknown magnitude is an unset number");
    return d;
  }
  Bytes padded = value;
  padded.resize(9, 0);
  FUZZ_CHECK(d.precision() == point && static_cast<Int128>(d.scale()) == power10(point), "the point gives the scale");
  FUZZ_CHECK(d.mantissa() == static_cast<int64_t>(decodeFixed64(padded.data() + 1)), "the mantissa bytes");
  const Decimal back = Tlv::fvln(11023, d).toFvln();
  FUZZ_CHECK(back.scale() == d.scale() && back.mantissa() == d.mantissa(), "an FVLN written reads back the same");
  return d;
}

Decimal kopecksOf(const Bytes& value) {
  const uint64_t v = Tlv(11079, value).toVln();
  Bytes padded(value.begin(), value.begin() + static_cast<long>(value.size() < 8 ? value.size() : 8));
  padded.resize(8, 0);
  FUZZ_CHECK(v == decodeFixed64(padded.data()), "a VLN is its first eight bytes, zero-extended");
  FUZZ_CHECK(Tlv::vln(11079, v).toVln() == v, "a VLN written reads back the same");
  return Decimal(Decimal::kDefaultScale, static_cast<int64_t>(v));
}

void checkText(const Decimal& d) {
  const std::string text = d.toString();
  Int128 digits = 0;
  size_t afterPoint = 0;
  bool point = false;
  for (size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      FUZZ_CHECK(!point, "one point");
      point = true;
      continue;
    }
    FUZZ_CHECK(text[i] >= '0' && text[i] <= '9', "digits only");
    digits = digits * 10 + (text[i] - '0');
    if (point) ++afterPoint;
  }
  FUZZ_CHECK(point == (d.scale() > 1), "a point exactly when there are digits after it");
  FUZZ_CHECK(afterPoint == static_cast<size_t>(d.precision()) || d.scale() <= 1, "as many digits as the precision");
  const Int128 m = d.mantissa();
  FUZZ_CHECK(digits == (m < 0 ? -m : m) && (text[0] == '-') == (m < 0), "the text is the mantissa");
}

void checkArithmetic(const Decimal& a, const Decimal& b, uint64_t resultScale) {
  // The checked sum and difference are exact or refused.
  const Int128 larger = a.scale() > b.scale() ? a.scale() : b.scale();
  const Int128 ma = a.isSet() ? static_cast<Int128>(a.mantissa()) * (larger / a.scale()) : 0;
  const Int128 mb = b.isSet() ? static_cast<Int128>(b.mantissa()) * (larger / b.scale()) : 0;
  Decimal out(100, 5);
  const bool summed = Decimal::sum(a, b, &out);
  if (a.scale() != b.scale() && (!fitsMantissa(ma) || !fitsMantissa(mb))) {
    FUZZ_CHECK(!summed, "a sum whose operands do not fit the larger scale is refused");
  } else {
    FUZZ_CHECK(summed == fitsMantissa(ma + mb), "a sum is refused exactly when it does not fit");
    if (summed) FUZZ_CHECK(out.mantissa() == ma + mb && out.scale() == larger, "the exact sum");
  }
  const bool differs = Decimal::difference(a, b, &out);
  if (differs) FUZZ_CHECK(out.mantissa() == ma - mb && out.scale() == larger, "the exact difference");
  if (fitsMantissa(ma) && fitsMantissa(mb) && a.isSet() && b.isSet()) {
    FUZZ_CHECK((a < b) == (ma < mb), "order by the mantissas at the larger scale");
  }

  // The checked product: exact, rounded half to even at the result scale.
  Decimal product(100, 5);
  const bool multiplied = Decimal::product(a, b, resultScale, &product);
  if (a.isSet() && b.isSet()) {
    const Int128 scale = static_cast<Int128>(a.scale()) * b.scale();
    const Int128 exact = static_cast<Int128>(a.mantissa()) * b.mantissa();
    Int128 expected = 0;
    bool fits = scale <= UINT64_MAX;
    if (fits && resultScale < scale) {
      expected = roundedDivide(exact, scale / resultScale);
    } else if (fits) {
      fits = resultScale % scale == 0;
      const Int128 factor = resultScale / scale;
      fits = fits && (exact < 0 ? -exact : exact) <= static_cast<Int128>(UINT64_MAX) / factor;
      if (fits) expected = exact * factor;
    }
    fits = fits && fitsMantissa(expected);
    FUZZ_CHECK(multiplied == fits, "a product is refused exactly when it does not fit");
    if (multiplied) {
      FUZZ_CHECK(product.scale() == resultScale && product.mantissa() == expected, "the exact rounded product");
    }
  }

  // Dropping digits rounds by the first dropped one, on the magnitude.
  if (a.isSet() && resultScale < a.scale()) {
    const Decimal down = a.rescaled(resultScale);
    FUZZ_CHECK(down.mantissa() == roundedDivide(a.mantissa(), a.scale() / resultScale), "rescaled rounds");
  }
  if (a.isSet() && resultScale > a.scale()) {
    const Int128 moved = static_cast<Int128>(a.mantissa()) * (resultScale / a.scale());
    if (fitsMantissa(moved)) FUZZ_CHECK(a.rescaled(resultScale).mantissa() == moved, "moving up is exact");
  }

  // A small number survives the way through a double at its own scale.
  const Int128 m = a.mantissa();
  if (a.isSet() && a.scale() <= 1000000 && (m < 0 ? -m : m) < (static_cast<Int128>(1) << 40)) {
    Decimal again(a.scale());
    FUZZ_CHECK(again.setFromDouble(a.toDouble()) && again.mantissa() == a.mantissa(), "through a double");
  }
  checkText(a);
  checkText(b);
  checkText(product);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t lengths = input.byte();
  const uint8_t choice = input.byte();
  const Bytes aValue = input.take(lengths & 0x0F);
  const Bytes bValue = input.take(lengths >> 4);
  bool aOk = false, bOk = true;
  const Decimal a = fvlnOf(aValue, &aOk);
  const Decimal b = (choice & 1) ? fvlnOf(bValue, &bOk) : kopecksOf(bValue);
  const int exponent = ((choice >> 1) & 0x1F) % 19;
  checkArithmetic(a, b, static_cast<uint64_t>(power10(exponent)));
  return 0;
}
