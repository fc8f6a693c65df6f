// The identity the process holds: the current model record, the current
// registration record and the 16-byte device identifier.
//
// Threads: read by the host thread (link commands) and the main thread,
// replaced by the main thread. One mutex guards the three holders and is
// held for one copy at a time, never together with another lock. A record
// is never changed in place: setting one installs a new shared record, so a
// reader keeps the record it took unchanged for as long as it holds it.
#pragma once

#include <memory>

#include "base/mutex.h"
#include "base/bytes.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

constexpr size_t kDeviceIdSize = 16;

class Identity {
 public:
  // Default records (not valid) and an empty device identifier until the
  // start-up load replaces them.
  Identity();

  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;

  // The current records; never null.
  std::shared_ptr<const ModelData> getModelData() const EXCLUDES(mutex_);
  std::shared_ptr<const RegData> getRegData() const EXCLUDES(mutex_);
  // Make a copy of the given contents current.
  void setModelData(const ModelData& record) EXCLUDES(mutex_);
  void setRegData(const RegData& record) EXCLUDES(mutex_);

  // A copy of the device identifier; empty before it was loaded.
  Bytes getDeviceId() const EXCLUDES(mutex_);
  void setDeviceId(const Bytes& id) EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  std::shared_ptr<const ModelData> modelData_ GUARDED_BY(mutex_);
  std::shared_ptr<const RegData> regData_ GUARDED_BY(mutex_);
  Bytes deviceId_ GUARDED_BY(mutex_);
};
