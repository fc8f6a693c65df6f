/*
 * Checks that a set is kept for one later wait, that two sets count as one, and that a set wakes
 * another thread.
 */
#include "base/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EventTest, ASetBeforeTheWaitIsKeptUntilAWaitTakesIt) {
  Event event;
  EXPECT_FALSE(event.waitFor(0));
  event.set();
  event.set();
  event.wait();
  EXPECT_FALSE(event.waitFor(0));
  event.set();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_FALSE(event.waitFor(0));
}

TEST(EventTest, ASetFromAnotherThreadEndsTheWait) {
  Event event;
  std::atomic<bool> before{false};
  std::thread setter([&] {
    before = true;
    event.set();
  });
  event.wait();
  // The setter stores this before set(), so it must be visible once the wait returns.
  EXPECT_TRUE(before);
  setter.join();
  EXPECT_FALSE(event.waitFor(0));
}

}  // namespace
