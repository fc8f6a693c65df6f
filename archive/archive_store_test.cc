// Storing documents: placement, sealing, the kind-specific updates, reading
// back after a restart, and what a failed store leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "encoding/crc.h"
#include "tests/support/archive_fixture.h"
#include "storage/identity_eeprom.h"

namespace {

using namespace archive_test;
namespace af = archive_format;

// A write to the archive file that starts at offset takes one byte only.
void shortenWriteAt(board::FaultyBoard* faults, uint64_t offset) {
  faults->limitWrites(kArchivePath, 1, offset, offset + 1);
}

class StoreTest : public ArchiveTest {
 protected:
  // What the archive holds apart from the data region: a failed store must
  // leave all of it as it was.
  struct Snapshot {
    Bytes control;
    DocDescriptor nextSlot;
  };
  Snapshot snapshot(uint32_t nextNumber) {
    return {controlArea(), descriptorAt(af::documentSlot(nextNumber))};
  }
  void expectUnchanged(const Snapshot& before, uint32_t nextNumber) {
    EXPECT_TRUE(controlArea() == before.control) << "control slots, counters or history changed";
    EXPECT_EQ(descriptorAt(af::documentSlot(nextNumber)), before.nextSlot);
  }

  // A receipt of type t with the given additional items.
  std::shared_ptr<StandInDocument> receipt(uint8_t type, Bytes additional = {}) {
    auto document = standIn(DocumentKind::Receipt);
    document->figures.operationType = type;
    document->figures.total = 15000;
    document->figures.cash = 10000;
    document->figures.electronic = 5000;
    document->figures.taxTotals[0] = 2500;
    document->figures.sectionSums[2] = 15000;
    document->additionalItems = std::move(additional);
    return document;
  }
};

TEST_F(StoreTest, TheFirstDocumentGoesAfterTheHeaderWithItsDescriptorInSlot8) {
  auto fiscalization = standIn(DocumentKind::Fiscalization);
  ASSERT_EQ(archive_->storeDocument(fiscalization.get()), 0);

  const DocDescriptor descriptor = descriptorAt(8);
  const Bytes form = fiscalization->toStorage();
  EXPECT_EQ(descriptor.docKind(), 1);
  EXPECT_EQ(descriptor.docNumber(), 1u);
  EXPECT_EQ(descriptor.regDocNumber(), 1u) << "a fiscalization is its own registration";
  EXPECT_EQ(descriptor.fileOffset(), 16777220u);
  EXPECT_EQ(descriptor.length(), form.size());
  EXPECT_EQ(peek(16777220, form.size()), form);
  EXPECT_EQ(form[0], 1) << "the kind byte first";
  EXPECT_EQ(descriptor.dataCrc(), crc16(form));
  EXPECT_EQ(descriptor.headerCrc(), crc16(descriptor.data(), 38));
  EXPECT_EQ(descriptorAt(16000200), descriptor) << "the last document slot";
  EXPECT_EQ(fileSize(), 16777220u + form.size());
}

TEST_F(StoreTest, AFiscalizationRecordsTheRegistration) {
  board_.setContents(board_.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
  const RegData registration = document_test::testRegistration(*identity_.model, identity_.key, "5555555555");
  auto fiscalization = standIn(DocumentKind::Fiscalization);
  fiscalization->setRegData(registration);
  ASSERT_EQ(archive_->storeDocument(fiscalization.get()), 0);

  EXPECT_EQ(descriptorAt(16000136), descriptorAt(8));
  EXPECT_EQ(peek(16000264, 48), identity_.model->image());
  EXPECT_EQ(peek(16000312, 968), registration.image());
  EXPECT_EQ(archive_->readRegistrationCount(), 1);
  EXPECT_EQ(peek(16002331, 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(peek(16001686, 406), freshShiftCounters(0).image());
  EXPECT_EQ(*device_.identity.getRegData(), registration) << "in force at once";
  RegData inMemory;
  ASSERT_TRUE(IdentityEeprom(board_).readRegData(&inMemory));
  EXPECT_EQ(inMemory, registration);
  EXPECT_EQ(fiscalization->attached, 0) << "nothing before the first registration";

  // A re-registration is the next entry and carries the counters since the
  // first one.
  ShiftCounters since = freshShiftCounters(7);
  since.depositCount = 2;
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kSinceRegistration, since));
  auto again = standIn(DocumentKind::Fiscalization);
  ASSERT_EQ(archive_->storeDocument(again.get()), 0);
  EXPECT_EQ(again->attached, 1);
  EXPECT_EQ(again->registrationCounters, since);
  EXPECT_EQ(archive_->readRegistrationCount(), 2);
  EXPECT_EQ(peek(16002335, 4), (Bytes{2, 0, 0, 0}));
}

// The one flush of the card a durable answer needs: each store syncs the
// archive once, its redo record in its slot, the store before it in the
// other; a clean stop syncs and zeroes the area.
TEST_F(StoreTest, EachStoreSyncsTheCardOnceAndAStopZeroesTheRedoArea) {
  const int made = board_.syncs(kArchivePath);
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
  EXPECT_EQ(board_.syncs(kArchivePath) - made, 1);
  auto receiptOf = [this] {
    auto sale = receipt(0);
    sale->setShiftNumber(1);
    return sale;
  };
  const std::vector<std::function<std::shared_ptr<BaseWorkDocument>()>> documents = {
      [this] { return std::shared_ptr<BaseWorkDocument>(shiftOpening()); },
      [this] { return std::shared_ptr<BaseWorkDocument>(standIn(DocumentKind::CashIn)); },
      [&receiptOf] { return std::shared_ptr<BaseWorkDocument>(receiptOf()); },
      [this] { return std::shared_ptr<BaseWorkDocument>(standIn(DocumentKind::CashOut)); },
      [this] { return std::shared_ptr<BaseWorkDocument>(standIn(DocumentKind::CycleClose)); },
  };
  uint32_t number = 1;
  for (const auto& make : documents) {
    ++number;
    SCOPED_TRACE(number);
    const int syncs = board_.syncs(kArchivePath);
    ASSERT_EQ(archive_->storeDocument(make().get()), 0);
    EXPECT_EQ(board_.syncs(kArchivePath) - syncs, 1);
    RedoRecord before, latest;
    ASSERT_TRUE(RedoRecord::decode(peek(af::redoSlotOf(number - 1), af::kRedoSlotSize), &before));
    ASSERT_TRUE(RedoRecord::decode(peek(af::redoSlotOf(number), af::kRedoSlotSize), &latest));
    EXPECT_EQ(before.sequence, number - 1);
    EXPECT_EQ(latest.sequence, number);
    EXPECT_EQ(board_.unsyncedChanges(kArchivePath), static_cast<int>(latest.images.size()))
        << "only the in-place writes wait for the next sync";
  }
  ASSERT_TRUE(archive_->close());
  const Bytes onCard = board_.durableContents(kArchivePath);
  EXPECT_EQ(Bytes(onCard.begin() + static_cast<long>(af::kRedoAreaOffset),
                  onCard.begin() + static_cast<long>(af::kRedoAreaOffset + af::kRedoAreaSize)),
            Bytes(af::kRedoAreaSize, 0));
  EXPECT_EQ(board_.unsyncedChanges(kArchivePath), 0);
  // Reopened, the archive stores on after it.
  archive_ = restart();
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 0);
  EXPECT_EQ(descriptorAt(af::kLastDocumentSlot).docNumber(), number + 1);
}

TEST_F(StoreTest, ADocumentWithoutARegistrationIsNotSealed) {
  const Snapshot before = snapshot(1);
  auto opening = shiftOpening();
  EXPECT_EQ(archive_->storeDocument(opening.get()), 4);
  EXPECT_EQ(opening->regDocNumber(), 0u);
  expectUnchanged(before, 1);
}

TEST_F(StoreTest, OnlyStorableDocumentsAreTaken) {
  EXPECT_EQ(archive_->storeDocument(nullptr), 3);
  auto unregistered = shiftOpening();
  unregistered->setRegData(RegData());
  EXPECT_EQ(archive_->storeDocument(unregistered.get()), 3);
}

TEST_F(StoreTest, AShiftOpeningStartsTheShiftsCounters) {
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 0);
  Bytes sums(640, 0x11);
  poke(af::kSectionTotalsOffset, sums);
  ShiftCounters oldShift = freshShiftCounters(0);
  oldShift.cash = 999;
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kShift, oldShift));

  auto opening = shiftOpening();
  ASSERT_EQ(archive_->storeDocument(opening.get()), 0);
  const DocDescriptor descriptor = descriptorAt(af::documentSlot(2));
  EXPECT_EQ(descriptor.docNumber(), 2u);
  EXPECT_EQ(descriptor.regDocNumber(), 1u);
  EXPECT_EQ(descriptor.shiftNumber(), 1);
  EXPECT_EQ(descriptor.fileOffset(), descriptorAt(8).fileOffset() + descriptorAt(8).length());
  EXPECT_EQ(descriptorAt(16000008), descriptor);
  EXPECT_EQ(peek(af::kShiftCountersOffset, 406), freshShiftCounters(1).image());
  EXPECT_EQ(decodeFixed16(peek(af::kRegistrationCountersOffset, 2).data()), 1) << "one more shift";
  EXPECT_EQ(decodeFixed16(peek(af::kGrossTotalsOffset, 2).data()), 1);
  EXPECT_EQ(peek(af::kSectionTotalsOffset, 640), Bytes(640, 0));
}

