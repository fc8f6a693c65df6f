/*
 * Builds one register on first use and hands out documents made on it. The constructor fixes time
 * zone and clock, makes the model and registration records, gives the same records to the device
 * and to the shared pointers, then fills the status and tables. Each new document gets the shared
 * records and the cashier, so documents and device agree on identity.
 */
#include "fuzz/fuzz_register.h"

#include <cstdlib>
#include <limits>

#include "documents/create_document.h"
#include "storage/tax_rate.h"
#include "tests/support/identity_records.h"

namespace fuzzing {

namespace {

Discount discountOf(uint8_t number, int32_t kind, int64_t value, const std::string& name) {
  Discount discount;
  discount.number = number;
  discount.kind = kind;
  discount.value = value;
  discount.name = name;
  return discount;
}

}  // namespace

FuzzRegister& FuzzRegister::instance() {
  static FuzzRegister* the = new FuzzRegister();  // lives until the process ends
  return *the;
}

FuzzRegister::FuzzRegister() : key_(document_test::testKey(0x30)) {
  // Set before anything else here, so local times do not depend on the machine's zone.
  setenv("TZ", "UTC", 1);
  tzset();
  board_.memory.setNow(kNow);

  const ModelData model = validModelData("0000000042", key_);
  RegData reg = validRegistration(model.factoryNumber(), key_);
  // The index is the tax code less one and rates are in hundredths of a percent: index 4 holds
  // code 5 at 1800, 18 %. Index 3 is skipped, which leaves code 4 without a rate.
  reg.setEntry(0, TaxRate(1, 2000, "VAT 20%").toEntry());
  reg.setEntry(1, TaxRate(2, 1000, "VAT 10%").toEntry());
  reg.setEntry(2, TaxRate(0, 0, "NO VAT").toEntry());
  reg.setEntry(4, TaxRate(1, 1800, "VAT 18%").toEntry());
  // Comes after the last entry, so the check covers the rates just set.
  reg.applyCheck(model.factoryNumber(), key_);
  model_ = std::make_shared<const ModelData>(model);
  registration_ = std::make_shared<const RegData>(reg);
  cashier_ = document_test::testCashier();

  device_.identity.setDeviceId(key_);
  device_.identity.setModelData(model);
  device_.identity.setRegData(reg);
  device_.status.resetStatus();
  device_.status.setFlag(FrStatus::registered, true);
  device_.status.setFlag(FrStatus::shiftOpen, true);
  device_.status.setShiftNumber(kShift);
  device_.status.setReceiptCount(kReceiptsInShift);
  device_.status.setCash(kDrawerCash);

  NvTables& tables = device_.tables;
  tables.load();
  Section grocery;
  grocery.number = 1;
  grocery.setName("Grocery");
  tables.sections().writeSection(grocery);
  Section longest;
  longest.number = 3;
  longest.setName(std::string(kSectionNameSize, 'S'));
  tables.sections().writeSection(longest);
  // Percentages are in hundredths too, so 2000 is 20 %, while an amount of 50000 is 500.00 in
  // kopecks.
  for (const Discount& d :
       {discountOf(1, 1, 2000, ""), discountOf(2, 0, 50000, ""), discountOf(3, 1, 1000, "Club"),
        discountOf(4, -1, 300, "Minus"), discountOf(5, 0, 0, "Zero"),
        discountOf(6, 0, std::numeric_limits<int64_t>::max(), "All"), discountOf(7, 1, 9999, "Almost")}) {
    tables.discounts().writeDiscount(d);
  }
}

std::shared_ptr<BaseWorkDocument> FuzzRegister::newDocument(uint8_t kind) {
  return createDocument(device_, kind, model_, registration_, cashier_);
}

}  // namespace fuzzing
