// BaseWorker: the common base of the workers, with the checks they share.
// Workers are built for one command on the main thread and keep no state
// between commands.
#pragma once

#include <ctime>

#include "device/device.h"
#include "base/bytes.h"

class BaseWorker {
 public:
  virtual ~BaseWorker() = default;

 protected:
  explicit BaseWorker(Device& device) : device_(device) {}

  // The cashier credentials at the front of a request: number (1 byte) and
  // password (4 bytes, little-endian), then the body. 0, 19 (data too short,
  // number outside 1 to 20) or 18 (no such cashier in use, or a wrong
  // password). *cashier holds the table's record whenever it could be read,
  // also with a wrong password; *body the rest of the data once the data held
  // the credentials.
  int checkCashier(const Bytes& data, Cashier* cashier, Bytes* body);

  // Whether t is not earlier than the build time and the last document's time.
  bool isClockValid(time_t t);

  Device& device_;
};
