// CoreWorker: the main thread's worker. It runs the start-up sequence, then
// the main loop that takes one transaction at a time from the queue every
// 20 ms, dispatches it by command code and posts the result back.
//
// Exists once per process, on the main thread; owns its queue handle (and,
// as they arrive, the printer port and the archive) for its whole life.
#pragma once

#include <atomic>

#include "core/base_worker.h"
#include "link/core_transaction.h"
#include "link/processing_queue.h"

class CoreWorker : public BaseWorker {
 public:
  explicit CoreWorker(Device& device);

  // The start-up sequence; failures become status flags, never an error.
  void init();

  // The main loop, forever.
  void run();
  // The main loop until `stop` is set (tests, the emulator's clean exit).
  void run(const std::atomic<bool>& stop);
  // One pass without the pause: pops at most one transaction, dispatches it
  // and posts its result under the transaction's id. True when one was taken.
  bool pollOnce();

  // Routes a transaction to the handler of its command code.
  CoreApiResult dispatch(const CoreTransaction& transaction);

 private:
  CoreApiResult handleCoreCommand(const CoreTransaction& transaction);

  CoreQueue queue_;
};
