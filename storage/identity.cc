/*
 * Keeps the current records behind shared pointers: a getter copies the pointer under the mutex
 * and a setter swaps in a new record, while the device identifier is copied by value.
 */
#include "storage/identity.h"

Identity::Identity()
    : modelData_(std::make_shared<const ModelData>()),
      regData_(std::make_shared<const RegData>()) {}

std::shared_ptr<const ModelData> Identity::getModelData() const {
  MutexLock lock(mutex_);
  return modelData_;
}

std::shared_ptr<const RegData> Identity::getRegData() const {
  MutexLock lock(mutex_);
  return regData_;
}

void Identity::setModelData(const ModelData& record) {
  // Allocation and copy come before the lock, so they never hold up a reader.
  auto fresh = std::make_shared<const ModelData>(record);
  MutexLock lock(mutex_);
  modelData_ = std::move(fresh);
}

void Identity::setRegData(const RegData& record) {
  auto fresh = std::make_shared<const RegData>(record);
  MutexLock lock(mutex_);
  regData_ = std::move(fresh);
}

Bytes Identity::getDeviceId() const {
  MutexLock lock(mutex_);
  return deviceId_;
}

void Identity::setDeviceId(const Bytes& id) {
  MutexLock lock(mutex_);
  deviceId_ = id;
}
