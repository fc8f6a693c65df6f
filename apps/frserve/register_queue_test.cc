#include "apps/frserve/register_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(RegisterQueueTest, JobsRunOneAtATimeInTheOrderTheyCame) {
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  std::vector<std::future<void>> done;
  {
    RegisterQueue queue;
    // The first job holds the queue until every other one is queued behind
    // it, so the order below is the order of submission, not of chance.
    std::promise<void> allQueued;
    std::shared_future<void> queued = allQueued.get_future().share();
    done.push_back(queue.submit([&, queued] {
      queued.wait();
      order.push_back(0);
    }));
    for (int i = 1; i <= 200; ++i) {
      done.push_back(queue.submit([&, i] {
        if (++running > 1) overlapped = true;
        order.push_back(i);
        --running;
      }));
    }
    allQueued.set_value();
    done.back().wait();
  }
  ASSERT_EQ(order.size(), 201u);
  for (int i = 0; i <= 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(RegisterQueueTest, ManyThreadsWaitForTheirOwnJobAndTheQueueFinishesWhatItHolds) {
  std::atomic<int> ran{0};
  std::vector<int> seen;
  {
    RegisterQueue queue;
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t) {
      callers.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          int mine = -1;
          queue.run([&, t] {
            mine = t;
            seen.push_back(t);  // only the queue's thread touches it
            ++ran;
          });
          EXPECT_EQ(mine, t);  // run() returned after its own job
        }
      });
    }
    for (std::thread& c : callers) c.join();
    for (int i = 0; i < 20; ++i) queue.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 8 * 50 + 20);
  EXPECT_EQ(seen.size(), 400u);
}

}  // namespace
