#include "link/processing_queue.h"

#include "base/sleep.h"

namespace {
constexpr int kWaitStepMs = 20;
}

QueueBase::~QueueBase() {
  // Other queue objects can use the same channel, so only callbacks registered under this object's
  // ids are dropped.
  MutexLock lock(channel_.resultsMutex);
  for (uint32_t id : ownIds_) {
    channel_.notifications.erase(id);
    channel_.completions.erase(id);
  }
}

bool QueueBase::exec(const CoreTransaction& transaction, CoreApiResult& result) {
  return exec(transaction, result, NotificationCallback());
}

bool QueueBase::exec(const CoreTransaction& transaction, CoreApiResult& result,
                     NotificationCallback onNotification) {
  // Shared with the callback, which stays registered until the result is
  // taken and may run again for a second result of the id.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<board::Wakeup> answered;
  if (pacing_ == Pacing::kEvents) {
    if (!answered_) answered_ = std::make_shared<board::Wakeup>();
    answered = answered_;
  }
  auto onDone = [done, answered] {
    done->store(true);
    if (answered) answered->raise();
  };
  if (!post(transaction, onDone, std::move(onNotification))) return false;
  // A raise left over from a second result of an earlier id ends a wait
  // early; the flag says whether this one is done.
  while (!done->load()) {
    if (answered) {
      await(*answered);
    } else {
      pause(kWaitStepMs);
    }
  }
  if (!hasResult(transaction.id)) return false;
  result = takeResult(transaction.id);
  return true;
}

bool QueueBase::post(const CoreTransaction& transaction, CompletionCallback onDone,
                     NotificationCallback onNotification) {
  if (onDone || onNotification) ownIds_.insert(transaction.id);
  {
    MutexLock queueLock(channel_.queueMutex);
    channel_.fifo.push_back(transaction);
    // The callbacks exist before the queue lock is released, so the main
    // thread cannot pop the transaction ahead of its completion callback.
    MutexLock resultsLock(channel_.resultsMutex);
    if (onDone) channel_.completions.emplace(transaction.id, std::move(onDone));
    if (onNotification) channel_.notifications.emplace(transaction.id, std::move(onNotification));
  }
  channel_.posted.raise();
  return true;
}

bool QueueBase::waitForTransaction() {
  // A post between the look and the wait leaves the wake-up raised.
  if (size() > 0) return true;
  await(channel_.posted);
  return size() > 0;
}

void QueueBase::setPacing(Pacing pacing, board::Board* board) {
  pacing_ = pacing;
  board_ = board;
}

void QueueBase::pause(int milliseconds) {
  if (board_) {
    board_->pause(milliseconds);
  } else {
    sleepMs(milliseconds);
  }
}

void QueueBase::await(board::Wakeup& wakeup) {
  if (board_) {
    board_->await(wakeup);
  } else {
    wakeup.wait();
  }
}

bool QueueBase::pop(CoreTransaction& out) {
  out = CoreTransaction();
  MutexLock lock(channel_.queueMutex);
  if (channel_.fifo.empty()) return false;
  out = std::move(channel_.fifo.front());
  channel_.fifo.pop_front();
  return true;
}

CoreTransaction QueueBase::pop(bool* taken) {
  CoreTransaction transaction;
  bool got = pop(transaction);
  if (taken) *taken = got;
  return transaction;
}

bool QueueBase::postResult(const CoreApiResult& result) {
  if (result.id == 0) return false;
  CompletionCallback onDone;
  {
    MutexLock lock(channel_.resultsMutex);
    // A second result for the same id replaces the first if that was not yet taken.
    channel_.results[result.id] = result;
    auto it = channel_.completions.find(result.id);
    if (it != channel_.completions.end()) onDone = it->second;
  }
  // Runs after the lock is released, so the callback may itself call methods that take
  // resultsMutex.
  if (onDone) onDone();
  return true;
}

bool QueueBase::hasResult(uint32_t id) {
  MutexLock lock(channel_.resultsMutex);
  return channel_.results.count(id) > 0;
}

CoreApiResult QueueBase::takeResult(uint32_t id, bool* present) {
  ownIds_.erase(id);
  MutexLock lock(channel_.resultsMutex);
  CoreApiResult result;
  auto it = channel_.results.find(id);
  const bool found = id != 0 && it != channel_.results.end();
  if (found) result = it->second;
  if (present) *present = found;
  // Callbacks are cleared even when no result was found, so taking an id also ends interest in it.
  channel_.results.erase(id);
  channel_.completions.erase(id);
  channel_.notifications.erase(id);
  return result;
}

size_t QueueBase::size() {
  MutexLock lock(channel_.queueMutex);
  return channel_.fifo.size();
}

bool QueueBase::notify(const CoreApiNotification& notification) {
  if (notification.id == 0) return false;
  MutexLock lock(channel_.resultsMutex);
  auto it = channel_.notifications.find(notification.id);
  if (it == channel_.notifications.end()) return false;
  // Runs with resultsMutex held, so takeResult on another thread cannot erase the callback midway.
  it->second(notification);
  return true;
}
