// Receipts, cash deposits and cash withdrawals through the host line of a
// running fremu on a registered board with an open shift, its sections and
// discounts written through command 2: what each answers, stores, signs,
// counts and prints, what it refuses without changing anything, and what a
// restart keeps. Every figure is worked out here by hand from the rules of
// a position (cost, discount, sum and tax with their rounding) and of a
// receipt (payments and change), beside the position that needs it.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "encoding/coding.h"
#include "encoding/decimal.h"
#include "encoding/hex.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"
#include "tests/support/cp866.h"

namespace {

using namespace register_script;

// --- The tables the receipts look their records up in ---

const std::map<uint8_t, std::string> kSectionNames = {{1, "Бакалея"}, {2, ""}, {3, "Хозтовары"}};
// Discount 1: 10.00 % without a name; discount 2: 5.00 named "Купон";
// discount 3: a record of kind -1 and value 5.00, which is no discount.
constexpr uint8_t kTenPercent = 1;
constexpr uint8_t kCoupon = 2;
constexpr uint8_t kNegativeKind = 3;
bool applies(uint8_t discount) { return discount == kTenPercent || discount == kCoupon; }

Bytes sectionRecord(uint8_t number, const std::string& name) {
  return concat({Bytes{number}, padded(cp866(name), 126), Bytes{0}});
}
Bytes discountRecord(uint8_t number, int32_t kind, int64_t value, const std::string& name) {
  return concat({Bytes{number}, le32(static_cast<uint32_t>(kind)), le64(static_cast<uint64_t>(value)),
                 padded(cp866(name), 127), Bytes{0}});
}
Bytes cashierRecord(uint8_t number, uint16_t permissions, uint32_t password, const std::string& name) {
  return concat({Bytes{number}, le16(permissions), le32(password), padded(name, 255), Bytes{0}});
}

// The registration's tax rates by code (register_script.h).
struct Rate {
  uint8_t mode;
  uint16_t rate;
  std::string name;
};
const std::map<uint8_t, Rate> kRates = {{1, {1, 2000, "VAT 20%"}}, {2, {2, 1000, "VAT 10%"}}};

// --- Positions: what the host sends and what the receipt stores ---

struct Position {
  std::string name;  // UTF-8, sent in code page 866
  uint8_t section = 1;
  uint8_t vatCode = 1;
  uint64_t price = 0;  // kopecks
  Decimal quantity{1, 1};
  std::string unit;
  std::string productCode;
  std::string extra;
  uint8_t discount = 0;       // a discount table number; 0 for none
  uint64_t hostDiscount = 0;  // 11304 from the host, kopecks
  // Worked out by hand, kopecks.
  uint64_t cost = 0;
  uint64_t discountValue = 0;
  uint64_t sum = 0;
  uint64_t tax = 0;
};

// Items in `before` come first and those in `after` last; of two items of
// one tag the later counts.
Tlv hostItem(const Position& p, TlvList before = {}, const TlvList& after = {}) {
  TlvList& items = before;
  if (!p.name.empty()) items.push_back(Tlv::text(11030, cp866(p.name)));
  items.push_back(Tlv::fvln(11023, p.quantity));
  items.push_back(Tlv::vln(11079, p.price));
  if (p.vatCode) items.push_back(Tlv::byte(11199, p.vatCode));
  if (p.section) items.push_back(Tlv::byte(11301, p.section));
  if (!p.productCode.empty()) items.push_back(Tlv::text(11163, cp866(p.productCode)));
  if (!p.extra.empty()) items.push_back(Tlv::text(12000, p.extra));
  if (!p.unit.empty()) items.push_back(Tlv::text(12108, cp866(p.unit)));
  if (p.discount) items.push_back(Tlv::byte(11303, p.discount));
  if (p.hostDiscount) items.push_back(Tlv::vln(11304, p.hostDiscount));
  items.insert(items.end(), after.begin(), after.end());
  return Tlv::stlv(11059, items);
}

// Both tax rates of the board take a tax amount.
Tlv storedItem(const Position& p) {
  TlvList items;
  if (!p.productCode.empty()) items.push_back(Tlv::text(11163, cp866(p.productCode)));
  if (!p.extra.empty()) items.push_back(Tlv::text(12000, p.extra));
  items.push_back(Tlv::text(11030, cp866(p.name)));
  if (!p.unit.empty()) items.push_back(Tlv::text(12108, cp866(p.unit)));
  items.push_back(Tlv::byte(11301, p.section));
  items.push_back(Tlv::byte(11199, p.vatCode));
  items.push_back(Tlv::vln(11102, p.tax));
  items.push_back(Tlv::vln(11079, p.price));
  if (applies(p.discount) || p.hostDiscount) items.push_back(Tlv::vln(11304, p.discountValue));
  items.push_back(Tlv::vln(11043, p.sum));
  items.push_back(Tlv::fvln(11023, p.quantity));
  return Tlv::stlv(11059, items);
}

Position sugar() {
  Position p;
  p.name = "Сахар";
  p.section = 1;
  p.vatCode = 1;
  p.price = 1250;
  p.quantity = Decimal(1000, 1500);
  p.unit = "кг";
  // 12.50 x 1.500 = 18.75000, kept at the price's two decimals.
  p.cost = p.sum = 1875;
  // Contained 20 %: 18.75 x 20 / 120 = 3.125 exactly, a half, which goes
  // to the even kopeck.
  p.tax = 312;
  return p;
}

Position tea() {
  Position p;
  p.name = "Чай";
  p.section = 2;
  p.vatCode = 2;
  p.price = 9990;
  p.quantity = Decimal(1000, 333);
  p.productCode = "4601234567890";
  p.discount = kTenPercent;
  // 99.90 x 0.333 = 33.26670: the first dropped digit 6 rounds up to 33.27.
  p.cost = 3327;
  // 10 % of 33.27 = 3.327 -> 3.33.
  p.discountValue = 333;
  p.sum = 2994;
  // Charged 10 %: 29.94 x 10 / 100 = 2.994 -> 2.99.
  p.tax = 299;
  return p;
}

Position bread() {
  Position p;
  p.name = "Хлеб";
  p.section = 1;
  p.vatCode = 1;
  p.price = 4500;
  p.quantity = Decimal(1, 2);  // no digits after the point
  p.discount = kCoupon;
  p.cost = 9000;
  p.discountValue = 500;
  p.sum = 8500;
  // 85.00 x 20 / 120 = 14.1666.. -> 14.17.
  p.tax = 1417;
  return p;
}

Position bag() {
  Position p;
  p.name = "Пакет";
  p.section = 3;
  p.vatCode = 2;
  p.price = 300;
  p.quantity = Decimal(1000, 1000);  // 1.000, printed as 1
  p.unit = "шт";
  p.hostDiscount = 50;
  p.cost = 300;
  p.discountValue = 50;
  p.sum = 250;
  // 2.50 x 10 / 100 = 0.25.
  p.tax = 25;
  return p;
}

Position simple(const std::string& name, uint8_t section, uint8_t vatCode, uint64_t price, uint64_t tax) {
  Position p;
  p.name = name;
  p.section = section;
  p.vatCode = vatCode;
  p.price = price;
  p.cost = p.sum = price;
  p.tax = tax;
  return p;
}

// --- Receipts ---

struct Receipt {
  uint8_t type;
  uint16_t number;  // within the shift
  std::vector<Position> positions;
  int64_t cash;  // as paid by the host
  int64_t electronic;
  // Worked out by hand, kopecks.
  uint64_t change;
  uint64_t keptCash;  // what the receipt stores as its cash

