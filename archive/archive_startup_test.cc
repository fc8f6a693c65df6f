// The start-up step of the SD card and the archive.
#include "archive/archive_startup.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/archive_fixture.h"

namespace {

using namespace archive_test;

// Two archive handles play two processes: archive_, from the base, is the one before a restart,
// and started_ receives what loadArchiveAtStartup makes. As a member of the derived class,
// started_ is destroyed before the base's device_, which has to outlive it.
class StartupTest : public ArchiveTest {
 protected:
  // A fresh process on the same card: status reset, identity loaded.
  void startAgain() {
    // Both handles go first, so that no file kept open by the previous process, or by an earlier
    // round of a loop, is in use when the start-up step runs.
    archive_.reset();
    started_.reset();
    device_.status.resetStatus();
    board_.clearDiagnostics();
    loadArchiveAtStartup(device_, &started_);
  }

  std::unique_ptr<ArchiveStorage> started_;
};

TEST_F(StartupTest, WithoutACardThereIsNoArchive) {
  board_.setSdCard(false, true, false, 0);
  // The start-up step must clear the first two flags and leave registered alone, which the
  // comparison of the whole flag word below checks.
  device_.status.setFlags(FrStatus::sdCardMounted | FrStatus::archiveReady | FrStatus::registered);
  board_.clearDiagnostics();
  loadArchiveAtStartup(device_, &started_);
  EXPECT_EQ(started_, nullptr);
  EXPECT_EQ(device_.status.flags(), FrStatus::registered);
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"NO SD CARD"});
}

TEST_F(StartupTest, ACardThatDoesNotMountCountsAsNone) {
  board_.setSdCard(true, true, false, 0);
  // Forwards everything except the mount command, which does nothing, so the card stays as
  // setSdCard left it. The test builds its own Device on this wrapper so that the start-up step
  // goes through it.
  class NoMount : public board::ForwardingBoard {
   public:
    using ForwardingBoard::ForwardingBoard;
    void runSdMountCommand() override {}
  } board(board_);
  Device device(board);
  device.status.setFlags(FrStatus::sdCardMounted | FrStatus::archiveReady);
  loadArchiveAtStartup(device, &started_);
  EXPECT_EQ(started_, nullptr);
  EXPECT_EQ(device.status.flags(), 0);
}

TEST_F(StartupTest, ANewCardGetsANewArchive) {
  archive_.reset();
  board_.removeFile(kArchivePath);
  board_.setSdCard(true, false, false, 10000000);
  device_.status.resetStatus();
  loadArchiveAtStartup(device_, &started_);
  ASSERT_NE(started_, nullptr);
  EXPECT_TRUE(started_->isOpen());
  EXPECT_EQ(started_->path(), kArchivePath);
  EXPECT_EQ(board_.contents(kArchivePath).size(), 16777220u);
  EXPECT_TRUE(device_.status.testFlags(FrStatus::sdCardMounted));
  EXPECT_TRUE(device_.status.testFlags(FrStatus::archiveReady));
  EXPECT_FALSE(device_.status.testFlags(FrStatus::registered)) << "the new archive has no registration";
  // The card's 10000000 bytes would fill 305 units of 32768 bytes; 244 shows that usableFreeBytes
  // counts only part of them.
  EXPECT_EQ(device_.status.freeSpace(), 244u);
  EXPECT_EQ(device_.status.lastDocNumber(), 0u);
  EXPECT_EQ(device_.status.registrationCount(), 0);
}

