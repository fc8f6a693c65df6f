// Test fixture of the receipt tests: a registered device on the memory board
// whose registration has four tax rates, named and unnamed sections, table
// discounts of each kind, and helpers that build the host's position items
// and open, fill and complete receipts.
//
// Tax codes: 1 "НДС 20%" contained in the sum (mode 1); 2 "НДС 10%" charged
// on the sum (mode 2); 3 "БЕЗ НДС" (mode 0, rate 0); 4 not set; 5 "НДС 18%"
// mode 1. Sections: 1 "Бакалея", 2 without a name, the rest unnamed.
// Discounts: 1 20 % without a name, 2 an amount of 500.00, 3 "Клуб" 10 %,
// 4 of kind -1 (no discount), 5 of kind 0 with value 0 (none).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "board/memory_board.h"
#include "device/device.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"

namespace receipt_testing {

constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kFactoryNumber[] = "0000000042";

inline Bytes deviceKey() {
  Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(0x51 + 3 * i));
  return key;
}

inline RegData registrationWithTaxes() {
  RegData reg = validRegistration(kFactoryNumber, deviceKey());
  reg.setEntry(0, RegEntry(0x4000 | 2000, cp866("НДС 20%")));
  reg.setEntry(1, RegEntry(0x8000 | 1000, cp866("НДС 10%")));
  reg.setEntry(2, RegEntry(0x0000, cp866("БЕЗ НДС")));
  reg.setEntry(4, RegEntry(0x4000 | 1800, cp866("НДС 18%")));
  reg.applyCheck(kFactoryNumber, deviceKey());
  return reg;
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

// Two signed 64-bit LE payments, the close data of a receipt.
inline Bytes payments(int64_t cash, int64_t electronic) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(cash));
  putFixed64(&out, static_cast<uint64_t>(electronic));
  return out;
}

class ReceiptFixture : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    device_.identity.setDeviceId(key_);
    device_.status.setShiftNumber(12);
    device_.status.setReceiptCount(4);
    ASSERT_TRUE(device_.tables.load());
    Section groceries;
    groceries.number = 1;
    groceries.setName(cp866("Бакалея"));
    ASSERT_TRUE(device_.tables.sections().writeSection(groceries));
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

  board::MemoryBoard board_;
  Device device_{board_};
  Bytes key_ = deviceKey();
  std::shared_ptr<const ModelData> model_ =
      std::make_shared<const ModelData>(validModelData(kFactoryNumber, deviceKey()));
  std::shared_ptr<const RegData> reg_ = std::make_shared<const RegData>(registrationWithTaxes());
  Cashier cashier_{4, 0x03FF, 1234, cp866("Петрова")};
};

}  // namespace receipt_testing