  uint64_t total() const {
    uint64_t sum = 0;
    for (const Position& p : positions) sum += p.sum;
    return sum;
  }
  std::map<uint8_t, uint64_t> taxTotals() const {
    std::map<uint8_t, uint64_t> totals;
    for (const Position& p : positions) totals[p.vatCode] += p.tax;
    return totals;
  }
  std::set<uint8_t> sections() const {
    std::set<uint8_t> numbers;
    for (const Position& p : positions) numbers.insert(p.section);
    return numbers;
  }
};

// The four positions above in a sale paid 100.00 in cash and 50.00 by card:
// 150.00 for a total of 136.19 gives 13.81 change, taken off the cash.
Receipt saleOfFour(uint16_t number) { return {0, number, {sugar(), tea(), bread(), bag()}, 10000, 5000, 1381, 8619}; }
// A purchase of 3 x 10.00 paid in cash; 30.00 x 20 / 120 = 5.00.
Position crowbars() {
  Position p = simple("Лом", 2, 1, 1000, 500);
  p.quantity = Decimal(1, 3);
  p.cost = p.sum = 3000;
  return p;
}
Receipt purchase(uint16_t number) { return {1, number, {crowbars()}, 3000, 0, 0, 3000}; }
// Sugar taken back: 12.50 x 1.000 kg charged 10 %, 1.25.
Position sugarBack() {
  Position p = simple("Сахар", 1, 2, 1250, 125);
  p.quantity = Decimal(1000, 1000);
  p.unit = "кг";
  return p;
}

Bytes payment(int64_t cash, int64_t electronic) {
  return concat({le64(static_cast<uint64_t>(cash)), le64(static_cast<uint64_t>(electronic))});
}
Bytes stateOf(uint8_t type, uint16_t number, uint16_t positions, uint64_t total) {
  return concat({Bytes{3, type}, le16(number), le16(positions), le64(total)});
}

// The receipt's own items, with the given sign: what the data check word
// and the fiscal sign cover.
Bytes ownItems(const Receipt& r, uint32_t docNumber, uint32_t dateTime, uint32_t sign) {
  Bytes out{3};
  for (const Tlv& item : {Tlv::uint32(11040, docNumber), Tlv::uint32(12117, 1), Tlv::text(11021, kServiceName),
                          Tlv::uint32(11012, dateTime), Tlv::uint32(11077, sign), Tlv::uint16(11042, r.number),
                          Tlv::vln(11020, r.total())}) {
    appendBytes(&out, encoded(item));
  }
  if (r.keptCash > 0) appendBytes(&out, encoded(Tlv::vln(11031, r.keptCash)));
  if (r.electronic > 0) appendBytes(&out, encoded(Tlv::vln(11081, static_cast<uint64_t>(r.electronic))));
  appendBytes(&out, encoded(Tlv::uint16(11038, 1)));
  appendBytes(&out, encoded(Tlv::byte(11054, r.type)));
  return out;
}

// The whole stored record: own items, a tax rate item per code used (in
// ascending code), a section item per section used (ascending), the
// positions in order.
Bytes storedRecord(const Receipt& r, uint32_t docNumber, uint32_t dateTime, uint32_t sign) {
  Bytes out = ownItems(r, docNumber, dateTime, sign);
  for (const auto& [code, total] : r.taxTotals()) {
    const Rate& rate = kRates.at(code);
    appendBytes(&out, encoded(Tlv::stlv(static_cast<uint16_t>(13104 + code),
                                        {Tlv::byte(13102, rate.mode), Tlv::uint16(13103, rate.rate),
                                         Tlv::text(13104, rate.name), Tlv::vln(11102, total)})));
  }
  for (uint8_t number : r.sections()) {
    TlvList items{Tlv::byte(11301, number)};
    const std::string& name = kSectionNames.at(number);
    if (!name.empty()) items.push_back(Tlv::text(11302, cp866(name)));
    appendBytes(&out, encoded(Tlv::stlv(11300, items)));
  }
  for (const Position& p : r.positions) appendBytes(&out, encoded(storedItem(p)));
  return out;
}

// --- Counter records ---

struct Slot {
  uint32_t receipts = 0;
  uint64_t total = 0;
  uint64_t cash = 0;
  uint64_t electronic = 0;
  uint64_t taxes[5] = {};
};
struct CounterHead {
  uint16_t shift;
  uint16_t deposits;
  uint16_t withdrawals;
  uint64_t depositSum;
  uint64_t withdrawalSum;
  uint32_t receipts;
};

Bytes slotBytes(uint8_t type, const Slot& s, bool withTaxes) {
  Bytes out = concat({Bytes{type}, le32(s.receipts), le64(s.total), le64(s.cash), le64(s.electronic), Bytes(24, 0)});
  if (withTaxes) {
    for (uint64_t tax : s.taxes) appendBytes(&out, le64(tax));
  }
  return out;
}
Bytes headBytes(const CounterHead& h) {
  return concat({le16(h.shift), le16(h.deposits), le16(h.withdrawals), le64(h.depositSum), le64(h.withdrawalSum),
                 le32(h.receipts)});
}
Bytes shiftCounters(const CounterHead& h, uint64_t drawer, const Slot (&slots)[4]) {
  Bytes out = concat({headBytes(h), le64(drawer)});
  for (uint8_t t = 0; t < 4; ++t) appendBytes(&out, slotBytes(t, slots[t], true));
  return out;
}
Bytes grossTotals(const CounterHead& h, const Slot (&slots)[4]) {
  Bytes out = headBytes(h);
  for (uint8_t t = 0; t < 4; ++t) appendBytes(&out, slotBytes(t, slots[t], false));
  return out;
}
// Sums by (operation type, section).
Bytes sectionTotals(const std::map<std::pair<int, int>, uint64_t>& sums) {
  Bytes out(640, 0);
  for (const auto& [key, sum] : sums) {
    const Bytes bytes = le64(sum);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 160 * key.first + 8 * (key.second - 1));
  }
  return out;
}

