// Test helpers of the tests that store documents in the archive: a fixture
// with a registered device on a memory board whose archive file can be made
// to fail, and a stand-in for the document kinds whose classes the archive
// tests need before they exist (fiscalization, shift close, receipt, archive
// close, cash).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "device/device.h"
#include "documents/cycle_open_document.h"
#include "tests/support/identity_records.h"
#include "encoding/coding.h"
#include "archive/archive_format.h"
#include "archive/archive_storage.h"

namespace archive_test {

constexpr char kArchivePath[] = "/sd/V0XD24TX";
constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC

// A document of a kind whose class comes later, with just what the archive
// asks of it: sign data (regCheck, docNumber, dateTime), items after the
// common ones, the receipt's additional items and counter figures, the cash
// amount, and a record of the counter copies it was handed.
class StandInDocument : public BaseWorkDocument {
 public:
  StandInDocument(Device& device, DocumentKind kind, const document_test::TestIdentity& identity)
      : BaseWorkDocument(device, kind, identity.model, identity.reg, identity.cashier) {}

  std::shared_ptr<BaseWorkDocument> clone() const override { return nullptr; }
  std::string title() const override { return "stand-in"; }
  int complete(time_t now, const Bytes&, const Bytes&, uint16_t* missingTag) override {
    return completeCommon(now, currentShiftNumber(), missingTag);
  }
  Bytes signData() const override {
    Bytes out = regCheckBytes();
    putFixed32(&out, docNumber());
    putFixed32(&out, dateTime());
    return out;
  }
  Bytes toStorage() const override {
    Bytes out = BaseWorkDocument::toStorage();
    out.insert(out.end(), ownItems.begin(), ownItems.end());
    return out;
  }
  size_t maxStoredSize() const override { return docKind() == DocumentKind::Receipt ? 32768 : 4096; }

  void attachShiftCounters(const ShiftCounters& record) override { shiftCounters = record; ++attached; }
  void attachRegistrationCounters(const ShiftCounters& record) override {
    registrationCounters = record;
    ++attached;
  }
  void attachGrossTotals(const GrossTotals& record) override { grossTotals = record; ++attached; }
  Bytes additionalStoredItems() const override { return additionalItems; }
  void addToCounters(ShiftCounters* record) const override { addReceipt(figures, record); }
  void addToArchiveTotals(GrossTotals* record) const override { addReceipt(figures, record); }
  void addToSectionTotals(SectionTotals* totals) const override { addReceipt(figures, totals); }
  uint64_t cashAmount() const override { return amount; }

  Bytes ownItems;
  Bytes additionalItems;
  ReceiptFigures figures;
  uint64_t amount = 0;
  int attached = 0;
  ShiftCounters shiftCounters;
  ShiftCounters registrationCounters;
  GrossTotals grossTotals;
};

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    board_.setNow(kNow);
    document_test::installIdentity(device_, identity_);
    device_.status.setFlags(FrStatus::sdCardMounted | FrStatus::archiveReady);
    archive_ = restart();
  }

  // A new ArchiveStorage on the same file, as after a restart.
  std::unique_ptr<ArchiveStorage> restart() {
    auto archive = std::make_unique<ArchiveStorage>(device_, kArchivePath);
    EXPECT_TRUE(archive->verifyOrCreate());
    EXPECT_TRUE(archive->open());
    return archive;
  }

  // The process ends at once (killed, or with the power): nothing the
  // archive would still write, a clean stop's syncs among them, reaches the
  // card.
  void kill() {
    if (!faults_.powerCut()) faults_.cutPowerAfter(0);
    archive_.reset();
    faults_.clearFaults();
  }
  // The power goes: the process ends, and the card keeps what the cut
  // leaves of the writes not yet synced.
  void cutPower(board::MemoryBoard::PowerLoss how) {
    kill();
    board_.losePower(how);
  }

  // A completed document of the kind, made with the device's identity.
  std::shared_ptr<StandInDocument> standIn(DocumentKind kind) {
    auto document = std::make_shared<StandInDocument>(device_, kind, identity_);
    complete(document.get());
    return document;
  }
  std::shared_ptr<CycleOpenDocument> shiftOpening() {
    auto document = std::make_shared<CycleOpenDocument>(device_, device_.identity.getModelData(),
                                                        device_.identity.getRegData(), identity_.cashier);
    EXPECT_EQ(document->open({}), 0);
    complete(document.get());
    return document;
  }
  void complete(BaseWorkDocument* document) {
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(board_.now(), identity_.key, {}, &missing), 0);
  }

  // Stores a fiscalization and a shift opening: documents 1 and 2.
  void registerAndOpenShift() {
    ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
    ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);
    device_.status.setShiftNumber(1);
  }

  // Direct access to the archive file's bytes.
  Bytes peek(uint64_t offset, size_t n) {
    auto file = board_.openFile(kArchivePath, board::OpenMode::kRead);
    Bytes out(n);
    EXPECT_EQ(file->readAt(offset, out.data(), n), static_cast<long>(n));
    return out;
  }
  void poke(uint64_t offset, const Bytes& bytes) {
    auto file = board_.openFile(kArchivePath, board::OpenMode::kUpdate);
    ASSERT_EQ(file->writeAt(offset, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
  DocDescriptor descriptorAt(uint64_t offset) {
    return DocDescriptor::fromImage(peek(offset, DocDescriptor::kSize).data());
  }
  // Everything the archive rewrites in place: the control slots, the
  // identity copies, the counters and the registration history.
  Bytes controlArea() {
    return peek(archive_format::kLastShiftOpenSlot,
                archive_format::kUnusedOffset - archive_format::kLastShiftOpenSlot);
  }
  uint64_t fileSize() {
    uint64_t size = 0;
    board_.openFile(kArchivePath, board::OpenMode::kRead)->size(&size);
    return size;
  }

  board::MemoryBoard board_;
  // The device reaches the card through faults_, which passes everything on
  // until a test makes the archive file fail.
  board::FaultyBoard faults_{board_};
  Device device_{faults_};
  document_test::TestIdentity identity_ = document_test::makeTestIdentity();
  std::unique_ptr<ArchiveStorage> archive_;
};

}  // namespace archive_test