TEST_F(StoreTest, DocumentsAreReadBackAfterARestart) {
  registerAndOpenShift();
  DocDescriptor stored;
  ASSERT_TRUE(archive_->readDescriptor(2, &stored));
  archive_.reset();

  auto archive = restart();
  std::shared_ptr<BaseWorkDocument> read;
  ASSERT_EQ(archive->readDocument(2, &read), 0);
  auto opening = std::dynamic_pointer_cast<CycleOpenDocument>(read);
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(opening->docNumber(), 2u);
  EXPECT_EQ(opening->regDocNumber(), 1u);
  EXPECT_EQ(opening->cashier().name, identity_.cashier.name);
  EXPECT_EQ(opening->cashier().number, identity_.cashier.number);
  EXPECT_EQ(opening->dateTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(opening->shiftNumber(), 1);
  EXPECT_EQ(opening->fiscalSign(), stored.fiscalSign());
  EXPECT_EQ(opening->regData(), *device_.identity.getRegData());

  // The fiscal sign is the CRC-32 of the key, the factory number and the
  // document's sign data.
  Bytes signedBytes = identity_.key;
  const std::string factory = identity_.model->factoryNumber();
  const Bytes data = opening->signData();
  signedBytes.insert(signedBytes.end(), factory.begin(), factory.end());
  signedBytes.insert(signedBytes.end(), data.begin(), data.end());
  EXPECT_EQ(opening->fiscalSign(), crc32(signedBytes));
  EXPECT_NE(opening->fiscalSign(), 0u);

  EXPECT_EQ(archive->readDocument(3, &read), 17);
}

TEST_F(StoreTest, AnUnreadableStoredRecordIsRefused) {
  registerAndOpenShift();
  DocDescriptor last;
  ASSERT_TRUE(archive_->lastDescriptor(&last));
  // An item whose length runs past the record.
  poke(last.fileOffset() + 1, {0x20, 0x2B, 0xFF, 0x00});
  std::shared_ptr<BaseWorkDocument> read;
  EXPECT_EQ(archive_->readDocument(2, &read), 5);
  EXPECT_EQ(read, nullptr);
}

TEST_F(StoreTest, ADocumentOfNoKnownRegistrationIsNotRebuilt) {
  registerAndOpenShift();
  struct Case {
    const char* what;
    uint32_t regDocNumber;
  };
  for (const Case& c : {Case{"no registration", 0}, Case{"a registration above the last document", 9}}) {
    SCOPED_TRACE(c.what);
    DocDescriptor opening = descriptorAt(af::documentSlot(2));
    opening.setRegDocNumber(c.regDocNumber);
    opening.updateHeaderCrc();
    poke(af::documentSlot(2), opening.image());
    poke(af::kLastDocumentSlot, opening.image());
    std::shared_ptr<BaseWorkDocument> read;
    EXPECT_EQ(archive_->readDocument(2, &read), 5);
    EXPECT_EQ(read, nullptr);
  }
}

TEST_F(StoreTest, AnUnknownStoredItemLeavesOneLineAndTheRestIsRead) {
  registerAndOpenShift();
  DocDescriptor last;
  ASSERT_TRUE(archive_->lastDescriptor(&last));
  // The shift number item (the record's last) becomes an unknown tag, and
  // the check words are made to match, as a writer of such an item would.
  poke(last.fileOffset() + last.length() - 6, {0x92, 0x10});
  last.setDataCrc(crc16(peek(last.fileOffset(), last.length())));
  last.updateHeaderCrc();
  poke(af::documentSlot(2), last.image());
  poke(af::kLastDocumentSlot, last.image());
  board_.clearDiagnostics();
  std::shared_ptr<BaseWorkDocument> read;
  ASSERT_EQ(archive_->readDocument(2, &read), 0);
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"setStoredTag UNKNOWN TAG 4242 2 0100"});
  EXPECT_EQ(read->docNumber(), 2u);
  EXPECT_EQ(read->shiftNumber(), 1) << "from the descriptor";
}