class ReceiptsTest : public RegisterScript {
 protected:
  void SetUp() override {
    RegisterScript::SetUp();
    if (HasFatalFailure()) return;
    registerAndOpenShift();
    Bytes echoed;
    for (uint8_t number : {1, 3}) {
      const Bytes record = sectionRecord(number, kSectionNames.at(number));
      ASSERT_EQ(0, ask(2, service(concat({Bytes{2}, record})), &echoed));
      EXPECT_EQ(record, echoed);
    }
    ASSERT_EQ(0, ask(2, service(concat({Bytes{3}, discountRecord(kTenPercent, 1, 1000, "")}))));
    ASSERT_EQ(0, ask(2, service(concat({Bytes{3}, discountRecord(kCoupon, 0, 500, "Купон")}))));
    ASSERT_EQ(0, ask(2, service(concat({Bytes{3}, discountRecord(kNegativeKind, -1, 500, "")}))));
  }

  Bytes state() {
    Bytes answer;
    EXPECT_EQ(0, ask(176, {}, &answer));
    return answer;
  }
  int stateCode() { return ask(176); }

  // Opens the receipt, adds its positions (each 0, the state following)
  // and finishes it; the close answer. The finish's time is kept in
  // finishedFrom_ and finishedBy_.
  Bytes sell(const Receipt& r) {
    EXPECT_EQ(0, ask(21, service({r.type})));
    uint64_t total = 0;
    for (size_t i = 0; i < r.positions.size(); ++i) {
      EXPECT_EQ(0, add(hostItem(r.positions[i]))) << r.positions[i].name;
      total += r.positions[i].sum;
      EXPECT_EQ(stateOf(r.type, r.number, static_cast<uint16_t>(i + 1), total), state());
    }
    Bytes answer;
    finishedFrom_ = static_cast<uint32_t>(time(nullptr));
    EXPECT_EQ(0, ask(22, payment(r.cash, r.electronic), &answer));
    finishedBy_ = static_cast<uint32_t>(time(nullptr));
    return answer;
  }

