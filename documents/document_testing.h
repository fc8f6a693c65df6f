// Test fixtures of the document tests: a device on the memory board with
// identity records that check out with its key, a cashier and a fixed
// clock (DocumentFixture), and a registered device ready for receipts
// (ReceiptFixture), with helpers to seal a document, split a stored form,
// build the expected printed blocks and the host's position items, and
// fill counter records.
//
// DocumentFixture: shift 5, cashier 3 "Иванова", the plain registration with
// tax code 1 "НДС 20%" contained in the sum.
//
// ReceiptFixture: shift 12 with 4 receipts, cashier 4 "Петрова". Tax codes:
// 1 "НДС 20%" contained in the sum (mode 1); 2 "НДС 10%" charged on the sum
// (mode 2); 3 "БЕЗ НДС" (mode 0, rate 0); 4 not set; 5 "НДС 18%" mode 1.
// Sections: 1 "Бакалея", 2 without a name, the rest unnamed. Discounts: 1
// 20 % without a name, 2 an amount of 500.00, 3 "Клуб" 10 %, 4 of kind -1
// (no discount), 5 of kind 0 with value 0 (none).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>

#include "board/memory_board.h"
#include "device/device.h"
#include "documents/base_work_document.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"
#include "tests/support/counter_records.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"

namespace documents_testing {

constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kFactoryNumber[] = "0000000042";

inline Bytes deviceKey() { return document_test::testKey(0x30); }

// The registration in force: validRegistration with a 20 % VAT entry.
inline RegData registrationInForce() {
  RegData reg = validRegistration(kFactoryNumber, deviceKey());
  reg.setEntry(0, RegEntry(0x4000 | 2000, cp866("НДС 20%")));
  return reg;
}

// The registration in force with the receipts' other tax codes 2, 3 and 5.
inline RegData registrationWithTaxes() {
  RegData reg = registrationInForce();
  reg.setEntry(1, RegEntry(0x8000 | 1000, cp866("НДС 10%")));
  reg.setEntry(2, RegEntry(0x0000, cp866("БЕЗ НДС")));
  reg.setEntry(4, RegEntry(0x4000 | 1800, cp866("НДС 18%")));
  return reg;
}

// A text block as the documents print it: the lines in one form of a font
// and a style, rendered without cut.
inline Bytes block(unsigned font, uint32_t style, std::initializer_list<std::string> lines) {
  return styledForm(font, style, lines).render(false);
}

// An amount in kopecks as the host sends it: signed 64-bit LE.
inline Bytes kopecks(int64_t amount) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(amount));
  return out;
}

// The close data of a receipt: the cash and the electronic payment.
inline Bytes payments(int64_t cash, int64_t electronic) { return concat({kopecks(cash), kopecks(electronic)}); }

inline Section section(uint8_t number, const std::string& name) {
  Section s;
  s.number = number;
  s.setName(name);
  return s;
}

inline Discount tableDiscount(uint8_t number, int32_t kind, int64_t value, const std::string& name) {
  Discount discount;
  discount.number = number;
  discount.kind = kind;
  discount.value = value;
  discount.name = name;
  return discount;
}

// The host's position item holding `items`.
inline Tlv positionItem(const TlvList& items) { return Tlv::stlv(kPositionTag, items); }

// The items of a position: name, price in kopecks, quantity, tax code and
// section, in the order a host sends them.
inline TlvList goods(const std::string& name, int64_t priceKopecks, const Decimal& quantity, uint8_t vatCode = 1,
                     uint8_t section = 1) {
  return {Tlv::text(kItemNameTag, name), Tlv::vln(kPriceTag, static_cast<uint64_t>(priceKopecks)),
          Tlv::fvln(kQuantityTag, quantity), Tlv::byte(kVatCodeTag, vatCode), Tlv::byte(kSectionNumberTag, section)};
}

inline TlvList with(TlvList items, const Tlv& more) {
  items.push_back(more);
  return items;
}

inline Decimal units(int64_t n) { return Decimal(1, n); }

// A shift record with a little of everything, so that a field lost on the
// way shows.
inline ShiftCounters sampleShiftCounters(uint16_t first) {
  return shiftCountersOf(first, {2, 150000, 1, 2500, 3}, 147500,
                         {OperationCounters{0, 3, 36000, 30000, 6000, {6000}}});
}

inline GrossTotals sampleGrossTotals() {
  return grossTotalsOf(9, {4, 10000, 0, 0, 12}, {OperationTotals{2, 1, 700, 700, 0}});
}

