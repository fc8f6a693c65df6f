/*
 * Splits a request into cashier credentials and body, checks the cashier against the device's
 * table, and tells whether a time is late enough to be used.
 */
#include "workers/base_worker.h"

#include <algorithm>

#include "device/build_time.h"
#include "base/result_codes.h"
#include "encoding/coding.h"

namespace {
constexpr size_t kCredentialsSize = 5;
}

int BaseWorker::checkCashier(const Bytes& data, Cashier* cashier, Bytes* body) {
  if (data.size() < kCredentialsSize) return result::kBadCredentials;
  const int number = data[0];
  const uint32_t password = decodeFixed32(data.data() + 1);
  // Filled before the number is judged, so a refused number or password still leaves the caller
  // the body.
  body->assign(data.begin() + kCredentialsSize, data.end());
  if (number < 1 || number > 20) return result::kBadCredentials;
  return device_.tables.cashiers().verifyCashier(number, password, cashier) ? result::kOk
                                                                            : result::kWrongPassword;
}

bool BaseWorker::isClockValid(time_t t) {
  const time_t lastDoc = static_cast<time_t>(device_.status.lastDocTime());
  return t >= std::max(buildTime(), lastDoc);
}