TEST_F(StoreTest, Document250000TakesTheLastSlotAnd250001IsRefused) {
  registerAndOpenShift();
  // The archive as if 249999 documents were stored: the last slot and the
  // table slot of 249999 say so.
  DocDescriptor last = descriptorAt(af::documentSlot(2));
  last.setDocNumber(249999);
  last.updateHeaderCrc();
  poke(af::documentSlot(249999), last.image());
  poke(af::kLastDocumentSlot, last.image());

  ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);
  const DocDescriptor slot = descriptorAt(15999944);
  EXPECT_EQ(slot.docNumber(), 250000u);
  EXPECT_EQ(slot.fileOffset(), last.fileOffset() + last.length());
  EXPECT_EQ(descriptorAt(af::kLastDocumentSlot), slot);

  const Bytes control = controlArea();
  const uint64_t size = fileSize();
  EXPECT_EQ(archive_->storeDocument(shiftOpening().get()), 5);
  EXPECT_TRUE(controlArea() == control) << "no counter or control slot changed";
  EXPECT_EQ(fileSize(), size) << "nothing written";
}

// A last document slot that does not agree with the table or the file is a
// damaged archive: a store would number the document over another's slot or
// record, or drop the only good descriptor of the last document.
TEST_F(StoreTest, AStoreAfterADamagedLastDocumentIsRefusedAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"the last slot's check word is wrong",
       [this] {
         DocDescriptor last = descriptorAt(af::kLastDocumentSlot);
         last.setDateTime(last.dateTime() + 1);
         poke(af::kLastDocumentSlot, last.image());
       }},
      {"the last document's table slot is damaged",
       [this] { poke(af::documentSlot(2) + DocDescriptor::kFiscalSignOffset, {0x5A}); }},
      {"the last slot names an earlier document",
       [this] { poke(af::kLastDocumentSlot, descriptorAt(af::documentSlot(1)).image()); }},
      {"the last slot is zero", [this] { poke(af::kLastDocumentSlot, DocDescriptor().image()); }},
      {"the last record runs past the end of the file",
       [this] {
         Bytes file = board_.contents(kArchivePath);
         file.resize(file.size() - 1);
         board_.setContents(kArchivePath, file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_.removeFile(kArchivePath);
    archive_ = restart();
    registerAndOpenShift();
    c.damage();
    const Bytes file = board_.contents(kArchivePath);
    EXPECT_EQ(archive_->storeDocument(shiftOpening().get()), 5);
    EXPECT_TRUE(board_.contents(kArchivePath) == file) << "nothing written";
  }
}

TEST_F(StoreTest, AShortRecordWriteFailsAndTheRetryTakesTheSamePlace) {
  registerAndOpenShift();
  const Snapshot before = snapshot(3);
  faults_.limitWrites(kArchivePath, 1, af::kDataOffset);
  EXPECT_EQ(archive_->storeDocument(shiftOpening().get()), 5);
  expectUnchanged(before, 3);

  faults_.clearFaults();
  ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);
  const DocDescriptor stored = descriptorAt(af::documentSlot(3));
  EXPECT_EQ(stored.docNumber(), 3u);
  EXPECT_EQ(stored.fileOffset(), descriptorAt(af::documentSlot(2)).fileOffset() +
                                     descriptorAt(af::documentSlot(2)).length());
}

