/*
 * Drives the receipt printer over a PrinterLine and turns its one-byte replies into device flags
 * and result codes. Each operation goes through lineOpen first, so a closed line gets another
 * chance to open. queryStatus does the interpreting; printDocument returns its verdict, and
 * initPrinter repeats it until the printer is ready.
 */
#include "link/printer_port.h"

#include "base/result_codes.h"
#include "base/sleep.h"

namespace {

// Silence costs a read timeout and a pause per attempt, so a silent printer takes about 5 x (200 +
// 100) ms = 1.5 s to be declared offline.
constexpr int kStatusAttempts = 5;
constexpr int kStatusRetryPauseMs = 100;
constexpr int kInitialiseSettleMs = 500;
constexpr int kReadyQueries = 10;
constexpr int kReadyRetryPauseMs = 200;
constexpr int kReadTimeoutMs = 200;

constexpr uint8_t kNearEndBits = 0x03;
constexpr uint8_t kPaperOutBits = 0x0C;

}  // namespace

SerialPrinterLine::SerialPrinterLine(const std::string& path)
    : port_(path, rs::BAUD_57600, rs::DATA_8, rs::PARITY_NONE, rs::STOP_1) {
  port_.setTimeout(kReadTimeoutMs);
  port_.setEcho(false);
}

PrinterPort::PrinterPort(Device& device)
    : PrinterPort(device, std::make_unique<SerialPrinterLine>(device.board.printerLinePath()), sleepMs) {}

PrinterPort::PrinterPort(Device& device, std::unique_ptr<PrinterLine> line, Sleeper sleep)
    : device_(device), line_(std::move(line)), sleep_(std::move(sleep)) {}

void PrinterPort::ensureOpen() { lineOpen(); }

bool PrinterPort::lineOpen() {
  if (!line_) return false;
  if (!line_->isOpen()) line_->open();
  return line_->isOpen();
}

int PrinterPort::offline() {
  // Without a line object the flag keeps its value; only the code reports the failure.
  if (line_) device_.status.setFlag(FrStatus::printerOffline, true);
  return result::kPrinterNotAnswering;
}

int PrinterPort::queryStatus() {
  if (!lineOpen()) return offline();
  for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
    line_->write(printerbytes::kStatusRequest);
    Bytes answer;
    const int got = line_->read(answer, 1);
    if (got >= 1) {
      const uint8_t status = answer[0];
      device_.status.setFlag(FrStatus::printerOffline, false);
      // Both bits of a pair must be set: 0x03 means near end, while 0x01 alone does not.
      device_.status.setFlag(FrStatus::paperNearEnd, (status & kNearEndBits) == kNearEndBits);
      const bool out = (status & kPaperOutBits) == kPaperOutBits;
      device_.status.setFlag(FrStatus::paperOut, out);
      return out ? result::kPaperOut : result::kOk;
    }
    // A read error ends the query at once; only a timeout is worth another request.
    if (got < 0) break;
    sleep_(kStatusRetryPauseMs);
  }
  // The paper flags keep their last known values, since no reply came to replace them.
  device_.status.setFlag(FrStatus::printerOffline, true);
  return result::kPrinterNotAnswering;
}

int PrinterPort::initPrinter() {
  if (!lineOpen()) return offline();
  line_->write(printerbytes::kInitialise);
  sleep_(kInitialiseSettleMs);
  int status = queryStatus();
  // Starts at 1 because the query above counts as the first of the ten. Paper out also keeps the
  // loop going, as only kOk ends it.
  for (int query = 1; status != result::kOk && query < kReadyQueries; ++query) {
    sleep_(kReadyRetryPauseMs);
    status = queryStatus();
  }
  // An unready printer gets no set-up here; printDocument sends it again before each document
  // anyway.
  if (status == result::kOk) preparePrinter();
  return status;
}

int PrinterPort::preparePrinter() {
  if (!lineOpen()) return result::kPrinterNotAnswering;
  line_->write(concat({printerbytes::kSetUp1, printerbytes::kSetUp2, printerbytes::kCodePage}));
  return result::kOk;
}

int PrinterPort::printDocument(const Bytes& bytes) {
  // Bytes written to a closed line are lost; the status query behind them
  // must not open the line and report them printed.
  if (!lineOpen()) return offline();
  preparePrinter();
  line_->write(bytes);
  return queryStatus();
}

int PrinterPort::writeRaw(const Bytes& bytes) {
  if (!lineOpen()) return result::kPrinterNotAnswering;
  if (!bytes.empty()) line_->write(bytes);
  return result::kOk;
}

int PrinterPort::feedAndCut() {
  if (!lineOpen()) return result::kPrinterNotAnswering;
  line_->write(printerbytes::kFeedAndCut);
  return result::kOk;
}
