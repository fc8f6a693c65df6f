// ReportsWorker: dispatch, command 177 and the frame every report shares.
#include "workers/reports_worker.h"

#include "base/result_codes.h"
#include "board/local_time.h"
#include "counters/counters_print.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"

namespace {

// Printed texts, code page 866.
const char kXReportTitle[] = "X-\x8E\xE2\xE7\xA5\xE2";      // "X-Отчет"
const char kClosedLine[] = "\x87\x80\x8A\x90\x9B\x92\x80\t";  // "ЗАКРЫТА\t"

// The attribute word of report titles: centred and bold, font 0.
constexpr uint32_t kTitleWord = 0x0C000000;

}  // namespace

const char ReportsWorker::kShiftLine[] = "\x91\x8C\x85\x8D\x80\t";           // "СМЕНА\t"
const char ReportsWorker::kOpenedLine[] = "\x8E\x92\x8A\x90\x9B\x92\x80\t";  // "ОТКРЫТА\t"

std::string ReportsWorker::reportTime(uint32_t t) { return formatLocalTime(static_cast<time_t>(t), "%d.%m.%Y %H:%M:%S"); }

// The registration is fetched once here and shared ownership keeps it, so the header, the counter
// blocks and the footer of one command all print the same registration.
ReportsWorker::ReportsWorker(Device& device, PrinterPort& printer, ArchiveStorage* archive)
    : BaseWorker(device), printer_(printer), archive_(archive), reg_(device.identity.getRegData()) {}

CoreApiResult ReportsWorker::handle(const CoreTransaction& transaction) {
  switch (transaction.command) {
    case 58:
      return controlTape(transaction.data);
    case 177:
      return report(transaction.data);
    case 178:
      return copy(transaction.data);
    default:
      return CoreApiResult(result::kUnknownCommand);
  }
}

Bytes ReportsWorker::titleLine(const std::string& text) {
  return PrintForm(text, PrintAttributes(kTitleWord)).render(false);
}

Bytes ReportsWorker::plainLine(const std::string& text, bool cut) {
  // Starts from the title's attribute word and replaces only the style, so titles and lines keep
  // the same font.
  PrintAttributes attributes(kTitleWord);
  attributes.setStyle(PrintAttributes::kStyleLeft);
  return PrintForm(text, attributes).render(cut);
}

Bytes ReportsWorker::closingLine() const {
  const std::shared_ptr<const ModelData> model = device_.identity.getModelData();
  return plainLine(model->modelName() + "\t" + model->factoryNumber(), true);
}

// The order of the checks decides the answer when several apply: credentials, then the right, then
// an empty body, then the printer, and only then the type and its parameter length. A cashier
// without 0x02 who also leaves out the type byte gets the permission code, not the bad data one.
CoreApiResult ReportsWorker::report(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if (!(cashier.permissions & kMayReport)) return CoreApiResult(result::kNoPermission);
  if (body.empty()) return CoreApiResult(result::kBadData);
  // Asked before the type is looked at, so a printer that is out of paper answers with its own
  // code even for an unknown type. Requests refused below this line have already cost one status
  // request on the port, but no paper.
  code = printer_.queryStatus();
  if (code != result::kOk) return CoreApiResult(code);

  const uint8_t type = body[0];
  // The empty body was refused above, so there is a type byte to step over. The parameters may be
  // empty.
  const Bytes parameters(body.begin() + 1, body.end());
  switch (type) {
    // These types take no parameters, and bytes after the type are ignored rather than refused.
    case 1: case 2: case 3: case 4:
      break;
    case 5:
      if (parameters.size() != 8) return CoreApiResult(result::kBadData);
      break;
    case 6:
      if (parameters.size() != 4) return CoreApiResult(result::kBadData);
      break;
    default:
      return CoreApiResult(result::kWrongDocumentKind);
  }
  return CoreApiResult(runReport(type, parameters));
}

int ReportsWorker::runReport(uint8_t type, const Bytes& parameters) {
  FrStatus::Status& status = device_.status;
  // Only type 1 insists on an open shift. Type 4 builds the same page and also runs after the
  // close, when it adds the closing time.
  int code = type == 1 ? status.checkShiftOpenOnly() : status.commonCheck(true);
  if (code != result::kOk) return code;
  // Shift number 0 means that no shift has been opened yet. Type 1 does not get this far in that
  // state, because the open shift check above has already refused it.
  if (status.shiftNumber() == 0) return result::kNotFound;
  if (!archive_) return result::kArchiveNotUsable;

  ReportBody body;
  // The whole body is built before printReport sends its first piece. A step that can refuse the
  // report belongs in prepareReport, since after the header has gone out a refusal would leave a
  // partial page.
  code = prepareReport(type, parameters, &body);
  if (code != result::kOk) return code;
  return printReport(body);
}

