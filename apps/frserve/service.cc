/*
 * Carries out one HTTP request at a time as a series of exchanges with the register and gives back
 * a status and a JSON body. handle() checks the path, size and shape of a request, lets heldBack()
 * stop a POST while an earlier outcome still waits for the journal, and passes the rest on by
 * path. Exchanges go through ask(), or call() when a refusal ends the request; a document's finish
 * and the ENQ use the line directly, because their transaction id matters. An exchange without an
 * answer sets unsettled_, and the next ask() then runs settle() before it sends anything. For
 * documents with an id, documentRequest() wraps makeDocument() in journal writes whose order lets
 * a later settle() tell what became of them.
 */
#include "apps/frserve/service.h"

#include <signal.h>

#include <cstdio>
#include <iterator>

#include "apps/frhost/describe.h"
#include "apps/frhost/fields_json.h"
#include "apps/frserve/refusal_reason.h"
#include "apps/frserve/schema.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/counter_records.h"
#include "client/value_text.h"

namespace {

// The ENQ after a restart asks for an answer the register sent before it;
// it comes at once or not at all.
constexpr int kRecoverTimeoutMs = 2000;

// A journal row holds the endpoint but not the close kind, so settleByEnq() works it out again
// here to read a recovered finish. An endpoint not listed, such as /api/fiscalization, is read as
// kPlain. The kind must agree with the one the order carried when the document was made.
CloseKind closeKindOf(const std::string& endpoint) {
  if (endpoint == "/api/receipts") return CloseKind::kReceipt;
  if (endpoint == "/api/shift/open" || endpoint == "/api/shift/close") return CloseKind::kShift;
  if (endpoint == "/api/cash/in" || endpoint == "/api/cash/out") return CloseKind::kCash;
  return CloseKind::kPlain;
}

Reply notFound(const std::string& method, const std::string& path) {
  return {404, {{"error", "no such endpoint: " + method + " " + path}}};
}

// rfind with position 0 can match only at the very start, so the text is not searched further.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Service::Service(HostClient* line, Journal* journal, const ServiceOptions& options)
    : line_(line), journal_(journal), options_(options) {}

void Service::lineWentDown() {
  // The flag keeps the message to one per outage. Only a successful reopen in lineReady() clears
  // it.
  if (lineDown_) return;
  lineDown_ = true;
  std::fprintf(stderr, "frserve: the line %s is down; it is opened again at the next request\n",
               options_.linePath.c_str());
}

bool Service::lineReady(Reply* failure) {
  if (!line_->hungUp()) return true;
  lineWentDown();
  // The line is looked at again after the reopen, since it may open and be hung up already. Only a
  // line that passes both counts as back.
  if (line_->reopen() && !line_->hungUp()) {
    lineDown_ = false;
    std::fprintf(stderr, "frserve: the line %s is open again\n", options_.linePath.c_str());
    return true;
  }
  *failure = {503, {{"error", "the register's line is down: nothing was sent"}, {"line_up", false}}};
  return false;
}

bool Service::ask(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure) {
  if (!lineReady(failure)) return false;
  // settle() sends its own requests through ask(), so settling_ must let those pass or the two
  // would call each other without end. When settling fails, the caller's request is not sent and
  // *failure says why.
  if (unsettled_ && !settling_ && !settle(false, failure)) return false;
  const Outcome outcome = line_->exchange(request.command, request.data, answer, options_.timeoutMs);
  if (outcome == Outcome::kAnswered) return true;
  *failure = noAnswerReply(step);
  if (outcome == Outcome::kLineClosed) {
    lineWentDown();
    failure->body["line_up"] = false;
  }
  // Set for any request without an answer, even one that only reads: from here the register's
  // state is unknown until settle() has looked at it.
  unsettled_ = true;
  return false;
}

bool Service::call(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure) {
  if (!ask(step, request, answer, failure)) return false;
  if (answer->status == result::kOk) return true;
  Json extra = {{"step", step}};
  uint16_t missing = 0;
  // The answer's data is read as a tag only for this one status. For other refusals, or when the
  // tag cannot be decoded, the reply has no "missing" member.
  if (answer->status == result::kRequiredDataMissing && decodeMissingTag(answer->data, &missing)) {
    extra["missing"] = storageTagText(missing);
  }
  *failure = refusalReply(answer->status, extra);
  addRefusalReason(explainRefusal(request, answer->status, askOn(*line_, options_.timeoutMs)), failure);
  return false;
}

// The outcome is not reported: callers already have the reply they will give. When makeDocument()
// calls this and no answer comes, ask() leaves unsettled_ set, and the settling before the next
// request cancels whatever is still in progress.
void Service::cancelDocument() {
  hostframe::Answer answer;
  Reply ignored;
  ask("cancel", cancelDocumentRequest(), &answer, &ignored);
}

namespace {

Reply journalFault() { return {500, {{"error", "the journal cannot be written"}}}; }

}  // namespace

// Parsing into plain nlohmann::json sorts the members by name, so {"b":1,"a":2} and {"a":2,"b":1}
// give the same text. The body must be an object, because erase by name throws on other types; a
// name that is absent is passed over. Only members at the top level are taken out.
std::string canonicalRequest(const Json& body) {
  nlohmann::json request = nlohmann::json::parse(body.dump());
  request.erase("password");
  request.erase("wait");
  return request.dump();
}

// The entry has 0 for both the last document and the finish's transaction, as no document came of
// it. A failed write is only logged: the client still gets the register's refusal.
void Service::keepRefusal(const std::string& id, const std::string& endpoint, const std::string& request,
                          const Reply& reply) {
  if (reply.status != 409) return;
  if (!journal_->refuse(JournalEntry{id, endpoint, request, 0, 0, true, reply.status, reply.body.dump()})) {
    std::fprintf(stderr, "frserve: the refusal of id %s could not be kept in the journal\n", id.c_str());
  }
}

// Say the row began with last document 41. If the register now says 41, the row is dropped; if 42,
// document 42 is recorded as its answer; if 44, the row is answered with a 500 that speaks of 3
// documents and points to the tape from document 42. Nothing is sent here, only the journal is
// written.
bool Service::settleEntry(const JournalEntry& entry, const FullStatus& status, Reply* failure) {
  if (entry.finishTransaction == 0 || status.lastDocument == entry.lastDocumentBefore) {
    // Not stored (its finish never went out, or the register did not take
    // it): a retry makes it afresh.
    if (!journal_->forget(entry.id)) {
      *failure = journalFault();
      return false;
    }
    return true;
  }
  Reply answer;
  if (status.lastDocument == entry.lastDocumentBefore + 1) {
    // Nothing else was sent since it began: the one document stored since
    // is its own, whose answer was lost. The register's state tells what
    // it can of it.
    Fields fields = {numberField("document number", status.lastDocument),
                     timeField("time", status.lastDocumentTime), yesNoField("answer lost", true)};
    answer = acceptedReply(fields);
  } else {
    // Documents were made behind frserve's back (another program on the
    // line): which of them, if any, is this request's cannot be told.
    answer = {500,
              {{"error", "whether this request made a document cannot be told: the register made " +
                             std::to_string(status.lastDocument - entry.lastDocumentBefore) +
                             " documents since it began; see the control tape from document " +
                             std::to_string(entry.lastDocumentBefore + 1)},
               {"outcome_unknown", true}}};
  }
  // The 500 is recorded just like the accepted reply, so the row counts as answered and a retry of
  // the id gets this reply instead of making a second document.
  if (!journal_->record(entry.id, answer.status, answer.body.dump())) {
    *failure = journalFault();
    return false;
  }
  return true;
}

// A result of true with *recorded false is no error: it means the ENQ proved nothing and the row
// is left to settleEntry(). An answer with another id belongs to some other request, and one that
// is not kOk or cannot be read holds no fields to keep.
bool Service::settleByEnq(const JournalEntry& entry, bool* recorded, Reply* failure) {
  *recorded = false;
  hostframe::Answer answer;
  Fields fields;
  if (line_->recover(entry.finishTransaction, &answer, kRecoverTimeoutMs) != Outcome::kAnswered ||
      answer.id != entry.finishTransaction || answer.status != result::kOk ||
      !closeFields(closeKindOf(entry.endpoint), answer.data, &fields)) {
    return true;
  }
  if (!journal_->record(entry.id, 200, fieldsJson(fields).dump())) {
    *failure = journalFault();
    return false;
  }
  *recorded = true;
  return true;
}

bool Service::settle(bool atStart, Reply* failure) {
  settling_ = true;
  const bool settled = settleRows(atStart, failure);
  settling_ = false;
  // After a failure unsettled_ keeps its value, so a settling that was due is tried again at the
  // next request.
  if (settled) unsettled_ = false;
  return settled;
}

bool Service::settleRows(bool atStart, Reply* failure) {
  std::vector<JournalEntry> rows;
  // Without a journal there are no rows, but outside start the register is still asked for its
  // state, so that a document left open by a request without an id is cancelled.
  if (journal_ && !journal_->unanswered(&rows)) {
    *failure = journalFault();
    return false;
  }
  // At start with nothing unanswered, nothing is sent, so the service can start while the line is
  // down.
  if (atStart && rows.empty()) return true;
  if (!lineReady(failure)) return false;
  // Only the last finish sent can have been in flight; its answer is still
  // the register's last one when nothing was sent since.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // Rows with transaction 0 had no finish to ask for. With transactions 7, 9 and 0 in row order,
    // the walk from the end skips 0, asks for 9 and stops; the row with 7 is left to
    // settleEntry().
    if (row->finishTransaction == 0) continue;
    bool recorded = false;
    if (!settleByEnq(*row, &recorded, failure)) return false;
    // A reverse iterator's base() is one place further on, so the base of the next one is the
    // element row stands for. The erase makes row invalid, which is why the loop must end right
    // after it.
    if (recorded) rows.erase(std::next(row).base());
    break;
  }
  // The full status may be asked for only after the ENQ, since its own answer would take the place
  // of the finish's as the register's last one.
  hostframe::Answer answer;
  FullStatus status;
  if (!ask("full status", fullStatusRequest(), &answer, failure)) return false;
  if (answer.status != result::kOk || !decodeFullStatus(answer.data, &status)) {
    *failure = refusalReply(answer.status, {{"step", "full status"}});
    return false;
  }
  // One status serves for all the remaining rows. If a journal write fails midway, the rows before
  // it are already dropped or answered, and the next settling goes on with the rest.
  for (const JournalEntry& row : rows) {
    if (!settleEntry(row, status, failure)) return false;
  }
  // What is left in progress belongs to a request that did not finish.
  if (status.documentInProgress != 0) cancelDocument();
  return true;
}

