// Cash deposits and withdrawals stored, counted and read back.
#include <gtest/gtest.h>

#include "documents/cash_ctrl_document.h"
#include "documents/document_testing.h"
#include "tests/support/archive_fixture.h"
#include "tests/support/counter_records.h"

namespace {

using namespace archive_test;
using documents_testing::kopecks;

// Storing a document does not by itself update device_.status, so the tests pair each store with a
// drawer move and then compare the archive's records and the status against one expected amount.
// The helpers work in the current shift, so registerAndOpenShift() comes first.
class CashArchiveTest : public ArchiveTest {
 protected:
  // Opened in the current shift and completed now with the amount in
  // kopecks; the result of complete in *result.
  std::shared_ptr<CashCtrlDocument> cashDocument(bool cashIn, int64_t amount, int* result) {
    auto document = std::make_shared<CashCtrlDocument>(device_, cashIn, device_.identity.getModelData(),
                                                       device_.identity.getRegData(), identity_.cashier);
    EXPECT_EQ(document->open({}), 0);
    // The result of complete goes back unchecked, because one test wants a refusal; each caller
    // compares it before using the document.
    uint16_t missing = 0;
    *result = document->complete(board_.now(), identity_.key, kopecks(amount), &missing);
    return document;
  }

  // Stores a completed document and moves the drawer of the status the way
  // the documents worker does afterwards.
  void storeAndMoveTheDrawer(CashCtrlDocument* document) {
    // A failed ASSERT leaves only this helper, not the test: the drawer then stays as it was and
    // the later comparison fails as well.
    ASSERT_EQ(archive_->storeDocument(document), 0);
    const uint64_t cash = device_.status.cash();
    const uint64_t amount = document->cashAmount();
    // The amounts are unsigned, so the withdrawal is capped at what the drawer holds: 99 out of 50
    // leaves 0 instead of wrapping to a huge sum.
    device_.status.setCash(document->isCashIn() ? cash + amount : cash - std::min(cash, amount));
  }

  struct Counters {
    ShiftCounters shift;
    ShiftCounters since;
    GrossTotals gross;
    bool operator==(const Counters& other) const {
      return shift == other.shift && since == other.since && gross == other.gross;
    }
  };
  Counters counters() {
    Counters out;
    EXPECT_TRUE(archive_->readCounters(CounterRecord::kShift, &out.shift));
    EXPECT_TRUE(archive_->readCounters(CounterRecord::kSinceRegistration, &out.since));
    EXPECT_TRUE(archive_->readGrossTotals(&out.gross));
    return out;
  }
  // The stored records are `before` with the movements counted in every
  // record and `cash` in the drawer of both shift records and of the status.
  void expectCounted(Counters before, const Movements& movements, uint64_t cash) {
    // `before` is a copy, turned here into the expected state. The movements are totals since that
    // state, not the last step: after a deposit and a withdrawal the caller passes both.
    for (ShiftCounters* record : {&before.shift, &before.since}) {
      setMovements(movements, record);
      record->cash = cash;
    }
    setMovements(movements, &before.gross);
    EXPECT_EQ(counters(), before);
    EXPECT_EQ(device_.status.cash(), cash);
  }

  uint32_t lastNumber() {
    DocDescriptor last;
    EXPECT_TRUE(archive_->lastDescriptor(&last));
    return last.docNumber();
  }
};

TEST_F(CashArchiveTest, AWithdrawalAboveTheDrawerIsRefusedAndTheRestAgree) {
  registerAndOpenShift();
  const Counters registered = counters();
  int result = -1;
  auto deposit = cashDocument(true, 10000, &result);
  ASSERT_EQ(result, 0);
  storeAndMoveTheDrawer(deposit.get());
  expectCounted(registered, {1, 10000, 0, 0, 0}, 10000);

  // The whole control area is compared byte by byte around the refused withdrawal, so a change in
  // a record that counters() does not read would show too.
  const Bytes before = controlArea();
  auto tooMuch = cashDocument(false, 15000, &result);
  EXPECT_EQ(result, 40);
  // A refused document keeps no amount: it reports 0, not the 15000 asked for.
  EXPECT_EQ(tooMuch->cashAmount(), 0u);
  EXPECT_EQ(lastNumber(), 3u) << "nothing stored";
  EXPECT_TRUE(controlArea() == before);

  // The boundary case: taking exactly the 10000 in the drawer is accepted and leaves 0.
  auto withdrawal = cashDocument(false, 10000, &result);
  ASSERT_EQ(result, 0);
  storeAndMoveTheDrawer(withdrawal.get());
  // The document, the status and every record took the same amount.
  expectCounted(registered, {1, 10000, 1, 10000, 0}, 0);
}

TEST_F(CashArchiveTest, StoredCashDocumentsAreReadBackAfterARestart) {
  registerAndOpenShift();
  int result = -1;
  auto deposit = cashDocument(true, 25099, &result);
  ASSERT_EQ(result, 0);
  storeAndMoveTheDrawer(deposit.get());
  auto withdrawal = cashDocument(false, 99, &result);
  ASSERT_EQ(result, 0);
  storeAndMoveTheDrawer(withdrawal.get());
  // The first storage object goes before the restart, so what follows is read from the stored
  // bytes and not from its memory.
  archive_.reset();

  auto archive = restart();
  // Taken after the restart, so that lines written while starting do not count against the reading
  // below.
  const std::vector<std::string> diagnostics = board_.diagnostics();
  struct Case {
    uint32_t number;
    const CashCtrlDocument* stored;
  };
  for (const Case& c : {Case{3, deposit.get()}, Case{4, withdrawal.get()}}) {
    SCOPED_TRACE(c.number);
    std::shared_ptr<BaseWorkDocument> read;
    ASSERT_EQ(archive->readDocument(c.number, &read), 0);
    auto cash = std::dynamic_pointer_cast<CashCtrlDocument>(read);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->docKind(), c.stored->docKind());
    EXPECT_EQ(cash->amount(), c.stored->amount());
    EXPECT_EQ(cash->shiftNumber(), 1);
    EXPECT_EQ(cash->regDocNumber(), 1u);
    EXPECT_EQ(cash->fiscalSign(), c.stored->fiscalSign());
    EXPECT_NE(cash->fiscalSign(), 0u);
    EXPECT_TRUE(cash->verifySign(identity_.key, identity_.model->factoryNumber()));

    DocDescriptor descriptor;
    ASSERT_TRUE(archive->readDescriptor(c.number, &descriptor));
    // Writing the rebuilt document out again must give the very bytes the descriptor points at, so
    // nothing was lost or reordered in reading.
    EXPECT_EQ(peek(descriptor.fileOffset(), descriptor.length()), cash->toStorage());
    EXPECT_EQ(cash->printFooter(true), c.stored->printFooter(true));
  }
  EXPECT_EQ(board_.diagnostics(), diagnostics) << "no stored item went unread";
}

}  // namespace
