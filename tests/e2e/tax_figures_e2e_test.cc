// The tax of receipt positions through the host line of a running fremu, at
// 20 % and 10 %, contained in the sum and charged on it, on sums where a
// tax factor rounded to four decimals, or a product rounded in double
// precision, once gave another kopeck. Each figure is checked where the
// register shows or keeps it: the printed tax lines, the stored 11102
// items, the receipt's tax totals and the shift counters; the expected
// figures come from a rounding formula of this test's own. Reading the
// receipt back for a copy and the control tape logs nothing of its items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "encoding/coding.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"

namespace {

using namespace register_script;

struct Rate {
  uint8_t code;
  uint8_t mode;   // 1 contained, 2 charged
  uint16_t rate;  // hundredths of a percent
  const char* name;
};
const Rate kRates[] = {
    {1, 1, 2000, "VAT 20% in"},
    {2, 1, 1000, "VAT 10% in"},
    {3, 2, 2000, "VAT 20% on"},
    {4, 2, 1000, "VAT 10% on"},
};
const Rate& rateOf(uint8_t code) { return kRates[code - 1]; }

// Nearest kopeck of sum * rate / d, an exact half to the even kopeck,
// written as floor((2n + d) / 2d) less one where that lands on an odd
// kopeck from an exact half.
uint64_t nearest(uint64_t n, uint64_t d) {
  const uint64_t doubled = 2 * n + d;
  uint64_t t = doubled / (2 * d);
  if (doubled % (2 * d) == 0 && t % 2 == 1) --t;
  return t;
}
uint64_t expectedTax(uint64_t sum, const Rate& r) {
  return nearest(sum * r.rate, r.mode == 1 ? 10000u + r.rate : 10000u);
}

struct Position {
  const char* name;
  uint8_t code;
  uint64_t price;      // kopecks, quantity 1
  uint8_t discount;    // table discount number, 0 for none
  uint64_t sum;        // kopecks, by hand
  uint64_t tax;        // kopecks, by hand
  const char* taxText;
};

// Discount 1 takes 3.33 %: of 0.44 that is 0.0146.., one kopeck (a
// product in double precision gave two).
const Position kPositions[] = {
    {"A1000", 1, 100000, 0, 100000, 16667, "166.67"},   // 0.1667 gave 166.70
    {"A10000", 1, 1000000, 0, 1000000, 166667, "1666.67"},  // 1667.00
    {"A600", 1, 60000, 0, 60000, 10000, "100.00"},      // 100.02
    {"A120", 1, 12000, 0, 12000, 2000, "20.00"},
    {"A15.03", 1, 1503, 0, 1503, 250, "2.50"},          // 2.505, a half; 2.51
    {"A0.44", 1, 44, 1, 43, 7, "0.07"},
    {"B95.11", 2, 9511, 0, 9511, 865, "8.65"},          // 0.0909 gave 8.64
    {"B0.28", 2, 28, 0, 28, 3, "0.03"},                 // 0.0254..; 0.02
    {"B110", 2, 11000, 0, 11000, 1000, "10.00"},
    {"C100", 3, 10000, 0, 10000, 2000, "20.00"},
    {"C0.03", 3, 3, 0, 3, 1, "0.01"},
    {"D12.35", 4, 1235, 0, 1235, 124, "1.24"},          // 1.235, a half
    {"D12.45", 4, 1245, 0, 1245, 124, "1.24"},          // 1.245, a half
};

class TaxFiguresTest : public RegisterScript {
 protected:
  void SetUp() override {
    RegisterScript::SetUp();
    if (HasFatalFailure()) return;
    setFactoryNumber();
    ASSERT_EQ(0, ask(8, service()));
    for (const Tlv& item : {Tlv::text(11048, "OOO Romashka"), Tlv::text(11187, "Shop 1"),
                            Tlv::text(11009, "Lenina 1")}) {
      ASSERT_EQ(0, add(item));
    }
    for (const Rate& r : kRates) ASSERT_EQ(0, add(taxRate(r.code - 1, r.mode, r.rate, r.name)));
    ASSERT_EQ(0, ask(9, innAndRegNumber()));
    ASSERT_EQ(0, ask(17, service()));  // shift 1, document 2
    ASSERT_EQ(0, ask(18));
    const Bytes discount = concat({Bytes{1}, le32(1), le64(333), Bytes(128, 0)});
    ASSERT_EQ(0, ask(2, service(concat({Bytes{3}, discount}))));
  }

  static Tlv hostItem(const Position& p) {
    TlvList items{Tlv::text(11030, p.name), Tlv::fvln(11023, Decimal(1, 1)), Tlv::vln(11079, p.price),
                  Tlv::byte(11199, p.code), Tlv::byte(11301, 1)};
    if (p.discount) items.push_back(Tlv::byte(11303, p.discount));
    return Tlv::stlv(11059, items);
  }