  // Document n is the receipt: its descriptor, whole record, fiscal sign
  // (over its own items with the sign at 0, then the registration's check
  // word) and close answer.
  void expectStoredReceipt(const Receipt& r, uint32_t n, const Bytes& closeAnswer) {
    const StoredDocument doc = stored(n);
    EXPECT_EQ(3, doc.kind);
    EXPECT_EQ(n, doc.number);
    EXPECT_EQ(1, doc.shift);
    EXPECT_EQ(kService, doc.cashier);
    EXPECT_EQ(1u, doc.regDocNumber);
    EXPECT_LE(finishedFrom_, doc.dateTime);
    EXPECT_GE(finishedBy_, doc.dateTime);
    const uint32_t sign = expectedSign(concat({ownItems(r, n, doc.dateTime, 0), regCheck()}));
    EXPECT_EQ(sign, doc.sign);
    EXPECT_EQ(toHex(storedRecord(r, n, doc.dateTime, sign)), toHex(doc.record));
    EXPECT_EQ(concat({le32(n), le32(sign), le32(doc.dateTime), le16(1), le16(r.number), le64(r.total()),
                      le64(r.change)}),
              closeAnswer);
  }

  // A deposit (162, 163) or withdrawal (164, 165) of an amount; the close
  // answer.
  Bytes moveCash(bool in, int64_t amount) {
    EXPECT_EQ(0, ask(in ? 162 : 164, service()));
    Bytes answer;
    finishedFrom_ = static_cast<uint32_t>(time(nullptr));
    EXPECT_EQ(0, ask(in ? 163 : 165, le64(static_cast<uint64_t>(amount)), &answer));
    finishedBy_ = static_cast<uint32_t>(time(nullptr));
    return answer;
  }
  void expectStoredCash(bool in, uint32_t n, uint64_t amount, const std::string& amountText, uint64_t drawerAfter,
                        const Bytes& closeAnswer) {
    const StoredDocument doc = stored(n);
    EXPECT_EQ(in ? 5 : 6, doc.kind);
    EXPECT_EQ(n, doc.number);
    EXPECT_EQ(1, doc.shift);
    EXPECT_LE(finishedFrom_, doc.dateTime);
    EXPECT_GE(finishedBy_, doc.dateTime);
    const uint32_t sign =
        expectedSign(concat({regCheck(), le16(1), le32(n), le32(doc.dateTime), bytesOf(amountText)}));
    EXPECT_EQ(sign, doc.sign);
    Bytes record{doc.kind};
    for (const Tlv& item : {Tlv::uint32(11040, n), Tlv::uint32(12117, 1), Tlv::text(11021, kServiceName),
                            Tlv::uint32(11012, doc.dateTime), Tlv::uint32(11077, sign), Tlv::vln(11031, amount),
                            Tlv::uint16(11038, 1)}) {
      appendBytes(&record, encoded(item));
    }
    EXPECT_EQ(toHex(record), toHex(doc.record));
    EXPECT_EQ(concat({le32(n), le32(sign), le32(doc.dateTime), le16(1), le64(drawerAfter)}), closeAnswer);
  }

  // The four counter records of commands 54 to 57.
  std::vector<Bytes> counters() {
    std::vector<Bytes> records;
    for (uint8_t command : {54, 55, 56, 57}) {
      Bytes data;
      EXPECT_EQ(0, ask(command, {}, &data)) << int(command);
      records.push_back(data);
    }
    return records;
  }

  uint32_t finishedFrom_ = 0;
  uint32_t finishedBy_ = 0;
};

// The printed head of a receipt and of a cash document.
Lines receiptHead(const std::string& title, const std::string& typeLine) {
  return join({head(title), {tabbed(typeLine, "СМЕНА 1")}});
}
const std::string kGoodsTitle = "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)";
const std::string kPayoutTitle = "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ";

