// Storing and reading back the documents that carry counters and
// registrations: fiscalizations (the first and a re-registration), shift
// close and archive close reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "counters/counters_tlv.h"
#include "documents/archive_close_doc.h"
#include "documents/close_cycle_doc.h"
#include "documents/create_document.h"
#include "documents/fiscalization_document.h"
#include "storage/identity_eeprom.h"
#include "storage/reg_print.h"
#include "storage/tax_rate.h"
#include "tests/support/archive_fixture.h"

namespace {

using namespace archive_test;
namespace af = archive_format;

class RegistrationStoreTest : public ArchiveTest {
 protected:
  // A fiscalization completed with the host's items, the way the documents
  // worker makes one: user, place, address, one tax rate, INN and number.
  std::shared_ptr<FiscalizationDocument> fiscalization(const std::string& regNumber, const std::string& user,
                                                       const TaxRate& rate = TaxRate(1, 2000, "VAT 20%")) {
    auto document = std::dynamic_pointer_cast<FiscalizationDocument>(
        createDocument(device_, 1, device_.identity.getModelData(), device_.identity.getRegData(), identity_.cashier));
    EXPECT_NE(document, nullptr);
    EXPECT_EQ(document->open({}), 0);
    for (const Tlv& item :
         {Tlv::text(11048, user), Tlv::text(11187, "Shop"), Tlv::text(11009, "Street 2"), rate.toStorage(0)}) {
      EXPECT_EQ(document->addTag(item, nullptr), 0);
    }
    document->setArchiveNumber(archive_->readArchiveNumber());
    const Bytes innAndNumber = bytesOf(std::string("7701234567\0\0", 12) + regNumber);
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(board_.now(), identity_.key, innAndNumber, &missing), 0) << missing;
    return document;
  }
  template <typename Document>
  std::shared_ptr<Document> readAs(uint32_t n) {
    std::shared_ptr<BaseWorkDocument> read;
    EXPECT_EQ(archive_->readDocument(n, &read), 0) << n;
    auto document = std::dynamic_pointer_cast<Document>(read);
    EXPECT_NE(document, nullptr) << n;
    return document;
  }
  // The stored record of document n as the file holds it.
  Bytes storedRecord(uint32_t n) {
    const DocDescriptor descriptor = descriptorAt(af::documentSlot(n));
    return peek(descriptor.fileOffset(), descriptor.length());
  }
  static bool holdsItem(const Bytes& record, uint16_t tag) {
    const TlvList items = Tlv(1, Bytes(record.begin() + 1, record.end())).toStlv();
    return findTag(items, tag) != nullptr;
  }

  // Sets several fields to distinct values on top of a fresh record, so that a lost or mixed-up
  // field shows when whole records are compared.
  static ShiftCounters someCounters(uint16_t first) {
    ShiftCounters record = freshShiftCounters(first);
    record.depositCount = 3;
    record.depositSum = 4500;
    record.operations[1].receiptCount = 2;
    record.operations[1].total = 990;
    record.operations[1].taxSums[0] = 165;
    return record;
  }
};

TEST_F(RegistrationStoreTest, TheFirstFiscalizationIsStoredWithoutCountersAndReadsBackAsItsRegistration) {
  auto first = fiscalization("0000000001000001", "First user");
  ASSERT_EQ(archive_->storeDocument(first.get()), 0);
  EXPECT_EQ(first->docNumber(), 1u);
  EXPECT_EQ(first->regDocNumber(), 1u);
  // Storing, not completing, is what this checks: after storeDocument the device's current
  // registration is the document's own.
  EXPECT_EQ(*device_.identity.getRegData(), first->regData()) << "in force";
  // With no earlier registration there are no counters to carry, so the record is the stored form
  // and nothing more; tag 11158 is absent here and present in the re-registration below.
  EXPECT_EQ(storedRecord(1), first->toStorage());
  EXPECT_FALSE(holdsItem(storedRecord(1), 11158));

  auto read = readAs<FiscalizationDocument>(1);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->regData().image(), first->regData().image());
  EXPECT_EQ(read->registrationCounters(), nullptr);
  EXPECT_EQ(read->printFullHeader(), first->printFullHeader());
  EXPECT_EQ(read->printFooter(true), first->printFooter(true));
  EXPECT_TRUE(read->verifySign(identity_.key, identity_.model->factoryNumber()));
}

