#include "board/wakeup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(WakeupTest, ARaiseFromAnotherThreadEndsTheWaitWithWhatCameBefore) {
  board::Wakeup wakeup;
  int before = 0;
  std::thread raiser([&] {
    before = 42;
    wakeup.raise();
  });
  wakeup.wait();
  EXPECT_EQ(before, 42);
  raiser.join();
}

// Raises before the wait are kept and count as one: after them one wait
// returns at once and the next waits for a new raise.
TEST(WakeupTest, RaisesBeforeTheWaitCountAsOne) {
  board::Wakeup wakeup;
  wakeup.raise();
  wakeup.raise();
  wakeup.raise();
  wakeup.wait();
  std::atomic<bool> raisedAgain{false};
  std::thread raiser([&] {
    // Long enough that a wait ended by the old raises would come first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raisedAgain = true;
    wakeup.raise();
  });
  wakeup.wait();
  EXPECT_TRUE(raisedAgain);
  raiser.join();
}

board::Wakeup* signalled = nullptr;
void raiseOnSignal(int) { signalled->raise(); }

// The emulator's stop: a signal handler raises it, here on the waiting
// thread itself, so that its read is interrupted.
TEST(WakeupTest, ARaiseInASignalHandlerEndsTheWait) {
  board::Wakeup wakeup;
  signalled = &wakeup;
  struct sigaction action = {}, old = {};
  action.sa_handler = raiseOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  const pthread_t waiter = pthread_self();
  std::thread sender([waiter] { pthread_kill(waiter, SIGUSR1); });
  wakeup.wait();
  sender.join();
  sigaction(SIGUSR1, &old, nullptr);
  signalled = nullptr;
}

}  // namespace
