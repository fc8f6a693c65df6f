// The request and the answer of every command that travels between the host
// thread and the main thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "base/bytes.h"

// One request on its way to the main thread. Copies are deep.
struct CoreTransaction {
  uint32_t command = 0;  // holds an 8-bit command code
  uint32_t id = 0;       // 0 means not assigned yet
  Bytes data;

  // Gives the transaction an id when it has none: the CRC-32 of the command
  // code, the time (4 bytes little-endian), the data and two bytes drawn from
  // rand(). Never yields 0: the random bytes are drawn again until the id is
  // not 0, since 0 is the id no result can be posted under. `random` stands
  // for rand() in tests.
  uint32_t assignId(time_t now, const std::function<int()>& random = std::rand);
};

// The answer of one transaction. A default result has status 255.
struct CoreApiResult {
  CoreApiResult() = default;
  explicit CoreApiResult(int32_t status) : status(status) {}
  CoreApiResult(int32_t status, Bytes data) : status(status), data(std::move(data)) {}

  int32_t status = 255;
  uint32_t id = 0;
  Bytes data;
};

// An intermediate message for a caller that waits on a transaction.
struct CoreApiNotification {
  uint32_t code = 0;
  uint32_t id = 0;
  Bytes data;
};
