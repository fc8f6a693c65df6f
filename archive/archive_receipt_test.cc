// Receipts through the archive: stored whole in their four groups, folded
// into the counters, read back as they were, and a drawer that a restart
// rebuilds from the counters the way the status followed it.
#include <gtest/gtest.h>

#include <memory>

#include "documents/receipt_doc.h"
#include "documents/document_testing.h"
#include "encoding/crc.h"
#include "tests/support/archive_fixture.h"

namespace archive_test {
namespace {

using documents_testing::goods;
using documents_testing::payments;
using documents_testing::positionItem;
using documents_testing::units;

class ReceiptArchiveTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ASSERT_TRUE(device_.tables.load());
    registerAndOpenShift();
  }

  // Bread 12.50 x 1.500 in section 1 and tea 100.00 in section 2, both of
  // tax code 1: 118.75, completed with the payments.
  std::shared_ptr<ReceiptDoc> receipt(uint8_t type, const Bytes& paid) {
    auto document = std::make_shared<ReceiptDoc>(device_, device_.identity.getModelData(),
                                                 device_.identity.getRegData(), identity_.cashier);
    EXPECT_EQ(document->open(Bytes{type}), 0);
    Bytes printed;
    EXPECT_EQ(document->addTag(positionItem(goods("Bread", 1250, Decimal(1000, 1500), 1, 1)), &printed), 0);
    EXPECT_EQ(document->addTag(positionItem(goods("Tea", 10000, units(1), 1, 2)), &printed), 0);
    uint16_t missing = 0;
    EXPECT_EQ(document->complete(board_.now(), identity_.key, paid, &missing), 0);
    return document;
  }
};

TEST_F(ReceiptArchiveTest, AReceiptIsStoredWholeAndReadBackAsItWas) {
  auto sale = receipt(ReceiptDoc::kSale, payments(15000, 0));
  ASSERT_EQ(archive_->storeDocument(sale.get()), 0);

  const DocDescriptor descriptor = descriptorAt(8 + 64 * 2);
  const Bytes form = sale->toStorage();
  const Bytes record = concat({form, sale->additionalStoredItems()});
  EXPECT_EQ(descriptor.docKind(), 3);
  EXPECT_EQ(descriptor.docNumber(), 3u);
  EXPECT_EQ(descriptor.length(), record.size());
  EXPECT_EQ(descriptor.dataCrc(), crc16(form));
  EXPECT_EQ(peek(descriptor.fileOffset(), record.size()), record);

  std::shared_ptr<BaseWorkDocument> read;
  ASSERT_EQ(archive_->readDocument(3, &read), 0);
  auto back = std::dynamic_pointer_cast<ReceiptDoc>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->toStorage(), form);
  EXPECT_EQ(back->additionalStoredItems(), sale->additionalStoredItems());
  EXPECT_EQ(back->positions().size(), 2u);
  EXPECT_EQ(back->total().mantissa(), 11875);
  EXPECT_EQ(back->cashSum().mantissa(), 11875);
  EXPECT_TRUE(back->verifySign(identity_.key, identity_.model->factoryNumber()));
}

TEST_F(ReceiptArchiveTest, AStoredReceiptIsFoldedIntoEveryCounter) {
  auto sale = receipt(ReceiptDoc::kSale, payments(10000, 1875));
  ASSERT_EQ(archive_->storeDocument(sale.get()), 0);

  for (CounterRecord which : {CounterRecord::kShift, CounterRecord::kSinceRegistration}) {
    ShiftCounters counters;
    ASSERT_TRUE(archive_->readCounters(which, &counters));
    EXPECT_EQ(counters.receiptCount, 1u);
    EXPECT_EQ(counters.cash, 10000u);
    // Tax code 1 of this registration is charged as the whole sum.
    EXPECT_EQ(counters.operations[0], (OperationCounters{0, 1, 11875, 10000, 1875, {11875}}));
  }
  GrossTotals gross;
  ASSERT_TRUE(archive_->readGrossTotals(&gross));
  EXPECT_EQ(gross.receiptCount, 1u);
  EXPECT_EQ(gross.operations[0].total, 11875u);
  SectionTotals sections;
  ASSERT_TRUE(archive_->readSectionTotals(&sections, 4));
  EXPECT_EQ(sections.sums[0][0], 1875u);
  EXPECT_EQ(sections.sums[0][1], 10000u);
}

TEST_F(ReceiptArchiveTest, AfterARestartTheDrawerIsWhatTheStatusFollowed) {
  // What the documents worker keeps in the status after each store.
  uint64_t statusCash = 0;
  for (int i = 0; i < 2; ++i) {
    auto sale = receipt(ReceiptDoc::kSale, payments(20000, 0));
    ASSERT_EQ(archive_->storeDocument(sale.get()), 0);
    statusCash = applyDrawerCashChange(statusCash, sale->drawerCashChange());
    device_.status.setCash(statusCash);
  }

  // Types without a name take their cash out of the drawer.
  auto unnamed = receipt(7, payments(0, 0));
  ASSERT_EQ(archive_->storeDocument(unnamed.get()), 0);
  statusCash = applyDrawerCashChange(statusCash, unnamed->drawerCashChange());
  EXPECT_EQ(statusCash, 11875u);

  device_.status.setCash(123);
  archive_ = restart();
  archive_->loadStatus();
  EXPECT_EQ(device_.status.cash(), statusCash);
}

}  // namespace
}  // namespace archive_test
