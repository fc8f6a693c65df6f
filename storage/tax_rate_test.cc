/*
 * Checks the tax rate type from three sides: validity and the computed tax, the stored TLV form,
 * and the trip through a registration entry. Tables of cases drive the calculation and refusal
 * tests, with amounts and taxes as whole kopecks at scale 100. Tests of refused items start from
 * outputs with known values, so that a partial write would show.
 */
#include "storage/tax_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

Tlv rateItem(uint16_t tag, const TlvList& items) { return Tlv::stlv(tag, items); }

TEST(TaxRate, ValidityAndExemption) {
  struct Case {
    uint8_t mode;
    uint16_t rate;
    std::string name;
    bool valid;
    bool exempt;
  };
  // Rate 10000 fits the 14 bits and is kept by the constructor, so it is isValid that turns it
  // down. Mode 3 with rate 0 is exempt without being valid: the two answers are independent.
  const std::vector<Case> cases = {
      {1, 2000, "НДС 20%", true, false}, {2, 1000, "N", true, false},   {0, 2000, "N", true, true},
      {1, 0, "N", true, true},           {1, 9999, "N", true, false},   {1, 10000, "N", false, false},
      {3, 0, "N", false, true},          {1, 2000, "", false, false},
  };
  for (const Case& c : cases) {
    TaxRate rate(c.mode, c.rate, c.name);
    EXPECT_EQ(c.valid, rate.isValid()) << int(c.mode) << " " << c.rate << " " << c.name;
    EXPECT_EQ(c.exempt, rate.isExempt()) << int(c.mode) << " " << c.rate;
    EXPECT_EQ(c.valid ? c.name : std::string(), rate.label());
  }
  EXPECT_FALSE(TaxRate().isValid());
  // Mode 3 shifted left by 14 is 0xC000, and the rate adds nothing.
  EXPECT_EQ(0xC000, TaxRate().toEntry().word());
}

TEST(TaxRate, TaxOfRoundsTheFactorToFourDecimals) {
  struct Case {
    uint8_t mode;
    uint16_t rate;
    int64_t amount;  // kopecks
    int64_t tax;     // kopecks
  };
  // The row for 1000.00 tells the rounded factor from the exact one: 0.1667 gives 16670 kopecks,
  // while 20 / 120 unrounded would give 16667.
  const std::vector<Case> cases = {
      {1, 2000, 12000, 2000},    // 120.00 * 0.1667 = 20.004
      {1, 2000, 100000, 16670},  // 1000.00 * 0.1667
      {1, 1000, 11000, 1000},    // 110.00 * 0.0909 = 9.999
      {2, 2000, 10000, 2000},    // charged on top
      {2, 1000, 1234, 123},      // 1.234 rounds to 1.23
      {0, 2000, 5000, 5000},     // the whole amount
      {1, 0, 5000, 5000},        // rate 0: the whole amount
      {1, 2000, 0, 0},           // nothing to tax
      {1, 2000, -100, 0},        // never a negative tax
      {3, 2000, 5000, 0},        // not valid
  };
  for (const Case& c : cases) {
    const Decimal tax = TaxRate(c.mode, c.rate, "N").taxOf(Decimal(100, c.amount));
    // The scale is checked first because the mantissas below can be compared as kopecks only at
    // scale 100.
    EXPECT_EQ(100u, tax.scale());
    EXPECT_EQ(c.tax, tax.mantissa()) << int(c.mode) << " " << c.rate << " " << c.amount;
  }
}

TEST(TaxRate, StoredFormRoundTripsWithAndWithoutTotal) {
  const TaxRate rate(1, 2000, "НДС 20%");
  const Tlv plain = rate.toStorage(2);
  EXPECT_EQ(13107, plain.tag());
  // The first 11 bytes are compared: a 5-byte mode item and a 6-byte rate item, tags and lengths
  // low byte first. The name item follows and is covered by the round trip below.
  EXPECT_EQ(Bytes({0x2E, 0x33, 0x01, 0x00, 0x01,  // 13102: mode 1
                   0x2F, 0x33, 0x02, 0x00, 0xD0, 0x07}),  // 13103: 2000
            Bytes(plain.value().begin(), plain.value().begin() + 11));

  TaxRate back;
  // No table index can be 9, so the 2 expected below must have been written by fromStorage.
  size_t index = 9;
  ASSERT_TRUE(TaxRate::fromStorage(plain, &back, &index));
  EXPECT_EQ(rate, back);
  EXPECT_EQ(2u, index);

  const Decimal total(100, 12345);
  const Tlv withTotal = rate.toStorage(4, &total);
  Decimal readTotal;
  ASSERT_TRUE(TaxRate::fromStorage(withTotal, &back, &index, &readTotal));
  EXPECT_EQ(rate, back);
  EXPECT_EQ(4u, index);
  EXPECT_EQ(12345, readTotal.mantissa());
  // A total is not accepted where none is expected.
  EXPECT_FALSE(TaxRate::fromStorage(withTotal, &back, &index));

  // Index 4 is the last in the table, so 5 is the first to get the item with tag 0.
  EXPECT_EQ(0, rate.toStorage(5).tag());
}

