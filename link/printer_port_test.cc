/*
 * Runs PrinterPort against a scripted printer that hands out prepared replies and records the
 * bytes written, with pauses noted instead of slept. The tests compare result codes, flags, the
 * written bytes and the pause list, which together fix the retry rules. The last test uses a real
 * SerialPrinterLine on a pseudo terminal instead.
 */
#include "link/printer_port.h"

#include <gtest/gtest.h>

#include "board/memory_board.h"
#include "board/pseudo_terminal.h"
#include "tests/support/scripted_printer.h"

namespace {

class PrinterPortTest : public ::testing::Test {
 protected:
  // Builds a fresh port for each script. The port owns the line, so printer_ is a borrowed pointer
  // that is good only until the next call; flags and pauses_ carry over between calls.
  PrinterPort& port(std::deque<int> replies) {
    auto line = std::make_unique<ScriptedPrinter>(std::move(replies));
    printer_ = line.get();
    port_ = std::make_unique<PrinterPort>(device_, std::move(line), [this](int ms) { pauses_.push_back(ms); });
    return *port_;
  }
  bool flag(uint16_t bit) { return device_.status.testFlags(bit); }
  Bytes statusRequests(int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), {0x1B, 0x76});
    return out;
  }

  board::MemoryBoard board_;
  Device device_{board_};
  ScriptedPrinter* printer_ = nullptr;
  std::unique_ptr<PrinterPort> port_;
  std::vector<int> pauses_;
};

TEST_F(PrinterPortTest, StatusByteSetsTheFlagsAndTheResult) {
  struct Case {
    int reply;
    int result;
    bool nearEnd, out;
  };
  // The last two rows set one bit of a pair, which must count as neither near end nor paper out.
  const Case cases[] = {
      {0x00, 0, false, false}, {0x03, 0, true, false},  {0x0C, 54, false, true},
      {0x0F, 54, true, true},  {0x01, 0, false, false}, {0x04, 0, false, false},
  };
  for (const Case& c : cases) {
    // Raised beforehand so that the check below proves the reply cleared it, even when the reply
    // is paper out.
    device_.status.setFlag(FrStatus::printerOffline, true);
    EXPECT_EQ(c.result, port({c.reply}).queryStatus()) << c.reply;
    EXPECT_FALSE(flag(FrStatus::printerOffline));
    EXPECT_EQ(c.nearEnd, flag(FrStatus::paperNearEnd)) << c.reply;
    EXPECT_EQ(c.out, flag(FrStatus::paperOut)) << c.reply;
    EXPECT_TRUE(pauses_.empty());
  }
}

TEST_F(PrinterPortTest, AnswerOnTheThirdRequestAfterTwoPauses) {
  // Two timeouts cost a pause each; the third request is answered, so no pause follows it.
  EXPECT_EQ(0, port({kSilent, kSilent, 0x00}).queryStatus());
  EXPECT_EQ((std::vector<int>{100, 100}), pauses_);
  EXPECT_EQ(statusRequests(3), printer_->written);
}

TEST_F(PrinterPortTest, SilentPrinterIsOfflineAfterFiveRequestsAndKeepsThePaperFlags) {
  device_.status.setFlag(FrStatus::paperNearEnd, true);
  // An empty script acts as a silent printer, so all five requests are sent.
  EXPECT_EQ(53, port({}).queryStatus());
  EXPECT_TRUE(flag(FrStatus::printerOffline));
  EXPECT_TRUE(flag(FrStatus::paperNearEnd));
  EXPECT_EQ(statusRequests(5), printer_->written);
  // There is a pause after the last request too, hence five and not four.
  EXPECT_EQ(5u, pauses_.size());
}

TEST_F(PrinterPortTest, ReadErrorIsOfflineAtOnce) {
  // The 0x00 behind the error must stay unread: a second request would have found it and answered
  // 0.
  EXPECT_EQ(53, port({kError, 0x00}).queryStatus());
  EXPECT_TRUE(flag(FrStatus::printerOffline));
  EXPECT_EQ(statusRequests(1), printer_->written);
}

TEST_F(PrinterPortTest, InitialiseWaitsForReadyThenSendsTheSetUp) {
  // An error ends a query after one request without a pause, so the list holds only initPrinter's
  // own pauses: 500 to settle, then 200 before each of the two repeated queries.
  EXPECT_EQ(0, port({kError, kError, 0x00}).initPrinter());
  EXPECT_EQ((std::vector<int>{500, 200, 200}), pauses_);
  Bytes expected = {0x1B, 0x40};
  const Bytes requests = statusRequests(3);
  expected.insert(expected.end(), requests.begin(), requests.end());
  expected.insert(expected.end(), {0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07});
  EXPECT_EQ(expected, printer_->written);
}

