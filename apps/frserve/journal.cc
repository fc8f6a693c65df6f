/*
 * Keeps request rows and refusals in two tables of one SQLite file. start, setFinishTransaction,
 * record, forget and refuse first ask injectedFailure, then hand their SQL to run, which demands
 * exactly one changed row. find and unanswered share select, while findRefusal has its own query
 * because its table has other columns. These methods all use db_, so open must have succeeded
 * before them. The lookups keep "no such row" apart from "could not read", because only the first
 * tells the caller that an id is free.
 */
#include "apps/frserve/journal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// select reads these columns by position, from 0 for id to 7 for answer, so a change of order here
// needs the same change there.
constexpr const char* kColumns = "id, endpoint, request, last_document_before, finish_transaction, answered, status, answer";

}  // namespace

// SQLite usually leaves a handle to be closed even when opening fails, so this also cleans up
// after a failed open.
Journal::~Journal() {
  if (db_) sqlite3_close(db_);
}

bool Journal::open(const std::string& path, std::string* error) {
  // SQLite would create the file readable by everyone (and its rollback
  // journal with the same mode): made here first, owner-only.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // O_NOFOLLOW makes a symbolic link at the path fail here, before SQLite is given the name.
  if (fd < 0) {
    *error = "cannot open the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // The mode given to open counts only for a file it creates. An existing 0644 file has 0644 & 077
  // = 044, not zero, and is narrowed to 0600.
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0) fchmod(fd, 0600);
  ::close(fd);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    *error = "cannot open the journal " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    return false;
  }
  // Set before the schema runs, because those statements may already have to wait for another
  // program's lock.
  sqlite3_busy_timeout(db_, 5000);
  // FULL: a committed row is on the disk before the register is asked for
  // the document it guards.
  const char* schema =
      "PRAGMA synchronous = FULL;"
      "CREATE TABLE IF NOT EXISTS requests ("
      " id TEXT PRIMARY KEY, endpoint TEXT NOT NULL, request TEXT NOT NULL,"
      " last_document_before INTEGER NOT NULL, finish_transaction INTEGER NOT NULL DEFAULT 0,"
      " answered INTEGER NOT NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT 0, answer TEXT NOT NULL DEFAULT '');"
      "CREATE TABLE IF NOT EXISTS refusals ("
      " id TEXT PRIMARY KEY, endpoint TEXT NOT NULL, request TEXT NOT NULL, status INTEGER NOT NULL,"
      " refusal TEXT NOT NULL);";
  char* message = nullptr;
  // SQLite reads the file's header at the first statement that needs it, not when opening, so a
  // file that is no database is found out here.
  if (sqlite3_exec(db_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
    *error = "cannot prepare the journal " + path + ": " + (message ? message : "");
    sqlite3_free(message);
    return false;
  }
  return true;
}

void Journal::setBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

// Reads a list such as "finish:1,record", which stores 1 for finish and -1 for record. Counts for
// operations that the text does not name stay as they were.
bool Journal::injectFailures(const std::string& spec) {
  std::istringstream in(spec);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t colon = item.find(':');
    const std::string operation = item.substr(0, colon);
    if (operation != "start" && operation != "finish" && operation != "record" && operation != "forget" &&
        operation != "refuse") return false;
    int times = -1;
    if (colon != std::string::npos) {
      const std::string count = item.substr(colon + 1);
      // At most six digits keep the number within 999999, so std::stoi cannot throw for a value
      // out of range.
      if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
      times = std::stoi(count);
    }
    failures_[operation] = times;
  }
  return true;
}

// Counts the call as well as answering: a positive count drops by one, 0 means used up, and -1 is
// never lowered. Call it once for an operation.
bool Journal::injectedFailure(const std::string& operation) {
  const auto it = failures_.find(operation);
  if (it == failures_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

// Binds all texts first and then all numbers, so a statement must number its parameters that way:
// record has its answer as ?2 and its status as ?3.
bool Journal::run(const char* sql, const std::vector<std::string>& texts, const std::vector<int64_t>& numbers) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
  int at = 1;
  for (const std::string& text : texts) sqlite3_bind_text(statement, at++, text.c_str(), -1, SQLITE_TRANSIENT);
  for (int64_t number : numbers) sqlite3_bind_int64(statement, at++, number);
  // The change count is read only after SQLITE_DONE, since a failed statement leaves the count of
  // an earlier one. An UPDATE or DELETE for an unknown id changes 0 rows and so returns false.
  const bool done = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db_) == 1;
  sqlite3_finalize(statement);
  return done;
}

