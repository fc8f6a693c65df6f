// One register of the service as the HTTP side sees it: its line, its
// journal, its service and its queue, the document requests taken without
// waiting ("wait": false: answered 202 at once, carried out in turn behind
// every request before them) and the lookup of any request by its id.
//
// GET /api/requests/ID answers {"id", "state", ...}: "pending" while the
// request waits in the queue or its outcome is not yet in the journal;
// "done" with "status" and "answer" once the journal holds its answer
// (200, or the 500 of an outcome that could not be told); "refused" with
// "status" and "refusal" for a refusal by the register (409) or, of a
// request taken without waiting, of the request itself (400, 401, 503),
// which the journal keeps (also across a restart) until a retry of the id
// makes a row of its own; 404 for an id the journal does not know. A
// request taken without waiting whose finish was never sent when frserve
// stopped made nothing: its row is dropped as any such row is, and it is
// unknown.
//
// Thread: handle() and lookup() from any thread; the register's own
// requests run on its queue's thread, one at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "apps/frserve/journal.h"
#include "apps/frserve/register_queue.h"
#include "apps/frserve/service.h"
#include "client/host_client.h"

struct RegisterOptions {
  std::string name;      // "default" for --port
  std::string linePath;
  std::string journalPath;  // empty: no journal
  ServiceOptions service;
  // Requests taken without waiting held at once (each with its body, up to
  // kMaxBodyBytes): one more is refused 503 until some are carried out.
  size_t maxWaiting = 256;
};

class Register {
 public:
  explicit Register(const RegisterOptions& options);
  ~Register();

  // Opens the line and the journal and settles the journal's unanswered
  // rows; false with a message and the exit status frserve gives (2 a
  // journal it cannot open, 3 a line or a settling that failed).
  bool open(std::string* error, int* exitStatus);

  const std::string& name() const { return options_.name; }
  const std::string& linePath() const { return options_.linePath; }

  // An /api/ request to this register, the path without any
  // /api/registers/NAME prefix.
  Reply handle(const std::string& method, const std::string& path, const std::string& body);
  Reply lookup(const std::string& id);
  // What GET /api/registers says of it: its name, line, line state, and
  // its factory number and status when it answers within waitMs (else
  // "busy": true, from a thread that leaves it to answer later).
  Json summary(int waitMs);

 private:
  // A POST with "wait": false: *reply is its answer (202 or a refusal);
  // false when the body does not ask not to wait.
  bool takeWithoutWaiting(const std::string& path, const std::string& body, Reply* reply);

  RegisterOptions options_;
  HostClient line_;
  Journal journal_;
  std::mutex lookupMutex_;
  Journal lookupJournal_;  // a second connection: read on HTTP threads
  std::unique_ptr<Service> service_;
  RegisterQueue queue_;

  std::mutex waitingMutex_;
  std::set<std::string> queued_;
};
