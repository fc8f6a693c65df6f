// ReportsWorker: the reports of a period and of a range of shifts (types 5
// and 6 of command 177), which sum the counters of the shifts closed in
// their range.
#include <algorithm>
#include <utility>
#include <vector>

#include "archive/descriptor_search.h"
#include "base/result_codes.h"
#include "counters/counters_print.h"
#include "documents/close_cycle_doc.h"
#include "documents/document_kind.h"
#include "encoding/coding.h"
#include "workers/reports_worker.h"

namespace {

// Printed texts, code page 866.
const char kFrom[] = "\x91  ";                    // "С  "
const char kShiftsFrom[] = "\x91\x8C\x85\x8D\x9B \x91  ";  // "СМЕНЫ С  "
const char kTo[] = "\t\x8F\x8E ";                 // "\tПО "

// No search starts below document 3: the archive's first documents are the
// registration and the first shift's opening.
constexpr uint32_t kFirstSearched = 3;

// One closed shift's counters added to the sum: one more shift, its cash
// documents and receipts, and each operation slot's receipts and sums.
void addClosedShift(const ShiftCounters& shift, GrossTotals* sum) {
  sum->shiftNumber = static_cast<uint16_t>(sum->shiftNumber + 1);
  sum->depositCount = static_cast<uint16_t>(sum->depositCount + shift.depositCount);
  sum->withdrawalCount = static_cast<uint16_t>(sum->withdrawalCount + shift.withdrawalCount);
  sum->depositSum += shift.depositSum;
  sum->withdrawalSum += shift.withdrawalSum;
  sum->receiptCount += shift.receiptCount;
  for (int t = 0; t < kOperationTypeCount; ++t) {
    OperationTotals& slot = sum->operations[t];
    const OperationCounters& counted = shift.operations[t];
    slot.operationType = static_cast<uint8_t>(t);
    slot.receiptCount += counted.receiptCount;
    slot.total += counted.total;
    slot.cash += counted.cash;
    slot.electronic += counted.electronic;
  }
}

}  // namespace

bool ReportsWorker::ShiftFilter::accepts(const DocDescriptor& descriptor) const {
  const uint32_t value = byTime ? descriptor.dateTime() : descriptor.shiftNumber();
  return value >= from && value <= to;
}

int ReportsWorker::preparePeriod(const Bytes& parameters, uint32_t* first, uint32_t* last, ShiftFilter* filter,
                                 std::string* line) {
  uint32_t from = decodeFixed32(&parameters[0]);
  uint32_t to = decodeFixed32(&parameters[4]);
  if (from > to) std::swap(from, to);
  FrStatus::Status& status = device_.status;
  const uint32_t lastDocument = status.lastDocNumber();
  const uint32_t lastTime = status.lastDocTime();
  if (from == to || lastTime <= from) return result::kNotFound;

  int code = findByTime(*archive_, kFirstSearched, lastDocument, from, true, first);
  if (code != result::kOk) return code;
  *last = lastDocument;
  if (lastTime > to) {
    code = findByTime(*archive_, *first, lastDocument, to, false, last);
    if (code != result::kOk) return code;
  }
  if (*last < *first) return result::kNotFound;
  // The start search lands on the first document of the start's second
  // (else the last one before it), and the end search may land on the
  // first one after the end: a shift closed just outside the period is in
  // the range, and only its time keeps it out of the sum.
  *filter = ShiftFilter{true, from, to};
  *line = kFrom + reportTime(from) + kTo + reportTime(to);
  return result::kOk;
}

int ReportsWorker::prepareShiftRange(const Bytes& parameters, uint32_t* first, uint32_t* last,
                                     ShiftFilter* filter, std::string* line) {
  uint16_t from = decodeFixed16(&parameters[0]);
  uint16_t to = decodeFixed16(&parameters[2]);
  if (from > to) std::swap(from, to);
  FrStatus::Status& status = device_.status;
  const uint32_t lastDocument = status.lastDocNumber();
  int code = result::kOk;
  if (from == to) {
    code = findShiftClose(*archive_, kFirstSearched, lastDocument, from, first);
    if (code != result::kOk) return code;
    *last = *first;
  } else {
    if (from <= 1) {
      from = 1;
      *first = kFirstSearched;
    } else {
      code = findShiftClose(*archive_, kFirstSearched, lastDocument, from, first);
      if (code != result::kOk) return code;
    }
    const uint16_t shift = status.shiftNumber();
    if (shift > to) {
      code = findShiftClose(*archive_, *first, lastDocument, to, last);
      if (code != result::kOk) return code;
    } else {
      // The range reaches the current shift: up to its last document, and
      // only up to the last closed shift.
      *last = status.shiftLastDocNumber();
      to = static_cast<uint16_t>(status.testFlags(FrStatus::shiftOpen) ? shift - 1 : shift);
    }
    if (from > to) return result::kNotFound;
  }
  *filter = ShiftFilter{false, from, to};
  *line = kShiftsFrom + std::to_string(from) + kTo + std::to_string(to);
  return result::kOk;
}

int ReportsWorker::sumClosedShifts(uint32_t first, uint32_t last, const ShiftFilter& filter, GrossTotals* sum) {
  bool any = false;
  if (first == 0) return result::kNotFound;
  // The descriptors a run at a time, in one read each rather than one read
  // a document (a page of the table); a few kilobytes held, whatever the
  // range.
  constexpr uint32_t kRun = 64;
  std::vector<DocDescriptor> run;
  for (uint32_t start = first; start <= last; start += kRun) {
    const uint32_t count = std::min(kRun, last - start + 1);
    if (!archive_->readDescriptors(start, count, &run)) return result::kArchiveNotUsable;
    for (uint32_t i = 0; i < count; ++i) {
      const DocDescriptor& descriptor = run[i];
      if (descriptor.docKind() != kindByte(DocumentKind::CycleClose) || !filter.accepts(descriptor)) continue;
      // One stored document at a time, let go before the next.
      std::shared_ptr<BaseWorkDocument> document;
      const int code = readVerified(start + i, &document);
      if (code != result::kOk) return code;
      const auto* close = dynamic_cast<const CloseCycleDoc*>(document.get());
      if (!close || !close->shiftCounters()) continue;
      addClosedShift(*close->shiftCounters(), sum);
      any = true;
    }
    if (last - start < kRun) break;
  }
  return any ? result::kOk : result::kNotFound;
}