TEST_F(StoreTest, FailuresBeforeTheStoreCountsLeaveNothingEvenAfterAPowerCut) {
  using Operation = board::FaultyBoard::Operation;
  struct Case {
    const char* what;
    void (*inject)(board::FaultyBoard*);
  };
  const Case cases[] = {
      {"short record write", [](board::FaultyBoard* b) { b->limitWrites(kArchivePath, 10, af::kDataOffset); }},
      {"full card", [](board::FaultyBoard* b) { b->fillCard(20); }},
      {"redo record write", [](board::FaultyBoard* b) { shortenWriteAt(b, af::redoSlotOf(3)); }},
      {"the sync that commits", [](board::FaultyBoard* b) { b->failNth(Operation::kSync, 1); }},
      {"every sync", [](board::FaultyBoard* b) { b->failFlushes(kArchivePath); }},
  };
  registerAndOpenShift();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot before = snapshot(3);
    c.inject(&faults_);
    EXPECT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 5);
    faults_.clearFaults();
    expectUnchanged(before, 3);
    // Nothing a restart would replay: a refused store stays refused.
    cutPower(board::MemoryBoard::PowerLoss::kLastWriteTorn);
    archive_ = restart();
    expectUnchanged(before, 3);
    EXPECT_EQ(peek(af::kRedoAreaOffset, af::kRedoAreaSize), Bytes(af::kRedoAreaSize, 0));
  }
  // The retry is counted once.
  auto deposit = standIn(DocumentKind::CashIn);
  deposit->amount = 700;
  ASSERT_EQ(archive_->storeDocument(deposit.get()), 0);
  ShiftCounters shift;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  EXPECT_EQ(shift.depositCount, 1);
  EXPECT_EQ(shift.depositSum, 700u);
  EXPECT_EQ(descriptorAt(af::kLastDocumentSlot).docNumber(), 3u);
}

