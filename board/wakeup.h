// Wakeup: the doorbell one thread blocks on until another thread, or a
// signal handler, rings it. It stays raised until a wait takes it (an
// automatic reset), so a raise that comes before the wait is not lost;
// several raises before one wait count as one.
//
// A wait has no time limit and makes no wake-up of its own: a blocked
// thread costs nothing until the raise. raise() is safe from any thread
// and from a signal handler; one thread at a time waits. It lives as long
// as whatever may still raise it (share it when the raiser may outlive the
// waiter). Waits that should be seen by a board (counted in tests) go
// through Board::await.
#pragma once

#include <atomic>

namespace board {

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  void raise();
  // Until it is raised; then clears it.
  void wait();

 private:
  std::atomic<bool> raised_{false};
  // An event counter of the kernel, or -1 when none could be made: the
  // wait then looks at the flag every 20 ms.
  int fd_ = -1;
};

}  // namespace board
