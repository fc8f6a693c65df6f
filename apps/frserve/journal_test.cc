/*
 * Exercises Journal against a real SQLite file in a temporary directory. The fixture opens a fresh
 * journal for each test, and reopen stands for a restart, after which only what is on disk
 * remains. Helpers build entries and compare them field by field. The tests cover a row's steps,
 * refusals, file mode, locking, injected failures and a file that is no database.
 */
#include "apps/frserve/journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

class JournalTest : public testing::Test {
 protected:
  void SetUp() override { reopen(); }
  // Assigning the new object destroys the old one, which closes its connection before open runs.
  // Injected failures and a changed busy timeout are lost with it.
  void reopen() {
    journal_ = std::make_unique<Journal>();
    std::string error;
    ASSERT_TRUE(journal_->open(dir_.file("journal.sqlite"), &error)) << error;
  }


  // The endpoint and request are checked against the texts that entry() builds from the id, so
  // this fits only entries made there.
  static void expectEntry(const JournalEntry& e, const std::string& id, uint32_t before, uint32_t finish,
                          bool answered, int status, const std::string& answer) {
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.endpoint, "/api/receipts");
    EXPECT_EQ(e.request, "{\"id\":\"" + id + "\"}");
    EXPECT_EQ(e.lastDocumentBefore, before);
    EXPECT_EQ(e.finishTransaction, finish);
    EXPECT_EQ(e.answered, answered);
    EXPECT_EQ(e.status, status);
    EXPECT_EQ(e.answer, answer);
  }

  JournalEntry entry(const std::string& id, uint32_t before) {
    return JournalEntry{id, "/api/receipts", "{\"id\":\"" + id + "\"}", before, 0, false, 0, ""};
  }

  // Declared before journal_ so that it is destroyed after it: the database is closed while the
  // directory object still exists.
  TempDir dir_;
  std::unique_ptr<Journal> journal_;
};

TEST_F(JournalTest, ARowLivesThroughItsStepsAndAReopen) {
  JournalEntry e;
  EXPECT_EQ(journal_->find("a", &e), Journal::Lookup::kAbsent);
  ASSERT_TRUE(journal_->start(entry("a", 7)));
  // The failed insert must not touch the first row: the check below still finds 7, not 8.
  EXPECT_FALSE(journal_->start(entry("a", 8)));  // an id is taken once
  ASSERT_TRUE(journal_->start(entry("b", 9)));
  // The top bit is set, so the value is stored as the positive 64-bit number 4275878552 and
  // narrowed back unchanged.
  ASSERT_TRUE(journal_->setFinishTransaction("a", 0xFEDCBA98));
  ASSERT_EQ(journal_->find("a", &e), Journal::Lookup::kFound);
  expectEntry(e, "a", 7, 0xFEDCBA98, false, 0, "");

  std::vector<JournalEntry> open;
  ASSERT_TRUE(journal_->unanswered(&open));
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].id, "a");
  EXPECT_EQ(open[1].id, "b");

  ASSERT_TRUE(journal_->record("a", 200, "{\"document_number\":8}"));
  ASSERT_TRUE(journal_->forget("b"));
  // The row is already gone, so zero rows change and run reports false; the record for the unknown
  // id "c" fails the same way.
  EXPECT_FALSE(journal_->forget("b"));
  EXPECT_FALSE(journal_->record("c", 200, "{}"));

  reopen();
  ASSERT_EQ(journal_->find("a", &e), Journal::Lookup::kFound);
  expectEntry(e, "a", 7, 0xFEDCBA98, true, 200, "{\"document_number\":8}");
  EXPECT_EQ(journal_->find("b", &e), Journal::Lookup::kAbsent);
  ASSERT_TRUE(journal_->unanswered(&open));
  EXPECT_TRUE(open.empty());
}