TEST_F(PrinterPortTest, DisconnectedPrinterGivesUpAfterTenQueriesWithoutSetUp) {
  // One error for each query, so each sends exactly one request.
  std::deque<int> errors(10, kError);
  EXPECT_EQ(53, port(errors).initPrinter());
  Bytes expected = {0x1B, 0x40};
  const Bytes requests = statusRequests(10);
  expected.insert(expected.end(), requests.begin(), requests.end());
  EXPECT_EQ(expected, printer_->written);
  EXPECT_EQ(500, pauses_.front());
  // The settling pause and nine pauses between ten queries.
  EXPECT_EQ(10u, pauses_.size());
  // A later document still gets its set-up in front.
  printer_->written.clear();
  // The script is used up, so the printer is silent and the document answers 53. Ten set-up bytes
  // and two document bytes make the 12 compared below; status requests follow them.
  EXPECT_EQ(53, port_->printDocument({0x41, 0x0A}));
  EXPECT_EQ((Bytes{0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07, 0x41, 0x0A}),
            Bytes(printer_->written.begin(), printer_->written.begin() + 12));
}

TEST_F(PrinterPortTest, DocumentRawAndCut) {
  // The first reply serves the query behind the document. Raw bytes and the cut ask for no status,
  // so 0x0C is left for the final query, which answers 54.
  PrinterPort& p = port({0x00, 0x0C});
  EXPECT_EQ(0, p.printDocument({0x42}));
  EXPECT_EQ((Bytes{0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07, 0x42, 0x1B, 0x76}), printer_->written);
  printer_->written.clear();
  EXPECT_EQ(0, p.writeRaw({}));
  EXPECT_TRUE(printer_->written.empty());
  EXPECT_EQ(0, p.writeRaw({1, 2}));
  EXPECT_EQ(0, p.feedAndCut());
  EXPECT_EQ((Bytes{1, 2, 0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69}), printer_->written);
  EXPECT_EQ(54, p.queryStatus());
}

TEST_F(PrinterPortTest, WithoutAPortObjectEverythingAnswers53) {
  PrinterPort p(device_, nullptr, [](int) {});
  p.ensureOpen();
  EXPECT_EQ(53, p.queryStatus());
  EXPECT_EQ(53, p.initPrinter());
  EXPECT_EQ(53, p.printDocument({1}));
  EXPECT_EQ(53, p.writeRaw({1}));
  EXPECT_EQ(53, p.feedAndCut());
}

TEST_F(PrinterPortTest, ALineThatWouldNotOpenIsOpenedByTheNextOperation) {
  PrinterPort& p = port({0x00});
  printer_->openable = false;
  p.ensureOpen();
  EXPECT_FALSE(printer_->isOpen());
  EXPECT_EQ(53, p.queryStatus());
  EXPECT_TRUE(flag(FrStatus::printerOffline));
  EXPECT_EQ(53, p.writeRaw({1, 2}));
  EXPECT_EQ(53, p.feedAndCut());
  // Cleared so that printDocument has to raise it again by itself.
  device_.status.setFlag(FrStatus::printerOffline, false);
  EXPECT_EQ(53, p.printDocument({0x41}));
  EXPECT_TRUE(flag(FrStatus::printerOffline));
  EXPECT_EQ(53, p.initPrinter());
  EXPECT_TRUE(printer_->written.empty());
  EXPECT_TRUE(pauses_.empty()) << "no waiting for a line that is not there";

  // The printer is ready now: the next operation opens the line.
  printer_->openable = true;
  // Nothing reopens the line explicitly; writeRaw does it on its own. The single scripted reply is
  // still unused and serves the query below.
  EXPECT_EQ(0, p.writeRaw({1, 2}));
  EXPECT_TRUE(printer_->isOpen());
  EXPECT_EQ(0, p.queryStatus());
  EXPECT_FALSE(flag(FrStatus::printerOffline));
  EXPECT_EQ((Bytes{1, 2, 0x1B, 0x76}), printer_->written);
}

TEST(SerialPrinterLine, TalksToAPrinterOnAPseudoTerminal) {
  board::PtyPair printer;
  board::MemoryBoard board;
  board.setLinePaths("/dev/null", printer.slavePath());
  Device device(board);
  PrinterPort port(device);
  port.ensureOpen();
  // The reply is sent ahead of the request and waits in the terminal, so the test needs no second
  // thread.
  printer.write({0x03});
  EXPECT_EQ(0, port.queryStatus());
  EXPECT_TRUE(device.status.testFlags(FrStatus::paperNearEnd));
  EXPECT_EQ((Bytes{0x1B, 0x76}), printer.read(2));
}

}  // namespace
