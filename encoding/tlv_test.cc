/*
 * Checks the item codec against hand-written bytes: the limits of a valid item, the value
 * encodings in both directions, and the parsing of whole, torn and mismatched input. Tables drive
 * the writers and the fixed-length readers. Failure tests start from an item that already holds
 * data, or from an ok flag with the wrong value, so that an output left unwritten is noticed. The
 * container tests then combine these parts by nesting items and splitting them again.
 */
#include "encoding/tlv.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// An encoded item written out by hand, so the codec is checked against the
// layout rather than against itself.
Bytes encodedItem(uint16_t tag, const Bytes& value) {
  // The low byte comes first: tag 1059 is 0x0423 and becomes 23 04.
  Bytes out = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
               static_cast<uint8_t>(value.size()), static_cast<uint8_t>(value.size() >> 8)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

TEST(Tlv, DefaultItemIsEmptyAndInvalid) {
  const Tlv item;
  EXPECT_EQ(0, item.tag());
  EXPECT_TRUE(item.value().empty());
  EXPECT_EQ(0u, item.length());
  EXPECT_FALSE(item.isValid());
  // An invalid item encodes to no bytes at all, not to a header of four zeros.
  EXPECT_TRUE(item.encode().empty());
}

// An empty value is fine as long as the tag is not 0. The upper limit is 65534 although the two
// length bytes could express 65535.
TEST(Tlv, ValidityLimitsOfTheValueLength) {
  EXPECT_TRUE(Tlv(1, Bytes()).isValid());
  EXPECT_TRUE(Tlv(1, Bytes(65534, 0x55)).isValid());
  EXPECT_FALSE(Tlv(1, Bytes(65535, 0x55)).isValid());
  EXPECT_FALSE(Tlv(0, Bytes{1}).isValid());

  const Bytes longest = Tlv(7, Bytes(65534, 0x55)).encode();
  ASSERT_EQ(4u + 65534u, longest.size());
  EXPECT_EQ((Bytes{0x07, 0x00, 0xFE, 0xFF}), Bytes(longest.begin(), longest.begin() + 4));
  EXPECT_TRUE(Tlv(7, Bytes(65535, 0x55)).encode().empty());
}

TEST(Tlv, EncodeLaysOutTagLengthAndValue) {
  EXPECT_EQ((Bytes{0x02, 0x01, 0x02, 0x00, 0xAA, 0xBB}), Tlv(0x0102, Bytes{0xAA, 0xBB}).encode());
  // 11089 is 0x2B51, hence 51 2B. The empty value still gets its header, with length 0.
  EXPECT_EQ((Bytes{0x51, 0x2B, 0x00, 0x00}), Tlv(11089, Bytes()).encode());
}

TEST(Tlv, EncodeToAppendsAfterWhatIsThereAndNothingForAnInvalidItem) {
  // The EE in front shows that encodeTo appends. The two invalid items, one with tag 0 and one a
  // byte too long, leave no gap between the valid ones.
  Bytes out{0xEE};
  Tlv(0x0102, Bytes{0xAA, 0xBB}).encodeTo(&out);
  Tlv().encodeTo(&out);
  Tlv(0x0304, Bytes(Tlv::kMaxValueSize + 1, 0)).encodeTo(&out);
  Tlv(11089, Bytes()).encodeTo(&out);
  EXPECT_EQ((Bytes{0xEE, 0x02, 0x01, 0x02, 0x00, 0xAA, 0xBB, 0x51, 0x2B, 0x00, 0x00}), out);
}

// value holds the expected value bytes alone, without the header.
struct WriterCase {
  const char* name;
  Tlv item;
  Bytes value;
};

// The VLN rows sit where the length changes: 255 fits one byte, 256 needs 00 01, and 2^56 is the
// first number to need all eight. An FVLN of -5 ends in seven FF bytes, since a negative number in
// two's complement has no high zero bytes to drop.
TEST(Tlv, WritersAndMakers) {
  const WriterCase cases[] = {
      {"byte", Tlv::byte(1, 0xA5), {0xA5}},
      {"uint16", Tlv::uint16(1, 0x1234), {0x34, 0x12}},
      {"uint32", Tlv::uint32(1, 0xA1B2C3D4u), {0xD4, 0xC3, 0xB2, 0xA1}},
      {"bytes", Tlv::bytes(1, {0, 1, 2}), {0, 1, 2}},
      {"text", Tlv::text(1, "AB"), {0x41, 0x42}},
      {"vln 0", Tlv::vln(1, 0), {0x00}},
      {"vln 300", Tlv::vln(1, 300), {0x2C, 0x01}},
      {"vln 255", Tlv::vln(1, 255), {0xFF}},
      {"vln 256", Tlv::vln(1, 256), {0x00, 0x01}},
      {"vln 2^56", Tlv::vln(1, 1ull << 56), {0, 0, 0, 0, 0, 0, 0, 0x01}},
      {"vln max", Tlv::vln(1, ~0ull), Bytes(8, 0xFF)},
      {"fvln 12.34", Tlv::fvln(1, Decimal(100, 1234)), {0x02, 0xD2, 0x04}},
      {"fvln 1.500", Tlv::fvln(1, Decimal(1000, 1500)), {0x03, 0xDC, 0x05}},
      {"fvln 0.00", Tlv::fvln(1, Decimal(100, 0)), {0x02, 0x00}},
      {"fvln 7", Tlv::fvln(1, Decimal(1, 7)), {0x00, 0x07}},
      {"fvln -0.05", Tlv::fvln(1, Decimal(100, -5)), {0x02, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const WriterCase& c : cases) {
    EXPECT_EQ(1, c.item.tag()) << c.name;
    EXPECT_EQ(c.value, c.item.value()) << c.name;
  }
}

TEST(Tlv, EveryWriterReplacesTheWholeValue) {
  // The ten starting bytes are longer than anything written below, so a setter that appended or
  // overwrote only the front would give the wrong length. The step from four bytes to two checks
  // shrinking again.
  Tlv item(9, Bytes(10, 0xEE));
  item.setByte(1);
  EXPECT_EQ(Bytes{1}, item.value());
  item.setUint32(2);
  EXPECT_EQ((Bytes{2, 0, 0, 0}), item.value());
  item.setUint16(3);
  EXPECT_EQ((Bytes{3, 0}), item.value());
  item.setVln(4);
  EXPECT_EQ(Bytes{4}, item.value());
  item.setFvln(Decimal(10, 5));
  EXPECT_EQ((Bytes{1, 5}), item.value());
  item.setText("x");
  EXPECT_EQ("x", item.toText());
  item.setBytes({});
  EXPECT_TRUE(item.value().empty());
  item.setStlv({});
  EXPECT_TRUE(item.value().empty());
  EXPECT_EQ(9, item.tag());
}

// All readers are called through one function pointer type with a uint64_t result, so a single
// table can hold readers of different widths.
struct FixedReadCase {
  const char* name;
  uint64_t (*read)(const Tlv&, bool*);
  Bytes value;
  uint64_t expected;
  bool ok;
};

// These wrappers widen the result; the member functions return different types and could not share
// one pointer type.
uint64_t readByte(const Tlv& t, bool* ok) { return t.toByte(ok); }
uint64_t readUint16(const Tlv& t, bool* ok) { return t.toUint16(ok); }
uint64_t readUint32(const Tlv& t, bool* ok) { return t.toUint32(ok); }
uint64_t readUnixTime(const Tlv& t, bool* ok) { return t.toUnixTime(ok); }

// A value of the wrong length is refused, neither padded nor cut. The time reader takes four or
// eight bytes and ignores the upper half, so the 01 in the fifth byte leaves 0x60015180 unchanged.
TEST(Tlv, FixedLengthReaders) {
  const FixedReadCase cases[] = {
      {"byte", readByte, {0xA5}, 0xA5, true},
      {"byte of 2 bytes", readByte, {0x01, 0x02}, 0, false},
      {"byte of nothing", readByte, {}, 0, false},
      {"uint16", readUint16, {0x34, 0x12}, 0x1234, true},
      {"uint16 of 1 byte", readUint16, {0x34}, 0, false},
      {"uint16 of 3 bytes", readUint16, {1, 2, 3}, 0, false},
      {"uint32", readUint32, {0xD4, 0xC3, 0xB2, 0xA1}, 0xA1B2C3D4u, true},
      {"uint32 of 8 bytes", readUint32, Bytes(8, 1), 0, false},
      {"time of 4 bytes", readUnixTime, {0x80, 0x51, 0x01, 0x60}, 0x60015180u, true},
      {"time of 8 bytes", readUnixTime, {0x80, 0x51, 0x01, 0x60, 0x01, 0x00, 0x00, 0x00}, 0x60015180u, true},
      {"time of 5 bytes", readUnixTime, {1, 2, 3, 4, 5}, 0, false},
      {"time of 2 bytes", readUnixTime, {1, 2}, 0, false},
  };
  for (const FixedReadCase& c : cases) {
    const Tlv item(1, c.value);
    // Starting from the opposite of the expected flag shows that the reader writes it on success
    // and on failure.
    bool ok = !c.ok;
    EXPECT_EQ(c.expected, c.read(item, &ok)) << c.name;
    EXPECT_EQ(c.ok, ok) << c.name;
    EXPECT_EQ(c.expected, c.read(item, nullptr)) << c.name;
  }
}

// The first byte is the lowest, so the bytes 1 to 8 read as 0x0807060504030201 and the ninth is
// dropped. The round trips include 2^63 and all ones to cover the top bit.
TEST(Tlv, ToVlnZeroExtendsAndIgnoresBytesBeyondTheEighth) {
  EXPECT_EQ(0u, Tlv(1, Bytes()).toVln());
  EXPECT_EQ(300u, Tlv(1, Bytes{0x2C, 0x01}).toVln());
  EXPECT_EQ(0x0807060504030201ull, Tlv(1, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}).toVln());
  for (uint64_t v : {0ull, 1ull, 255ull, 65536ull, ~0ull, 1ull << 63}) {
    EXPECT_EQ(v, Tlv::vln(1, v).toVln()) << v;
  }
}

// 1.50 and 1.500 are equal as Decimals, so comparing d with back would miss a lost trailing zero;
// scale and mantissa are compared instead.
TEST(Tlv, FvlnRoundTripsKeepTheRepresentation) {
  const Decimal cases[] = {Decimal(100, 1234),  Decimal(1000, 1500), Decimal(100, -5),
                           Decimal(1000, -123456789), Decimal(1, 0), Decimal(1000000000, 1),
                           Decimal(100, std::numeric_limits<int64_t>::min())};
  for (const Decimal& d : cases) {
    bool ok = false;
    const Decimal back = Tlv::fvln(1, d).toFvln(&ok);
    EXPECT_TRUE(ok) << d.toString();
    EXPECT_EQ(d.scale(), back.scale()) << d.toString();
    EXPECT_EQ(d.mantissa(), back.mantissa()) << d.toString();
  }
  // One point byte plus eight mantissa bytes: a negative amount takes nine bytes however small it
  // is.
  EXPECT_EQ(9u, Tlv::fvln(1, Decimal(100, -150000)).length());
}

// No length is wrong for this reader. Missing bytes count as zero, so an empty value has scale 1
// and is a set number, and the 0x77 in the tenth byte is ignored.
TEST(Tlv, ToFvlnReadsAnyLength) {
  bool ok = false;
  const Decimal empty = Tlv(1, Bytes()).toFvln(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(1u, empty.scale());
  EXPECT_EQ(0, empty.mantissa());

  const Decimal pointOnly = Tlv(1, Bytes{0x03}).toFvln();
  EXPECT_EQ(1000u, pointOnly.scale());
  EXPECT_EQ(0, pointOnly.mantissa());

  const Decimal tooLong = Tlv(1, Bytes{0x02, 0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0x77}).toFvln();
  EXPECT_EQ(100u, tooLong.scale());
  EXPECT_EQ(1234, tooLong.mantissa());
}

// The mantissa bytes D2 04 are readable in these rows, yet the 1234 is discarded, because without
// a usable scale it could be taken for whole units.
TEST(Tlv, ToFvlnRefusesAPointBeyondNineDigits) {
  for (uint8_t point : {10, 11, 200, 255}) {
    bool ok = true;
    const Decimal d = Tlv(1, Bytes{point, 0xD2, 0x04}).toFvln(&ok);
    EXPECT_FALSE(ok) << int(point);
    EXPECT_FALSE(d.isSet()) << int(point);
    EXPECT_EQ(0u, d.scale());
    EXPECT_EQ(0, d.mantissa());
  }
  bool ok = false;
  // The braces matter: Bytes{9, 1} is a point byte and a mantissa byte, whereas Bytes(9, 1) would
  // be nine bytes of 1.
  EXPECT_EQ(1000000000u, Tlv(1, Bytes{9, 1}).toFvln(&ok).scale());
  EXPECT_TRUE(ok);
}

TEST(Tlv, DecodeParsesOneWholeItem) {
  Tlv item;
  ASSERT_TRUE(item.decode(encodedItem(1059, {1, 2, 3})));
  EXPECT_EQ(1059, item.tag());
  EXPECT_EQ((Bytes{1, 2, 3}), item.value());

  // Decoding into the same object again, now with an empty value, would reveal bytes left over
  // from the first item.
  ASSERT_TRUE(item.decode(encodedItem(5, {})));
  EXPECT_EQ(5, item.tag());
  EXPECT_TRUE(item.value().empty());
}

// The three bytes include a complete tag, but nothing is read from less than a full header. The
// old tag 3 and value must go as well.
TEST(Tlv, DecodeOfTooShortInputClearsTheItem) {
  Tlv item(3, Bytes{9});
  EXPECT_FALSE(item.decode(Bytes{0x01, 0x00, 0x00}));
  EXPECT_EQ(0, item.tag());
  EXPECT_TRUE(item.value().empty());
}

// Two value bytes follow the header, while the lengths claim three and one, so both directions of
// the exact-fit rule are covered.
TEST(Tlv, DecodeOfAMismatchedLengthKeepsOnlyTheTag) {
  const Bytes lengthSaysThree = {0x34, 0x12, 0x03, 0x00, 0xAA, 0xBB};
  const Bytes lengthSaysOne = {0x34, 0x12, 0x01, 0x00, 0xAA, 0xBB};
  for (const Bytes& input : {lengthSaysThree, lengthSaysOne}) {
    Tlv item(3, Bytes{9});
    EXPECT_FALSE(item.decode(input));
    EXPECT_EQ(0x1234, item.tag());
    EXPECT_TRUE(item.value().empty());
  }
}

// The second call removes a bare header of four bytes. The stray 0x77 stays in the input for
// whoever reads on.
TEST(Tlv, TakeFrontConsumesOneItem) {
  Bytes input = concat({encodedItem(1, {0xAA}), encodedItem(2, {}), {0x77}});
  Tlv item;
  ASSERT_TRUE(item.takeFront(&input));
  EXPECT_EQ(1, item.tag());
  EXPECT_EQ(Bytes{0xAA}, item.value());
  ASSERT_TRUE(item.takeFront(&input));
  EXPECT_EQ(2, item.tag());
  EXPECT_TRUE(item.value().empty());
  EXPECT_EQ(Bytes{0x77}, input);
}

// In the last case the header is complete and announces three bytes where two follow. The tag is
// cleared all the same, unlike in decode, and the untouched input lets a caller append more bytes
// and try again.
TEST(Tlv, TakeFrontFailuresClearTheItemAndKeepTheInput) {
  const Bytes cases[] = {
      {},
      {0x01, 0x00, 0x00},                  // shorter than a header
      {0x01, 0x00, 0x03, 0x00, 0xAA, 0xBB},  // value cut short
  };
  for (const Bytes& original : cases) {
    Bytes input = original;
    Tlv item(3, Bytes{9});
    EXPECT_FALSE(item.takeFront(&input)) << original.size();
    EXPECT_EQ(0, item.tag());
    EXPECT_TRUE(item.value().empty());
    EXPECT_EQ(original, input);
  }
}

// Five items go in and four come back, because the default item in the middle is left out on
// writing. Tag 1023 appears twice and both values survive in their order, so the list does not act
// as a map.
TEST(Tlv, StlvRoundTripKeepsOrderAndDuplicatesAndDropsTagZero) {
  const TlvList inner = {Tlv::vln(1023, 1500), Tlv::text(1030, "Tea"), Tlv(),
                         Tlv::vln(1023, 7), Tlv::stlv(1059, {Tlv::byte(1199, 1)})};
  const Tlv container = Tlv::stlv(11059, inner);
  // The last item is nested: tag 1199 with its one byte encodes to five bytes, which form the
  // value of 1059.
  EXPECT_EQ(concat({encodedItem(1023, {0xDC, 0x05}), encodedItem(1030, {'T', 'e', 'a'}),
                    encodedItem(1023, {0x07}), encodedItem(1059, encodedItem(1199, {0x01}))}),
            container.value());

  bool ok = false;
  const TlvList back = container.toStlv(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(4u, back.size());
  EXPECT_EQ(1023, back[0].tag());
  EXPECT_EQ(1500u, back[0].toVln());
  EXPECT_EQ("Tea", back[1].toText());
  EXPECT_EQ(1023, back[2].tag());
  EXPECT_EQ(7u, back[2].toVln());
  // Reusing ok is fine because toStlv sets it to false at entry, so the earlier true cannot
  // remain.
  const TlvList nested = back[3].toStlv(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(1u, nested.size());
  EXPECT_EQ(1, nested[0].toByte());
}

TEST(Tlv, StlvOfAnOversizedListIsInvalid) {
  // One item of 65530 value bytes encodes to 65534 bytes: the longest value.
  EXPECT_TRUE(Tlv::stlv(1, {Tlv(2, Bytes(65530, 0))}).isValid());
  // One more byte makes 65535. The maker does not report this, so a caller building a large
  // container has to check isValid.
  EXPECT_FALSE(Tlv::stlv(1, {Tlv(2, Bytes(65531, 0))}).isValid());
}

// The last three bytes are too short for a header, so splitting stops there. A caller that ignores
// ok would take the two leading items for the whole value.
TEST(Tlv, ToStlvOfATornValueReturnsTheLeadingItems) {
  const Tlv container(1, concat({encodedItem(2, {1}), encodedItem(3, {2, 2}), {0x04, 0x00, 0x05}}));
  bool ok = true;
  const TlvList items = container.toStlv(&ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(2, items[0].tag());
  EXPECT_EQ(3, items[1].tag());
}

// This header is complete but announces nine bytes where one follows; the item before it is still
// returned.
TEST(Tlv, ToStlvOfAnItemWhoseLengthRunsPastTheEnd) {
  const Tlv container(1, concat({encodedItem(2, {1}), {0x03, 0x00, 0x09, 0x00, 0xAA}}));
  bool ok = true;
  EXPECT_EQ(1u, container.toStlv(&ok).size());
  EXPECT_FALSE(ok);
}

// ok is false here even without torn bytes. The second value splits completely but holds nothing
// except tag 0, and the container with tag 0 yields nothing although its content is a good item.
TEST(Tlv, ToStlvWithoutAnyValidItemFails) {
  const Tlv cases[] = {
      Tlv(1, Bytes()),                                                     // empty value
      Tlv(1, concat({encodedItem(0, {1, 2}), encodedItem(0, {})})),       // only tag 0
      Tlv(0, encodedItem(2, {1})),                                         // invalid container
      Tlv(1, Bytes(65535, 0)),                                             // oversized container
  };
  for (const Tlv& container : cases) {
    bool ok = true;
    EXPECT_TRUE(container.toStlv(&ok).empty()) << container.tag() << "/" << container.length();
    EXPECT_FALSE(ok) << container.tag() << "/" << container.length();
  }
}

// Tag 1 occurs with 10 and with 30, and the earlier one wins. Code that expects repeated tags has
// to walk the list itself.
TEST(Tlv, FindTagReturnsTheFirstMatch) {
  const TlvList items = {Tlv::byte(1, 10), Tlv::byte(2, 20), Tlv::byte(1, 30)};
  const Tlv* found = findTag(items, 1);
  // A failed ASSERT leaves the test here, before the next line would dereference a null pointer.
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(10, found->toByte());
  EXPECT_EQ(nullptr, findTag(items, 3));
}

}  // namespace