bool Service::settleAtStart(std::string* report) {
  Reply failure;
  if (settle(true, &failure)) return true;
  *report = failure.body.dump();
  return false;
}

bool Service::flushUnrecorded() {
  // An entry leaves the list only after its write succeeded. A failing one therefore stays in
  // front, where heldBack() finds its id for the message, and u must not be used after the erase.
  while (!unrecorded_.empty()) {
    const Unrecorded& u = unrecorded_.front();
    if (!(u.forget ? journal_->forget(u.id) : journal_->record(u.id, u.reply.status, u.reply.body.dump()))) {
      return false;
    }
    unrecorded_.erase(unrecorded_.begin());
  }
  return true;
}

bool Service::heldBack(const std::string& endpoint, const Json& body, Reply* reply) {
  if (unrecorded_.empty()) return false;
  const auto id = body.find("id");
  // The waiting outcomes are searched before any write is tried, so a retry gets its answer even
  // while the journal keeps failing.
  if (id != body.end() && id->is_string()) {
    for (const Unrecorded& u : unrecorded_) {
      // A waiting drop is passed over: its document was refused, so a retry has to be carried out
      // again, which it may be once the old row is gone from the journal.
      if (u.forget || u.id != id->get<std::string>()) continue;
      *reply = u.endpoint == endpoint && u.request == canonicalRequest(body)
                   ? u.reply
                   : badInputReply("the id \"" + u.id + "\" was given to another request");
      return true;
    }
  }
  if (flushUnrecorded()) return false;
  *reply = {503,
            {{"error", "the journal cannot be written: the outcome of id \"" + unrecorded_.front().id +
                           "\" waits for it, and nothing else is sent to the register until it is in"}}};
  return true;
}

