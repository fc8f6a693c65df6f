/*
 * Runs the transaction queue through both of its ends and checks the ids transactions get. In the
 * queue tests two instances with the same channel number play host and main thread: one posts, the
 * other pops and posts a result under the same id, and the host takes it. Most of that runs on one
 * thread, since post and pop do not block; the tests of exec and of the main loop's wait add a
 * second thread. The id tests feed chosen random draws and compare with a CRC computed here, one
 * of them on data solved so that the first CRC is 0.
 */
#include "link/processing_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/sleep.h"
#include "board/memory_board.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "tests/support/transactions.h"
#include "tests/support/wait_counting_board.h"

namespace {

// Each test has a channel of its own, so no state leaks between tests.
template <int Channel>
struct Sides {
  // The two are joined only by the channel number. Results and queued transactions stay in the
  // channel after both instances are gone, so a number used twice would hand them to the next
  // test.
  ProcessingQueue<Channel> host;
  ProcessingQueue<Channel> main;
};

TEST(ProcessingQueue, PopOnEmptyQueueResetsTheTransaction) {
  Sides<101> q;
  CoreTransaction out = transaction(7, 99, {1, 2});
  EXPECT_FALSE(q.main.pop(out));
  EXPECT_EQ(0u, out.command);
  EXPECT_EQ(0u, out.id);
  EXPECT_TRUE(out.data.empty());
  // Starts as the opposite of the expected value, so the check shows that pop wrote it.
  bool taken = true;
  q.main.pop(&taken);
  EXPECT_FALSE(taken);
}

TEST(ProcessingQueue, InstancesOfOneChannelShareTheFifoInOrder) {
  Sides<102> q;
  q.host.post(transaction(1, 10), nullptr, nullptr);
  q.host.post(transaction(2, 20, {5}), nullptr, nullptr);
  EXPECT_EQ(2u, q.main.size());
  bool taken = false;
  CoreTransaction first = q.main.pop(&taken);
  EXPECT_TRUE(taken);
  EXPECT_EQ(10u, first.id);
  CoreTransaction second;
  ASSERT_TRUE(q.main.pop(second));
  EXPECT_EQ(2u, second.command);
  EXPECT_EQ(Bytes{5}, second.data);
  EXPECT_EQ(0u, q.host.size());
  // Another template argument means another static channel.
  ProcessingQueue<103> otherChannel;
  EXPECT_EQ(0u, otherChannel.size());
}

TEST(ProcessingQueue, ResultForIdZeroIsRefused) {
  Sides<104> q;
  EXPECT_FALSE(q.main.postResult(resultFor(0, 0)));
  EXPECT_FALSE(q.main.hasResult(0));
}

TEST(ProcessingQueue, ResultNobodyWaitsForStaysUntilTaken) {
  Sides<105> q;
  EXPECT_TRUE(q.main.postResult(resultFor(3, 77, {9})));
  EXPECT_TRUE(q.host.hasResult(77));
  // The second look shows that hasResult does not consume the result; only takeResult does.
  EXPECT_TRUE(q.host.hasResult(77));
  bool present = false;
  CoreApiResult taken = q.host.takeResult(77, &present);
  EXPECT_TRUE(present);
  EXPECT_EQ(3, taken.status);
  EXPECT_EQ(Bytes{9}, taken.data);
  EXPECT_FALSE(q.host.hasResult(77));
}

TEST(ProcessingQueue, TakingAnUnknownIdGivesTheDefaultResult) {
  Sides<106> q;
  bool present = true;
  CoreApiResult none = q.host.takeResult(12345, &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(255, none.status);
  EXPECT_EQ(0u, none.id);
  EXPECT_TRUE(none.data.empty());
}

// postResult copies the callback and leaves it registered until the result is taken, so it runs
// once per result, while the store keeps one result per id: two calls, and status 2 over status 1.
TEST(ProcessingQueue, SecondResultReplacesTheFirstAndCallsBackAgain) {
  Sides<107> q;
  int calls = 0;
  q.host.post(transaction(1, 5), [&calls] { ++calls; }, nullptr);
  q.main.postResult(resultFor(1, 5));
  q.main.postResult(resultFor(2, 5));
  EXPECT_EQ(2, calls);
  EXPECT_EQ(2, q.host.takeResult(5).status);
}

// Both transactions enter the FIFO, but emplace does not overwrite an existing key, so the second
// callback is dropped.
TEST(ProcessingQueue, AnExistingRegistrationIsKept) {
  Sides<108> q;
  int first = 0, second = 0;
  q.host.post(transaction(1, 6), [&first] { ++first; }, nullptr);
  q.host.post(transaction(1, 6), [&second] { ++second; }, nullptr);
  q.main.postResult(resultFor(0, 6));
  EXPECT_EQ(1, first);
  EXPECT_EQ(0, second);
}

TEST(ProcessingQueue, NotifyReachesTheCallbackOfItsId) {
  Sides<109> q;
  uint32_t seen = 0;
  q.host.post(transaction(1, 8), nullptr, [&seen](const CoreApiNotification& n) { seen = n.code; });
  CoreApiNotification n;
  n.id = 8;
  n.code = 42;
  EXPECT_TRUE(q.main.notify(n));
  EXPECT_EQ(42u, seen);
  // No callback is registered under 9, and id 0 is refused before the lookup.
  n.id = 9;
  EXPECT_FALSE(q.main.notify(n));
  n.id = 0;
  EXPECT_FALSE(q.main.notify(n));
}

TEST(ProcessingQueue, DestroyedInstanceDropsTheCallbacksItPosted) {
  ProcessingQueue<110> main;
  int calls = 0;
  {
    ProcessingQueue<110> host;
    // Giving a callback enters 11 in the host's own ids, which its destructor uses to erase the
    // registration. The result is stored all the same, as storing does not depend on a callback.
    host.post(transaction(1, 11), [&calls] { ++calls; }, nullptr);
  }
  EXPECT_TRUE(main.postResult(resultFor(0, 11)));
  EXPECT_EQ(0, calls);
  EXPECT_TRUE(main.hasResult(11));
}

TEST(ProcessingQueue, ExecWaitsForTheMainThreadsResult) {
  // Without setPacing the host is kTimed and has no board, so exec sleeps in 20 ms steps.
  Sides<111> q;
  std::thread mainThread([&q] {
    CoreTransaction t;
    while (!q.main.pop(t)) sleepMs(1);
    q.main.postResult(resultFor(0, t.id, t.data));
  });
  CoreApiResult answer;
  EXPECT_TRUE(q.host.exec(transaction(51, 1234, {1, 2, 3}), answer));
  mainThread.join();
  EXPECT_EQ(0, answer.status);
  EXPECT_EQ(1234u, answer.id);
  EXPECT_EQ((Bytes{1, 2, 3}), answer.data);
  EXPECT_FALSE(q.host.hasResult(1234));
}

// Each side blocks until the other wakes it: the main thread waits for the
// post, the host for the result, each once and never for a time.
TEST(ProcessingQueue, PacedByEventsEachSideWakesTheOther) {
  Sides<112> q;
  board::MemoryBoard memory;
  WaitCountingBoard hostBoard(memory), mainBoard(memory);
  q.host.setPacing(Pacing::kEvents, &hostBoard);
  q.main.setPacing(Pacing::kEvents, &mainBoard);
  std::thread mainThread([&] {
    ASSERT_TRUE(q.main.waitForTransaction());
    CoreTransaction t;
    ASSERT_TRUE(q.main.pop(t));
    // The host is waiting (or about to) before its result is there.
    ASSERT_TRUE(hostBoard.untilAwaits(1));
    q.main.postResult(resultFor(0, t.id, t.data));
  });
  // The post must come after the main thread has begun to wait. Otherwise waitForTransaction could
  // find the transaction at its first look and return with no wait to count.
  ASSERT_TRUE(mainBoard.untilAwaits(1));
  CoreApiResult answer;
  EXPECT_TRUE(q.host.exec(transaction(54, 4321, {7}), answer));
  mainThread.join();
  EXPECT_EQ(4321u, answer.id);
  EXPECT_EQ(Bytes{7}, answer.data);
  EXPECT_EQ(hostBoard.awaits(), 1);
  EXPECT_EQ(mainBoard.awaits(), 1);
  EXPECT_TRUE(hostBoard.pauses().empty());
  EXPECT_TRUE(mainBoard.pauses().empty());
}

// Paced by time the host looks for its result in 20 ms steps, through its
// board, and never waits for a wake-up.
TEST(ProcessingQueue, PacedByTimeTheHostLooksEvery20Ms) {
  Sides<113> q;
  board::MemoryBoard memory;
  WaitCountingBoard hostBoard(memory);
  q.host.setPacing(Pacing::kTimed, &hostBoard);
  std::thread mainThread([&] {
    CoreTransaction t;
    while (!q.main.pop(t)) sleepMs(1);
    // Not before the host has looked once.
    while (hostBoard.pauses().empty()) sleepMs(1);
    q.main.postResult(resultFor(0, t.id, t.data));
  });
  CoreApiResult answer;
  EXPECT_TRUE(q.host.exec(transaction(54, 4322, {8}), answer));
  mainThread.join();
  EXPECT_EQ(Bytes{8}, answer.data);
  EXPECT_EQ(hostBoard.awaits(), 0);
  const std::vector<int> pauses = hostBoard.pauses();
  // At least one pause is certain because the result is held back until then; how many follow
  // depends on scheduling, so only their length is checked.
  ASSERT_FALSE(pauses.empty());
  for (int ms : pauses) EXPECT_EQ(ms, 20);
}

// The main loop's wait ends without a transaction when it is woken to see
// a stop.
TEST(ProcessingQueue, WakingTheMainLoopEndsItsWaitWithoutATransaction) {
  ProcessingQueue<115> main;
  std::atomic<bool> woken{false};
  std::thread waker([&] {
    // Set before the raise, so a wait ended by it must see true. It does not matter which thread
    // is first: a raise made before the wait ends that wait too.
    woken = true;
    ProcessingQueue<115>::wakeMainLoop();
  });
  EXPECT_FALSE(main.waitForTransaction());
  EXPECT_TRUE(woken);
  waker.join();
}

// --- assignId ---

TEST(AssignId, AnIdGivenByTheHostIsKept) {
  CoreTransaction t = transaction(51, 77, {1});
  EXPECT_EQ(77u, t.assignId(1000));
  EXPECT_EQ(77u, t.id);
}

TEST(AssignId, IsTheCrc32OfCommandTimeDataAndTwoRandomBytes) {
  CoreTransaction t = transaction(51, 0, {0xAA});
  // Draws wider than a byte show that only the low eight bits enter the seed: 0x1FF gives FF and
  // 0x102 gives 02. The time goes in with its lowest byte first.
  int draws[] = {0x1FF, 0x102};
  int next = 0;
  uint32_t id = t.assignId(0x01020304, [&] { return draws[next++]; });
  EXPECT_EQ(crc32(Bytes{51, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xFF, 0x02}), id);
  EXPECT_EQ(id, t.id);
}

TEST(AssignId, SameRequestTwiceInOneSecondGetsDifferentIds) {
  // Command, time and the empty data are equal, so only the random bytes can tell the ids apart.
  CoreTransaction a = transaction(3, 0), b = transaction(3, 0);
  EXPECT_NE(a.assignId(500), b.assignId(500));
}

// Finds four data bytes that make the CRC-32 of the id seed 0 for the given
// random bytes: the CRC is affine in the data bits, so solve over GF(2).
Bytes dataForZeroCrc(uint8_t command, uint32_t time, uint8_t r1, uint8_t r2) {
  auto seedCrc = [&](uint32_t d) {
    Bytes seed{command};
    putFixed32(&seed, time);
    putFixed32(&seed, d);
    seed.push_back(r1);
    seed.push_back(r2);
    return crc32(seed);
  };
  // The constant part of the map: crc(d) = base ^ M·d, so a zero CRC needs M·d = base.
  const uint32_t base = seedCrc(0);
  uint32_t columns[32];
  // XOR with base removes the constant and leaves the output bits that this one data bit flips.
  for (int bit = 0; bit < 32; ++bit) columns[bit] = seedCrc(1u << bit) ^ base;
  // Gaussian elimination: rows are output bits, unknowns are data bits.
  uint64_t rows[32];
  for (int r = 0; r < 32; ++r) {
    uint64_t row = 0;
    for (int c = 0; c < 32; ++c) row |= static_cast<uint64_t>((columns[c] >> r) & 1) << c;
    // Bit 32 holds the right-hand side, hence 64-bit rows. If data bit 5 flips output bit 3,
    // rows[3] has bit 5 set.
    rows[r] = row | (static_cast<uint64_t>((base >> r) & 1) << 32);
  }
  int pivotRow = 0;
  int pivotOf[32];
  for (int c = 0; c < 32; ++c) {
    pivotOf[c] = -1;
    for (int r = pivotRow; r < 32; ++r) {
      if ((rows[r] >> c) & 1) {
        std::swap(rows[r], rows[pivotRow]);
        // Clears the column above the pivot as well as below, so no back substitution is needed;
        // the XOR carries bit 32 along.
        for (int o = 0; o < 32; ++o)
          if (o != pivotRow && ((rows[o] >> c) & 1)) rows[o] ^= rows[pivotRow];
        pivotOf[c] = pivotRow++;
        break;
      }
    }
  }
  // After the elimination each pivot row's bit 32 is the value of its unknown; a column without a
  // pivot would stay 0.
  uint32_t d = 0;
  for (int c = 0; c < 32; ++c)
    if (pivotOf[c] >= 0 && ((rows[pivotOf[c]] >> 32) & 1)) d |= 1u << c;
  Bytes data;
  putFixed32(&data, d);
  return data;
}

TEST(AssignId, NeverYieldsZero) {
  const Bytes data = dataForZeroCrc(16, 1700000000, 0x11, 0x22);
  Bytes seed{16};
  putFixed32(&seed, 1700000000);
  seed.insert(seed.end(), data.begin(), data.end());
  seed.push_back(0x11);
  seed.push_back(0x22);
  ASSERT_EQ(0u, crc32(seed)) << "fixture must force a zero CRC";

  CoreTransaction t = transaction(16, 0, data);
  // The first pair gives CRC 0 and forces another draw, so four draws are used in all.
  int draws[] = {0x11, 0x22, 0x33, 0x44};
  int next = 0;
  uint32_t id = t.assignId(1700000000, [&] { return draws[next++]; });
  EXPECT_NE(0u, id);
  EXPECT_EQ(4, next);
  // Only the two random bytes change on the second try; command, time and data stay in the seed.
  seed[seed.size() - 2] = 0x33;
  seed[seed.size() - 1] = 0x44;
  EXPECT_EQ(crc32(seed), id);
}

}  // namespace
