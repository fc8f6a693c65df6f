// A forwarding board that records every pause (its milliseconds) and counts
// the waits on a wake-up made through it, so that a test sees whether a
// thread waited for a time or for the other thread. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "board/board.h"

class WaitCountingBoard : public board::ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;

  void pause(int milliseconds) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pauses_.push_back(milliseconds);
    }
    target().pause(milliseconds);
  }

  void await(board::Wakeup& wakeup) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++awaits_;
    }
    changed_.notify_all();
    target().await(wakeup);
  }

  std::vector<int> pauses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
  }
  int awaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return awaits_;
  }
  // Until `count` waits have begun; false when they have not within a
  // generous limit (a broken wait fails the test instead of hanging it).
  bool untilAwaits(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return awaits_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> pauses_;
  int awaits_ = 0;
};