Reply Service::makeDocument(const DocumentOrder& order, const std::string& journalId, FinishStage* stage) {
  *stage = FinishStage::kNotRecorded;
  hostframe::Answer answer;
  Reply failure;
  if (!call("begin", order.begin, &answer, &failure)) return failure;
  for (size_t i = 0; i < order.items.size(); ++i) {
    // Steps count from 1: a refusal of items[0] names step 1, and the reply's member called
    // itemName holds 1 as well.
    if (!call(order.itemName + " " + std::to_string(i + 1), order.items[i], &answer, &failure)) {
      // After a refusal the register is answering, so the document can be cancelled at once. When
      // no answer came, ask() has set unsettled_ and the cancel is left to settling.
      if (failure.status == 409) {
        failure.body[order.itemName] = i + 1;
        cancelDocument();
      }
      return failure;
    }
  }
  // The finish's transaction id is in the journal before the finish goes
  // out, so that its answer can be asked for again after a crash; a
  // journal that cannot take it gets no finish.
  const uint32_t transaction = freshRequestId();
  if (!journalId.empty() && !journal_->setFinishTransaction(journalId, transaction)) {
    cancelDocument();
    return {500, {{"error", "the journal cannot be written: the document was cancelled, nothing was made"}}};
  }
  *stage = FinishStage::kRecorded;
  Reply lineDown;
  // The finish does not go through ask(), so the line is checked here. The stage is still
  // kRecorded on this way out, which tells documentRequest() that the finish was not sent and the
  // row can be dropped.
  if (!lineReady(&lineDown)) {
    unsettled_ = true;  // what began of it is cancelled once the line is back
    return lineDown;
  }
  *stage = FinishStage::kSent;
  // The id must be the one just journalled, or a later ENQ answer could not be matched to the row.
  // The stage is kSent before the exchange, because from then on the register may have stored the
  // document even if no answer comes.
  const Outcome outcome = line_->exchangeWithId(order.finish.command, transaction, order.finish.data, &answer,
                                                options_.timeoutMs);
  if (outcome != Outcome::kAnswered) {
    unsettled_ = true;
    failure = noAnswerReply("finish");
    if (outcome == Outcome::kLineClosed) {
      lineWentDown();
      failure.body["line_up"] = false;
    }
    return failure;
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
  // The register accepted the finish, so the document may well exist. The 502 makes
  // documentRequest() leave the row unanswered, and unsettled_ has it settled before the next
  // request.
  if (!closeFields(order.close, answer.data, &fields)) {
    unsettled_ = true;
    return {502, {{"error", "the register's answer is not the finish's layout"}}};
  }
  return acceptedReply(fields);
}

Reply Service::documentRequest(const std::string& endpoint, const Json& body, const DocumentOrder& order) {
  FinishStage stage = FinishStage::kNotRecorded;
  // Without an id nothing is journalled, and the same request sent twice makes two documents.
  if (order.id.empty()) return makeDocument(order, "", &stage);
  if (!journal_) return badInputReply("requests with an \"id\" need a journal: start frserve with --journal FILE");
  const std::string request = canonicalRequest(body);
  JournalEntry entry;
  Journal::Lookup lookup = journal_->find(order.id, &entry);
  if (lookup == Journal::Lookup::kFailed) return journalFault();
  // Rows of earlier versions hold the body's text as it came.
  if (lookup == Journal::Lookup::kFound &&
      (entry.endpoint != endpoint || (entry.request != request && entry.request != body.dump()))) {
    return badInputReply("the id \"" + order.id + "\" was given to another request");
  }
  Reply failure;
  if (lookup == Journal::Lookup::kFound && !entry.answered) {
    // Its outcome is not known yet (the register fell silent under it, or
    // the journal could not take a step): settled before anything is sent.
    unsettled_ = true;
    if (!settle(false, &failure)) return failure;
    // Settling either answered the row or dropped it, so it is looked up again: a found row now
    // has an answer to repeat, and a dropped one lets the document be made afresh below.
    lookup = journal_->find(order.id, &entry);
    if (lookup == Journal::Lookup::kFailed) return journalFault();
  }
  // With exceptions turned off, a kept text that is not JSON gives a discarded value instead of
  // throwing.
  if (lookup == Journal::Lookup::kFound) return {entry.status, Json::parse(entry.answer, nullptr, false)};
  hostframe::Answer answer;
  FullStatus status;
  // This call settles anything still open first, so the last document read here already counts
  // earlier requests. It has to be read before the document begins, as settleEntry() measures
  // against it.
  if (!call("full status", fullStatusRequest(), &answer, &failure)) return failure;
  if (!decodeFullStatus(answer.data, &status)) return {502, {{"error", "the full status is not its layout"}}};
  entry = JournalEntry{order.id, endpoint, request, status.lastDocument, 0, false, 0, ""};
  // The row is written before the document's first request, so a crash at any later point leaves a
  // trace to settle. If it cannot be written, nothing is begun.
  if (!journal_->start(entry)) return journalFault();
  Reply reply = makeDocument(order, order.id, &stage);
  // Unknown outcomes are settled before the next request.
  if (reply.status == 504 || reply.status == 502) return reply;
  if (stage != FinishStage::kSent) {
    // Nothing was made. A row without its finish's transaction proves that
    // by itself; one with it must go before a later document could pass
    // for this one's.
    if (!journal_->forget(order.id) && stage == FinishStage::kRecorded) {
      unrecorded_.push_back({order.id, endpoint, request, true, reply});
    }
    keepRefusal(order.id, endpoint, request, reply);
    return reply;
  }
  if (options_.dieBeforeRecord) raise(SIGKILL);
  // A refused document was not made (and what began of it is cancelled):
  // the id stays free for the same document once the cause is mended.
  const bool refused = reply.status == 409;
  const bool kept = refused ? journal_->forget(order.id)
                            : journal_->record(order.id, reply.status, reply.body.dump());
  // The client gets the true outcome even though the journal did not take it; the list entry makes
  // later POSTs wait until it does.
  if (!kept) {
    std::fprintf(stderr, "frserve: the outcome of id %s waits for the journal\n", order.id.c_str());
    unrecorded_.push_back({order.id, endpoint, request, refused, reply});
  } else if (refused) {
    keepRefusal(order.id, endpoint, request, reply);
  }
  return reply;
}

// Used for reports and copies, whose answers carry no fields to return. They are not journalled,
// so a repeated request prints again.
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
  // Failures carry "line_up" too, read after the exchange: a refusal can come over a line that is
  // up, while a lost one shows false.
  auto withLine = [this](Reply reply) {
    reply.body["line_up"] = !line_->hungUp();
    return reply;
  };
  if (!call("status", shortStatusRequest(), &answer, &failure)) return withLine(failure);
  if (!decodeShortStatus(answer.data, &brief)) return withLine({502, {{"error", "the status is not its layout"}}});
  if (!call("full status", fullStatusRequest(), &answer, &failure)) return withLine(failure);
  if (!decodeFullStatus(answer.data, &full)) return withLine({502, {{"error", "the full status is not its layout"}}});
  return {200,
          {{"line_up", true}, {"short", fieldsJson(shortStatusFields(brief))}, {"full", fieldsJson(fullStatusFields(full))}}};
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
    // ask() is used instead of call(), which would turn kNoRegData into a refusal, while here it
    // is a valid finding that ends the loop. The values are gathered apart from the other fields,
    // so none of them appear when the register is not registered.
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

bool Service::shiftCounterFields(Fields* out, Reply* failure) {
  hostframe::Answer answer;
  ShiftCounters c;
  if (!call("shift counters", shiftCountersRequest(), &answer, failure)) return false;
  if (!decodeShiftCounters(answer.data, &c)) {
    *failure = {502, {{"error", "the counter record is not its layout"}}};
    return false;
  }
  *out = shiftCountersFields(c, false);
  return true;
}

Reply Service::counters(const std::string& which) {
  hostframe::Answer answer;
  Reply failure;
  // A name that is none of the first three falls through to the section totals. The branches that
  // decode below must follow the same choice, as each record has its own layout; shift and
  // registration share one.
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

Reply Service::post(const std::string& path, const std::string& segment, const Json& body) {
  // These two paths go on before operatorOf(), so their bodies need no operator.
  if (path == "/api/document/cancel" || path == "/api/print") return writeConfiguration(path, segment, body);
  Credentials who;
  Reply failure;
  if (!operatorOf(body, &who, &failure)) return failure;
  if (path.rfind("/api/tables/", 0) == 0 || path == "/api/factory-number" || path == "/api/clock" ||
      path == "/api/printer") {
    return writeConfiguration(path, segment, body);
  }
  DocumentOrder order;
  std::string error;
  // The parse call is the lambda's argument and so has finished before the body runs. That is why
  // order and error, held by reference, are filled by the time one of them is used.
  auto document = [&](bool parsed) {
    return parsed ? documentRequest(path, body, order) : badInputReply(error);
  };
  if (path == "/api/shift/close") {
    // The counters of the shift as it closes, read just before: frserve is
    // the line's one program, so nothing changes them in between. They are
    // part of the answer the journal keeps.
    if (!parseShiftOrder(body, who, false, &order, &error)) return badInputReply(error);
    Fields counters;
    if (!shiftCounterFields(&counters, &failure)) return failure;
    Reply reply = documentRequest(path, body, order);
    if (reply.status == 200 && !reply.body.contains("counters")) reply.body["counters"] = fieldsJson(counters);
    return reply;
  }
  if (path == "/api/reports/x") {
    const Reply printedReply = printed("report", reportRequest(who, ReportType::kX));
    if (printedReply.status != 200) return printedReply;
    Fields counters;
    if (!shiftCounterFields(&counters, &failure)) return failure;
    return acceptedReply(counters);
  }
  if (path == "/api/receipts") return document(parseReceiptOrder(body, who, &order, &error));
  if (path == "/api/fiscalization") return document(parseFiscalizationOrder(body, who, &order, &error));
  if (path == "/api/shift/open") return document(parseShiftOrder(body, who, true, &order, &error));
  if (path == "/api/cash/in") return document(parseCashOrder(body, who, true, &order, &error));
  if (path == "/api/cash/out") return document(parseCashOrder(body, who, false, &order, &error));
  static const std::pair<const char*, ReportType> kReports[] = {{"/api/reports/since-registration",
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
    // ask() leaves a refusal to the code below, which reads the last listed document from the
    // refusal's own data; call() would make its reply without it.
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
    if (!parseDocumentNumber(segment, &number)) return badInputReply("\"" + segment + "\" is not a document number");
    return printed("copy", documentCopyRequest(who, number));
  }
  // Reached by a path that findEndpoint() accepts for this method but that no branch above serves.
  return notFound("POST", path);
}

Reply Service::handle(const std::string& method, const std::string& path, const std::string& body) {
  std::string segment;
  const Endpoint* endpoint = findEndpoint(method, path, &segment);
  // These two are answered as unknown here even when findEndpoint() knows them. The lookup also
  // sets segment, the variable part of the path, which the handlers below use.
  if (!endpoint || path == "/api/registers" || startsWith(path, "/api/requests/")) return notFound(method, path);
  // Reads return before heldBack(), so they still work while an outcome waits for the journal.
  // Their ask() may settle first all the same.
  if (method == "GET") {
    if (path == "/api/status") return status();
    if (path == "/api/identity") return identity();
    // What follows the prefix is the name of the counters: "/api/counters/shift" gives "shift".
    if (startsWith(path, "/api/counters/")) return counters(path.substr(std::string("/api/counters/").size()));
    return readConfiguration(path, segment);
  }
  // The size is checked first, so an oversized body is never parsed.
  if (body.size() > kMaxBodyBytes) return {413, {{"error", "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes"}}};
  Json parsed;
  std::string error;
  if (!parseBody(body, &parsed, &error)) return badInputReply(error);
  ShapeFault fault;
  // The shape pointer is used without a check, so each endpoint that is not a GET must have a body
  // shape in its table entry.
  if (!matchesShape(parsed, *endpoint->body, &fault)) {
    Reply reply = badInputReply(fault.message);
    if (!fault.unknownMember.empty()) reply.body["member"] = fault.unknownMember;
    return reply;
  }
  Reply held;
  // This comes after the shape check, because it needs the parsed body to find the id, and before
  // post(), because nothing may reach the register ahead of a waiting outcome.
  if (heldBack(path, parsed, &held)) return held;
  return post(path, segment, parsed);
}
