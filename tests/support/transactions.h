// Building transactions and results in tests.
#pragma once

#include "link/core_transaction.h"

inline CoreTransaction transaction(uint32_t command, uint32_t id, Bytes data = {}) {
  CoreTransaction t;
  t.command = command;
  t.id = id;
  t.data = std::move(data);
  return t;
}

// The constructor is given only status and data, so the id is set afterwards; without data the
// answer is empty.
inline CoreApiResult resultFor(int32_t status, uint32_t id, Bytes data = {}) {
  CoreApiResult r(status, std::move(data));
  r.id = id;
  return r;
}
