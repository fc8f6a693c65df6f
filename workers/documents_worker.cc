#include "workers/documents_worker.h"

#include <algorithm>

#include "base/result_codes.h"
#include "documents/create_document.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "printing/print_form.h"

namespace {

// "\nДОКУМЕНТ ОТМЕНЕН\n": one line that holds both line feeds, so the
// narrow layout's centring spaces stand before the first of them.
const char kCancelNotice[] = "\n\x84\x8E\x8A\x93\x8C\x85\x8D\x92 \x8E\x92\x8C\x85\x8D\x85\x8D\n";
// "ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ\n", between the head and the totals of a preview.
const char kPreviewNotice[] =
    "\x8F\x90\x85\x84\x82\x80\x90\x88\x92\x85\x8B\x9C\x8D\x80\x9F \x8F\x85\x97\x80\x92\x9C\n";

// Permission words of which a cashier needs at least one bit to begin a
// document of a kind.
constexpr uint16_t kMayRegister = 0x0008;
constexpr uint16_t kMaySell = 0x0001 | 0x0010;
// A cashier with only 0x0002 may open and close shifts and move cash, but may not sell.
constexpr uint16_t kMayWorkShifts = 0x0001 | 0x0010 | 0x0002;

// The 0 for an unlisted kind shares no bit with any permissions, so such a kind is refused to
// everyone.
uint16_t permissionsFor(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Fiscalization:
    case DocumentKind::ArchiveClose:
      return kMayRegister;
    case DocumentKind::Receipt:
      return kMaySell;
    case DocumentKind::CycleClose:
    case DocumentKind::CashIn:
    case DocumentKind::CashOut:
    case DocumentKind::CycleOpen:
      return kMayWorkShifts;
  }
  return 0;
}

}  // namespace

// archive may be null; each use in this file tests it first, and without it a document can be
// begun but not stored.
DocumentsWorker::DocumentsWorker(Device& device, PrinterPort& printer, ArchiveStorage* archive,
                                 CurrentDocument& current)
    : BaseWorker(device), printer_(printer), archive_(archive), current_(current) {}

// The command that begins a kind and the one that finishes it map to the same value, which lets
// completeAndStore check that the finish fits the document. 0 stands for no document kind.
uint8_t DocumentsWorker::kindForCommand(uint32_t code) {
  switch (code) {
    case 8: case 9: return kindByte(DocumentKind::Fiscalization);
    case 19: case 20: return kindByte(DocumentKind::CycleClose);
    case 21: case 22: return kindByte(DocumentKind::Receipt);
    case 24: case 25: return kindByte(DocumentKind::ArchiveClose);
    case 162: case 163: return kindByte(DocumentKind::CashIn);
    case 164: case 165: return kindByte(DocumentKind::CashOut);
    case 17: case 18: return kindByte(DocumentKind::CycleOpen);
    default: return 0;
  }
}

CoreApiResult DocumentsWorker::handle(const CoreTransaction& transaction) {
  switch (transaction.command) {
    case 6:
      return cancel();
    case 7:
      return addItem(transaction.data);
    case 8: case 17: case 19: case 21: case 24: case 162: case 164:
      return begin(transaction);
    case 9: case 18: case 20: case 22: case 25: case 163: case 165:
      return finish(transaction);
    case 32:
      return preview(transaction.data);
    case 176:
      return state();
    default:
      return CoreApiResult(result::kUnknownCommand);
  }
}

bool DocumentsWorker::isPrinterRefusal(int code) {
  return code == result::kPrinterNotAnswering || code == result::kPaperOut;
}

int DocumentsWorker::checkOpen(uint8_t kind, const Cashier& cashier, time_t now) {
  if (!isDocumentKind(kind)) return result::kWrongDocumentKind;
  if (!device_.identity.getModelData()->isValid()) return result::kNoModelData;
  if (!isClockValid(now)) return result::kTimeTooEarly;
  {
    MutexLock lock(current_.mutex);
    if (current_.document) return result::kDocumentInProgress;
  }
  if (!(cashier.permissions & permissionsFor(static_cast<DocumentKind>(kind)))) return result::kNoPermission;
  return statusCheck(kind, now);
}