TEST_F(StoreTest, AStoreThatCountedIsCompletedWhenItsInPlaceWritesFail) {
  struct Case {
    const char* what;
    uint64_t offset;
    bool restartFirst;
  };
  const Case cases[] = {
      {"last document slot, then the next store", af::kLastDocumentSlot, false},
      {"shift counters, then the next store", af::kShiftCountersOffset, false},
      {"table slot, then a restart", af::documentSlot(3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    archive_.reset();
    board_.removeFile(kArchivePath);
    archive_ = restart();
    registerAndOpenShift();
    // The write fails, and so does its retry: the store has counted all the
    // same, so it answers 0.
    faults_.limitWrites(kArchivePath, 1, c.offset, c.offset + 1);
    auto deposit = standIn(DocumentKind::CashIn);
    deposit->amount = 100;
    EXPECT_EQ(archive_->storeDocument(deposit.get()), 0);
    faults_.clearFaults();
    if (c.restartFirst) {
      cutPower(board::MemoryBoard::PowerLoss::kUnsyncedLost);
      board_.clearDiagnostics();
      archive_ = restart();
      EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"REPLAY STORE OF DOCUMENT 3"});
    }
    ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 0);
    const DocDescriptor third = descriptorAt(af::documentSlot(3));
    EXPECT_EQ(third.docNumber(), 3u);
    EXPECT_EQ(descriptorAt(af::documentSlot(4)).fileOffset(), third.fileOffset() + third.length());
    ShiftCounters shift;
    ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
    EXPECT_EQ(shift.depositCount, 2);
    EXPECT_EQ(shift.depositSum, 100u);
    ASSERT_TRUE(archive_->close());
    const Bytes onCard = board_.durableContents(kArchivePath);
    EXPECT_TRUE(std::all_of(onCard.begin() + static_cast<long>(af::kRedoAreaOffset),
                            onCard.begin() + static_cast<long>(af::kRedoAreaOffset + af::kRedoAreaSize),
                            [](uint8_t b) { return b == 0; }))
        << "a clean stop zeroes the redo area";
  }
}

