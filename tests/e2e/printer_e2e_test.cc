// The emulator's printer line, driven by the core's own printer port over
// the pseudo-terminal, with the peripheral process running in this test.
#include <gtest/gtest.h>

#include <memory>

#include "board/memory_board.h"
#include "device/device.h"
#include "base/result_codes.h"
#include "fremu/peripherals.h"
#include "link/printer_port.h"
#include "printing/print_attributes.h"
#include "printing/print_form.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks a PrinterPort against the emulated printer at the other end of a real line. A test sets
// the printer's condition in printer-status, calls the port, then compares result codes, device
// flags and what arrived: raw bytes in paper.bin, readable text in paper.txt. SetUp must start the
// peripherals before it takes their line path, and set that path before the port opens.
class PrinterLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peripherals_.start(dir_.path()));
    board_.setLinePaths("/dev/null", peripherals_.corePrinterLine());
    port_ = std::make_unique<PrinterPort>(device_);
    // Opening sends nothing to the printer: the status test finds only its own queries in
    // paper.bin.
    port_->ensureOpen();
  }

  void setStatus(const std::string& text) { writeFileText(dir_.file("printer-status"), text); }
  bool flag(uint16_t bit) { return device_.status.testFlags(bit); }
  std::string paper() const { return readFileText(dir_.file("paper.txt")); }
  Bytes paperBytes() const { return readFileBytes(dir_.file("paper.bin")); }

  TempDir dir_;
  Peripherals peripherals_;
  board::MemoryBoard board_;
  Device device_{board_};
  std::unique_ptr<PrinterPort> port_;
};

TEST_F(PrinterLineTest, StatusQueriesFollowThePrinterStatusFile) {
  struct Case {
    const char* status;  // null: no file
    int result;
    bool offline, nearEnd, out;
  } cases[] = {
      {nullptr, result::kOk, false, false, false},
      {"near-end\n", result::kOk, false, true, false},
      {"out\n", result::kPaperOut, false, false, true},
      {"0x0F\n", result::kPaperOut, false, true, true},
      // The paper flags keep their values while the printer is silent.
      {"offline\n", result::kPrinterNotAnswering, true, true, true},
      {"ok\n", result::kOk, false, false, false},
  };
  // The order of the rows matters, as flags and file carry over. The row without a file must come
  // first, because nothing deletes the file later, and the offline row expects both paper flags
  // left by 0x0F.
  for (const Case& c : cases) {
    if (c.status) setStatus(c.status);
    SCOPED_TRACE(c.status ? c.status : "no file");
    EXPECT_EQ(c.result, port_->queryStatus());
    EXPECT_EQ(c.offline, flag(FrStatus::printerOffline));
    EXPECT_EQ(c.nearEnd, flag(FrStatus::paperNearEnd));
    EXPECT_EQ(c.out, flag(FrStatus::paperOut));
  }
  // One request per query, five for the silent printer.
  Bytes requests;
  // Five answered queries and five tries for the silent one make 10.
  for (int i = 0; i < 10; ++i) requests = concat({requests, printerbytes::kStatusRequest});
  EXPECT_EQ(requests, paperBytes());
}

TEST_F(PrinterLineTest, PrintedDocumentReachesThePaper) {
  const PrintForm form = styledForm(
      1, PrintAttributes::kStyleLeft, {"\x8A\x80\x91\x91\x88\x90 1\t\x88\x82\x80\x8D\x8E\x82\n\x88\x92\x8E\x83\x8E\t=12.00"});
  const Bytes document = form.render(true);

  ASSERT_EQ(result::kOk, port_->initPrinter());
  ASSERT_EQ(result::kOk, port_->printDocument(document));

  const Bytes setUp = concat({printerbytes::kSetUp1, printerbytes::kSetUp2, printerbytes::kCodePage});
  // The whole stream is compared, so an extra or missing byte fails. The set-up is expected twice
  // in a row before the document.
  EXPECT_EQ(concat({printerbytes::kInitialise, printerbytes::kStatusRequest, setUp, setUp, document,
                  printerbytes::kStatusRequest}),
            paperBytes());
  // Both lines fill 44 columns: 8 + 30 + 6 and 5 + 33 + 6.
  EXPECT_EQ("КАССИР 1" + std::string(30, ' ') + "ИВАНОВ\n" +
                "ИТОГО" + std::string(33, ' ') + "=12.00\n" +
                "\n--- cut ---\n",
            paper());
}

}  // namespace
