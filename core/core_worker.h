// CoreWorker: the main thread's worker. It runs the start-up sequence, then
// the main loop that takes one transaction at a time from the queue as soon
// as one is posted (or, paced by time, every 20 ms), dispatches it by
// command code and posts the result back. It answers its own service
// commands: the archive's counter records (54 to 57), the printer (192,
// 195, 196, 197) and the factory serial number (63).
//
// Exists once per process, on the main thread; owns its queue handle, the
// printer port, the archive (absent without an SD card) and the document in
// progress for its whole life. The document workers it builds for each
// command borrow them.
#pragma once

#include <atomic>
#include <memory>

#include "workers/base_worker.h"
#include "workers/documents_worker.h"
#include "link/core_transaction.h"
#include "link/printer_port.h"
#include "link/processing_queue.h"
#include "archive/archive_storage.h"

class CoreWorker : public BaseWorker {
 public:
  // The printer on the board's printer line.
  explicit CoreWorker(Device& device);
  // Any printer port (tests).
  CoreWorker(Device& device, std::unique_ptr<PrinterPort> printer);

  // The start-up sequence; failures become status flags, never an error.
  void init();
  // Its steps before the printer: the status reset, the tables, the
  // identity memory, the card and the archive into the status records.
  void loadAtStartup();

  // The main loop, forever.
  void run(Pacing pacing = Pacing::kEvents);
  // The main loop until `stop` is set (tests, the emulator's clean exit).
  // With Pacing::kEvents it takes the next transaction as soon as it is
  // posted and otherwise blocks without a time limit, so whoever sets
  // `stop` then calls CoreQueue::wakeMainLoop(); with kTimed it looks every
  // 20 ms (link/pacing.h). Its pauses and waits go through the board.
  void run(const std::atomic<bool>& stop, Pacing pacing);
  // One pass without the pause: pops at most one transaction, dispatches it
  // and posts its result under the transaction's id. True when one was taken.
  bool pollOnce();

  // Routes a transaction to the handler of its command code.
  CoreApiResult dispatch(const CoreTransaction& transaction);

  // The last step of start-up: the printer settings, the printer made ready,
  // and the start-up slip with the model, the factory number and the time
  // (and the registration's name, place, address, INN and number when the
  // device is registered).
  void printStartupReport();

  PrinterPort& printer() { return *printer_; }
  // Null without an SD card.
  ArchiveStorage* archive() { return archive_.get(); }

 private:
  CoreApiResult handleCoreCommand(const CoreTransaction& transaction);
  CoreApiResult printText(const Bytes& data);
  CoreApiResult setSerialNumber(const Bytes& data);
  CoreApiResult readArchiveBlock(uint32_t command);

  CoreQueue queue_;
  std::unique_ptr<PrinterPort> printer_;
  std::unique_ptr<ArchiveStorage> archive_;
  CurrentDocument currentDocument_;
};
