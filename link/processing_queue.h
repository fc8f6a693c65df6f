// The transaction queue: the only channel between the host thread and the
// main thread.
//
// The host thread posts a transaction and waits (exec); the main thread pops
// it, executes it and posts a result under the same id (postResult), which
// runs the completion callback that ends the wait. The state of a channel is
// shared by every ProcessingQueue instance with the same template argument;
// each side owns an instance of its own.
//
// Locks: the queue lock guards the FIFO, the results lock guards the result
// store and both callback maps. Only post holds both, queue lock first.
//
// Pacing (link/pacing.h): a host instance set to kEvents waits in exec on
// a wake-up its completion callback raises instead of looking every 20 ms;
// a main-thread instance waits for the next transaction in
// waitForTransaction, which every post wakes. Neither wait has a time
// limit. Pauses and waits go through the board an instance is given.
// Completion callbacks run on the thread that posts the result, outside the
// results lock; notification callbacks run inside it and must not call back
// into the queue.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "base/mutex.h"
#include "board/board.h"
#include "board/wakeup.h"
#include "link/core_transaction.h"
#include "link/pacing.h"

using CompletionCallback = std::function<void()>;
using NotificationCallback = std::function<void(const CoreApiNotification&)>;

class IProcessingQueue {
 public:
  virtual ~IProcessingQueue() = default;

  // Posts the transaction and waits until its result is posted. False when no
  // result is stored for the id after the wait.
  virtual bool exec(const CoreTransaction& transaction, CoreApiResult& result) = 0;
  virtual bool exec(const CoreTransaction& transaction, CoreApiResult& result,
                    NotificationCallback onNotification) = 0;
  virtual bool post(const CoreTransaction& transaction, CompletionCallback onDone,
                    NotificationCallback onNotification) = 0;
  // Moves the oldest transaction into out (reset to empty first); false when
  // the FIFO is empty.
  virtual bool pop(CoreTransaction& out) = 0;
  virtual CoreTransaction pop(bool* taken = nullptr) = 0;
  // Stores the result under its id and runs the id's completion callback.
  // False for id 0, which stores nothing.
  virtual bool postResult(const CoreApiResult& result) = 0;
  virtual bool hasResult(uint32_t id) = 0;
  // Removes and returns the result and the callbacks of the id; a default
  // result (status 255) when none is stored.
  virtual CoreApiResult takeResult(uint32_t id, bool* present = nullptr) = 0;
  virtual size_t size() = 0;
  virtual bool notify(const CoreApiNotification& notification) = 0;
};

// The shared state of one channel. It is never destroyed, so a thread still
// waiting at process exit never meets a destroyed lock.
struct QueueChannel {
  Mutex queueMutex;
  std::deque<CoreTransaction> fifo GUARDED_BY(queueMutex);

  Mutex resultsMutex ACQUIRED_AFTER(queueMutex);
  std::map<uint32_t, CoreApiResult> results GUARDED_BY(resultsMutex);
  std::map<uint32_t, CompletionCallback> completions GUARDED_BY(resultsMutex);
  std::map<uint32_t, NotificationCallback> notifications GUARDED_BY(resultsMutex);

  // Raised by every post, for a main thread waiting for work.
  board::Wakeup posted;
};

class QueueBase : public IProcessingQueue {
 public:
  bool exec(const CoreTransaction& transaction, CoreApiResult& result) override;
  bool exec(const CoreTransaction& transaction, CoreApiResult& result,
            NotificationCallback onNotification) override;
  bool post(const CoreTransaction& transaction, CompletionCallback onDone,
            NotificationCallback onNotification) override;
  bool pop(CoreTransaction& out) override;
  CoreTransaction pop(bool* taken = nullptr) override;
  bool postResult(const CoreApiResult& result) override;
  bool hasResult(uint32_t id) override;
  CoreApiResult takeResult(uint32_t id, bool* present = nullptr) override;
  size_t size() override;
  bool notify(const CoreApiNotification& notification) override;

  // How exec waits for its result (kTimed unless set), and the board its
  // pauses and waits go through (none, the default: directly); the board
  // must outlive the instance. Owning thread only, before the first exec.
  void setPacing(Pacing pacing, board::Board* board = nullptr);
  // Main thread: returns at once when a transaction is in the FIFO, else
  // waits without a time limit until a post, or wakeMainLoop, wakes it.
  // Whether a transaction is there.
  bool waitForTransaction();

 protected:
  explicit QueueBase(QueueChannel& channel) : channel_(channel) {}
  // Erases the callbacks of every id this instance posted and has not taken.
  ~QueueBase() override;

 private:
  void pause(int milliseconds);
  void await(board::Wakeup& wakeup);

  QueueChannel& channel_;
  std::set<uint32_t> ownIds_;  // touched only by the owning thread
  Pacing pacing_ = Pacing::kTimed;
  board::Board* board_ = nullptr;
  // What exec waits on with kEvents; shared with the completion callbacks,
  // which may run after the instance is gone.
  std::shared_ptr<board::Wakeup> answered_;
};

template <int Channel>
class ProcessingQueue : public QueueBase {
 public:
  ProcessingQueue() : QueueBase(shared()) {}

  // Wakes the channel's main loop waiting in waitForTransaction as a post
  // would, so that it sees a stop request set before the call. Safe in a
  // signal handler once an instance of the channel has been made.
  static void wakeMainLoop() { shared().posted.raise(); }

 private:
  static QueueChannel& shared() {
    static QueueChannel* channel = new QueueChannel;
    return *channel;
  }
};

// The channel between the host link and the core worker.
class CoreQueue : public ProcessingQueue<1> {
 public:
  ~CoreQueue() override = default;
};
