#include "apps/frserve/service.h"

#include <signal.h>

#include <cstdio>

#include "apps/frhost/describe.h"
#include "apps/frhost/fields_json.h"
#include "apps/frserve/refusal_reason.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/counter_records.h"
#include "client/value_text.h"

namespace {

// The ENQ after a restart asks for an answer the register sent before it;
// it comes at once or not at all.
constexpr int kRecoverTimeoutMs = 2000;

CloseKind closeKindOf(const std::string& endpoint) {
  if (endpoint == "/api/receipts") return CloseKind::kReceipt;
  if (endpoint == "/api/shift/open" || endpoint == "/api/shift/close") return CloseKind::kShift;
  if (endpoint == "/api/cash/in" || endpoint == "/api/cash/out") return CloseKind::kCash;
  return CloseKind::kPlain;
}

Reply noCredentials() {
  return {503, {{"error", "frserve was started without a cashier and password: --cashier N and --password-file "
                          "FILE or FRSERVE_PASSWORD"}}};
}

Reply notFound(const std::string& method, const std::string& path) {
  return {404, {{"error", "no such endpoint: " + method + " " + path}}};
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Service::Service(HostClient* line, Journal* journal, const ServiceOptions& options)
    : line_(line), journal_(journal), options_(options) {}

bool Service::ask(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure) {
  if (unsettled_ && !settling_ && !settle(false, failure)) return false;
  if (line_->exchange(request.command, request.data, answer, options_.timeoutMs) == Outcome::kAnswered) return true;
  *failure = noAnswerReply(step);
  unsettled_ = true;
  return false;
}

bool Service::call(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure) {
  if (!ask(step, request, answer, failure)) return false;
  if (answer->status == result::kOk) return true;
  Json extra = {{"step", step}};
  uint16_t missing = 0;
  if (answer->status == result::kRequiredDataMissing && decodeMissingTag(answer->data, &missing)) {
    extra["missing"] = storageTagText(missing);
  }
  *failure = refusalReply(answer->status, extra);
  addRefusalReason(explainRefusal(request, answer->status, askOn(*line_, options_.timeoutMs)), failure);
  return false;
}

void Service::cancelDocument() {
  hostframe::Answer answer;
  Reply ignored;
  ask("cancel", cancelDocumentRequest(), &answer, &ignored);
}

bool Service::settleEntry(const JournalEntry& entry, const FullStatus& status, Reply* failure) {
  if (status.lastDocument == entry.lastDocumentBefore) {
    // Not stored: whatever of it is in progress goes, and a retry makes it
    // afresh.
    if (status.documentInProgress != 0) cancelDocument();
    if (!journal_->forget(entry.id)) {
      *failure = {500, {{"error", "the journal cannot be written"}}};
      return false;
    }
    return true;
  }
  // Stored, but its answer was lost with the process: what the register's
  // state tells of it is the answer from now on.
  Fields fields = {numberField("document number", status.lastDocument),
                   timeField("time", status.lastDocumentTime),
                   yesNoField("answer lost", true)};
  if (!journal_->record(entry.id, 200, fieldsJson(fields).dump())) {
    *failure = {500, {{"error", "the journal cannot be written"}}};
    return false;
  }
  return true;
}

bool Service::settle(bool atStart, Reply* failure) {
  settling_ = true;
  const bool settled = settleRows(atStart, failure);
  settling_ = false;
  if (settled) unsettled_ = false;
  return settled;
}

bool Service::settleRows(bool atStart, Reply* failure) {
  std::vector<JournalEntry> rows = journal_ ? journal_->unanswered() : std::vector<JournalEntry>{};
  if (atStart && rows.empty()) return true;
  if (atStart && rows.back().finishTransaction != 0) {
    // Only the last request can have been in flight; its answer is still
    // the register's last one when nothing was sent since.
    const JournalEntry& last = rows.back();
    hostframe::Answer answer;
    Fields fields;
    if (line_->recover(last.finishTransaction, &answer, kRecoverTimeoutMs) == Outcome::kAnswered &&
        answer.id == last.finishTransaction && answer.status == result::kOk &&
        closeFields(closeKindOf(last.endpoint), answer.data, &fields)) {
      if (!journal_->record(last.id, 200, fieldsJson(fields).dump())) {
        *failure = {500, {{"error", "the journal cannot be written"}}};
        return false;
      }
      rows.pop_back();
    }
  }
  hostframe::Answer answer;
  FullStatus status;
  if (!ask("full status", fullStatusRequest(), &answer, failure)) return false;
  if (answer.status != result::kOk || !decodeFullStatus(answer.data, &status)) {
    *failure = refusalReply(answer.status, {{"step", "full status"}});
    return false;
  }
  for (const JournalEntry& row : rows) {
    if (!settleEntry(row, status, failure)) return false;
  }
  // A document left in progress by a request without an id.
  if (rows.empty() && status.documentInProgress != 0) cancelDocument();
  return true;
}

bool Service::settleAtStart(std::string* report) {
  Reply failure;
  if (settle(true, &failure)) return true;
  *report = failure.body.dump();
  return false;
}

Reply Service::makeDocument(const DocumentOrder& order, const std::string& journalId) {
  hostframe::Answer answer;
  Reply failure;
  if (!call("begin", order.begin, &answer, &failure)) return failure;
  for (size_t i = 0; i < order.items.size(); ++i) {
    if (!call(order.itemName + " " + std::to_string(i + 1), order.items[i], &answer, &failure)) {
      if (failure.status == 409) {
        failure.body[order.itemName] = i + 1;
        cancelDocument();
      }
      return failure;
    }
  }
  // The finish's transaction id is in the journal before the finish goes
  // out, so that its answer can be asked for again after a crash.
  const uint32_t transaction = freshRequestId();
  if (!journalId.empty() && !journal_->setFinishTransaction(journalId, transaction)) {
    cancelDocument();
    return {500, {{"error", "the journal cannot be written"}}};
  }
  const Outcome outcome = line_->exchangeWithId(order.finish.command, transaction, order.finish.data, &answer,
                                                options_.timeoutMs);
  if (outcome != Outcome::kAnswered) {
    unsettled_ = true;
    return noAnswerReply("finish");
  }
  if (answer.status != result::kOk) {
    failure = refusalReply(answer.status, {{"step", "finish"}});
    uint16_t missing = 0;
    if (answer.status == result::kRequiredDataMissing && decodeMissingTag(answer.data, &missing)) {
      failure.body["missing"] = storageTagText(missing);
    }
    addRefusalReason(explainRefusal(order.finish, answer.status, askOn(*line_, options_.timeoutMs)), &failure);
    cancelDocument();
    return failure;
  }
  Fields fields;
  if (!closeFields(order.close, answer.data, &fields)) {
    unsettled_ = true;
    return {502, {{"error", "the register's answer is not the finish's layout"}}};
  }
  return acceptedReply(fields);
}

Reply Service::documentRequest(const std::string& endpoint, const Json& body, const DocumentOrder& order) {
  if (order.id.empty()) return makeDocument(order, "");
  if (!journal_) return badInputReply("requests with an \"id\" need a journal: start frserve with --journal FILE");
  const std::string request = body.dump();
  JournalEntry entry;
  bool found = journal_->find(order.id, &entry);
  if (found && (entry.endpoint != endpoint || entry.request != request)) {
    return badInputReply("the id \"" + order.id + "\" was given to another request");
  }
  Reply failure;
  if (found && !entry.answered) {
    // Its outcome is not known yet (the register fell silent under it):
    // the register's state tells it before anything is sent again.
    unsettled_ = true;
    if (!settle(false, &failure)) return failure;
    found = journal_->find(order.id, &entry);
  }
  if (found) return {entry.status, Json::parse(entry.answer, nullptr, false)};
  hostframe::Answer answer;
  FullStatus status;
  if (!call("full status", fullStatusRequest(), &answer, &failure)) return failure;
  if (!decodeFullStatus(answer.data, &status)) return {502, {{"error", "the full status is not its layout"}}};
  entry = JournalEntry{order.id, endpoint, request, status.lastDocument, 0, false, 0, ""};
  if (!journal_->start(entry)) return {500, {{"error", "the journal cannot be written"}}};
  Reply reply = makeDocument(order, order.id);
  if (reply.status == 504 || reply.status == 500 || reply.status == 502) return reply;  // settled later
  if (options_.dieBeforeRecord) raise(SIGKILL);
  // A refused document was not made (and what began of it is cancelled):
  // the id stays free for the same document once the cause is mended.
  const bool kept = reply.status == 409 ? journal_->forget(order.id)
                                        : journal_->record(order.id, reply.status, reply.body.dump());
  if (!kept) {
    std::fprintf(stderr, "frserve: the answer to id %s could not be recorded\n", order.id.c_str());
  }
  return reply;
}

Reply Service::printed(const std::string& step, const Request& request) {
  hostframe::Answer answer;
  Reply failure;
  if (!call(step, request, &answer, &failure)) return failure;
  return acceptedReply({});
}

Reply Service::status() {
  hostframe::Answer answer;
  Reply failure;
  ShortStatus brief;
  FullStatus full;
  if (!call("status", shortStatusRequest(), &answer, &failure)) return failure;
  if (!decodeShortStatus(answer.data, &brief)) return {502, {{"error", "the status is not its layout"}}};
  if (!call("full status", fullStatusRequest(), &answer, &failure)) return failure;
  if (!decodeFullStatus(answer.data, &full)) return {502, {{"error", "the full status is not its layout"}}};
  return {200, {{"short", fieldsJson(shortStatusFields(brief))}, {"full", fieldsJson(fullStatusFields(full))}}};
}

Reply Service::identity() {
  hostframe::Answer answer;
  Reply failure;
  ModelInfo model;
  if (!call("model data", modelDataRequest(), &answer, &failure)) return failure;
  if (!decodeModelData(answer.data, &model)) return {502, {{"error", "the model data is not its layout"}}};
  Fields fields = modelFields(model);
  DeviceVersion version;
  if (!call("device version", deviceVersionRequest(), &answer, &failure)) return failure;
  if (!decodeDeviceVersion(answer.data, &version)) return {502, {{"error", "the device version is not its layout"}}};
  for (const Field& f : deviceVersionFields(version)) fields.push_back(f);
  // A register that holds no registration answers 38 for every value.
  bool registered = true;
  Fields registration;
  for (uint16_t storageTag : registrationTags()) {
    const std::string step = "registration value " + std::to_string(storageTag);
    if (!ask(step, registrationValueRequest(storageTag), &answer, &failure)) return failure;
    if (answer.status == result::kNoRegData) {
      registered = false;
      break;
    }
    RegistrationValue value;
    if (answer.status != result::kOk) return refusalReply(answer.status, {{"step", step}});
    if (!decodeRegistrationValue(answer.data, &value)) return {502, {{"error", step + " is not its layout"}}};
    for (const Field& f : registrationValueFields(value)) registration.push_back(f);
  }
  fields.push_back(yesNoField("registered", registered));
  if (registered) fields.push_back(groupField("registration", registration));
  return acceptedReply(fields);
}

Reply Service::counters(const std::string& which) {
  hostframe::Answer answer;
  Reply failure;
  const Request request = which == "shift"          ? shiftCountersRequest()
                          : which == "registration" ? registrationCountersRequest()
                          : which == "gross"        ? grossTotalsRequest()
                                                    : sectionTotalsRequest();
  if (!call(which + " counters", request, &answer, &failure)) return failure;
  Fields fields;
  bool decoded = false;
  if (which == "shift" || which == "registration") {
    ShiftCounters c;
    decoded = decodeShiftCounters(answer.data, &c);
    if (decoded) fields = shiftCountersFields(c, which == "registration");
  } else if (which == "gross") {
    GrossTotals g;
    decoded = decodeGrossTotals(answer.data, &g);
    if (decoded) fields = grossTotalsFields(g);
  } else {
    SectionTotals s;
    decoded = decodeSectionTotals(answer.data, &s);
    if (decoded) fields = sectionTotalsFields(s);
  }
  if (!decoded) return {502, {{"error", "the counter record is not its layout"}}};
  return acceptedReply(fields);
}

Reply Service::post(const std::string& path, const Json& body) {
  if (!options_.haveCredentials) return noCredentials();
  const Credentials& who = options_.who;
  DocumentOrder order;
  std::string error;
  auto document = [&](bool parsed) {
    return parsed ? documentRequest(path, body, order) : badInputReply(error);
  };
  if (path == "/api/receipts") return document(parseReceiptOrder(body, who, &order, &error));
  if (path == "/api/fiscalization") return document(parseFiscalizationOrder(body, who, &order, &error));
  if (path == "/api/shift/open") return document(parseShiftOrder(body, who, true, &order, &error));
  if (path == "/api/shift/close") return document(parseShiftOrder(body, who, false, &order, &error));
  if (path == "/api/cash/in") return document(parseCashOrder(body, who, true, &order, &error));
  if (path == "/api/cash/out") return document(parseCashOrder(body, who, false, &order, &error));
  static const std::pair<const char*, ReportType> kReports[] = {{"/api/reports/x", ReportType::kX},
                                                                {"/api/reports/since-registration",
                                                                 ReportType::kSinceRegistration},
                                                                {"/api/reports/gross", ReportType::kGross},
                                                                {"/api/reports/departments", ReportType::kDepartments}};
  for (const auto& [reportPath, type] : kReports) {
    if (path == reportPath) return printed("report", reportRequest(who, type));
  }
  if (path == "/api/reports/period") {
    uint32_t from = 0, to = 0;
    if (!parsePeriod(body, &from, &to, &error)) return badInputReply(error);
    return printed("report", periodReportRequest(who, from, to));
  }
  if (path == "/api/reports/shifts") {
    uint16_t first = 0, last = 0;
    if (!parseShiftRange(body, &first, &last, &error)) return badInputReply(error);
    return printed("report", shiftsReportRequest(who, first, last));
  }
  if (path == "/api/tape") {
    uint32_t from = 0;
    if (!parseTapeStart(body, &from, &error)) return badInputReply(error);
    hostframe::Answer answer;
    Reply failure;
    if (!ask("tape", controlTapeRequest(who, from), &answer, &failure)) return failure;
    if (answer.status == result::kOk) return acceptedReply({});
    // A tape stopped part way says which document it listed last, so that
    // it can go on from the next one.
    Json extra = {{"step", "tape"}};
    uint32_t lastListed = 0;
    if (decodeLastListedDocument(answer.data, &lastListed)) extra["last_listed_document"] = lastListed;
    return refusalReply(answer.status, extra);
  }
  if (startsWith(path, "/api/copies/")) {
    uint32_t number = 0;
    if (!parseDocumentNumber(path.substr(std::string("/api/copies/").size()), &number)) {
      return badInputReply("\"" + path.substr(12) + "\" is not a document number");
    }
    return printed("copy", documentCopyRequest(who, number));
  }
  return notFound("POST", path);
}

Reply Service::handle(const std::string& method, const std::string& path, const std::string& body) {
  Json parsed;
  std::string error;
  if (method == "POST" && !parseBody(body, &parsed, &error)) return badInputReply(error);
  const bool known = method == "GET" ? (path == "/api/status" || path == "/api/identity" ||
                                        startsWith(path, "/api/counters/"))
                                     : method == "POST" && startsWith(path, "/api/");
  if (!known) return notFound(method, path);
  if (method == "GET" && startsWith(path, "/api/counters/")) {
    const std::string which = path.substr(std::string("/api/counters/").size());
    if (which != "shift" && which != "registration" && which != "gross" && which != "sections") {
      return notFound(method, path);
    }
  }
  if (method == "GET") {
    if (path == "/api/status") return status();
    if (path == "/api/identity") return identity();
    return counters(path.substr(std::string("/api/counters/").size()));
  }
  return post(path, parsed);
}