int ReportsWorker::prepareReport(uint8_t type, const Bytes& parameters, ReportBody* body) {
  switch (type) {
    case 1:
    case 4:
      return shiftReport(type == 4, body);
    case 2: {
      ShiftCounters record;
      if (!archive_->readCounters(CounterRecord::kSinceRegistration, &record)) return result::kArchiveNotUsable;
      body->blocks = {printShiftCounters(false, &record, &regData())};
      return result::kOk;
    }
    case 3: {
      GrossTotals record;
      if (!archive_->readGrossTotals(&record)) return result::kArchiveNotUsable;
      body->blocks = {printGrossTotals(&record)};
      return result::kOk;
    }
    case 5:
    case 6: {
      uint32_t first = 0, last = 0;
      ShiftFilter filter;
      std::string line;
      int code = type == 5 ? preparePeriod(parameters, &first, &last, &filter, &line)
                           : prepareShiftRange(parameters, &first, &last, &filter, &line);
      if (code != result::kOk) return code;
      GrossTotals sum;
      // The document range alone does not decide what is summed: its ends can lie just outside the
      // period, and it holds receipts and withdrawals too. The filter picks the closing documents
      // that count, and if it accepts none the code returned here ends the report unprinted.
      code = sumClosedShifts(first, last, filter, &sum);
      if (code != result::kOk) return code;
      // "ОТЧЕТ ЗА ПЕРИОД", "ОТЧЕТ ПО ДИАПАЗОНУ СМЕН"
      body->title = type == 5 ? "\x8E\x92\x97\x85\x92 \x87\x80 \x8F\x85\x90\x88\x8E\x84"
                              : "\x8E\x92\x97\x85\x92 \x8F\x8E \x84\x88\x80\x8F\x80\x87\x8E\x8D\x93 \x91\x8C\x85\x8D";
      body->lines = {line};
      body->blocks = {printGrossTotals(&sum)};
      return result::kOk;
    }
  }
  // report() lets through only types 1 to 6, each handled above, so this answers only for a type
  // added there and not here.
  return result::kWrongDocumentKind;
}

// Title and lines go into *body before the counters are read, so after a failure it is partly
// filled. runReport drops it then and prints nothing.
int ReportsWorker::shiftReport(bool withSections, ReportBody* body) {
  FrStatus::Status& status = device_.status;
  body->title = kXReportTitle;
  body->lines = {kShiftLine + std::to_string(status.shiftNumber()), kOpenedLine + reportTime(status.openTime())};
  // Reached with a closed shift only by type 4, as type 1 has been refused by then.
  if (!status.testFlags(FrStatus::shiftOpen)) body->lines.push_back(kClosedLine + reportTime(status.closeTime()));
  ShiftCounters record;
  if (!archive_->readCounters(CounterRecord::kShift, &record)) return result::kArchiveNotUsable;
  body->blocks = {printShiftCounters(true, &record, &regData())};
  if (!withSections) return result::kOk;
  SectionTotals sections;
  if (!archive_->readSectionTotals(&sections, kOperationTypeCount)) return result::kArchiveNotUsable;
  body->blocks.push_back(printSectionTotals(&sections, kOperationTypeCount, device_.tables.sections()));
  return result::kOk;
}

int ReportsWorker::printReport(const ReportBody& body) {
  // A failure on the header, the first piece, ends the report before anything else is sent.
  int code = send(printRegHeader(regData()));
  if (code != result::kOk) return code;
  // What the title and the lines give is not looked at: the counter blocks
  // that follow ask the printer again.
  if (!body.title.empty()) send(titleLine(body.title));
  for (const std::string& line : body.lines) send(plainLine(line));
  for (const Bytes& block : body.blocks) {
    code = send(block);
    if (code != result::kOk) return code;
  }
  send(printRegFooter(regData(), false));
  // The report's status is that of this last send, which also cuts the paper.
  return send(closingLine());
}

// *out is written only after the sign has verified, so on failure the caller's pointer keeps what
// it held.
int ReportsWorker::readVerified(uint32_t n, std::shared_ptr<BaseWorkDocument>* out) {
  std::shared_ptr<BaseWorkDocument> document;
  const int code = archive_->readDocument(n, &document);
  if (code != result::kOk) return code;
  // The archive's check words find a damaged card; the sign, made with the
  // key only this device holds, is what the register vouched for.
  if (!document->verifySign(device_.identity.getDeviceId(), document->modelData().factoryNumber())) {
    device_.board.diagnostic("readDocument " + std::to_string(n) + " SIGN CHECK FAILED");
    return result::kArchiveNotUsable;
  }
  *out = std::move(document);
  return result::kOk;
}