// The clause is pasted into the SQL, so it must be fixed text; the id travels as a bound
// parameter. unanswered passes no id because its clause has no parameter.
bool Journal::select(const char* where, const std::string& id, std::vector<JournalEntry>* rows) {
  rows->clear();
  const std::string sql = std::string("SELECT ") + kColumns + " FROM requests " + where;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  if (!id.empty()) sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  auto text = [statement](int column) {
    const unsigned char* t = sqlite3_column_text(statement, column);
    // A null pointer must not reach the std::string constructor.
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    JournalEntry e;
    e.id = text(0);
    e.endpoint = text(1);
    e.request = text(2);
    e.lastDocumentBefore = static_cast<uint32_t>(sqlite3_column_int64(statement, 3));
    e.finishTransaction = static_cast<uint32_t>(sqlite3_column_int64(statement, 4));
    e.answered = sqlite3_column_int(statement, 5) != 0;
    e.status = sqlite3_column_int(statement, 6);
    e.answer = text(7);
    rows->push_back(e);
  }
  sqlite3_finalize(statement);
  // The loop ends on any result but a row. Only SQLITE_DONE means all were read; after a lock or
  // read error, rows may hold just a part.
  return step == SQLITE_DONE;
}

// The id is the primary key, so there is at most one row. The output is written only for kFound.
Journal::Lookup Journal::find(const std::string& id, JournalEntry* out) {
  std::vector<JournalEntry> rows;
  if (!select("WHERE id = ?1", id, &rows)) return Lookup::kFailed;
  if (rows.empty()) return Lookup::kAbsent;
  *out = rows.front();
  return Lookup::kFound;
}

// The columns not named take their defaults: no finish, no answer. A second start for an id breaks
// the primary key and fails, leaving the first row as it was.
bool Journal::start(const JournalEntry& e) {
  if (injectedFailure("start")) return false;
  return run("INSERT INTO requests (id, endpoint, request, last_document_before) VALUES (?1, ?2, ?3, ?4)",
             {e.id, e.endpoint, e.request}, {e.lastDocumentBefore});
}

bool Journal::setFinishTransaction(const std::string& id, uint32_t transaction) {
  if (injectedFailure("finish")) return false;
  return run("UPDATE requests SET finish_transaction = ?2 WHERE id = ?1", {id}, {transaction});
}

// One UPDATE sets the flag, body and status together, so no row is seen as answered without its
// answer.
bool Journal::record(const std::string& id, int status, const std::string& answer) {
  if (injectedFailure("record")) return false;
  return run("UPDATE requests SET answered = 1, answer = ?2, status = ?3 WHERE id = ?1", {id, answer}, {status});
}

bool Journal::forget(const std::string& id) {
  if (injectedFailure("forget")) return false;
  return run("DELETE FROM requests WHERE id = ?1", {id}, {});
}

bool Journal::refuse(const JournalEntry& e) {
  if (injectedFailure("refuse")) return false;
  // A replaced row still counts as one change in SQLite, so run succeeds for a first refusal and a
  // later one alike.
  return run("INSERT OR REPLACE INTO refusals (id, endpoint, request, refusal, status) VALUES (?1, ?2, ?3, ?4, ?5)",
             {e.id, e.endpoint, e.request, e.answer}, {e.status});
}

Journal::Lookup Journal::findRefusal(const std::string& id, JournalEntry* out) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT endpoint, request, status, refusal FROM refusals WHERE id = ?1", -1, &statement,
                         nullptr) != SQLITE_OK) {
    return Lookup::kFailed;
  }
  sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  auto text = [statement](int column) {
    const unsigned char* t = sqlite3_column_text(statement, column);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  const int step = sqlite3_step(statement);
  Lookup found = step == SQLITE_ROW ? Lookup::kFound : step == SQLITE_DONE ? Lookup::kAbsent : Lookup::kFailed;
  // The columns are copied out before the finalize below, which ends the life of SQLite's text
  // pointers.
  if (found == Lookup::kFound) {
    *out = JournalEntry{id, text(0), text(1), 0, 0, true, sqlite3_column_int(statement, 2), text(3)};
  }
  sqlite3_finalize(statement);
  return found;
}

bool Journal::unanswered(std::vector<JournalEntry>* out) {
  // The table has a text key, so SQLite keeps a separate rowid, and a new row normally gets one
  // above the highest present.
  return select("WHERE answered = 0 ORDER BY rowid", "", out);
}
