/*
 * Holds the model record as fixed byte fields and converts it to and from its 48-byte image. The
 * setters and setImage store what they are given without judging its content, which is left to
 * isValid. applyCheck stores a CRC over the model code, the factory number and a device
 * identifier, and verifyCheck computes it again, so a change of code or number has to be followed
 * by another applyCheck. The model name is not part of that CRC.
 */
#include "storage/model_data.h"

#include <algorithm>
#include <cstring>

#include "encoding/coding.h"
#include "encoding/crc.h"
#include "storage/fixed_text.h"

const char kVirtualModelName[] = "\x82\x88\x90\x92-80-\x94";

namespace {

constexpr size_t kModelCodeOffset = 0;
constexpr size_t kFactoryNumberOffset = 2;
constexpr size_t kModelCheckOffset = 44;

bool isDigits(const std::string& text) {
  // True for an empty text as well, so isValid tests for an empty number separately.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ModelData::ModelData() : modelCode_(kVirtualModelCode), modelCheck_(0) {
  factoryNumber_.fill(0);
  putFieldText(modelName_.data(), modelName_.size(), kVirtualModelName);
}

std::string ModelData::factoryNumber() const {
  return fieldText(factoryNumber_.data(), factoryNumber_.size());
}

std::string ModelData::modelName() const { return fieldText(modelName_.data(), modelName_.size()); }

bool ModelData::setModelName(const std::string& text) {
  if (text.size() > modelName_.size()) return false;
  putFieldText(modelName_.data(), modelName_.size(), text);
  return true;
}

bool ModelData::setFactoryNumber(const std::string& text) {
  if (text.size() > factoryNumber_.size()) return false;
  std::memcpy(factoryNumber_.data(), text.data(), text.size());
  return true;
}

bool ModelData::isValid() const {
  const std::string number = factoryNumber();
  return modelCode_ != 0 && !modelName().empty() && !number.empty() && isDigits(number) &&
         modelCheck_ != 0 && modelCheck_ != 0xFFFFFFFFu;
}

uint32_t ModelData::computeCheck(const Bytes& deviceId) const {
  // No padding or separator goes in: code 7 with number "5" contributes "75", and the identifier
  // bytes follow unconverted.
  Bytes text = bytesOf(std::to_string(modelCode_) + factoryNumber());
  text.insert(text.end(), deviceId.begin(), deviceId.end());
  return crc32(text);
}

bool ModelData::applyCheck(const Bytes& deviceId) {
  // The word is stored even when the result is false, so a false return does not mean an unchanged
  // record.
  modelCheck_ = computeCheck(deviceId);
  return isValid();
}

bool ModelData::verifyCheck(const Bytes& deviceId) const {
  return computeCheck(deviceId) == modelCheck_;
}

bool ModelData::operator==(const ModelData& other) const {
  // The texts are compared as read, so bytes after a field's first zero do not count and equal
  // records can have different images.
  return modelCode_ == other.modelCode_ && factoryNumber() == other.factoryNumber() &&
         modelName() == other.modelName() && modelCheck_ == other.modelCheck_;
}

Bytes ModelData::image() const {
  Bytes image(kModelDataSize, 0);
  encodeFixed16(&image[kModelCodeOffset], modelCode_);
  std::copy(factoryNumber_.begin(), factoryNumber_.end(), image.begin() + kFactoryNumberOffset);
  std::copy(modelName_.begin(), modelName_.end(), image.begin() + kModelNameOffset);
  encodeFixed32(&image[kModelCheckOffset], modelCheck_);
  return image;
}

bool ModelData::setImage(const Bytes& image) {
  // Tested before any field is touched, so a refused image changes nothing and the fixed offsets
  // below stay inside the buffer.
  if (image.size() != kModelDataSize) return false;
  modelCode_ = decodeFixed16(&image[kModelCodeOffset]);
  std::copy_n(image.begin() + kFactoryNumberOffset, factoryNumber_.size(), factoryNumber_.begin());
  std::copy_n(image.begin() + kModelNameOffset, modelName_.size(), modelName_.begin());
  modelCheck_ = decodeFixed32(&image[kModelCheckOffset]);
  return true;
}