TEST_F(ReceiptsTest, AShiftOfReceiptsDepositsAndWithdrawals) {
  // Document 3: 500.00 into the drawer.
  size_t mark = paperLines().size();
  const Bytes deposit = moveCash(true, 50000);
  expectStoredCash(true, 3, 50000, "500.00", 50000, deposit);
  EXPECT_EQ(join({head("Внесение"), shiftLine(1), {tabbed("НАЛ.", "500.00", 22)}, foot(stored(3))}),
            paperSince(mark));

  // Document 4: the sale of four positions, printed as it goes.
  mark = paperLines().size();
  const Receipt sale = saleOfFour(1);
  const Bytes sold = sell(sale);
  expectStoredReceipt(sale, 4, sold);
  EXPECT_EQ(join({receiptHead(kGoodsTitle, "ПРОДАЖА ЧЕК 1"),
                  {tabbed("Бакалея", ""), tabbed("Сахар", "12.50 x 1.5 кг = 18.75"), tabbed("VAT 20%", "3.12"),
                   tabbed("ОТДЕЛ 2", "КОД 4601234567890"), tabbed("Чай", "99.90 x 0.333 = 33.27"),
                   tabbed("СКИДКА 10.00% 3.33", "C УЧЕТОМ СКИДКИ 29.94"), tabbed("VAT 10%", "2.99"),
                   tabbed("Бакалея", ""), tabbed("Хлеб", "45.00 x 2 = 90.00"),
                   tabbed("Купон 5.00", "C УЧЕТОМ СКИДКИ 85.00"), tabbed("VAT 20%", "14.17"),
                   tabbed("Хозтовары", ""), tabbed("Пакет", "3.00 x 1 шт = 3.00"),
                   tabbed("СКИДКА 0.50", "C УЧЕТОМ СКИДКИ 2.50"), tabbed("VAT 10%", "0.25"),
                   tabbed("ИТОГО", "136.19", 22), tabbed("НАЛИЧНЫМИ", "100.00"), tabbed("БЕЗНАЛИЧНЫМИ", "50.00"),
                   tabbed("СДАЧА", "13.81", 22), tabbed("VAT 20%", "17.29"), tabbed("VAT 10%", "3.24"), ""},
                  foot(stored(4))}),
            paperSince(mark));
  EXPECT_EQ(58619u, drawer()) << "500.00 and the 86.19 the sale kept";

  // Documents 5 to 7: a purchase paid in cash, a sale return paid by card,
  // a purchase return paid with nothing (so in cash), whose position names
  // a discount record of a kind that takes nothing.
  Position tare = simple("Тара", 3, 1, 777, 130);
  tare.discount = kNegativeKind;
  struct Case {
    Receipt receipt;
    std::string title;
    std::string typeLine;
    Lines body;
    uint64_t drawerAfter;
  };
  const Case others[] = {
      {purchase(2), kPayoutTitle, "ПОКУПКА ЧЕК 2",
       {tabbed("ОТДЕЛ 2", ""), tabbed("Лом", "10.00 x 3 = 30.00"), tabbed("VAT 20%", "5.00"),
        tabbed("ИТОГО", "30.00", 22), tabbed("НАЛИЧНЫМИ", "30.00"), tabbed("VAT 20%", "5.00")},
       55619},
      {{2, 3, {sugarBack()}, 0, 1250, 0, 0}, kPayoutTitle, "ВОЗВРАТ ПРОДАЖИ ЧЕК 3",
       {tabbed("Бакалея", ""), tabbed("Сахар", "12.50 x 1 кг = 12.50"), tabbed("VAT 10%", "1.25"),
        tabbed("ИТОГО", "12.50", 22), tabbed("БЕЗНАЛИЧНЫМИ", "12.50"), tabbed("VAT 10%", "1.25")},
       55619},
      // 7.77 x 20 / 120 = 1.295 exactly: a half, to the even 1.30.
      {{3, 4, {tare}, 0, 0, 0, 777}, kGoodsTitle, "ВОЗВРАТ ПОКУПКИ ЧЕК 4",
       {tabbed("Хозтовары", ""), tabbed("Тара", "7.77 x 1 = 7.77"), tabbed("VAT 20%", "1.30"),
        tabbed("ИТОГО", "7.77", 22), tabbed("НАЛИЧНЫМИ", "7.77"), tabbed("VAT 20%", "1.30")},
       56396},
  };
  uint32_t n = 5;
  for (const Case& c : others) {
    mark = paperLines().size();
    const Bytes answer = sell(c.receipt);
    expectStoredReceipt(c.receipt, n, answer);
    EXPECT_EQ(join({receiptHead(c.title, c.typeLine), c.body, {""}, foot(stored(n))}), paperSince(mark));
    EXPECT_EQ(c.drawerAfter, drawer()) << c.typeLine;
    ++n;
  }

  // Document 8: operation type 7 has no title and no name, and takes its
  // cash out; 1.00 x 20 / 120 = 0.1666.. -> 0.17.
  mark = paperLines().size();
  const Receipt seven{7, 5, {simple("Услуга", 1, 1, 100, 17)}, 0, 0, 0, 100};
  const Bytes sevenAnswer = sell(seven);
  expectStoredReceipt(seven, 8, sevenAnswer);
  EXPECT_EQ(join({receiptHead("", " ЧЕК 5"),
                  {tabbed("Бакалея", ""), tabbed("Услуга", "1.00 x 1 = 1.00"), tabbed("VAT 20%", "0.17"),
                   tabbed("ИТОГО", "1.00", 22), tabbed("НАЛИЧНЫМИ", "1.00"), tabbed("VAT 20%", "0.17"), ""},
                  foot(stored(8))}),
            paperSince(mark));
  EXPECT_EQ(56296u, drawer());

  // Document 9: a withdrawal of one kopeck more than the drawer holds is
  // refused and stays open; 100.00 is then taken.
  mark = paperLines().size();
  ASSERT_EQ(0, ask(164, service()));
  Bytes refused;
  EXPECT_EQ(40, ask(165, le64(56297), &refused));
  EXPECT_EQ(Bytes{}, refused);
  EXPECT_EQ(Bytes{6}, state());
  EXPECT_EQ(56296u, drawer());
  Bytes withdrawal;
  finishedFrom_ = static_cast<uint32_t>(time(nullptr));
  ASSERT_EQ(0, ask(165, le64(10000), &withdrawal));
  finishedBy_ = static_cast<uint32_t>(time(nullptr));
  expectStoredCash(false, 9, 10000, "100.00", 46296, withdrawal);
  EXPECT_EQ(join({head("Выплата"), shiftLine(1), {tabbed("НАЛ.", "100.00", 22)}, foot(stored(9))}),
            paperSince(mark));

  // The counters, byte by byte. The type 7 receipt counts as a receipt and
  // in the drawer only.
  Slot slots[4];
  slots[0] = {1, 13619, 8619, 5000, {1729, 324}};
  slots[1] = {1, 3000, 3000, 0, {500}};
  slots[2] = {1, 1250, 0, 1250, {0, 125}};
  slots[3] = {1, 777, 777, 0, {130}};
  const std::vector<Bytes> records = counters();
  ASSERT_EQ(4u, records.size());
  // Compared as hexadecimal text, so that a failure shows where.
  const CounterHead shift{1, 1, 1, 50000, 10000, 5};
  EXPECT_EQ(toHex(shiftCounters(shift, 46296, slots)), toHex(records[0])) << "the shift";
  EXPECT_EQ(toHex(shiftCounters(shift, 46296, slots)), toHex(records[1])) << "since the registration";
  EXPECT_EQ(toHex(grossTotals(shift, slots)), toHex(records[2]));
  EXPECT_EQ(toHex(sectionTotals({{{0, 1}, 10375}, {{0, 2}, 2994}, {{0, 3}, 250}, {{1, 2}, 3000}, {{2, 1}, 1250},
                                 {{3, 3}, 777}})),
            toHex(records[3]));
  const Bytes status = fullStatus();
  EXPECT_EQ(9u, decodeFixed32(status.data() + 6));
  EXPECT_EQ(5, decodeFixed16(status.data() + 14)) << "receipts in the shift";
  EXPECT_EQ(0, status[16]) << "no document in progress";
  EXPECT_EQ(46296u, drawer());
}