TEST_F(StartupTest, ARestartPicksUpWhereTheArchiveLeftOff) {
  registerAndOpenShift();
  auto deposit = standIn(DocumentKind::CashIn);
  deposit->amount = 4200;
  ASSERT_EQ(archive_->storeDocument(deposit.get()), 0);

  startAgain();
  ASSERT_NE(started_, nullptr);
  FrStatus::Status& s = device_.status;
  EXPECT_TRUE(s.testFlags(FrStatus::sdCardMounted | FrStatus::archiveReady));
  EXPECT_TRUE(s.testFlags(FrStatus::registered));
  EXPECT_TRUE(s.testFlags(FrStatus::shiftOpen));
  EXPECT_EQ(s.registrationCount(), 1);
  // registerAndOpenShift takes numbers 1 and 2, so the deposit is document 3. It is the shift's
  // last document too, since an open shift takes that number from the archive's last slot.
  EXPECT_EQ(s.lastDocNumber(), 3u);
  EXPECT_EQ(s.lastDocTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(s.shiftNumber(), 1);
  EXPECT_EQ(s.openDocNumber(), 2u);
  EXPECT_EQ(s.shiftLastDocNumber(), 3u);
  EXPECT_EQ(s.cash(), 4200u);
}

TEST_F(StartupTest, AnArchiveWrittenUnderOtherModelDataIsForeign) {
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
  document_test::TestIdentity other = document_test::makeTestIdentity(50);
  // The archive already holds the old model data, so the check stops at the model comparison and
  // does not get as far as the registration.
  document_test::installIdentity(device_, other);
  startAgain();
  ASSERT_NE(started_, nullptr);
  EXPECT_TRUE(device_.status.testFlags(FrStatus::foreignArchive));
  EXPECT_TRUE(device_.status.testFlags(FrStatus::sdCardMounted));
  EXPECT_FALSE(device_.status.testFlags(FrStatus::archiveReady));
  EXPECT_FALSE(started_->isOpen());
}

TEST_F(StartupTest, AnotherRegistrationClearsArchiveReady) {
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
  // The model data still match, so the check passes that comparison and fails at the registration;
  // foreignArchive therefore stays clear.
  device_.identity.setRegData(
      document_test::testRegistration(*identity_.model, identity_.key, "7777777777777777"));
  startAgain();
  ASSERT_NE(started_, nullptr);
  EXPECT_FALSE(device_.status.testFlags(FrStatus::foreignArchive));
  EXPECT_FALSE(device_.status.testFlags(FrStatus::archiveReady));
  EXPECT_FALSE(device_.status.testFlags(FrStatus::registered));
}

TEST_F(StartupTest, AnArchiveThatFailedTheCheckTakesNoDocument) {
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
  const document_test::TestIdentity otherDevice = document_test::makeTestIdentity(50);
  const RegData otherRegistration =
      document_test::testRegistration(*identity_.model, identity_.key, "7777777777777777");
  struct Case {
    const char* what;
    std::function<void()> install;
  };
  const Case cases[] = {
      {"another device's model data", [&] { document_test::installIdentity(device_, otherDevice); }},
      {"another registration", [&] { device_.identity.setRegData(otherRegistration); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the archive's own identity back, so that the second case differs in its registration
    // alone.
    document_test::installIdentity(device_, identity_);
    c.install();
    startAgain();
    ASSERT_NE(started_, nullptr);
    // Even when every flag would let a document through.
    device_.status.setFlags(FrStatus::sdCardMounted | FrStatus::archiveReady | FrStatus::registered);
    // Copied after the start-up step, which may itself write to the file; the comparison then
    // covers the two refused stores alone.
    const Bytes before = board_.contents(kArchivePath);
    EXPECT_EQ(started_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 5);
    EXPECT_EQ(started_->storeDocument(standIn(DocumentKind::CashIn).get()), 5);
    EXPECT_TRUE(board_.contents(kArchivePath) == before);
  }
}

TEST_F(StartupTest, AnArchiveThatWasNeverCheckedTakesNoDocument) {
  // open() does not look at the contents and leaves verified_ at its initial false, so even a good
  // file refuses a store until verifyOrCreate has passed on this very object.
  ArchiveStorage unchecked(device_, kArchivePath);
  ASSERT_TRUE(unchecked.open());
  const Bytes before = board_.contents(kArchivePath);
  EXPECT_EQ(unchecked.storeDocument(standIn(DocumentKind::Fiscalization).get()), 5);
  EXPECT_TRUE(board_.contents(kArchivePath) == before);
}

}  // namespace
