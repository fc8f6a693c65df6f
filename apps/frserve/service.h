// frserve's requests carried out on the host line: each HTTP request becomes
// the host requests the client library builds, and their answers the JSON
// the client library's decoders and frhost's fields give (the same code
// path as frhost). Document requests with an id go through the journal
// (apps/frserve/journal.h).
//
// After a request that got no answer part way through, and at start when
// the journal holds rows without an answer, the register's state is read
// before anything else is sent: a document the register stored (its last
// document number passed the one recorded before it began) keeps its row,
// now with what the register tells of it; one it did not store is cancelled
// if still in progress and its row dropped, so that a retry makes it once.
//
// One thread at a time: frserve's HTTP server hands requests over one by one
// in arrival order.
#pragma once

#include <string>

#include "apps/frserve/api.h"
#include "apps/frserve/journal.h"
#include "client/answers.h"
#include "client/host_client.h"

struct ServiceOptions {
  bool haveCredentials = false;
  Credentials who;
  int timeoutMs = 10000;
  // For the end-to-end test of a crash between the register's answer and
  // the journal's record only: the process kills itself there.
  bool dieBeforeRecord = false;
};

class Service {
 public:
  // `line` is open and outlives the service; `journal` may be null (then a
  // request with an id is refused).
  Service(HostClient* line, Journal* journal, const ServiceOptions& options);

  // Settles the journal's unanswered rows: first with ENQ for the answer to
  // the last finish sent (the register still holds it when nothing was sent
  // since), then from the register's state. True when all were settled.
  bool settleAtStart(std::string* report);

  Reply handle(const std::string& method, const std::string& path, const std::string& body);

 private:
  // Sends one request; false with a 504 reply when no answer came (then the
  // state must be settled before the next request).
  bool ask(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure);
  // ask() that also turns a refusal into a 409 reply.
  bool call(const std::string& step, const Request& request, hostframe::Answer* answer, Reply* failure);
  bool settle(bool atStart, Reply* failure);
  bool settleRows(bool atStart, Reply* failure);
  bool settleEntry(const JournalEntry& entry, const FullStatus& status, Reply* failure);
  void cancelDocument();

  Reply documentRequest(const std::string& endpoint, const Json& body, const DocumentOrder& order);
  Reply makeDocument(const DocumentOrder& order, const std::string& journalId);
  Reply printed(const std::string& step, const Request& request);

  Reply status();
  Reply identity();
  Reply counters(const std::string& which);
  Reply post(const std::string& path, const Json& body);

  HostClient* line_;
  Journal* journal_;
  ServiceOptions options_;
  bool unsettled_ = false;
  bool settling_ = false;
};
