// Test fixture of the document tests: a device on the memory board with
// identity records that check out with its key, a cashier, a fixed clock
// and helpers to seal a document, split a stored form and build the
// expected printed blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "board/memory_board.h"
#include "device/device.h"
#include "documents/base_work_document.h"
#include "encoding/tlv.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"
#include "tests/support/registered_identity.h"

namespace documents_testing {

constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kFactoryNumber[] = "0000000042";

inline Bytes deviceKey() {
  Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(0x30 + 5 * i));
  return key;
}

// The registration in force: validRegistration with a 20 % VAT entry.
inline RegData registrationInForce() {
  RegData reg = validRegistration(kFactoryNumber, deviceKey());
  reg.setEntry(0, RegEntry(0x4000 | 2000, cp866("НДС 20%")));
  return reg;
}

// A text block as the documents print it: the lines in one form of a font
// and a style, rendered without cut.
inline Bytes block(unsigned font, uint32_t style, std::initializer_list<std::string> lines) {
  return styledForm(font, style, lines).render(false);
}

class DocumentFixture : public testing::Test {
 protected:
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
  std::shared_ptr<const RegData> reg_ = std::make_shared<const RegData>(registrationInForce());
  Cashier cashier_ = document_test::testCashier();  // "Иванова"
};

// A shift record with a little of everything, so that a field lost on the
// way shows.
inline ShiftCounters sampleShiftCounters(uint16_t first) {
  ShiftCounters record = freshShiftCounters(first);
  record.depositCount = 2;
  record.depositSum = 150000;
  record.withdrawalCount = 1;
  record.withdrawalSum = 2500;
  record.receiptCount = 3;
  record.cash = 147500;
  record.operations[0].receiptCount = 3;
  record.operations[0].total = 36000;
  record.operations[0].cash = 30000;
  record.operations[0].electronic = 6000;
  record.operations[0].taxSums[0] = 6000;
  return record;
}

inline GrossTotals sampleGrossTotals() {
  GrossTotals record;
  record.applyMarkers();
  record.shiftNumber = 9;
  record.depositCount = 4;
  record.depositSum = 10000;
  record.receiptCount = 12;
  record.operations[2].receiptCount = 1;
  record.operations[2].total = 700;
  record.operations[2].cash = 700;
  return record;
}

}  // namespace documents_testing
