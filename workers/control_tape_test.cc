// The control tape of the open shift (command 58): every receipt of the
// shift with its positions and totals, continued listings, and how a tape
// that breaks off tells the host where it got to.
#include <gtest/gtest.h>

#include "counters/counters_print.h"
#include "documents/receipt_doc.h"
#include "workers/reports_testing.h"

namespace reports_testing {
namespace {

constexpr char kArchivePath[] = "/sd/V0XD24TX";

// A registered register in its first shift: document 2 opens it, 3 and 4
// are sales, 5 a withdrawal, 6 and 7 sales.
class ControlTapeTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    registerDevice();
    openShift();
    opened_ = lastTime();
    sell(1000, 1000, 0);
    sell(2000, 0, 2000);
    withdraw(500);
    sell(350, 500, 0);
    sell(125, 125, 0);
    ASSERT_EQ(lastDocument(), 7u);
  }

  CoreApiResult tape(const Bytes& body = {}) { return reports(58, credentials(kManager, body)); }

  // What the tape prints of stored receipt n: its head, each position's
  // lines, its totals.
  std::vector<Bytes> receiptPieces(uint32_t n) {
    auto receipt = std::dynamic_pointer_cast<ReceiptDoc>(stored(n));
    EXPECT_NE(receipt, nullptr);
    if (!receipt) return {};
    std::vector<Bytes> pieces{receipt->printTapeHead()};
    for (const ReceiptOperation& position : receipt->positions()) pieces.push_back(position.printLines());
    pieces.push_back(receipt->printTapeTotals());
    return pieces;
  }
  // The tape's head: the registration, the title, the shift and its
  // counters, or the continuation mark.
  std::vector<Bytes> head(bool continued) {
    std::vector<Bytes> pieces{printRegHeader(reg()), titleLine(cp866("КОНТРОЛЬНАЯ ЛЕНТА"))};
    if (continued) {
      pieces.push_back(titleLine(cp866("(ПРОДОЛЖЕНИЕ)")));
      return pieces;
    }
    ShiftCounters counters;
    EXPECT_TRUE(archive_->readCounters(CounterRecord::kShift, &counters));
    pieces.push_back(titleLine(cp866("СМЕНА\t1")));
    pieces.push_back(titleLine(cp866("ОТКРЫТА\t") + reportTime(opened_)));
    pieces.push_back(printShiftCounters(true, &counters, &reg()));
    return pieces;
  }
  std::vector<Bytes> tapeOf(bool continued, std::initializer_list<uint32_t> receipts, bool foot = true) {
    std::vector<Bytes> pieces = head(continued);
    for (uint32_t n : receipts) {
      for (const Bytes& piece : receiptPieces(n)) pieces.push_back(piece);
    }
    if (foot) {
      pieces.push_back(printRegFooter(reg(), false));
      pieces.push_back(closingLine());
    }
    return pieces;
  }

  time_t opened_ = 0;
};

TEST_F(ControlTapeTest, EveryReceiptOfTheShiftWithItsPositionsAndTotals) {
  const CoreApiResult r = tape();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.data.empty());
  expectPrinted(tapeOf(false, {3, 4, 6, 7}));
  EXPECT_EQ(receiptPieces(3).size(), 3u) << "a head, one position, totals";
}

TEST_F(ControlTapeTest, AStartNumberAboveTheOpeningContinuesTheListing) {
  const struct {
    uint32_t start;
    bool continued;
    std::initializer_list<uint32_t> receipts;
  } cases[] = {{4, true, {4, 6, 7}}, {5, true, {6, 7}}, {7, true, {7}}, {2, false, {3, 4, 6, 7}},
               {1, false, {3, 4, 6, 7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(tape(le32(c.start)).status, 0);
    expectPrinted(tapeOf(c.continued, c.receipts));
  }
  // A start number is exactly four bytes; any other body lists the shift.
  EXPECT_EQ(tape({4, 0, 0}).status, 0);
  expectPrinted(tapeOf(false, {3, 4, 6, 7}));
}

TEST_F(ControlTapeTest, NothingToListAndNoOpenShift) {
  EXPECT_EQ(tape(le32(8)).status, 17);
  EXPECT_EQ(printed(), std::vector<Bytes>{});
  closeShift();
  EXPECT_EQ(tape().status, 27);
  openShift();
  EXPECT_EQ(tape().status, 17) << "right after the opening";
  EXPECT_EQ(printed(), std::vector<Bytes>{});
}

TEST_F(ControlTapeTest, PaperOutAfterThreeReceiptsAnswersTheThirdOnesNumber) {
  // The command's own query, five head pieces, three pieces for each of the
  // three receipts; the fourth receipt's head finds the paper out.
  printerAnswers(std::deque<int>(1 + 5 + 3 * 3, 0x00), 0x0C);
  const CoreApiResult r = tape();
  EXPECT_EQ(r.status, 54);
  EXPECT_EQ(r.data, le32(6));
  std::vector<Bytes> expected = tapeOf(false, {3, 4, 6}, false);
  expected.push_back(receiptPieces(7)[0]);
  expectPrinted(expected);
}

TEST_F(ControlTapeTest, AFailureBeforeAnyReceiptOrAtTheLastLine) {
  // The head's counters: no receipt listed yet, no data.
  printerAnswers(std::deque<int>(1 + 4, 0x00), 0x0C);
  CoreApiResult r = tape();
  EXPECT_EQ(r.status, 54);
  EXPECT_TRUE(r.data.empty());
  // The first receipt's totals: none listed in whole.
  printerAnswers(std::deque<int>(1 + 5 + 2, 0x00), 0x0C);
  r = tape();
  EXPECT_EQ(r.status, 54);
  EXPECT_EQ(r.data, le32(0));
  // The closing line: every receipt listed.
  printerAnswers(std::deque<int>(1 + 5 + 4 * 3 + 1, 0x00), 0x0C);
  r = tape();
  EXPECT_EQ(r.status, 54);
  EXPECT_EQ(r.data, le32(7));
  expectPrinted(tapeOf(false, {3, 4, 6, 7}));
}

TEST_F(ControlTapeTest, ADamagedReceiptRefusesTheTapeBeforeAnythingIsPrinted) {
  DocDescriptor descriptor;
  ASSERT_TRUE(archive_->readDescriptor(6, &descriptor));
  std::vector<uint8_t> file = board_.contents(kArchivePath);
  file[descriptor.fileOffset() + 1] ^= 0x40;
  board_.setContents(kArchivePath, file);
  board_.clearDiagnostics();
  const CoreApiResult r = tape();
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.data, Bytes{}) << "nothing was listed";
  std::vector<std::string> damage;
  for (const std::string& line : board_.diagnostics()) {
    if (line.rfind("readDocument", 0) == 0) damage.push_back(line);
  }
  EXPECT_EQ(damage, std::vector<std::string>{"readDocument 6 RECORD CHECK FAILED"});
  EXPECT_EQ(printer_->written, printerbytes::kStatusRequest) << "the command's own query, nothing printed";
  // From the receipt after it, the tape lists again.
  EXPECT_EQ(tape(le32(7)).status, 0);
  expectPrinted(tapeOf(true, {7}));
}

}  // namespace
}  // namespace reports_testing