TEST(TaxRate, ItemsThatDoNotParseLeaveTheRecordAlone) {
  const Tlv mode = Tlv::byte(TaxRate::kModeTag, 1);
  const Tlv rate = Tlv::uint16(TaxRate::kRateTag, 2000);
  const Tlv name = Tlv::text(TaxRate::kNameTag, "N");
  struct Case {
    const char* what;
    Tlv item;
  };
  // Each case spoils one thing in an otherwise good item. The torn value promises 5 bytes and
  // holds one. The empty value has no bad inner item to trip over, so it must be refused when it
  // is split; otherwise it would pass as an erased entry.
  const std::vector<Case> cases = {
      {"tag below the table", rateItem(13104, {mode, rate, name})},
      {"tag above the table", rateItem(13110, {mode, rate, name})},
      {"unknown inner item", rateItem(13105, {mode, rate, name, Tlv::byte(1000, 1)})},
      {"mode 4 would mask to mode 0", rateItem(13105, {Tlv::byte(TaxRate::kModeTag, 4), rate, name})},
      {"rate above 14 bits", rateItem(13105, {mode, Tlv::uint16(TaxRate::kRateTag, 0x4000), name})},
      {"mode of two bytes", rateItem(13105, {Tlv::uint16(TaxRate::kModeTag, 1), rate, name})},
      {"rate of one byte", rateItem(13105, {mode, Tlv::byte(TaxRate::kRateTag, 20), name})},
      {"torn value", Tlv(13105, Bytes{0x4E, 0x33, 0x05, 0x00, 0x01})},
      {"empty value", Tlv(13105, Bytes{})},
  };
  for (const Case& c : cases) {
    // These values differ from those in the cases, so a field copied before the refusal would be
    // noticed.
    TaxRate out(2, 1000, "kept");
    size_t index = 7;
    EXPECT_FALSE(TaxRate::fromStorage(c.item, &out, &index)) << c.what;
    EXPECT_EQ(TaxRate(2, 1000, "kept"), out) << c.what;
    EXPECT_EQ(7u, index) << c.what;
  }
}

TEST(TaxRate, NamesOfTheItemForm) {
  TaxRate out;
  size_t index = 0;
  const Tlv mode = Tlv::byte(TaxRate::kModeTag, 1);
  ASSERT_TRUE(TaxRate::fromStorage(rateItem(13105, {mode, Tlv::text(TaxRate::kNameTag, std::string(30, 'x'))}),
                                   &out, &index));
  EXPECT_EQ(std::string(30, 'x'), out.name());
  // One byte over the limit drops the whole name instead of cutting it, yet the item still parses.
  ASSERT_TRUE(TaxRate::fromStorage(rateItem(13105, {mode, Tlv::text(TaxRate::kNameTag, std::string(31, 'x'))}),
                                   &out, &index));
  EXPECT_EQ("", out.name());
  // The item is built from raw bytes to carry padding zeros, which must not become part of the
  // name.
  ASSERT_TRUE(TaxRate::fromStorage(rateItem(13105, {mode, Tlv(TaxRate::kNameTag, Bytes{'A', 'B', 0, 0})}), &out,
                                   &index));
  EXPECT_EQ("AB", out.name());
  // Missing items keep the erased entry's values.
  ASSERT_TRUE(TaxRate::fromStorage(rateItem(13106, {Tlv::text(TaxRate::kNameTag, "N")}), &out, &index));
  EXPECT_EQ(TaxRate::kModeNotSet, out.mode());
  EXPECT_FALSE(out.isValid());
}

TEST(TaxRate, TableEntryConversionKeepsTwentyNineNameBytes) {
  // Thirty bytes fit a TaxRate, but the entry keeps its last name byte zero, so one byte is lost
  // on the way back.
  const TaxRate rate(2, 1800, std::string(30, 'n'));
  const RegEntry entry = rate.toEntry();
  // 0x8000 is mode 2 in bits 14 and 15.
  EXPECT_EQ(0x8000 | 1800, entry.word());
  const TaxRate back = TaxRate::fromEntry(entry);
  EXPECT_EQ(2, back.mode());
  EXPECT_EQ(1800, back.rateHundredths());
  EXPECT_EQ(std::string(29, 'n'), back.name());
}

}  // namespace