TEST_F(StoreTest, AStoreLeftInTheRedoAreaOfAnotherDevicesArchiveIsNotTouched) {
  registerAndOpenShift();
  // The record and the redo record are synced, one in-place write takes,
  // and the power goes.
  faults_.cutPowerAfter(3);
  archive_->storeDocument(standIn(DocumentKind::CashIn).get());
  cutPower(board::MemoryBoard::PowerLoss::kUnsyncedLost);
  const Bytes counted = board_.contents(kArchivePath);
  document_test::installIdentity(device_, document_test::makeTestIdentity(50));

  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "a store that never counted" : "a store that counted");
    board_.setContents(kArchivePath, counted);
    if (torn) poke(af::redoSlotOf(3) + 40, {0xEE});
    const Bytes left = board_.contents(kArchivePath);
    device_.status.setFlags(0);
    EXPECT_FALSE(ArchiveStorage(device_, kArchivePath).verifyOrCreate());
    EXPECT_TRUE(device_.status.testFlags(FrStatus::foreignArchive));
    EXPECT_TRUE(board_.contents(kArchivePath) == left);
  }
}

TEST_F(StoreTest, APowerCutAtAnyWriteLeavesAUsableArchive) {
  registerAndOpenShift();
  // Count the writes of one store.
  archive_.reset();
  const Bytes image = board_.contents(kArchivePath);
  archive_ = restart();
  const int writesBefore = faults_.writes();
  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 0);
  const int writesOfAStore = faults_.writes() - writesBefore;
  ASSERT_GT(writesOfAStore, 3);

  for (int k = 0; k <= writesOfAStore; ++k) {
    SCOPED_TRACE(k);
    archive_.reset();
    board_.setContents(kArchivePath, image);
    archive_ = restart();
    faults_.cutPowerAfter(k);
    archive_->storeDocument(standIn(DocumentKind::CashIn).get());
    kill();

    // After the restart the last document is the old or the new one, it
    // reads back, and the next document follows it.
    archive_ = restart();
    DocDescriptor last;
    ASSERT_TRUE(archive_->lastDescriptor(&last));
    const uint32_t n = last.docNumber();
    EXPECT_TRUE(n == 2 || n == 3) << n;
    std::shared_ptr<BaseWorkDocument> read;
    if (n == 2) {
      EXPECT_EQ(archive_->readDocument(n, &read), 0);
    }
    ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);
    const DocDescriptor next = descriptorAt(af::documentSlot(n + 1));
    EXPECT_EQ(next.docNumber(), n + 1);
    EXPECT_EQ(next.fileOffset(), last.fileOffset() + last.length());
    ASSERT_EQ(archive_->readDocument(n + 1, &read), 0);
    EXPECT_EQ(read->docNumber(), n + 1);
  }
}