TEST_F(JournalTest, ARefusalIsKeptApartFromTheRowsAndReplacedByTheNextOne) {
  JournalEntry e;
  EXPECT_EQ(journal_->findRefusal("a", &e), Journal::Lookup::kAbsent);
  // findRefusal fills both document fields with 0, which is why the entry starts from 0 here.
  JournalEntry refused = entry("a", 0);
  refused.status = 409;
  refused.answer = "{\"code\":45}";
  ASSERT_TRUE(journal_->refuse(refused));
  refused.answer = "{\"code\":26}";
  ASSERT_TRUE(journal_->refuse(refused));  // the id refused again
  // The rows know nothing of it: the id may make its document.
  EXPECT_EQ(journal_->find("a", &e), Journal::Lookup::kAbsent);
  std::vector<JournalEntry> open;
  ASSERT_TRUE(journal_->unanswered(&open));
  EXPECT_TRUE(open.empty());
  // Refusals lie in another table, so the one kept for "a" does not collide with this insert.
  ASSERT_TRUE(journal_->start(entry("a", 3)));

  reopen();
  ASSERT_EQ(journal_->findRefusal("a", &e), Journal::Lookup::kFound);
  // Code 26 and not 45 shows that the second refusal took the place of the first.
  expectEntry(e, "a", 0, 0, true, 409, "{\"code\":26}");
  ASSERT_TRUE(journal_->injectFailures("refuse:1"));
  EXPECT_FALSE(journal_->refuse(entry("b", 0)));
  EXPECT_EQ(journal_->findRefusal("b", &e), Journal::Lookup::kAbsent);
}

TEST_F(JournalTest, TheFileIsTheOwnersOnly) {
  struct stat st;
  ASSERT_EQ(stat(dir_.file("journal.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One made by an earlier version for everyone to read is closed up.
  journal_.reset();
  // The journal is closed first, so the mode can only be put right by the open inside reopen.
  ASSERT_EQ(chmod(dir_.file("journal.sqlite").c_str(), 0644), 0);
  reopen();
  ASSERT_EQ(stat(dir_.file("journal.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JournalTest, ALockedJournalIsAFailureNotAMissingRow) {
  ASSERT_TRUE(journal_->start(entry("a", 7)));
  // With the 5000 ms set by open, each of the three calls below could wait that long before
  // failing.
  journal_->setBusyTimeout(0);
  // Another program holds the file (as sqlite3 or a backup would).
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("journal.sqlite").c_str(), &other), SQLITE_OK);
  // In SQLite's default rollback-journal mode an exclusive transaction shuts out readers too, so
  // find fails as well as start.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  JournalEntry e;
  std::vector<JournalEntry> rows;
  EXPECT_EQ(journal_->find("a", &e), Journal::Lookup::kFailed);
  EXPECT_FALSE(journal_->unanswered(&rows));
  EXPECT_FALSE(journal_->start(entry("b", 7)));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(journal_->find("a", &e), Journal::Lookup::kFound);
  EXPECT_TRUE(journal_->unanswered(&rows));
  // Just "a" is there: the start of "b" under the lock left nothing behind.
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(JournalTest, InjectedFailuresWriteNothing) {
  // "x" is not a count and "lock" is not an operation; each text is turned down before anything is
  // stored.
  EXPECT_FALSE(journal_->injectFailures("finish:x"));
  EXPECT_FALSE(journal_->injectFailures("lock"));
  ASSERT_TRUE(journal_->injectFailures("finish:1,record"));
  ASSERT_TRUE(journal_->start(entry("a", 7)));
  // Uses up the single failure of finish, so the next call writes 6. record has no count and fails
  // both times below.
  EXPECT_FALSE(journal_->setFinishTransaction("a", 5));
  ASSERT_TRUE(journal_->setFinishTransaction("a", 6));
  EXPECT_FALSE(journal_->record("a", 200, "{}"));
  EXPECT_FALSE(journal_->record("a", 200, "{}"));
  JournalEntry e;
  ASSERT_EQ(journal_->find("a", &e), Journal::Lookup::kFound);
  // A finish of 6 and no answer show that neither the 5 nor the 200 reached the file.
  expectEntry(e, "a", 7, 6, false, 0, "");
}

TEST_F(JournalTest, AFileThatIsNotAJournalIsRefused) {
  writeFileText(dir_.file("other"), "not a database, just text that is long enough to be read as a header....");
  Journal other;
  std::string error;
  EXPECT_FALSE(other.open(dir_.file("other"), &error));
  // The wording tells the stages apart: opening the file succeeded, and the first statements run
  // on it failed.
  EXPECT_NE(error.find("cannot prepare the journal"), std::string::npos) << error;
}

}  // namespace
