// Many hand-offs between a host thread and the main loop paced by events:
// each transaction answered once, under its own id, and no wake-up lost
// (a lost one leaves a thread waiting for good). The count comes from
// FR_QUEUE_HANDOFFS (default 10000); scripts/stress-queue runs a million
// under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/result_codes.h"
#include "board/memory_board.h"
#include "core/core_worker.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/transactions.h"

namespace {

uint64_t handOffs() {
  const char* text = std::getenv("FR_QUEUE_HANDOFFS");
  if (text == nullptr || *text == '\0') return 10000;
  char* end = nullptr;
  const unsigned long long count = std::strtoull(text, &end, 10);
  return *end == '\0' && count > 0 ? count : 10000;
}

TEST(QueueStress, EveryHandOffIsAnsweredOnceUnderItsId) {
  board::MemoryBoard board;
  Device device(board);
  CoreWorker worker(device, std::make_unique<PrinterPort>(device, std::make_unique<ScriptedPrinter>(std::deque<int>{}), [](int) {}));
  std::atomic<bool> stop{false};
  // The real main loop; a command the register does not know is answered
  // at once by dispatch, so the hand-offs are all there is to it.
  std::thread mainLoop([&] { worker.run(stop, Pacing::kEvents); });

  const uint64_t count = handOffs();
  CoreQueue host;
  host.setPacing(Pacing::kEvents, &board);
  uint64_t answered = 0;
  for (uint64_t i = 1; i <= count; ++i) {
    const uint32_t id = static_cast<uint32_t>(i);
    CoreApiResult result;
    ASSERT_TRUE(host.exec(transaction(23, id, {static_cast<uint8_t>(i)}), result)) << i;
    ASSERT_EQ(result.id, id);
    ASSERT_EQ(result.status, result::kUnknownCommand);
    ASSERT_FALSE(host.hasResult(id));
    ++answered;
  }
  EXPECT_EQ(answered, count);
  EXPECT_EQ(host.size(), 0u);

  stop = true;
  CoreQueue::wakeMainLoop();
  mainLoop.join();
}

}  // namespace