TEST_F(StoreTest, AReceiptIsWrittenWholeAndItsDescriptorCoversItAll) {
  registerAndOpenShift();
  const Bytes additional = Tlv(11059, Bytes(300, 0x5A)).encode();
  auto sale = receipt(0, additional);
  ASSERT_EQ(archive_->storeDocument(sale.get()), 0);

  const DocDescriptor descriptor = descriptorAt(af::documentSlot(3));
  const Bytes form = sale->toStorage();
  EXPECT_EQ(descriptor.length(), form.size() + additional.size());
  EXPECT_EQ(descriptor.dataCrc(), crc16(form)) << "the data check covers the stored form only";
  EXPECT_EQ(descriptor.recordCheck(), crc32(concat({form, additional}))) << "the record check the whole record";
  EXPECT_EQ(descriptor.headerCrc(), crc16(descriptor.data(), 38)) << "recomputed with the new length";
  EXPECT_EQ(peek(descriptor.fileOffset() + form.size(), additional.size()), additional);
  EXPECT_EQ(descriptorAt(af::kLastDocumentSlot), descriptor);

  ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 0);
  EXPECT_EQ(descriptorAt(af::documentSlot(4)).fileOffset(), descriptor.fileOffset() + descriptor.length());
}

TEST_F(StoreTest, ARecordOverItsLimitIsRefusedWith7) {
  registerAndOpenShift();
  const Snapshot before = snapshot(3);
  const size_t formSize = receipt(0)->toStorage().size();
  // The largest receipt record is taken whole; one byte more is not.
  const Bytes tooMuch = Tlv(11059, Bytes(32768 - formSize - 4 + 1, 1)).encode();
  EXPECT_EQ(archive_->storeDocument(receipt(0, tooMuch).get()), 7);
  expectUnchanged(before, 3);

  auto large = standIn(DocumentKind::CashOut);
  large->ownItems = Tlv(4000, Bytes(4096, 2)).encode();
  EXPECT_EQ(archive_->storeDocument(large.get()), 7);
  expectUnchanged(before, 3);

  const Bytes justFits = Tlv(11059, Bytes(32768 - formSize - 4, 1)).encode();
  ASSERT_EQ(archive_->storeDocument(receipt(0, justFits).get()), 0);
  EXPECT_EQ(descriptorAt(af::documentSlot(3)).length(), 32768);
}

TEST_F(StoreTest, AReceiptFoldsIntoTheShiftRegistrationGrossAndSectionTotals) {
  registerAndOpenShift();
  ShiftCounters drawer;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &drawer));
  ASSERT_EQ(archive_->storeDocument(receipt(0).get()), 0);

  ShiftCounters shift, since;
  GrossTotals gross;
  SectionTotals sections;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kSinceRegistration, &since));
  ASSERT_TRUE(archive_->readGrossTotals(&gross));
  ASSERT_TRUE(archive_->readSectionTotals(&sections, 4));
  for (const ShiftCounters* record : {&shift, &since}) {
    EXPECT_EQ(record->receiptCount, 1u);
    EXPECT_EQ(record->cash, 10000u);
    EXPECT_EQ(record->operations[0].receiptCount, 1u);
    EXPECT_EQ(record->operations[0].total, 15000u);
    EXPECT_EQ(record->operations[0].taxSums[0], 2500u);
  }
  EXPECT_EQ(gross.receiptCount, 1u);
  EXPECT_EQ(gross.operations[0].electronic, 5000u);
  EXPECT_EQ(sections.sums[0][2], 15000u);
}

