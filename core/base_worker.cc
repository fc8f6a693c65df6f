/*
 * Bounds clock times from below; a time equal to the bound passes.
 */
#include "core/base_worker.h"

#include <algorithm>

#include "core/build_time.h"

bool BaseWorker::isClockValid(time_t t) {
  const time_t lastDoc = static_cast<time_t>(device_.status.lastDocTime());
  return t >= std::max(buildTime(), lastDoc);
}
