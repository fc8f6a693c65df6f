// Event: one thread waits until another sets it. It stays set until a wait
// takes it (an automatic reset), so a set that comes before the wait is
// not lost; several sets before one wait count as one.
//
// Any thread may set it; one thread at a time waits. It lives as long as
// whatever may still set it (share it when the setter may outlive the
// waiter).
#pragma once

#include <condition_variable>

#include "base/mutex.h"

class Event {
 public:
  void set();
  // Until it is set; then clears it.
  void wait();
  // Until it is set or `milliseconds` have passed; whether it was set (and
  // it is clear again).
  bool waitFor(int milliseconds);

 private:
  Mutex mutex_;
  std::condition_variable_any changed_;
  bool set_ GUARDED_BY(mutex_) = false;
};