TEST_F(ReceiptsTest, ARestartWithAReceiptInProgressRebuildsTheStatusFromTheArchive) {
  moveCash(true, 50000);   // document 3
  sell(saleOfFour(1));     // document 4: 586.19 in the drawer
  sell(purchase(2));       // document 5: 556.19
  ASSERT_EQ(0, ask(21, service({0})));
  ASSERT_EQ(0, add(hostItem(sugar())));
  EXPECT_EQ(stateOf(0, 3, 1, 1875), state());
  const Bytes statusBefore = fullStatus();
  const Bytes shortBefore = shortStatus();
  const std::vector<Bytes> countersBefore = counters();
  EXPECT_EQ(3, statusBefore[16]);
  EXPECT_EQ(55619u, decodeFixed64(shortBefore.data() + 21));

  restart();
  EXPECT_EQ(29, stateCode()) << "the receipt in progress is gone";
  const Bytes statusAfter = fullStatus();
  EXPECT_EQ(Bytes(statusBefore.begin(), statusBefore.begin() + 16),
            Bytes(statusAfter.begin(), statusAfter.begin() + 16));
  EXPECT_EQ(0, statusAfter[16]);
  EXPECT_EQ(shortBefore, shortStatus()) << "shift, receipt count, shift status and drawer";
  EXPECT_EQ(countersBefore, counters());

  // The lost receipt's number is given again, and its cash reaches the
  // rebuilt drawer.
  const Receipt again{0, 3, {sugar()}, 0, 0, 0, 1875};
  const Bytes answer = sell(again);
  expectStoredReceipt(again, 6, answer);
  EXPECT_EQ(57494u, drawer());
  EXPECT_EQ(3, receiptCount());
}

