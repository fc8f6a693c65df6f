// frserve's requests carried out on the host line: each HTTP request becomes
// the host requests the client library builds, and their answers the JSON
// the client library's decoders and frhost's fields give (the same code
// path as frhost). Document requests with an id go through the journal
// (apps/frserve/journal.h).
//
// After a request that got no answer part way through, and at start when
// the journal holds rows without an answer, its outcome is settled before
// anything else is sent. Frserve is the line's one program and sends
// nothing between a document's first request and its finish, nor after a
// finish whose outcome is unknown, so the proof is in the journal and the
// register: a row whose finish was never sent (transaction 0) made nothing;
// the register's ENQ answer with the finish's transaction id is the
// finish's own answer; otherwise a last document number one past the one
// recorded before the document began is this request's document, an
// unchanged one means it was not stored, and any other says nothing, so
// the row is answered that its outcome cannot be told (never with another
// document). A document not stored is cancelled if still in progress and
// its row dropped, so that a retry makes it once.
//
// A document the register refuses leaves its refusal in the journal (for
// its lookup), never a row: a retry of its id is carried out again.
//
// A journal write that fails after the register answered keeps the answer
// in memory: retries of that id get it, and no other POST is sent to the
// register until the journal takes it (503 meanwhile).
//
// The line: when it is found hung up (the register restarted, its line
// dropped) it is opened again before the next request, and standard error
// says once when it went down and once when it is back. /api/status tells
// whether it is up ("line_up").
//
// One thread at a time: frserve hands requests over one by one in arrival
// order (apps/frserve/register_queue.h).
#pragma once

#include <string>
#include <vector>

#include "apps/frserve/api.h"
#include "apps/frserve/journal.h"
#include "client/answers.h"
#include "client/host_client.h"

struct ServiceOptions {
  bool haveCredentials = false;
  Credentials who;
  int timeoutMs = 10000;
  // For the messages about the line.
  std::string linePath;
  // For the end-to-end test of a crash between the register's answer and
  // the journal's record only: the process kills itself there.
  bool dieBeforeRecord = false;
};

// The request as parsed, for telling a retry from another request and as
// the journal keeps it: members in any order are the same request, and so
// is one that waits for its answer and one that does not. The operator's
// password is never kept.
std::string canonicalRequest(const Json& body);

class Service {
 public:
  // `line` is open and outlives the service; `journal` may be null (then a
  // request with an id is refused).
  Service(HostClient* line, Journal* journal, const ServiceOptions& options);

  // Settles the journal's unanswered rows: first with ENQ for the answer to
  // the last finish sent (the register still holds it when nothing was sent
  // since), then from the register's state. True when all were settled.
  bool settleAtStart(std::string* report);

  // The request's method, path and body, which is at most kMaxBodyBytes.
  Reply handle(const std::string& method, const std::string& path, const std::string& body);

 private:
  // A journal write that waits for the journal to take it: the answer to a
  // document made (forget false) or the drop of a refused one's row.
  struct Unrecorded {
    std::string id, endpoint, request;
    bool forget = false;
    Reply reply;
  };

  // The line open and not hung up, reopened when needed; false with a 503
  // reply when it cannot be opened.
  bool lineReady(Reply* failure);
  void lineWentDown();
  // Writes what waits for the journal, oldest first; false at the first
  // write that fails.
  bool flushUnrecorded();
  // A POST while the journal holds back an answer: the answer itself for
  // its id, else nothing is sent until the journal takes it. False when
  // the request may go on.
  bool heldBack(const std::string& endpoint, const Json& body, Reply* reply);

  // Sends one request; false with a 504 reply when no answer came (then the
  // state must be settled before the next request).
  bool ask(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure);
  // ask() that also turns a refusal into a 409 reply.
  bool call(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure);
  bool settle(bool atStart, Reply* failure);
  bool settleRows(bool atStart, Reply* failure);
  bool settleEntry(const JournalEntry& entry, const FullStatus& status, Reply* failure);
  // The answer to the row's finish asked for with ENQ: *recorded when it
  // came and is now in the journal. False with a 500 reply when the journal
  // could not take it.
  bool settleByEnq(const JournalEntry& entry, bool* recorded, Reply* failure);
  void cancelDocument();
  // Keeps a register's refusal (409) of the id's document in the journal,
  // for its lookup; other replies are not refusals of the document.
  void keepRefusal(const std::string& id, const std::string& endpoint, const std::string& request,
                   const Reply& reply);

  Reply documentRequest(const std::string& endpoint, const Json& body, const DocumentOrder& order);
  // How far a document got: its finish's transaction not in the journal,
  // in it but the finish not sent, or sent (the register may have stored
  // the document).
  enum class FinishStage { kNotRecorded, kRecorded, kSent };
  Reply makeDocument(const DocumentOrder& order, const std::string& journalId, FinishStage* stage);
  Reply printed(const std::string& step, const Request& request);

  // The request's operator: the body's "cashier" and "password" when it
  // has them, else the service's own; false with a 400 or 401 reply.
  bool operatorOf(const Json& body, Credentials* who, Reply* failure);
  // The configuration and printer endpoints (register_endpoints.cc);
  // `segment` is a record number for the table paths.
  Reply readConfiguration(const std::string& path, const std::string& segment);
  Reply writeConfiguration(const std::string& path, const std::string& segment, const Json& body);
  Reply factoryNumber();
  // The current shift's counters as their fields; false with a reply.
  bool shiftCounterFields(Fields* out, Reply* failure);

  Reply status();
  Reply identity();
  Reply counters(const std::string& which);
  Reply post(const std::string& path, const std::string& segment, const Json& body);

  HostClient* line_;
  Journal* journal_;
  ServiceOptions options_;
  bool unsettled_ = false;
  bool settling_ = false;
  bool lineDown_ = false;
  std::vector<Unrecorded> unrecorded_;
};