// Document 2 was made under the first registration and must come back with it, although the device
// has moved on to the second by the time it is read.
TEST_F(RegistrationStoreTest, DocumentsOfAnEarlierRegistrationReadBackWithIt) {
  auto first = fiscalization("0000000001000001", "First user");
  ASSERT_EQ(archive_->storeDocument(first.get()), 0);
  ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);  // document 2, first registration
  const ShiftCounters since = someCounters(1);
  // Written straight into the archive instead of being built up by receipts, so the next
  // fiscalization has known counters to pick up when it is stored.
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kSinceRegistration, since));

  auto second = fiscalization("0000000002000002", "Second user");
  ASSERT_EQ(archive_->storeDocument(second.get()), 0);
  ASSERT_EQ(second->docNumber(), 3u);
  ASSERT_NE(second->registrationCounters(), nullptr);
  EXPECT_EQ(*second->registrationCounters(), since);
  EXPECT_TRUE(holdsItem(storedRecord(3), 11158));

  archive_ = restart();
  auto readSecond = readAs<FiscalizationDocument>(3);
  ASSERT_NE(readSecond, nullptr);
  ASSERT_NE(readSecond->registrationCounters(), nullptr);
  EXPECT_EQ(*readSecond->registrationCounters(), since);
  EXPECT_EQ(readSecond->printTotals(), second->printTotals());
  EXPECT_EQ(readSecond->regData().image(), second->regData().image());

  auto readFirst = readAs<FiscalizationDocument>(1);
  ASSERT_NE(readFirst, nullptr);
  EXPECT_EQ(readFirst->regData().image(), first->regData().image());

  auto opening = readAs<CycleOpenDocument>(2);
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(opening->regData(), first->regData());
  EXPECT_TRUE(opening->regData().isValid());
  EXPECT_TRUE(opening->verifySign(identity_.key, identity_.model->factoryNumber()));
  const Bytes head = opening->printHeader();
  const Bytes firstHead = printRegHeader(first->regData());
  // Comparing an empty range with std::equal succeeds, so an empty head would make the next check
  // pass without proving anything.
  ASSERT_FALSE(firstHead.empty());
  EXPECT_TRUE(std::equal(firstHead.begin(), firstHead.end(), head.begin())) << "the first user's head";
}

TEST_F(RegistrationStoreTest, ARegistrationTheIdentityMemoryMissedIsWrittenThereAtTheNextStart) {
  const std::string memoryPath = board_.identityMemoryPath();
  struct Fault {
    const char* what;
    void (*inject)(board::FaultyBoard*, const std::string&);
  };
  const Fault faults[] = {
      {"refused", [](board::FaultyBoard* b, const std::string& path) { b->failOpening(path); }},
      // A cut write leaves the start of the new record over the old one.
      {"cut short", [](board::FaultyBoard* b, const std::string& path) { b->limitWrites(path, 300); }},
  };
  // The re-registration: later, or within the second of the first, where
  // only the archive's own fiscalizations tell which one came last.
  struct Change {
    const char* what;
    uint32_t later;
    const char* regNumber;
    const char* user;
    TaxRate rate;
  };
  const Change changes[] = {
      {"an hour later", 3600, "0000000002000002", "Second user", TaxRate(1, 2000, "VAT 20%")},
      {"the same second, another number and user", 0, "0000000002000002", "Second user",
       TaxRate(1, 2000, "VAT 20%")},
      {"the same second, another tax rate", 0, "0000000001000001", "First user", TaxRate(2, 1000, "VAT 10%")},
  };
  for (const Fault& fault : faults) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(fault.what) + ", " + change.what);
      archive_.reset();
      board_.removeFile(kArchivePath);
      board_.setContents(memoryPath, Bytes(4096, 0xFF));
      IdentityEeprom memory(board_);
      ASSERT_TRUE(memory.writeModelData(*identity_.model));
      ASSERT_TRUE(memory.writeRegData(RegData()));
      document_test::installIdentity(device_, identity_);
      archive_ = restart();
      auto first = fiscalization("0000000001000001", "First user");
      ASSERT_EQ(archive_->storeDocument(first.get()), 0);

      board_.setNow(board_.now() + change.later);
      auto second = fiscalization(change.regNumber, change.user, change.rate);
      ASSERT_EQ(second->regData().regDateTime() == first->regData().regDateTime(), change.later == 0);
      fault.inject(&faults_, memoryPath);
      ASSERT_EQ(archive_->storeDocument(second.get()), 0);
      faults_.clearFaults();
      archive_.reset();

      // A fresh start: the identity memory holds the first registration, or
      // a part of the second over it.
      RegData loaded;
      ASSERT_TRUE(memory.readRegData(&loaded));
      device_.identity.setRegData(loaded);
      ASSERT_NE(device_.identity.getRegData()->image(), second->regData().image());
      board_.clearDiagnostics();
      device_.status.setFlags(0);
      archive_ = restart();
      EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"RESTORE REGISTRATION FROM STORAGE FILE"});
      EXPECT_EQ(device_.identity.getRegData()->image(), second->regData().image());
      RegData inMemory;
      ASSERT_TRUE(memory.readRegData(&inMemory));
      EXPECT_EQ(inMemory.image(), second->regData().image());
      EXPECT_TRUE(device_.status.testFlags(FrStatus::registered));
      RegEntry rate;
      ASSERT_TRUE(device_.identity.getRegData()->entry(0, &rate));
      EXPECT_EQ(TaxRate::fromEntry(rate), change.rate) << "the rate the register prints";

      // The restored registration is the one in force: the next start finds
      // nothing to restore.
      board_.clearDiagnostics();
      archive_ = restart();
      EXPECT_TRUE(board_.diagnostics().empty());
    }
  }
}

