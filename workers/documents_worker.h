// DocumentsWorker: the host commands that make fiscal documents. It begins
// a document of one of the seven kinds, feeds it the host's items while it
// is open, completes it, has the archive store it, brings the device status
// up to date and prints it; it also cancels the document in progress,
// answers its state, and prints a preview of a fiscalization report
// without storing it.
//
// Commands (data of the begin codes starts with the cashier credentials):
//   6    cancel the document in progress; prints the cancel notice
//   7    one encoded item for the document in progress; a request that is
//        not exactly one whole item answers 22 and changes nothing
//   8, 17, 19, 21, 24, 162, 164   begin a document of kindForCommand(code)
//   9, 18, 20, 22, 25, 163, 165   finish it with the kind's close data;
//        answers the document's close answer, or 37 with the missing
//        storage tag (2 bytes LE)
//   32   preview of the fiscalization in progress with its close data
//   176  the state answer of the document in progress
//
// A printer that fails after the head, after an item's printed lines or
// before a finish costs the document: it is discarded. A document whose
// completion or store is refused stays in progress.
//
// The document in progress lives in a CurrentDocument that outlives the
// workers: the core worker owns one for the life of the process and hands
// it to the DocumentsWorker it builds for each command; a test makes its
// own, which starts empty.
//
// Threads: main thread only. The slot's mutex is taken for every look at
// the slot: begin and cancel hold it only to read or change the slot, add
// item from the look-up to the answer, finish from the look-up until the
// stored document has left the slot (its status updates and printing run
// without it), the preview throughout. The status and identity locks are
// taken inside it, one accessor at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/archive_storage.h"
#include "base/mutex.h"
#include "documents/base_work_document.h"
#include "link/core_transaction.h"
#include "link/printer_port.h"
#include "workers/base_worker.h"

// The one document in progress of the device: empty, or the document from
// its begin command to its finish or cancel (or a printer failure, which
// discards it). Only DocumentsWorker touches it.
struct CurrentDocument {
  Mutex mutex;
  std::shared_ptr<BaseWorkDocument> document GUARDED_BY(mutex);
};

class DocumentsWorker : public BaseWorker {
 public:
  // archive is null without an SD card. Everything passed must outlive the
  // worker, which lives for one command.
  DocumentsWorker(Device& device, PrinterPort& printer, ArchiveStorage* archive, CurrentDocument& current);

  // The document kind (1 to 7) that a begin or finish code works on; 0 for
  // every other code.
  static uint8_t kindForCommand(uint32_t code);

  // Carries out one of the commands above; any other code answers 10.
  CoreApiResult handle(const CoreTransaction& transaction);

 private:
  CoreApiResult begin(const CoreTransaction& transaction);
  CoreApiResult addItem(const Bytes& data);
  CoreApiResult finish(const CoreTransaction& transaction);
  CoreApiResult cancel();
  CoreApiResult state();
  CoreApiResult preview(const Bytes& data);

  // Whether a document of `kind` may begin for the cashier at `now`: 30,
  // 13, 23, 28, 16, then statusCheck with the printer flags as they stand
  // (the printer is not asked).
  int checkOpen(uint8_t kind, const Cashier& cashier, time_t now);
  // The status check of the kind; the printer flags come last in each.
  int statusCheck(uint8_t kind, time_t now);
  // 53 or 54: a refusal that the printer flags made.
  static bool isPrinterRefusal(int code);
  // The parts of finish that run with the slot held; on 0 the stored
  // document has left the slot and is in *stored.
  int completeAndStore(const CoreTransaction& transaction, time_t now, std::shared_ptr<BaseWorkDocument>* stored,
                       Bytes* answer) REQUIRES(current_.mutex);
  // The status updates and the printing that follow a stored document.
  void afterStore(const BaseWorkDocument& document);
  // Fills the archive number of the document's registration copy from the
  // archive when it has none.
  void fillArchiveNumber(BaseWorkDocument* document);
  // Empties the slot; nothing is stored or printed.
  void discard() REQUIRES(current_.mutex);
  // 37 carries the missing tag, 2 bytes LE; other codes no data.
  static CoreApiResult completionAnswer(int code, uint16_t missingTag);

  PrinterPort& printer_;
  ArchiveStorage* archive_;
  CurrentDocument& current_;
};
