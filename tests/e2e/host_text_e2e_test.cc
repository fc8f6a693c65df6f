// Printer commands in every text a host gives a running fremu (a cashier's,
// a section's and a discount's name in the tables, the registration's texts
// and tax rate name, a position's name, product code and measure unit):
// through a day of documents, reports, the control tape and copies, none of
// them reaches DIR/paper.bin, and the archive keeps the texts as they came.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/register_script.h"
#include "tests/support/printer_commands.h"

namespace register_script {
namespace {

constexpr uint8_t kHostileCashier = 5;
constexpr uint32_t kHostilePassword = 55;

// ESC p (the drawer), GS V (the cutter), ESC @ (a reset), BEL, DLE DC4 and
// the line breaks; a position's texts may also hold a zero byte.
std::string hostile(const std::string& name) {
  return name + "\x1Bp\x01\x19\xFA" "\x1DV\x42\x01" "\x1B@" "\x07\x10\x14\x01\n\t\r" + name;
}
std::string hostileItem(const std::string& name) { return hostile(name) + std::string("\0\x1B" "i", 3); }

// A table record's name field, zero-filled.
Bytes nameField(const std::string& name, size_t size) { return padded(name, size); }

class HostTextE2eTest : public RegisterScript {
 protected:
  Bytes cashier(const Bytes& body = {}) { return credentials(kHostileCashier, kHostilePassword, body); }
  // Writes a table record (command 2) as the service cashier.
  void writeRecord(uint8_t table, const Bytes& record) {
    ASSERT_EQ(0, ask(2, service(concat({{table}, record})))) << int(table);
  }
  Bytes paper() const { return readFileBytes(board_ + "/paper.bin"); }
};

TEST_F(HostTextE2eTest, NoPrinterCommandOfAHostTextReachesThePaper) {
  setFactoryNumber();
  Bytes record{kHostileCashier};
  putFixed16(&record, 0x03FF);
  putFixed32(&record, kHostilePassword);
  writeRecord(1, concat({record, nameField(hostile("Kassir"), 256)}));
  writeRecord(2, concat({{1}, nameField(hostile("Bakaleya"), 126), {0}}));
  Bytes discount{2};
  putFixed32(&discount, 1);     // a percentage
  putFixed64(&discount, 1000);  // 10.00 %
  writeRecord(3, concat({discount, nameField(hostile("Skidka"), 127), {0}}));
  const size_t before = paper().size();

  ASSERT_EQ(0, ask(8, cashier()));
  for (const Tlv& item : {Tlv::text(11048, hostile("Org")), Tlv::text(11187, hostile("Shop")),
                          Tlv::text(11009, hostile("Street")), taxRate(0, 1, 2000, hostile("VAT"))}) {
    ASSERT_EQ(0, add(item)) << item.tag();
  }
  ASSERT_EQ(0, ask(9, innAndRegNumber()));
  ASSERT_EQ(0, ask(17, cashier()));
  ASSERT_EQ(0, ask(18));
  ASSERT_EQ(0, ask(21, cashier({0})));
  const std::string name = hostileItem("Tea"), code = hostileItem("46");
  const std::string unit("k\x1Bp\x01\x19\xFA\x1DV\x01\x1B@\0\ng", 14);
  ASSERT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, name), Tlv::text(11163, code), Tlv::text(12108, unit),
                                     Tlv::vln(11079, 10000), Tlv::fvln(11023, Decimal(1, 1)),
                                     Tlv::byte(11199, 1), Tlv::byte(11301, 1), Tlv::byte(11303, 2)})));
  ASSERT_EQ(0, ask(22, concat({le64(9000), le64(0)})));
  const uint32_t receipt = lastDocNumber();
  for (uint8_t type : {1, 4}) ASSERT_EQ(0, ask(177, cashier({type}))) << int(type);
  ASSERT_EQ(0, ask(58, cashier()));
  for (uint32_t n = 1; n <= receipt; ++n) ASSERT_EQ(0, ask(178, cashier(le32(n)))) << n;
  ASSERT_EQ(0, ask(164, cashier()));
  ASSERT_EQ(0, ask(165, le64(9000)));
  ASSERT_EQ(0, ask(19, cashier()));
  ASSERT_EQ(0, ask(20));

  const Bytes all = paper();
  ASSERT_GT(all.size(), before);
  const Bytes printed(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(foreignPrinterCommands(printed, true), std::vector<std::string>{});
  const std::string text = readFileText(board_ + "/paper.txt");
  EXPECT_NE(text.find("Tea?p??"), std::string::npos) << "the position's name, made visible";

  const StoredDocument stored = this->stored(receipt);
  for (const std::string& kept : {name, code, unit, hostile("Kassir")}) {
    const Bytes bytes = bytesOf(kept);
    EXPECT_NE(std::search(stored.record.begin(), stored.record.end(), bytes.begin(), bytes.end()),
              stored.record.end())
        << "kept as it came: " << kept.substr(0, 4);
  }
}

}  // namespace
}  // namespace register_script
