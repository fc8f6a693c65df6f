// Host texts with printer commands in them, through a whole day: the
// registration's texts and tax rate name, a cashier's, a section's and a
// discount's name, a position's name, product code and measure unit. None
// of their commands reaches the printer, on any document, report, tape or
// copy; the archive keeps each text as it came.
#include <gtest/gtest.h>

#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "printing/print_layout.h"
#include "tests/support/printer_commands.h"
#include "workers/reports_testing.h"

namespace reports_testing {
namespace {

constexpr uint8_t kHostileCashier = 7;

// ESC p (the drawer), GS V (the cutter), ESC @ (a reset), BEL, DLE DC4, a
// line feed, a TAB, a carriage return and CAN: every kind of command a
// text could carry. The tables and the registration end their texts at a
// zero byte; the texts of a position may hold one too.
std::string hostile(const std::string& name) {
  return name + "\x1Bp\x01\x19\xFA" "\x1DV\x01" "\x1B@" "\x07\x10\x14\x02\n\t\r\x18" + name;
}
std::string hostileItem(const std::string& name) { return hostile(name) + std::string("\0\x1B" "d\x09", 4); }

class HostTextPrintTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    Cashier cashier;
    cashier.number = kHostileCashier;
    cashier.permissions = 0x03FF;
    cashier.password = kPassword;
    cashier.name = hostile("Cashier");
    ASSERT_TRUE(device_.tables.cashiers().writeCashier(cashier));
    Section section;
    section.number = 2;
    section.setName(hostile("Section"));
    ASSERT_TRUE(device_.tables.sections().writeSection(section));
    Discount discount;
    discount.number = 3;
    discount.kind = kDiscountPercent;
    discount.value = 1000;
    discount.name = hostile("Discount");
    ASSERT_TRUE(device_.tables.discounts().writeDiscount(discount));
  }

  // A command with the hostile cashier's credentials; what it printed is
  // kept in paper_.
  CoreApiResult asCashier(uint32_t code, const Bytes& body = {}) { return keep(document(code, credentials(kHostileCashier, body))); }
  CoreApiResult keep(const CoreApiResult& r) {
    paper_.push_back(printer_->written);
    printer_->written.clear();
    return r;
  }
  CoreApiResult withoutCredentials(uint32_t code, const Bytes& data = {}) { return keep(document(code, data)); }
  CoreApiResult report(uint32_t code, const Bytes& body = {}) {
    return keep(reports(code, credentials(kHostileCashier, body)));
  }

  std::vector<Bytes> paper_;
};

TEST_F(HostTextPrintTest, NoCommandOfAHostTextReachesThePrinterAndTheArchiveKeepsTheTexts) {
  const std::string position = hostileItem("Bread"), code = hostileItem("46");
  // A unit holds at most 15 bytes.
  const std::string unit = std::string("k\x1Bp\x01\x19\xFA\x1DV\x01\x1B@\0\ng", 14);
  ASSERT_EQ(asCashier(8).status, 0);
  for (const Tlv& item : {Tlv::text(11048, hostileItem("User")), Tlv::text(11187, hostileItem("Place")),
                          Tlv::text(11009, hostileItem("Address")),
                          TaxRate(1, 2000, hostileItem("VAT")).toStorage(0)}) {
    ASSERT_EQ(withoutCredentials(7, item.encode()).status, 0) << item.tag();
  }
  ASSERT_EQ(withoutCredentials(9, bytesOf("500100732200" "0000000001002000")).status, 0);
  ASSERT_EQ(asCashier(17).status, 0);
  ASSERT_EQ(withoutCredentials(18).status, 0);
  ASSERT_EQ(asCashier(21, {0}).status, 0);
  const Tlv sale = Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, position), Tlv::text(kProductCodeTag, code),
                                            Tlv::text(kMeasureUnitTag, unit), Tlv::vln(kPriceTag, 10000),
                                            Tlv::fvln(kQuantityTag, Decimal(1, 1)), Tlv::byte(kVatCodeTag, 1),
                                            Tlv::byte(kSectionNumberTag, 2), Tlv::byte(kDiscountNumberTag, 3)});
  ASSERT_EQ(withoutCredentials(7, sale.encode()).status, 0);
  ASSERT_EQ(withoutCredentials(22, concat({le64(9000), le64(0)})).status, 0);
  const uint32_t receipt = lastDocument();
  for (uint8_t type : {1, 2, 3, 4}) ASSERT_EQ(report(177, {type}).status, 0) << int(type);
  ASSERT_EQ(report(58).status, 0);
  for (uint32_t n = 1; n <= receipt; ++n) ASSERT_EQ(report(178, le32(n)).status, 0) << n;
  ASSERT_EQ(asCashier(164).status, 0);
  ASSERT_EQ(withoutCredentials(165, le64(9000)).status, 0);
  ASSERT_EQ(asCashier(19).status, 0);
  ASSERT_EQ(withoutCredentials(20).status, 0);
  ASSERT_EQ(report(177, concat({{6}, le16(1), le16(1)})).status, 0);

  Bytes all;
  for (const Bytes& written : paper_) {
    for (const Bytes& piece : sentPieces(written)) {
      EXPECT_EQ(foreignPrinterCommands(piece, false), std::vector<std::string>{});
      appendBytes(&all, piece);
    }
  }
  EXPECT_EQ(foreignPrinterCommands(all, false), std::vector<std::string>{});
  // The texts are there, made visible.
  const auto printedText = [&all](const std::string& text) {
    const Bytes visible = bytesOf(printableText(text));
    return std::search(all.begin(), all.end(), visible.begin(), visible.end()) != all.end();
  };
  for (const std::string& text : {position, code, hostile("Cashier"), hostile("Section"), hostile("Discount"),
                                  hostile("User"), hostile("Place"), hostile("Address"), hostile("VAT")}) {
    EXPECT_TRUE(printedText(text)) << text.substr(0, 8);
  }

  // Stored as they came.
  const auto stored = std::dynamic_pointer_cast<ReceiptDoc>(this->stored(receipt));
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->positions().size(), 1u);
  const Bytes record = stored->positionItems();
  for (const std::string& text : {position, code, unit}) {
    const Bytes kept = bytesOf(text);
    EXPECT_NE(std::search(record.begin(), record.end(), kept.begin(), kept.end()), record.end());
  }
  EXPECT_EQ(stored->cashier().name, hostile("Cashier"));
  EXPECT_EQ(stored->regData().userName(), hostile("User"));
  EXPECT_EQ(stored->taxRates().at(1).label(), hostile("VAT"));
}

}  // namespace
}  // namespace reports_testing
