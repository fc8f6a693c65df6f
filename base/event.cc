/*
 * Keeps one flag under the mutex; set() raises it and a wait clears it under the same lock that
 * saw it.
 */
#include "base/event.h"

#include <chrono>

void Event::set() {
  MutexLock lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Event::wait() {
  MutexLock lock(mutex_);
  while (!set_) changed_.wait(mutex_);
  set_ = false;
}

bool Event::waitFor(int milliseconds) {
  // A fixed end time, so that spurious wakeups do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  MutexLock lock(mutex_);
  while (!set_ && changed_.wait_until(mutex_, deadline) == std::cv_status::no_timeout) {
  }
  const bool wasSet = set_;
  set_ = false;
  return wasSet;
}
