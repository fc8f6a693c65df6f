// Identity records for tests: a model record and registrations that pass
// every validity rule, and a registered register's whole identity (key,
// records and a cashier) ready to be put into a device.
//
// Two registrations are at hand, and tests assert on their texts:
// validRegistration, the plain one ("User", "Shop", "Street 1", INN
// 7701234567), and document_test::testRegistration, a shop as the printed
// documents show it ("ООО Ромашка", "Магазин", "Москва, ул. Ленина, 1", INN
// 770123456789, tax entry 0 "НДС 20%").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "device/device.h"
#include "storage/cashier_table.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"
#include "tests/support/cp866.h"

// This device's model record (model code 33299, name "ВИРТ-80-Ф") with the
// factory number, checked for deviceId.
inline ModelData validModelData(const std::string& factoryNumber, const Bytes& deviceId) {
  ModelData model;
  model.setFactoryNumber(factoryNumber);
  model.applyCheck(deviceId);
  return model;
}

// What a test registration holds besides its tax entries and check word.
struct RegistrationFields {
  std::string regNumber;
  std::string userInn;
  std::string userName;
  std::string place;
  std::string address;
  uint32_t regDateTime;
};

// A registration of these fields without tax entries, its check made for the
// factory number and deviceId.
inline RegData registrationOf(const RegistrationFields& fields, const std::string& factoryNumber,
                              const Bytes& deviceId) {
  RegData reg;
  reg.setRegNumber(fields.regNumber);
  reg.setUserInn(fields.userInn);
  reg.setUserName(fields.userName);
  reg.setPlace(fields.place);
  reg.setAddress(fields.address);
  reg.setRegDateTime(fields.regDateTime);
  reg.applyCheck(factoryNumber, deviceId);
  return reg;
}

// The plain registration: user "User", place "Shop", address "Street 1", INN
// 7701234567, registered at 1700000000, no entries.
inline RegData validRegistration(const std::string& factoryNumber, const Bytes& deviceId,
                                 const std::string& regNumber = "0001012345") {
  return registrationOf({regNumber, "7701234567", "User", "Shop", "Street 1", 1700000000}, factoryNumber, deviceId);
}

namespace document_test {

// A registered register's identity.
struct TestIdentity {
  Bytes key;  // the 16-byte device identifier
  std::shared_ptr<const ModelData> model;
  std::shared_ptr<const RegData> reg;
  Cashier cashier;
};

// A 16-byte device key; keys of different seeds differ in every byte.
inline Bytes testKey(uint8_t seed) {
  Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(seed + 7 * i));
  return key;
}

// The shop's registration made at `when`, checked with the model's factory
// number and the key; the registration number tells registrations apart.
inline RegData testRegistration(const ModelData& model, const Bytes& key,
                                const std::string& regNumber = "1234567890123456", uint32_t when = 1767000000) {
  RegData reg = registrationOf({regNumber, "770123456789", cp866("ООО Ромашка"), cp866("Магазин"),
                                cp866("Москва, ул. Ленина, 1"), when},
                               model.factoryNumber(), key);
  reg.setEntry(0, RegEntry(2000, cp866("НДС 20%")));
  return reg;
}

// Cashier 3, "Иванова", password 1234, every right.
inline Cashier testCashier() {
  Cashier cashier;
  cashier.number = 3;
  cashier.permissions = 0x3FF;
  cashier.password = 1234;
  cashier.name = cp866("Иванова");
  return cashier;
}

// Factory number 0000000042, the shop's registration and cashier 3.
inline TestIdentity makeTestIdentity(uint8_t keySeed = 1) {
  TestIdentity identity;
  identity.key = testKey(keySeed);
  const ModelData model = validModelData("0000000042", identity.key);
  identity.model = std::make_shared<const ModelData>(model);
  identity.reg = std::make_shared<const RegData>(testRegistration(model, identity.key));
  identity.cashier = testCashier();
  return identity;
}

// Puts the identity into the device's holders, as the start-up load does.
inline void installIdentity(Device& device, const TestIdentity& identity) {
  device.identity.setDeviceId(identity.key);
  device.identity.setModelData(*identity.model);
  device.identity.setRegData(*identity.reg);
}

}  // namespace document_test