TEST_F(RegistrationStoreTest, ARegistrationTheArchiveNeverHeldIsNotTakenForAnEarlierOne) {
  auto first = fiscalization("0000000001000001", "First user");
  ASSERT_EQ(archive_->storeDocument(first.get()), 0);
  auto second = fiscalization("0000000002000002", "Second user");
  ASSERT_EQ(archive_->storeDocument(second.get()), 0);
  archive_.reset();

  // Within the same second as the archive's registrations, and later: a
  // registration made on another card is the memory's own, which the
  // archive's does not replace.
  for (uint32_t later : {0u, 60u}) {
    SCOPED_TRACE(later);
    RegData other = first->regData();
    ASSERT_TRUE(other.setUserName("Another card's user"));
    other.setRegDateTime(second->regData().regDateTime() + later);
    ASSERT_TRUE(other.applyCheck(identity_.model->factoryNumber(), identity_.key));
    device_.identity.setRegData(other);
    board_.clearDiagnostics();
    device_.status.setFlags(FrStatus::sdCardMounted | FrStatus::archiveReady);
    ArchiveStorage started(device_, kArchivePath);
    EXPECT_FALSE(started.verifyOrCreate());
    EXPECT_TRUE(board_.diagnostics().empty());
    EXPECT_EQ(device_.identity.getRegData()->image(), other.image());
    EXPECT_FALSE(device_.status.testFlags(FrStatus::archiveReady));
    EXPECT_FALSE(device_.status.testFlags(FrStatus::registered));
  }
}

// The shift's counters are not in the report when it is completed; storeDocument attaches them
// from the archive's shift record, so that record is filled first.
TEST_F(RegistrationStoreTest, AShiftCloseReportCarriesTheShiftsCounters) {
  ASSERT_EQ(archive_->storeDocument(fiscalization("0000000001000001", "User").get()), 0);
  ASSERT_EQ(archive_->storeDocument(shiftOpening().get()), 0);
  device_.status.setShiftNumber(1);
  const ShiftCounters shift = someCounters(1);
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kShift, shift));

  auto close = std::dynamic_pointer_cast<CloseCycleDoc>(
      createDocument(device_, 2, device_.identity.getModelData(), device_.identity.getRegData(), identity_.cashier));
  ASSERT_NE(close, nullptr);
  ASSERT_EQ(close->open({}), 0);
  complete(close.get());
  EXPECT_EQ(close->shiftCounters(), nullptr) << "attached only while stored";
  ASSERT_EQ(archive_->storeDocument(close.get()), 0);
  ASSERT_NE(close->shiftCounters(), nullptr);
  EXPECT_EQ(*close->shiftCounters(), shift);
  // The fiscalization is document 1 and the opening 2, so the slot for the last shift close must
  // name 3.
  EXPECT_EQ(descriptorAt(af::kLastShiftCloseSlot).docNumber(), 3u);

  archive_ = restart();
  auto read = readAs<CloseCycleDoc>(3);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->shiftCounters(), nullptr);
  EXPECT_EQ(*read->shiftCounters(), shift);
  EXPECT_EQ(read->shiftNumber(), 1);
  // The rebuilt report must give the same bytes again, attached counters included.
  EXPECT_EQ(read->toStorage(), storedRecord(3));
  EXPECT_EQ(read->printTotals(), close->printTotals());
  EXPECT_EQ(read->printHeader(), close->printHeader());
  EXPECT_TRUE(read->verifySign(identity_.key, identity_.model->factoryNumber()));
}

// This report takes two records from the archive, the counters since registration and the gross
// totals, so both are given known values before it is stored.
TEST_F(RegistrationStoreTest, AnArchiveCloseReportCarriesTheArchivesFinalCounters) {
  ASSERT_EQ(archive_->storeDocument(fiscalization("0000000001000001", "User").get()), 0);
  const ShiftCounters since = someCounters(4);
  GrossTotals gross;
  gross.applyMarkers();
  gross.shiftNumber = 4;
  gross.receiptCount = 17;
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kSinceRegistration, since));
  ASSERT_TRUE(archive_->writeGrossTotals(gross));

  auto close =
      createDocument(device_, 4, device_.identity.getModelData(), device_.identity.getRegData(), identity_.cashier);
  // The cast only proves that kind 4 makes this type; the test goes on with the base pointer.
  ASSERT_NE(std::dynamic_pointer_cast<ArchiveCloseDoc>(close), nullptr);
  ASSERT_EQ(close->open({}), 0);
  complete(close.get());
  ASSERT_EQ(archive_->storeDocument(close.get()), 0);

  archive_ = restart();
  auto read = readAs<ArchiveCloseDoc>(2);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->registrationCounters(), nullptr);
  ASSERT_NE(read->grossTotals(), nullptr);
  EXPECT_EQ(*read->registrationCounters(), since);
  EXPECT_EQ(*read->grossTotals(), gross);
  EXPECT_EQ(read->toStorage(), storedRecord(2));
  EXPECT_EQ(read->printTotals(), close->printTotals());
  // Two empty printouts would also be equal, so the totals must hold something.
  EXPECT_FALSE(read->printTotals().empty());
}

}  // namespace
