// The model record of the identity memory.
//
// Image (48 bytes): bytes 0-1 the model code (LE; 33299 = 0x8213 in every
// record the device makes); bytes 2-11 the factory number, ASCII digits,
// zero-filled when shorter; bytes 12-43 the model name, code page 866,
// zero-filled; bytes 44-47 the check word (LE), the CRC-32 of the model code
// in decimal, the factory number and the device identifier.
//
// A plain value; the holders of the current record are in storage/identity.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.h"

constexpr size_t kModelDataSize = 48;
constexpr uint16_t kVirtualModelCode = 33299;
// "ВИРТ-80-Ф" in code page 866: the model name of this device.
extern const char kVirtualModelName[];

class ModelData {
 public:
  static constexpr size_t kFactoryNumberSize = 10;
  static constexpr size_t kModelNameSize = 32;
  static constexpr size_t kModelNameOffset = 12;

  // The default record: model code 33299, no factory number, the model name
  // of this device, check word 0 (not valid).
  ModelData();

  uint16_t modelCode() const { return modelCode_; }
  // Texts: the field's bytes up to the first zero (the whole field when it
  // holds none).
  std::string factoryNumber() const;
  std::string modelName() const;
  uint32_t modelCheck() const { return modelCheck_; }

  void setModelCode(uint16_t code) { modelCode_ = code; }
  // Zero-fills the field and copies the text; a text above 32 bytes changes
  // nothing and gives false.
  bool setModelName(const std::string& text);
  // Copies the text to the start of the field, leaving the bytes after it;
  // a text above 10 bytes changes nothing and gives false.
  bool setFactoryNumber(const std::string& text);

  // Model code not 0, a model name, a factory number of digits only, and a
  // check word neither 0 nor 0xFFFFFFFF.
  bool isValid() const;

  // Sets the check word from the model code, the factory number and
  // deviceId; returns isValid() of the result.
  bool applyCheck(const Bytes& deviceId);
  // True when the check word is the one applyCheck would set for deviceId.
  bool verifyCheck(const Bytes& deviceId) const;

  // Model code, factory number, model name and check word all equal.
  bool operator==(const ModelData& other) const;
  bool operator!=(const ModelData& other) const { return !(*this == other); }

  Bytes image() const;
  // Takes exactly 48 bytes; false (record unchanged) for any other size.
  bool setImage(const Bytes& image);

 private:
  uint32_t computeCheck(const Bytes& deviceId) const;

  uint16_t modelCode_;
  std::array<uint8_t, kFactoryNumberSize> factoryNumber_;
  std::array<uint8_t, kModelNameSize> modelName_;
  uint32_t modelCheck_;
};
