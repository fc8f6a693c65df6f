// BaseWorker: the common base of the workers, with the checks they share.
// Workers are built for one command on the main thread and keep no state
// between commands.
#pragma once

#include <ctime>

#include "core/device.h"

class BaseWorker {
 public:
  virtual ~BaseWorker() = default;

 protected:
  explicit BaseWorker(Device& device) : device_(device) {}

  // Whether t is not earlier than the build time and the last document's time.
  bool isClockValid(time_t t);

  Device& device_;
};
