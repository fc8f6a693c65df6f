// Identity records for tests.
#pragma once

#include <string>

#include "storage/model_data.h"
#include "storage/reg_data.h"

// This device's model record with the factory number, checked for deviceId.
inline ModelData validModelData(const std::string& factoryNumber, const Bytes& deviceId) {
  ModelData model;
  model.setFactoryNumber(factoryNumber);
  model.applyCheck(deviceId);
  return model;
}

// A registration that passes every validity rule: user "User", place "Shop",
// address "Street 1", INN 7701234567, registered at 1700000000, no entries;
// its check made for the factory number and deviceId.
inline RegData validRegistration(const std::string& factoryNumber, const Bytes& deviceId,
                                 const std::string& regNumber = "0001012345") {
  RegData reg;
  reg.setRegNumber(regNumber);
  reg.setUserInn("7701234567");
  reg.setUserName("User");
  reg.setPlace("Shop");
  reg.setAddress("Street 1");
  reg.setRegDateTime(1700000000);
  reg.applyCheck(factoryNumber, deviceId);
  return reg;
}