// A request that is refused changes nothing: the state answer, the paper
// and, in the end, the stored record are what they would be without it.
TEST_F(ReceiptsTest, RefusedRequestsLeaveTheReceiptAsItWas) {
  ASSERT_EQ(0, ask(2, service(concat({Bytes{1}, cashierRecord(5, 0x0001, 55, "Petrova")}))));
  moveCash(true, 1000);  // document 3: 10.00 in the drawer

  struct OpenCase {
    const char* what;
    Bytes request;
    int code;
  };
  const OpenCase opens[] = {
      {"no operation type", service(), 42},
      {"operation type 15", service({15}), 42},
      {"a sale return by a cashier with only right 0x01", credentials(5, 55, {2}), 16},
  };
  for (const OpenCase& c : opens) {
    EXPECT_EQ(c.code, ask(21, c.request)) << c.what;
    EXPECT_EQ(29, stateCode()) << c.what;
    EXPECT_EQ(0, openDocKind()) << c.what;
  }

  ASSERT_EQ(0, ask(21, service({0})));
  Bytes missing;
  EXPECT_EQ(37, ask(22, payment(0, 0), &missing));
  EXPECT_EQ(le16(11059), missing) << "no position yet";
  ASSERT_EQ(0, add(hostItem(sugar())));
  const Bytes kept = stateOf(0, 1, 1, 1875);
  ASSERT_EQ(kept, state());

  auto with = [](auto change) {
    Position p = sugar();
    change(p);
    return encoded(hostItem(p));
  };
  Position noCode = sugar();
  noCode.vatCode = 0;
  struct ItemCase {
    const char* what;
    Bytes request;
    int code;
  };
  const ItemCase items[] = {
      {"an empty position", encoded(Tlv::stlv(11059, {})), 19},
      {"an item a position does not have", encoded(hostItem(sugar(), {Tlv::uint16(11038, 1)})), 22},
      {"an item that is not a position", encoded(Tlv::text(11021, "Petrova")), 34},
      {"section 0", encoded(hostItem(sugar(), {}, {Tlv::byte(11301, 0)})), 43},
      {"section 21", with([](Position& p) { p.section = 21; }), 43},
      {"discount 21", with([](Position& p) { p.discount = 21; }), 44},
      {"tax code 3, an erased entry", with([](Position& p) { p.vatCode = 3; }), 45},
      {"tax code 6", with([](Position& p) { p.vatCode = 6; }), 45},
      {"tax code 0", encoded(hostItem(noCode, {Tlv::byte(11199, 0)})), 45},
      {"no tax code", encoded(hostItem(noCode)), 46},
      {"no section", with([](Position& p) { p.section = 0; }), 46},
      {"no name", with([](Position& p) { p.name.clear(); }), 46},
      {"a name of 128 bytes", with([](Position& p) { p.name = std::string(128, 'n'); }), 46},
      {"a measure unit of 16 bytes", with([](Position& p) { p.unit = std::string(16, 'u'); }), 46},
      {"quantity 0", with([](Position& p) { p.quantity = Decimal(1000, 0); }), 46},
      {"ten digits after the quantity's point", encoded(hostItem(sugar(), {}, {Tlv(11023, Bytes{10, 1})})), 46},
      {"a price below 0", with([](Position& p) { p.price = static_cast<uint64_t>(-100); }), 46},
      {"a host discount below 0", with([](Position& p) { p.hostDiscount = static_cast<uint64_t>(-100); }), 46},
      {"the coupon's 5.00 on a cost of 3.00",
       with([](Position& p) {
         p.price = 300;
         p.quantity = Decimal(1, 1);
         p.discount = kCoupon;
       }),
       46},
      {"a cost that no mantissa holds",
       with([](Position& p) {
         p.price = 10000000000;
         p.quantity = Decimal(1, 10000000000);
       }),
       46},
      {"quantity 0 with a new section, tax rate and discount",
       with([](Position& p) {
         p.section = 3;
         p.vatCode = 2;
         p.discount = kTenPercent;
         p.quantity = Decimal(1000, 0);
       }),
       46},
      {"a total that no mantissa holds", with([](Position& p) {
         p.price = 9223372036854775000u;
         p.quantity = Decimal(1, 1);
       }),
       48},
  };
  for (const ItemCase& c : items) {
    const size_t printed = paperLines().size();
    EXPECT_EQ(c.code, ask(7, c.request)) << c.what;
    EXPECT_EQ(kept, state()) << c.what;
    EXPECT_EQ(printed, paperLines().size()) << c.what << ": nothing printed";
  }
  EXPECT_NE(std::string::npos, r_->process().output().find("UNKNOWN TAG 11038 0100"));

  struct FinishCase {
    const char* what;
    Bytes request;
    int code;
    Bytes answer;
  };
  const FinishCase finishes[] = {
      {"4 bytes", Bytes(4, 0), 37, le16(11031)},
      {"12 bytes", Bytes(12, 0), 37, le16(11081)},
      {"17 bytes", Bytes(17, 0), 37, le16(11081)},
      {"cash below 0", payment(-100, 2000), 40, {}},
      {"electronic below 0", payment(2000, -100), 40, {}},
      {"one kopeck short", payment(1874, 0), 47, {}},
      {"cash and card short", payment(1000, 874), 47, {}},
      {"card above the total", payment(0, 1876), 48, {}},
      {"card above the total with cash", payment(100, 1876), 48, {}},
  };
  for (const FinishCase& c : finishes) {
    const size_t printed = paperLines().size();
    Bytes answer;
    EXPECT_EQ(c.code, ask(22, c.request, &answer)) << c.what;
    EXPECT_EQ(c.answer, answer) << c.what;
    EXPECT_EQ(kept, state()) << c.what;
    EXPECT_EQ(printed, paperLines().size()) << c.what << ": nothing printed";
  }
  // Document 4: 20.00 for 18.75, 1.25 change; nothing refused reached it
  // (no second section, tax rate or position).
  const Receipt sale{0, 1, {sugar()}, 2000, 0, 125, 1875};
  Bytes answer;
  finishedFrom_ = static_cast<uint32_t>(time(nullptr));
  ASSERT_EQ(0, ask(22, payment(2000, 0), &answer));
  finishedBy_ = static_cast<uint32_t>(time(nullptr));
  expectStoredReceipt(sale, 4, answer);
  EXPECT_EQ(2875u, drawer());

  // A purchase of 30.00 with 28.75 in the drawer: no change is given, and no
  // more cash than the drawer holds is paid out.
  ASSERT_EQ(0, ask(21, service({1})));
  ASSERT_EQ(0, add(hostItem(crowbars())));
  const Bytes purchaseState = stateOf(1, 2, 1, 3000);
  const FinishCase payouts[] = {
      {"cash above the total", payment(3001, 0), 48, {}},
      {"cash and card above the total", payment(2000, 1001), 48, {}},
      {"card above the total", payment(0, 3001), 48, {}},
      {"cash above the drawer", payment(3000, 0), 40, {}},
  };
  for (const FinishCase& c : payouts) {
    EXPECT_EQ(c.code, ask(22, c.request)) << c.what;
    EXPECT_EQ(purchaseState, state()) << c.what;
  }
  const Receipt paidOut{1, 2, {crowbars()}, 2875, 125, 0, 2875};
  finishedFrom_ = static_cast<uint32_t>(time(nullptr));
  ASSERT_EQ(0, ask(22, payment(2875, 125), &answer));
  finishedBy_ = static_cast<uint32_t>(time(nullptr));
  expectStoredReceipt(paidOut, 5, answer);
  EXPECT_EQ(0u, drawer());
  EXPECT_EQ(0u, decodeFixed64(counters()[0].data() + 26)) << "the shift's drawer agrees";

  // A sale above 1 000 000 000.00 is refused at its finish and can be
  // cancelled; one of exactly that much is taken. Charged 10 %.
  ASSERT_EQ(0, ask(21, service({0})));
  ASSERT_EQ(0, add(hostItem(simple("Яхта", 1, 2, 100000000001, 10000000000))));
  const Bytes yachtState = stateOf(0, 3, 1, 100000000001);
  EXPECT_EQ(48, ask(22, payment(0, 0)));
  EXPECT_EQ(yachtState, state());
  ASSERT_EQ(0, ask(6));
  const Receipt limit{0, 3, {simple("Яхта", 1, 2, 100000000000, 10000000000)}, 0, 0, 0, 100000000000};
  expectStoredReceipt(limit, 6, sell(limit));
}

