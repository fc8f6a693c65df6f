// ReportsWorker: the control tape of the open shift (command 58).
#include "base/result_codes.h"
#include "counters/counters_print.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "storage/reg_print.h"
#include "workers/reports_worker.h"

namespace {

// Printed texts, code page 866.
// "КОНТРОЛЬНАЯ ЛЕНТА"
const char kTapeTitle[] = "\x8A\x8E\x8D\x92\x90\x8E\x8B\x9C\x8D\x80\x9F \x8B\x85\x8D\x92\x80";
const char kContinued[] = "(\x8F\x90\x8E\x84\x8E\x8B\x86\x85\x8D\x88\x85)";  // "(ПРОДОЛЖЕНИЕ)"

// A tape needs all three rights.
constexpr uint16_t kMayListTape = 0x02 | 0x01 | 0x10;
// A body of any other length is not an error: it counts as no start number, and the whole shift is
// listed.
constexpr size_t kStartNumberSize = 4;

// The answer of a tape that broke off: its code and the last receipt
// listed in whole.
CoreApiResult brokenOff(int code, uint32_t listed) {
  Bytes data;
  putFixed32(&data, listed);
  return CoreApiResult(code, std::move(data));
}

}  // namespace

// Refusals come first, so that a refused command prints nothing; then the head, the receipts
// through listReceipts, and the foot. Only a failure inside a receipt or at the closing line
// answers with the last receipt's number, from which the host can tell where to continue.
CoreApiResult ReportsWorker::controlTape(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  // Comparing with the whole mask demands every bit: permissions of 0x03 give 0x03, not 0x13, and
  // are refused.
  if ((cashier.permissions & kMayListTape) != kMayListTape) return CoreApiResult(result::kNoPermission);
  const uint32_t start = body.size() == kStartNumberSize ? decodeFixed32(body.data()) : 0;
  code = printer_.queryStatus();
  if (code != result::kOk) return CoreApiResult(code);
  FrStatus::Status& status = device_.status;
  code = status.checkShiftOpenOnly();
  if (code != result::kOk) return CoreApiResult(code);
  if (!archive_) return CoreApiResult(result::kArchiveNotUsable);

  // With the shift opened by document 2, a start of 4 continues at 4, while 0, 1 or 2 begin the
  // full listing at 3.
  const uint32_t opening = status.openDocNumber();
  const bool continued = start > opening;
  const uint32_t first = continued ? start : opening + 1;
  if (first > status.lastDocNumber()) return CoreApiResult(result::kNotFound);

  code = send(printRegHeader(regData()));
  if (code != result::kOk) return CoreApiResult(code);
  // The results of the title lines are dropped, because a printer that stays out of order is
  // noticed by the next checked send.
  send(titleLine(kTapeTitle));
  if (continued) {
    send(titleLine(kContinued));
  } else {
    send(titleLine(kShiftLine + std::to_string(status.shiftNumber())));
    send(titleLine(kOpenedLine + reportTime(status.openTime())));
    ShiftCounters counters;
    if (!archive_->readCounters(CounterRecord::kShift, &counters)) return CoreApiResult(result::kArchiveNotUsable);
    code = send(printShiftCounters(true, &counters, &regData()));
    if (code != result::kOk) return CoreApiResult(code);
  }

  uint32_t listed = 0;
  bool receiptFailed = false;
  code = listReceipts(first, &listed, &receiptFailed);
  if (code != result::kOk) return receiptFailed ? brokenOff(code, listed) : CoreApiResult(code);
  send(printRegFooter(regData(), false));
  code = send(closingLine());
  if (code != result::kOk) return brokenOff(code, listed);
  return CoreApiResult(result::kOk);
}

int ReportsWorker::listReceipts(uint32_t first, uint32_t* listed, bool* receiptFailed) {
  const uint32_t last = device_.status.lastDocNumber();
  // The test for 0 ends the loop when n wraps: with last at 0xFFFFFFFF, n <= last alone would hold
  // forever.
  for (uint32_t n = first; n <= last && n != 0; ++n) {
    DocDescriptor descriptor;
    if (!archive_->readDescriptor(n, &descriptor)) return result::kArchiveNotUsable;
    if (descriptor.docKind() != kindByte(DocumentKind::Receipt)) continue;
    // One stored receipt at a time, let go before the next.
    *receiptFailed = true;
    // Set before the read, so a damaged receipt also counts as a failure inside a receipt; a
    // descriptor that cannot be read leaves the flag false and is answered without a number.
    std::shared_ptr<BaseWorkDocument> document;
    int code = archive_->readDocument(n, &document);
    if (code != result::kOk) return code;
    const auto* receipt = dynamic_cast<const ReceiptDoc*>(document.get());
    if (!receipt) return result::kEmptyResult;
    code = send(receipt->printTapeHead());
    // The first failed send ends the loop and skips the totals, so *listed still names the receipt
    // before this one.
    for (size_t i = 0; code == result::kOk && i < receipt->positions().size(); ++i) {
      code = send(receipt->positions()[i].printLines());
    }
    if (code == result::kOk) code = send(receipt->printTapeTotals());
    if (code != result::kOk) return code;
    *listed = n;
    *receiptFailed = false;
  }
  return result::kOk;
}