  // The shift counters' tax sum of a code in the slot of an operation
  // type: 34 bytes of head and drawer, 93 bytes a slot, its tax sums at 53.
  static uint64_t counterTax(const Bytes& record, int type, uint8_t code) {
    return decodeFixed64(record.data() + 34 + 93 * type + 53 + 8 * (code - 1));
  }
  static uint64_t counterTotal(const Bytes& record, int type) {
    return decodeFixed64(record.data() + 34 + 93 * type + 5);
  }
};

TEST_F(TaxFiguresTest, EveryTaxIsTheExactShareRoundedToTheKopeck) {
  // The figures by hand agree with the formula.
  std::map<uint8_t, uint64_t> totals;
  uint64_t total = 0;
  for (const Position& p : kPositions) {
    EXPECT_EQ(expectedTax(p.sum, rateOf(p.code)), p.tax) << p.name;
    EXPECT_EQ(Decimal(100, static_cast<int64_t>(p.tax)).toString(), p.taxText) << p.name;
    totals[p.code] += p.tax;
    total += p.sum;
  }

  const size_t mark = paperLines().size();
  ASSERT_EQ(0, ask(21, service({0})));
  for (const Position& p : kPositions) ASSERT_EQ(0, add(hostItem(p))) << p.name;
  Bytes answer;
  ASSERT_EQ(0, ask(22, concat({le64(total), le64(0)}), &answer));
  ASSERT_EQ(32u, answer.size());
  // A charged tax is not added to the total.
  EXPECT_EQ(total, decodeFixed64(answer.data() + 16));
  EXPECT_EQ(0u, decodeFixed64(answer.data() + 24)) << "no change";

  // Printed: each position's tax line, then after the payment the totals
  // by rate, in ascending code.
  const std::vector<std::string> paper = paperSince(mark);
  std::vector<std::string> taxLines;
  std::vector<std::string> expected;
  for (const std::string& line : paper) {
    if (line.rfind("VAT ", 0) == 0) taxLines.push_back(line);
  }
  for (const Position& p : kPositions) expected.push_back(tabbed(rateOf(p.code).name, p.taxText));
  for (const auto& [code, sum] : totals) {
    expected.push_back(tabbed(rateOf(code).name, Decimal(100, static_cast<int64_t>(sum)).toString()));
  }
  EXPECT_EQ(expected, taxLines);

  // Stored: 11102 in each position, the totals in the tax rate items.
  const StoredDocument doc = stored(3);
  ASSERT_EQ(3, doc.kind);
  EXPECT_EQ(total, item(doc, 11020) ? item(doc, 11020)->toVln() : 0);
  std::vector<uint64_t> storedTaxes;
  std::map<uint8_t, uint64_t> storedTotals;
  for (const Tlv& i : doc.items) {
    const TlvList inner = i.toStlv();
    const Tlv* tax = findTag(inner, 11102);
    if (i.tag() == 11059) {
      storedTaxes.push_back(tax ? tax->toVln() : 99999999);
    } else if (i.tag() >= 13105 && i.tag() <= 13109) {
      storedTotals[static_cast<uint8_t>(i.tag() - 13104)] = tax ? tax->toVln() : 99999999;
    }
  }
  std::vector<uint64_t> handTaxes;
  for (const Position& p : kPositions) handTaxes.push_back(p.tax);
  EXPECT_EQ(handTaxes, storedTaxes);
  EXPECT_EQ(totals, storedTotals);

  // Counted: the sale slot of the shift and of the since-registration
  // counters.
  for (uint8_t command : {54, 55}) {
    Bytes record;
    ASSERT_EQ(0, ask(command, {}, &record)) << int(command);
    ASSERT_GE(record.size(), 34u + 93 * 4) << int(command);
    EXPECT_EQ(total, counterTotal(record, 0)) << int(command);
    for (uint8_t code = 1; code <= 5; ++code) {
      EXPECT_EQ(totals.count(code) ? totals[code] : 0, counterTax(record, 0, code))
          << int(command) << " code " << int(code);
    }
  }

  // Read back for a copy and for the control tape, every item is the
  // register's own: the copy prints the same tax lines and nothing is
  // logged.
  const size_t copyMark = paperLines().size();
  ASSERT_EQ(0, ask(178, service(le32(3))));
  std::vector<std::string> copyTaxLines;
  for (const std::string& line : paperSince(copyMark)) {
    if (line.rfind("VAT ", 0) == 0) copyTaxLines.push_back(line);
  }
  EXPECT_EQ(expected, copyTaxLines);
  ASSERT_EQ(0, ask(58, service()));
  EXPECT_EQ(std::string::npos, r_->process().output().find("UNKNOWN TAG")) << r_->process().output();
}

}  // namespace