TEST_F(StoreTest, AReceiptOfATypeWithoutSlotsChangesOnlyTheReceiptCountsAndTheDrawer) {
  registerAndOpenShift();
  ShiftCounters withCash = freshShiftCounters(1);
  withCash.cash = 50000;
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kShift, withCash));
  const Bytes sectionsBefore = peek(af::kSectionTotalsOffset, 640);
  const Bytes afterSections = peek(af::kUnusedOffset, 64);

  ASSERT_EQ(archive_->storeDocument(receipt(9).get()), 0);
  ShiftCounters shift;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  ShiftCounters expected = withCash;
  expected.receiptCount = 1;
  expected.cash = 40000;
  EXPECT_EQ(shift, expected);
  EXPECT_EQ(peek(af::kSectionTotalsOffset, 640), sectionsBefore);
  EXPECT_EQ(peek(af::kUnusedOffset, 64), afterSections);
}

TEST_F(StoreTest, CashMovesTheDrawerOfBothRecordsAndTheGrossTotals) {
  registerAndOpenShift();
  auto deposit = standIn(DocumentKind::CashIn);
  deposit->amount = 2000;
  ASSERT_EQ(archive_->storeDocument(deposit.get()), 0);
  auto withdrawal = standIn(DocumentKind::CashOut);
  withdrawal->amount = 5000;  // 50.00 with 20.00 in the drawer
  ASSERT_EQ(archive_->storeDocument(withdrawal.get()), 0);

  ShiftCounters shift, since;
  GrossTotals gross;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kSinceRegistration, &since));
  ASSERT_TRUE(archive_->readGrossTotals(&gross));
  for (const ShiftCounters* record : {&shift, &since}) {
    EXPECT_EQ(record->depositCount, 1);
    EXPECT_EQ(record->depositSum, 2000u);
    EXPECT_EQ(record->withdrawalCount, 1);
    EXPECT_EQ(record->withdrawalSum, 2000u);
    EXPECT_EQ(record->cash, 0u);
  }
  EXPECT_EQ(gross.depositSum, 2000u);
  EXPECT_EQ(gross.withdrawalSum, 2000u);
}

TEST_F(StoreTest, ClosingReportsCarryTheirCountersAndTakeTheirSlots) {
  registerAndOpenShift();
  auto deposit = standIn(DocumentKind::CashIn);
  deposit->amount = 300;
  ASSERT_EQ(archive_->storeDocument(deposit.get()), 0);
  ShiftCounters shift, since;
  GrossTotals gross;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kSinceRegistration, &since));
  ASSERT_TRUE(archive_->readGrossTotals(&gross));

  auto closing = standIn(DocumentKind::CycleClose);
  ASSERT_EQ(archive_->storeDocument(closing.get()), 0);
  EXPECT_EQ(closing->attached, 1);
  EXPECT_EQ(closing->shiftCounters, shift);
  EXPECT_EQ(descriptorAt(af::kLastShiftCloseSlot), descriptorAt(af::documentSlot(4)));

  const Bytes countersBefore = peek(af::kShiftCountersOffset, af::kRegistrationCountOffset - af::kShiftCountersOffset);
  auto archiveClose = standIn(DocumentKind::ArchiveClose);
  ASSERT_EQ(archive_->storeDocument(archiveClose.get()), 0);
  EXPECT_EQ(archiveClose->attached, 2);
  EXPECT_EQ(archiveClose->registrationCounters, since);
  EXPECT_EQ(archiveClose->grossTotals, gross);
  EXPECT_EQ(peek(af::kShiftCountersOffset, af::kRegistrationCountOffset - af::kShiftCountersOffset), countersBefore);
}

TEST_F(StoreTest, AFullRegistrationHistoryTakesNoFurtherFiscalization) {
  registerAndOpenShift();
  poke(af::kRegistrationCountOffset, {50});
  const Snapshot before = snapshot(3);
  EXPECT_EQ(archive_->storeDocument(standIn(DocumentKind::Fiscalization).get()), 5);
  expectUnchanged(before, 3);
}

}  // namespace
