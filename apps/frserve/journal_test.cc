/*
 * Runs the journal against a real SQLite file in a temporary directory. The fixture opens a
 * journal before each test, and reopen() replaces it with a new one on the same file, so what is
 * read afterwards comes from the file and not from memory.
 */
#include "apps/frserve/journal.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

class JournalTest : public testing::Test {
 protected:
  void SetUp() override { reopen(); }
  void reopen() {
    // The assignment destroys the old journal, which closes its connection before the file is
    // opened again.
    journal_ = std::make_unique<Journal>();
    std::string error;
    ASSERT_TRUE(journal_->open(dir_.file("journal.sqlite"), &error)) << error;
  }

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

  // Declared before journal_ and so destroyed after it: the connection is closed first.
  TempDir dir_;
  std::unique_ptr<Journal> journal_;
};

TEST_F(JournalTest, ARowLivesThroughItsStepsAndAReopen) {
  JournalEntry e;
  EXPECT_FALSE(journal_->find("a", &e));
  ASSERT_TRUE(journal_->start(entry("a", 7)));
  EXPECT_FALSE(journal_->start(entry("a", 8)));  // an id is taken once
  ASSERT_TRUE(journal_->start(entry("b", 9)));
  // 0xFEDCBA98 is above the signed 32-bit range, so it shows that the number is stored and read
  // back as 64 bits.
  ASSERT_TRUE(journal_->setFinishTransaction("a", 0xFEDCBA98));
  ASSERT_TRUE(journal_->find("a", &e));
  expectEntry(e, "a", 7, 0xFEDCBA98, false, 0, "");

  std::vector<JournalEntry> open = journal_->unanswered();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].id, "a");
  EXPECT_EQ(open[1].id, "b");

  ASSERT_TRUE(journal_->record("a", 200, "{\"document_number\":8}"));
  ASSERT_TRUE(journal_->forget("b"));
  // A change to a missing row reports failure: "b" is already gone, and "c" below was never
  // started.
  EXPECT_FALSE(journal_->forget("b"));
  EXPECT_FALSE(journal_->record("c", 200, "{}"));

  reopen();
  ASSERT_TRUE(journal_->find("a", &e));
  expectEntry(e, "a", 7, 0xFEDCBA98, true, 200, "{\"document_number\":8}");
  EXPECT_FALSE(journal_->find("b", &e));
  EXPECT_TRUE(journal_->unanswered().empty());
}

TEST_F(JournalTest, AFileThatIsNotAJournalIsRefused) {
  writeFileText(dir_.file("other"), "not a database, just text that is long enough to be read as a header....");
  Journal other;
  std::string error;
  EXPECT_FALSE(other.open(dir_.file("other"), &error));
  // The message tells which step failed: the open itself succeeds on a text file, and creating the
  // table does not.
  EXPECT_NE(error.find("cannot prepare the journal"), std::string::npos) << error;
}

}  // namespace
