// The emulator's relay between the host line, the core's end of it and the
// printer, with the peripheral process running in this test and the core's
// printer port on its printer line. The core's host end is never read here:
// the core is busy, as it is while it prints a document.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/result_codes.h"
#include "board/memory_board.h"
#include "board/pseudo_terminal.h"
#include "device/device.h"
#include "fremu/peripherals.h"
#include "link/host_frame.h"
#include "link/printer_port.h"
#include "tests/support/temp_dir.h"

namespace {

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peripherals_.start(dir_.path()));
    board_.setLinePaths("/dev/null", peripherals_.corePrinterLine());
    port_ = std::make_unique<PrinterPort>(device_);
    port_->ensureOpen();
    ASSERT_EQ(result::kOk, port_->queryStatus());
  }

  void TearDown() override {
    if (host_ >= 0) ::close(host_);
  }

  // A host program writes to the line until the line takes no more, while
  // nothing reads the core's end.
  void hostFloodsTheLine() {
    host_ = ::open(peripherals_.hostLine().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(host_, 0);
    const Bytes chunk(4096, 0x00);
    size_t written = 0;
    for (int i = 0; i < 1024; ++i) {  // at most 4 MiB; the line fills long before
      const ssize_t put = ::write(host_, chunk.data(), chunk.size());
      if (put < 0 && errno == EAGAIN) {
        // Give the relay the chance to take more; stop when it takes nothing.
        struct pollfd room = {host_, POLLOUT, 0};
        if (::poll(&room, 1, 200) <= 0) break;
        continue;
      }
      ASSERT_GT(put, 0);
      written += static_cast<size_t>(put);
    }
    ASSERT_GT(written, 0u);
  }

  // The bytes the printer received.
  size_t paperSize() const { return readFileBytes(dir_.file("paper.bin")).size(); }

  TempDir dir_;
  Peripherals peripherals_;
  board::MemoryBoard board_;
  Device device_{board_};
  std::unique_ptr<PrinterPort> port_;
  int host_ = -1;
};

TEST_F(RelayTest, AHostWritingWhileTheCoreIsBusyDoesNotStallThePrinter) {
  hostFloodsTheLine();
  EXPECT_EQ(result::kOk, port_->queryStatus());
  EXPECT_EQ(result::kOk, port_->queryStatus());
}

// A print longer than the line holds, with the host line full: the printer
// must go on taking the print while the host's bytes wait.
TEST_F(RelayTest, ALongPrintWithTheHostLineFullDoesNotDeadlock) {
  hostFloodsTheLine();
  Bytes print;
  const std::string line = "0123456789012345678901234567890123456789\n";
  while (print.size() < 512 * 1024) print.insert(print.end(), line.begin(), line.end());
  const size_t before = paperSize();

  // On a deadlock the print never ends; the thread is left behind then.
  auto done = std::make_shared<std::atomic<int>>(-1);
  std::thread([port = port_.get(), print, done] { done->store(port->writeRaw(print)); }).detach();
  for (int i = 0; i < 600 && done->load() < 0; ++i) ::usleep(50 * 1000);
  ASSERT_EQ(result::kOk, done->load()) << "the print did not end";
  EXPECT_EQ(before + print.size(), paperSize());
}

// Answers the previous host program left unread are dropped when the next
// one opens the line; its first answer is its own.
TEST_F(RelayTest, AnswersLeftUnreadAreDroppedWhenAHostProgramOpensTheLine) {
  const int core = ::open(peripherals_.coreHostLine().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(core, 0);
  // The first program has an answer waiting on its line, and closes it.
  int first = ::open(peripherals_.hostLine().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(first, 0);
  const Bytes request = hostframe::encodeRequest(51, 2, {});
  ASSERT_TRUE(board::writeAllTo(first, request));
  EXPECT_EQ(request, board::readWithTimeout(core, request.size(), 10000));
  const Bytes stale = hostframe::encodeAnswer(CoreApiResult(0, {1, 2, 3}));
  ASSERT_TRUE(board::writeAllTo(core, stale));
  struct pollfd waiting = {first, POLLIN, 0};
  ASSERT_EQ(1, ::poll(&waiting, 1, 10000));
  ::close(first);

  // The next one asks; the core's answer to it is the only one it reads.
  host_ = ::open(peripherals_.hostLine().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(host_, 0);
  ASSERT_TRUE(board::writeAllTo(host_, request));
  EXPECT_EQ(request, board::readWithTimeout(core, request.size(), 10000));
  CoreApiResult own(0, {0, 0, 5});
  own.id = 2;
  const Bytes answer = hostframe::encodeAnswer(own);
  ASSERT_TRUE(board::writeAllTo(core, answer));
  EXPECT_EQ(answer, board::readWithTimeout(host_, 1024, 500));
  ::close(core);
}

}  // namespace