class DocumentFixture : public testing::Test {
 protected:
  DocumentFixture() : DocumentFixture(registrationInForce(), document_test::testCashier()) {}
  DocumentFixture(const RegData& reg, const Cashier& cashier)
      : reg_(std::make_shared<const RegData>(reg)), cashier_(cashier) {}

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    device_.identity.setDeviceId(key_);
    device_.status.setShiftNumber(5);
  }

  // The base head of a document with this title and the fixture's
  // registration and cashier.
  Bytes baseHead(const std::string& title) const {
    return concat({printRegHeader(*reg_), block(1, PrintAttributes::kStyleTitle, {title}),
                   block(1, PrintAttributes::kStyleLeft, {cp866("КАССИР\t") + cashier_.name})});
  }

  // Numbers and signs the document with the device key: true when sealed.
  static bool sealWith(BaseWorkDocument& document, uint32_t docNumber, uint32_t regDocNumber, const Bytes& key,
                       Bytes* form = nullptr) {
    DocDescriptor descriptor;
    Bytes stored;
    const bool sealed = seal(document, &descriptor, &stored, docNumber, regDocNumber, key, 0);
    if (form) *form = stored;
    return sealed;
  }

  // The items of a stored form, after its kind byte.
  static TlvList storedItems(const Bytes& form) { return Tlv(1, Bytes(form.begin() + 1, form.end())).toStlv(); }

  // Every stored item of `form` handed to `document`, as the archive reads
  // a document back.
  static void readBack(const Bytes& form, BaseWorkDocument* document) {
    for (const Tlv& item : storedItems(form)) document->setStoredTag(item);
  }

  board::MemoryBoard board_;
  Device device_{board_};
  Bytes key_ = deviceKey();
  std::shared_ptr<const ModelData> model_ =
      std::make_shared<const ModelData>(validModelData(kFactoryNumber, deviceKey()));
  std::shared_ptr<const RegData> reg_;
  Cashier cashier_;
};

class ReceiptFixture : public DocumentFixture {
 protected:
  ReceiptFixture() : DocumentFixture(registrationWithTaxes(), Cashier{4, 0x03FF, 1234, cp866("Петрова")}) {}

  void SetUp() override {
    DocumentFixture::SetUp();
    device_.status.setShiftNumber(12);
    device_.status.setReceiptCount(4);
    ASSERT_TRUE(device_.tables.load());
    ASSERT_TRUE(device_.tables.sections().writeSection(section(1, cp866("Бакалея"))));
    for (const Discount& d : {tableDiscount(1, 1, 2000, ""), tableDiscount(2, 0, 50000, ""),
                              tableDiscount(3, 1, 1000, cp866("Клуб")), tableDiscount(4, -1, 300, "Minus"),
                              tableDiscount(5, 0, 0, "Zero")}) {
      ASSERT_TRUE(device_.tables.discounts().writeDiscount(d));
    }
  }

  std::shared_ptr<ReceiptDoc> newReceipt() {
    return std::make_shared<ReceiptDoc>(device_, model_, reg_, cashier_);
  }
  // Opened with the operation type and no cashier name of its own.
  std::shared_ptr<ReceiptDoc> openReceipt(uint8_t type = ReceiptDoc::kSale) {
    auto receipt = newReceipt();
    EXPECT_EQ(receipt->open(Bytes{type}), 0);
    return receipt;
  }
  // Bread 10.00 x 3 (tax code 1, section 1) and salt 19.99 x 2.345 (tax
  // code 2, section 2): 30.00 + 46.88 = 76.88, taxes 5.00 and 4.69;
  // document number 31.
  std::shared_ptr<ReceiptDoc> twoPositions(uint8_t type = ReceiptDoc::kSale) {
    auto receipt = openReceipt(type);
    EXPECT_EQ(add(*receipt, goods(cp866("Хлеб"), 1000, units(3))), 0);
    EXPECT_EQ(add(*receipt, goods(cp866("Соль"), 1999, Decimal(1000, 2345), 2, 2)), 0);
    receipt->setDocNumber(31);
    return receipt;
  }
  // addTag's result; the printed bytes go to *printed when given.
  static int add(ReceiptDoc& receipt, const TlvList& items, Bytes* printed = nullptr) {
    Bytes bytes;
    const int r = receipt.addTag(positionItem(items), &bytes);
    if (printed) *printed = bytes;
    return r;
  }
  static int complete(ReceiptDoc& receipt, const Bytes& payload, uint16_t* missing = nullptr) {
    uint16_t ignored = 0;
    return receipt.complete(kNow, deviceKey(), payload, missing ? missing : &ignored);
  }

  // A receipt made empty, without a cashier, and given every stored item of
  // `stored`, as the archive reads one back.
  std::shared_ptr<ReceiptDoc> readBackReceipt(const ReceiptDoc& stored) {
    auto back = std::make_shared<ReceiptDoc>(device_, model_, reg_, Cashier());
    readBack(concat({stored.toStorage(), stored.additionalStoredItems()}), back.get());
    return back;
  }

  // Everything a receipt would store or answer, as one byte string: equal
  // snapshots are receipts that cannot be told apart.
  static Bytes snapshot(const ReceiptDoc& receipt) {
    Bytes out = concat({receipt.toStorage(), receipt.additionalStoredItems(), receipt.stateAnswer()});
    putFixed32(&out, static_cast<uint32_t>(receipt.storedSize()));
    for (const auto& entry : receipt.discounts()) out.push_back(entry.first);
    out.push_back(0xFF);
    for (const auto& [number, sum] : receipt.sectionSums()) {
      out.push_back(number);
      putFixed64(&out, static_cast<uint64_t>(sum.mantissa()));
    }
    return out;
  }
};

}  // namespace documents_testing
