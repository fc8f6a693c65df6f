// Test helpers shared by the document and archive tests: a device identity
// whose records check out with its key, the way a registered register has
// one.
#pragma once

#include <memory>
#include <string>

#include "device/device.h"
#include "tests/support/cp866.h"
#include "base/bytes.h"
#include "storage/cashier_table.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

namespace document_test {

struct TestIdentity {
  Bytes key;  // the 16-byte device identifier
  std::shared_ptr<const ModelData> model;
  std::shared_ptr<const RegData> reg;
  Cashier cashier;
};

inline Bytes testKey(uint8_t seed) {
  Bytes key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(seed + 7 * i));
  return key;
}

inline ModelData testModel(const Bytes& key, const std::string& factoryNumber = "0000000042") {
  ModelData model;
  model.setModelCode(kVirtualModelCode);
  model.setModelName(kVirtualModelName);
  model.setFactoryNumber(factoryNumber);
  model.applyCheck(key);
  return model;
}

// A registration made at `when`, checked with the model's factory number and
// the key; the registration number tells registrations apart.
inline RegData testRegistration(const ModelData& model, const Bytes& key,
                                const std::string& regNumber = "1234567890123456", uint32_t when = 1767000000) {
  RegData reg;
  reg.setRegNumber(regNumber);
  reg.setUserInn("770123456789");
  reg.setUserName(cp866("ООО Ромашка"));
  reg.setPlace(cp866("Магазин"));
  reg.setAddress(cp866("Москва, ул. Ленина, 1"));
  reg.setRegDateTime(when);
  reg.setEntry(0, RegEntry(2000, cp866("НДС 20%")));
  reg.applyCheck(model.factoryNumber(), key);
  return reg;
}

inline Cashier testCashier() {
  Cashier cashier;
  cashier.number = 3;
  cashier.permissions = 0x3FF;
  cashier.password = 1234;
  cashier.name = cp866("Иванова");
  return cashier;
}

inline TestIdentity makeTestIdentity(uint8_t keySeed = 1) {
  TestIdentity identity;
  identity.key = testKey(keySeed);
  const ModelData model = testModel(identity.key);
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
