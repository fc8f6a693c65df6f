// The journal of document requests that carry an id, in an SQLite file, so
// that a request retried after a timeout or a crash of frserve never makes a
// second document.
//
// One row an id (table `requests`): the endpoint, the request body as
// received, the register's last document number just before the first
// request of the document went out, the transaction id of its finish once
// that is about to be sent (0 before), and, once known, the HTTP status and
// body of the answer. A row without an answer is a request whose outcome is
// not known: frserve stopped (or the register fell silent) in the middle of
// it. A document the register refused was not made: its row is dropped, so
// that the same id may make it once the cause is mended; its refusal is kept
// in a table of its own (`refusals`: the endpoint, the request, the HTTP
// status and body of the refusal), which a later row of the same id
// outranks. Every change is
// committed (and synced, SQLite's default) before the register is asked for
// the next step. A row whose finish transaction is 0 proves that its finish
// was never sent.
//
// The file is created readable and writable by its owner only (it holds
// every request's body), and an existing one is made so.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct sqlite3;

struct JournalEntry {
  std::string id;
  std::string endpoint;
  std::string request;
  uint32_t lastDocumentBefore = 0;
  uint32_t finishTransaction = 0;
  bool answered = false;
  int status = 0;
  std::string answer;
};

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens the file, creating it and its table when missing. False with a
  // message.
  bool open(const std::string& path, std::string* error);

  // How long a read or write waits for a lock another program holds on the
  // file before it fails (5000 ms from open()).
  void setBusyTimeout(int ms);

  enum class Lookup { kFound, kAbsent, kFailed };
  // kFailed when the file could not be read (locked, damaged).
  Lookup find(const std::string& id, JournalEntry* out);
  // A new row without an answer.
  bool start(const JournalEntry& entry);
  bool setFinishTransaction(const std::string& id, uint32_t transaction);
  bool record(const std::string& id, int status, const std::string& answer);
  // Drops a row whose document was not made, so that the id may be tried
  // again.
  bool forget(const std::string& id);
  // Keeps the refusal of a request whose row was dropped (or never made):
  // `entry` with its status and, as its answer, the refusal's body; it
  // replaces an earlier refusal of the id.
  bool refuse(const JournalEntry& entry);
  // The refusal kept for the id (answered, with its status and body).
  Lookup findRefusal(const std::string& id, JournalEntry* out);
  // The rows without an answer, oldest first; false when they could not be
  // read.
  bool unanswered(std::vector<JournalEntry>* out);

  // For tests of a journal that cannot be written: "OP[:N],..." makes the
  // next N (every, without N) calls of each operation OP (start, finish,
  // record, forget, refuse) fail as a locked or full file does, writing nothing.
  // False for another text.
  bool injectFailures(const std::string& spec);

 private:
  // Whether an injected failure takes this call of the operation.
  bool injectedFailure(const std::string& operation);
  bool run(const char* sql, const std::vector<std::string>& texts, const std::vector<int64_t>& numbers);
  bool select(const char* sql, const std::string& id, std::vector<JournalEntry>* rows);

  sqlite3* db_ = nullptr;
  // Operation -> failures left (-1: every call).
  std::map<std::string, int> failures_;
};
