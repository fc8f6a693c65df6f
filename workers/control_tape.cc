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

CoreApiResult ReportsWorker::controlTape(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if ((cashier.permissions & kMayListTape) != kMayListTape) return CoreApiResult(result::kNoPermission);
  const uint32_t start = body.size() == kStartNumberSize ? decodeFixed32(body.data()) : 0;
  code = printer_.queryStatus();
  if (code != result::kOk) return CoreApiResult(code);
  FrStatus::Status& status = device_.status;
  code = status.checkShiftOpenOnly();
  if (code != result::kOk) return CoreApiResult(code);
  if (!archive_) return CoreApiResult(result::kArchiveNotUsable);

  const uint32_t opening = status.openDocNumber();
  const bool continued = start > opening;
  const uint32_t first = continued ? start : opening + 1;
  if (first > status.lastDocNumber()) return CoreApiResult(result::kNotFound);
  Bytes counters;
  if (!continued) {
    ShiftCounters record;
    if (!archive_->readCounters(CounterRecord::kShift, &record)) return CoreApiResult(result::kArchiveNotUsable);
    counters = printShiftCounters(true, &record, &regData());
  }
  std::vector<uint32_t> receipts;
  code = tapeReceipts(first, &receipts);
  if (code != result::kOk) return CoreApiResult(code);

  code = send(printRegHeader(regData()));
  if (code != result::kOk) return CoreApiResult(code);
  send(titleLine(kTapeTitle));
  if (continued) {
    send(titleLine(kContinued));
  } else {
    send(titleLine(kShiftLine + std::to_string(status.shiftNumber())));
    send(titleLine(kOpenedLine + reportTime(status.openTime())));
    code = send(counters);
    if (code != result::kOk) return CoreApiResult(code);
  }

  uint32_t listed = 0;
  code = listReceipts(receipts, &listed);
  if (code != result::kOk) return brokenOff(code, listed);
  send(printRegFooter(regData(), false));
  code = send(closingLine());
  if (code != result::kOk) return brokenOff(code, listed);
  return CoreApiResult(result::kOk);
}

int ReportsWorker::tapeReceipts(uint32_t first, std::vector<uint32_t>* receipts) {
  const uint32_t last = device_.status.lastDocNumber();
  for (uint32_t n = first; n <= last && n != 0; ++n) {
    DocDescriptor descriptor;
    if (!archive_->readDescriptor(n, &descriptor)) return result::kArchiveNotUsable;
    if (descriptor.docKind() != kindByte(DocumentKind::Receipt)) continue;
    // Read here only to be sure of it, and let go before the next: a tape
    // holds one stored receipt at a time, however long the shift.
    std::shared_ptr<BaseWorkDocument> document;
    const int code = readVerified(n, &document);
    if (code != result::kOk) return code;
    if (!dynamic_cast<const ReceiptDoc*>(document.get())) return result::kEmptyResult;
    receipts->push_back(n);
  }
  return result::kOk;
}

int ReportsWorker::listReceipts(const std::vector<uint32_t>& receipts, uint32_t* listed) {
  for (uint32_t n : receipts) {
    std::shared_ptr<BaseWorkDocument> document;
    int code = readVerified(n, &document);
    if (code != result::kOk) return code;
    const auto* receipt = dynamic_cast<const ReceiptDoc*>(document.get());
    if (!receipt) return result::kEmptyResult;
    code = send(receipt->printTapeHead());
    for (size_t i = 0; code == result::kOk && i < receipt->positions().size(); ++i) {
      code = send(receipt->positions()[i].printLines());
    }
    if (code == result::kOk) code = send(receipt->printTapeTotals());
    if (code != result::kOk) return code;
    *listed = n;
  }
  return result::kOk;
}