// The stored record is counted as it grows; a position that would take it
// past 24576 bytes is refused with 7, whether the host's item or its stored
// form is what does not fit, and a receipt that is full is stored whole.
TEST_F(ReceiptsTest, AFullReceiptRefusesWhatWouldNotFitAndIsStoredWhole) {
  constexpr size_t kLimit = 24576;
  const size_t opened = 1 + 8 + 8 + (4 + kServiceName.size()) + 8 + 8;  // the common items
  // 1.00 charged 10 %: 0.10.
  auto position = [](size_t name, size_t code, size_t extra, size_t unit) {
    Position p = simple(std::string(name, 'n'), 1, 2, 100, 10);
    p.productCode = std::string(code, 'c');
    p.extra = std::string(extra, 'e');
    p.unit = std::string(unit, 'u');
    return p;
  };
  auto storedSize = [](const Position& p) { return encoded(storedItem(p)).size(); };
  // A position whose stored form takes exactly `size` bytes.
  auto ofSize = [&](size_t size) -> std::optional<Position> {
    for (size_t extra = 0; extra < 128; ++extra) {
      for (size_t code = 0; code < 128; ++code) {
        const size_t base = storedSize(position(1, code, extra, 0));
        if (size < base || size - base > 126) continue;
        const Position p = position(1 + size - base, code, extra, 0);
        if (storedSize(p) == size) return p;
      }
    }
    return std::nullopt;
  };

  const Position biggest = position(127, 127, 127, 15);
  const size_t big = storedSize(biggest);
  const size_t smallest = storedSize(position(1, 0, 0, 0));
  // Fill to 300 bytes below the limit: biggest positions, then two to
  // make the rest up.
  constexpr size_t kLeft = 300;
  const size_t room = kLimit - opened - kLeft;
  const size_t bigCount = (room - 2 * smallest) / big;
  const size_t rest = room - bigCount * big;
  const std::optional<Position> first = ofSize(rest / 2), second = ofSize(rest - rest / 2);
  ASSERT_TRUE(first && second) << rest;

  Receipt full{7, 1, {}, 0, 0, 0, 0};
  ASSERT_EQ(0, ask(21, service({7})));
  for (size_t i = 0; i < bigCount; ++i) full.positions.push_back(biggest);
  full.positions.push_back(*first);
  full.positions.push_back(*second);
  for (const Position& p : full.positions) ASSERT_EQ(0, add(hostItem(p))) << full.positions.size();

  // The host's item: value length + stored size + 3 must stay below the
  // limit. An earlier name item pads it; the later one is the name.
  const Position padded = *ofSize(200);
  auto paddedTo = [&](size_t valueLength) {
    const size_t plain = hostItem(padded).length();
    return hostItem(padded, {Tlv::text(11030, std::string(valueLength - plain - 4, 'x'))});
  };
  ASSERT_LT(hostItem(padded).length() + 4, kLeft - 4);
  const Bytes fullState = state();
  EXPECT_EQ(7, add(paddedTo(kLeft - 3)));
  EXPECT_EQ(fullState, state());
  EXPECT_EQ(0, add(paddedTo(kLeft - 4)));
  full.positions.push_back(padded);

  // 100 bytes left: a position stored in 101 bytes does not fit, though the
  // host's item for it would; one of 100 fills the record.
  const Position tooLarge = *ofSize(101), fitting = *ofSize(100);
  ASSERT_LT(hostItem(tooLarge).length() + 3, 100u);
  const Bytes nearlyFull = state();
  EXPECT_EQ(7, add(hostItem(tooLarge)));
  EXPECT_EQ(nearlyFull, state());
  EXPECT_EQ(0, add(hostItem(fitting)));
  full.positions.push_back(fitting);
  EXPECT_EQ(7, add(hostItem(position(1, 0, 0, 0)))) << "nothing fits a full record";

  // Paid by card: a money-out receipt takes no cash from an empty drawer.
  full.electronic = static_cast<int64_t>(full.total());
  EXPECT_EQ(stateOf(7, 1, static_cast<uint16_t>(full.positions.size()), full.total()), state());
  Bytes answer;
  finishedFrom_ = static_cast<uint32_t>(time(nullptr));
  ASSERT_EQ(0, ask(22, payment(0, full.electronic), &answer));
  finishedBy_ = static_cast<uint32_t>(time(nullptr));
  expectStoredReceipt(full, 3, answer);
  Bytes positions;
  for (const Position& p : full.positions) appendBytes(&positions, encoded(storedItem(p)));
  EXPECT_EQ(kLimit - opened, positions.size());
}

}  // namespace