int DocumentsWorker::statusCheck(uint8_t kind, time_t now) {
  FrStatus::Status& status = device_.status;
  switch (static_cast<DocumentKind>(kind)) {
    case DocumentKind::Fiscalization: return status.checkFiscalization();
    case DocumentKind::CycleClose: return status.checkCloseShift();
    case DocumentKind::Receipt: return status.checkReceipt(now);
    case DocumentKind::ArchiveClose: return status.checkArchiveClose();
    case DocumentKind::CashIn: return status.checkCashIn(now);
    case DocumentKind::CashOut: return status.checkCashOut();
    case DocumentKind::CycleOpen: return status.checkOpenShift();
  }
  return result::kWrongDocumentKind;
}

CoreApiResult DocumentsWorker::begin(const CoreTransaction& transaction) {
  Cashier cashier;
  Bytes body;
  int code = checkCashier(transaction.data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  const uint8_t kind = kindForCommand(transaction.command);
  const time_t now = device_.board.now();
  // Every status check judges the printer flags last, and a document's
  // open touches nothing but the document: a refusal of either for another
  // reason stands whatever the printer says, and is answered without asking
  // it (an offline printer takes its status retries to answer).
  code = checkOpen(kind, cashier, now);
  if (code != result::kOk && !isPrinterRefusal(code)) return CoreApiResult(code);

  std::shared_ptr<BaseWorkDocument> document =
      createDocument(device_, kind, device_.identity.getModelData(), device_.identity.getRegData(), cashier);
  if (!document) return CoreApiResult(result::kDocumentNotCreated);
  code = document->open(body);
  if (code != result::kOk) return CoreApiResult(code);

  // Now the flags decide: they must be the printer's answer of now, not of
  // whatever query came last, or a printer that once failed would refuse
  // every document until the host asks for the status.
  const int printer = printer_.queryStatus();
  code = statusCheck(kind, now);
  if (code == result::kOk) code = printer;
  if (code != result::kOk) return CoreApiResult(code);
  {
    MutexLock lock(current_.mutex);
    if (current_.document) return CoreApiResult(result::kDocumentInProgress);
    current_.document = document;
  }
  device_.status.setOpenDocKind(kind);

  const Bytes header = document->printHeader();
  if (!header.empty()) printer_.printDocument(header);
  code = printer_.queryStatus();
  if (code != result::kOk) {
    MutexLock lock(current_.mutex);
    discard();
  }
  return CoreApiResult(code);
}

// A printer fault found before the item is added leaves the document in progress; one found after
// printing the item discards it.
CoreApiResult DocumentsWorker::addItem(const Bytes& data) {
  int code = printer_.queryStatus();
  if (code != result::kOk) return CoreApiResult(code);
  MutexLock lock(current_.mutex);
  if (!current_.document) return CoreApiResult(result::kNoDocumentInProgress);
  // Only a request that is one whole item reaches the document: a torn one
  // would hand it a tag with an empty value.
  Tlv item;
  if (!item.decode(data)) return CoreApiResult(result::kBadData);
  Bytes printed;
  code = current_.document->addTag(item, &printed);
  // An item that prints nothing needs no second query, and its own code is the answer.
  if (!printed.empty()) {
    printer_.printDocument(printed);
    const int printer = printer_.queryStatus();
    if (printer != result::kOk) {
      discard();
      // The printer's code replaces the item's, since the document it belonged to is gone.
      code = printer;
    }
  }
  return CoreApiResult(code);
}

// The mutex covers completing and storing only. Status updates and printing follow outside it,
// with stored keeping the document alive after current_ has let go of it.
CoreApiResult DocumentsWorker::finish(const CoreTransaction& transaction) {
  const time_t now = device_.board.now();
  std::shared_ptr<BaseWorkDocument> stored;
  Bytes answer;
  {
    MutexLock lock(current_.mutex);
    const int code = completeAndStore(transaction, now, &stored, &answer);
    if (code != result::kOk) return CoreApiResult(code, std::move(answer));
  }
  afterStore(*stored);
  return CoreApiResult(result::kOk, stored->closeAnswer());
}

// The caller holds current_.mutex. A wrong command, an early clock, a failed completion or a
// failed store leaves the document in progress; a printer failure discards it. *stored is set only
// on success.
int DocumentsWorker::completeAndStore(const CoreTransaction& transaction, time_t now,
                                      std::shared_ptr<BaseWorkDocument>* stored, Bytes* answer) {
  const std::shared_ptr<BaseWorkDocument> document = current_.document;
  if (!document) return result::kNoDocumentInProgress;
  // A receipt begun with command 21 can be finished by 22 but not by 20.
  if (kindByte(document->docKind()) != kindForCommand(transaction.command)) return result::kWrongDocumentKind;
  if (!isClockValid(now)) return result::kTimeTooEarly;
  int code = printer_.queryStatus();
  if (code != result::kOk) {
    discard();
    return code;
  }
  // Done before complete, so that the archive number is already in the document when it is
  // completed.
  fillArchiveNumber(document.get());
  uint16_t missingTag = 0;
  code = document->complete(now, device_.identity.getDeviceId(), transaction.data, &missingTag);
  if (code != result::kOk) {
    *answer = completionAnswer(code, missingTag).data;
    return code;
  }
  code = archive_ ? archive_->storeDocument(document.get()) : result::kArchiveNotUsable;
  if (code != result::kOk) return code;
  *stored = document;
  // Only after a successful store: released earlier, a document the archive refused would be lost.
  current_.document.reset();
  return result::kOk;
}

// Runs once the document is stored, so it has no way to fail: it brings the status in line with
// the archive, then prints. The printer is not asked here, and a fault does not change the answer
// to the host.
void DocumentsWorker::afterStore(const BaseWorkDocument& document) {
  FrStatus::Status& status = device_.status;
  const uint32_t number = document.docNumber();
  Bytes report;  // what the reports print between their head and their foot
  switch (document.docKind()) {
    case DocumentKind::Fiscalization: {
      status.setFlag(FrStatus::registered, true);
      if (archive_) status.setRegistrationCount(archive_->readRegistrationCount());
      const auto* fiscalization = dynamic_cast<const FiscalizationDocument*>(&document);
      if (fiscalization) report = concat({fiscalization->printFullHeader(), document.printTotals()});
      break;
    }
    case DocumentKind::CycleClose:
      status.setFlag(FrStatus::shiftOpen, false);
      status.setShiftLastDocNumber(number);
      status.setCloseTime(document.dateTime());
      report = document.printTotals();
      break;
    case DocumentKind::Receipt: {
      // Receipts change the drawer by their own cash amount, so a sale paid without cash need not
      // move it.
      status.setCash(applyDrawerCashChange(status.cash(), document.drawerCashChange()));
      status.setShiftLastDocNumber(number);
      const auto* receipt = dynamic_cast<const ReceiptDoc*>(&document);
      if (receipt) status.setReceiptCount(receipt->receiptNumber());
      break;
    }
    case DocumentKind::ArchiveClose:
      status.setFlag(FrStatus::archiveClosed, true);
      report = document.printTotals();
      break;
    case DocumentKind::CashIn:
      status.setCash(status.cash() + document.cashAmount());
      status.setShiftLastDocNumber(number);
      break;
    case DocumentKind::CashOut: {
      const uint64_t cash = status.cash();
      // The amounts are unsigned: taking 500 from 300 would wrap to a huge sum, so at most the
      // cash present is taken and 0 remains.
      status.setCash(cash - std::min(cash, document.cashAmount()));
      status.setShiftLastDocNumber(number);
      break;
    }
    case DocumentKind::CycleOpen:
      status.setFlag(FrStatus::shiftOpen, true);
      status.setReceiptCount(0);
      // The control tape lists receipts from the number after this one, so it has to be the
      // opening document's own.
      status.setOpenDocNumber(number);
      status.setOpenTime(document.dateTime());
      status.setShiftLastDocNumber(number);
      status.setCloseTime(0);
      break;
  }
  status.setLastDocNumber(number);
  status.setLastDocTime(document.dateTime());
  status.setShiftNumber(document.shiftNumber());
  // 0 means no document in progress, matching the current_ emptied by completeAndStore.
  status.setOpenDocKind(0);
  if (archive_) status.setFreeSpace(archive_->readFreeSpace());

  // The report body goes out before the foot; kinds that set no report print only the foot, their
  // head having been printed by begin.
  if (!report.empty()) printer_.printDocument(report);
  const Bytes footer = document.printFooter(true);
  if (!footer.empty()) printer_.printDocument(footer);
}

// The mutex is released before the notice is printed. The document is gone by then, so the answer
// is kOk without asking the printer.
CoreApiResult DocumentsWorker::cancel() {
  {
    MutexLock lock(current_.mutex);
    if (!current_.document) return CoreApiResult(result::kNoDocumentInProgress);
    discard();
  }
  PrintAttributes attributes;
  attributes.setFont(0);
  attributes.setStyle(PrintAttributes::kStyleHeadline);
  printer_.printDocument(PrintForm(kCancelNotice, attributes).render(true));
  return CoreApiResult(result::kOk);
}

CoreApiResult DocumentsWorker::state() {
  MutexLock lock(current_.mutex);
  if (!current_.document) return CoreApiResult(result::kNoDocumentInProgress);
  return CoreApiResult(result::kOk, current_.document->stateAnswer());
}

// Holds the mutex throughout, so the report cannot be changed or dropped while it is copied and
// printed.
CoreApiResult DocumentsWorker::preview(const Bytes& data) {
  const time_t now = device_.board.now();
  MutexLock lock(current_.mutex);
  if (!current_.document) return CoreApiResult(result::kNoDocumentInProgress);
  if (current_.document->docKind() != DocumentKind::Fiscalization) return CoreApiResult(result::kWrongDocumentKind);
  if (!isClockValid(now)) return CoreApiResult(result::kTimeTooEarly);

  // The copy is completed, numbered and printed as the report would be; the
  // report in progress stays as it was and nothing is stored.
  const std::shared_ptr<BaseWorkDocument> copy = current_.document->clone();
  const auto* report = dynamic_cast<const FiscalizationDocument*>(copy.get());
  // Guards the later use of report, which is null if the clone is missing or of another class.
  if (!report) return CoreApiResult(result::kDocumentNotCreated);
  fillArchiveNumber(copy.get());
  uint16_t missingTag = 0;
  const int code = copy->complete(now, device_.identity.getDeviceId(), data, &missingTag);
  if (code != result::kOk) return completionAnswer(code, missingTag);

  // The number the report would get if stored next: after document 6 it is 7. On an empty archive
  // it is 1, and no counters are read, as no document precedes it.
  const uint32_t number = device_.status.lastDocNumber() + 1;
  ShiftCounters sinceRegistration;
  if (number > 1 && archive_ && archive_->readCounters(CounterRecord::kSinceRegistration, &sinceRegistration)) {
    copy->attachRegistrationCounters(sinceRegistration);
  }
  DocDescriptor descriptor;
  Bytes storedForm;
  // The descriptor and stored form end with this call; only the copy itself goes on to be printed.
  seal(*copy, &descriptor, &storedForm, number, number, Bytes(), 0);

  PrintAttributes notice;
  notice.setFont(2);
  notice.setStyle(PrintAttributes::kStyleTitle);
  printer_.printDocument(concat({report->printFullHeader(), PrintForm(kPreviewNotice, notice).render(false),
                                 copy->printTotals(), copy->printFooter(true)}));
  return CoreApiResult(result::kOk);
}

// Fills only a number that is still 0, so one already set is kept; without an archive it stays 0.
void DocumentsWorker::fillArchiveNumber(BaseWorkDocument* document) {
  if (document->regData().archiveNumber() == 0 && archive_) document->setArchiveNumber(archive_->readArchiveNumber());
}

// The caller holds current_.mutex. Document and status kind are cleared together, so the status
// does not go on showing a document that is gone.
void DocumentsWorker::discard() {
  current_.document.reset();
  device_.status.setOpenDocKind(0);
}

CoreApiResult DocumentsWorker::completionAnswer(int code, uint16_t missingTag) {
  Bytes data;
  // Only this code carries data, the two-byte tag of what is missing; other failures answer with
  // an empty body.
  if (code == result::kRequiredDataMissing) putFixed16(&data, missingTag);
  return CoreApiResult(code, std::move(data));
}
