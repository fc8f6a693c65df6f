// What the reports, the control tape and the copies do when they refuse:
// every reason is found before the first byte goes to the printer, so the
// paper is as it was; and a stored record that its check words or its
// fiscal sign do not vouch for is refused, not printed.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive_format.h"
#include "documents/receipt_doc.h"
#include "encoding/crc.h"
#include "workers/reports_testing.h"

namespace reports_testing {
namespace {

namespace af = archive_format;

constexpr char kArchivePath[] = "/sd/V0XD24TX";

// 1 registration; shift 1: 2 opening, 3 a sale, 4 a withdrawal, 5 close;
// shift 2, open: 6 opening, 7 and 8 sales.
class ReportRefusalsTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    registerDevice();
    openShift();
    sell(1000, 1000, 0);
    closeShift();
    closed_ = lastTime();
    openShift();
    sell(500, 500, 0);
    sell(700, 0, 700);
    ASSERT_EQ(lastDocument(), 8u);
    card_ = board_.contents(kArchivePath);
  }

  Bytes reportRequest(uint8_t type, const Bytes& parameters = {}) {
    return credentials(kManager, concat({{type}, parameters}));
  }
  static Bytes times(time_t from, time_t to) {
    return concat({le32(static_cast<uint32_t>(from)), le32(static_cast<uint32_t>(to))});
  }

  // The stored record of document n, and writing it back changed.
  DocDescriptor descriptorOf(uint32_t n) {
    DocDescriptor descriptor;
    EXPECT_TRUE(archive_->readDescriptor(n, &descriptor));
    return descriptor;
  }
  Bytes recordOf(uint32_t n) {
    const DocDescriptor d = descriptorOf(n);
    const std::vector<uint8_t> file = board_.contents(kArchivePath);
    return Bytes(file.begin() + static_cast<long>(d.fileOffset()),
                 file.begin() + static_cast<long>(d.fileOffset() + d.length()));
  }
  void writeRecord(uint32_t n, const Bytes& record, const DocDescriptor& descriptor) {
    std::vector<uint8_t> file = board_.contents(kArchivePath);
    std::copy(record.begin(), record.end(), file.begin() + static_cast<long>(descriptor.fileOffset()));
    std::copy(descriptor.data(), descriptor.data() + DocDescriptor::kSize,
              file.begin() + static_cast<long>(af::documentSlot(n)));
    board_.setContents(kArchivePath, file);
  }
  // Flips one bit of the last byte of record n: for a receipt, a byte of its
  // last position.
  void damageLastByte(uint32_t n) {
    Bytes record = recordOf(n);
    record.back() ^= 0x04;
    writeRecord(n, record, descriptorOf(n));
  }

  // The lines of the damage found; a receipt read back has lines of its own.
  std::vector<std::string> damageFound() {
    std::vector<std::string> lines;
    for (const std::string& line : board_.diagnostics()) {
      if (line.rfind("readDocument", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Nothing but the command's own status request reached the printer.
  void expectPaperAsItWas() {
    EXPECT_EQ(printer_->written, printerbytes::kStatusRequest);
    EXPECT_EQ(printed(), std::vector<Bytes>{});
  }

  time_t closed_ = 0;
  std::vector<uint8_t> card_;
};

TEST_F(ReportRefusalsTest, EachRefusalLeavesThePaperAsItWas) {
  const uint64_t descriptors = af::kDescriptorTableOffset, descriptorsEnd = af::kDescriptorAreaEnd;
  const auto failReads = [this](uint64_t from, uint64_t size) {
    return [this, from, size] { reads_.failReads(kArchivePath, from, from + size); };
  };
  const auto archiveClosed = [this] { device_.status.setFlag(FrStatus::archiveClosed, true); };
  const struct {
    const char* what;
    std::function<void()> arrange;
    uint32_t code;
    Bytes request;
    int status;
  } cases[] = {
      // The status check.
      {"department X-report, the archive closed", archiveClosed, 177, reportRequest(4), 31},
      {"totals since the registration, the archive closed", archiveClosed, 177, reportRequest(2), 31},
      {"period, the archive closed", archiveClosed, 177, reportRequest(5, times(kStart, closed_ + 1)), 31},
      // A counter record that cannot be read.
      {"X-report, the shift counters", failReads(af::kShiftCountersOffset, 1), 177, reportRequest(1), 5},
      {"department X-report, the shift counters", failReads(af::kShiftCountersOffset, 1), 177, reportRequest(4), 5},
      {"department X-report, the section totals", failReads(af::kSectionTotalsOffset, 1), 177, reportRequest(4), 5},
      {"totals since the registration", failReads(af::kRegistrationCountersOffset, 1), 177, reportRequest(2), 5},
      {"gross totals", failReads(af::kGrossTotalsOffset, 1), 177, reportRequest(3), 5},
      {"tape, the shift counters", failReads(af::kShiftCountersOffset, 1), 58, credentials(kManager), 5},
      // The descriptors that find or list a range.
      {"period, the descriptors", failReads(descriptors, descriptorsEnd - descriptors), 177,
       reportRequest(5, times(kStart, closed_ + 1)), 5},
      {"shift range, the descriptors", failReads(descriptors, descriptorsEnd - descriptors), 177,
       reportRequest(6, concat({le16(1), le16(2)})), 5},
      {"tape, a descriptor of the shift", failReads(af::documentSlot(8), DocDescriptor::kSize), 58,
       credentials(kManager), 5},
      {"copy, the descriptors", failReads(descriptors, descriptorsEnd - descriptors), 178,
       credentials(kManager, le32(3)), 5},
      // A stored document that does not check out: shift 1's close for the
      // ranges, the second receipt of the open shift for the tape.
      {"period, a damaged close", [this] { damageLastByte(5); }, 177, reportRequest(5, times(kStart, closed_ + 1)), 5},
      {"shift range, a damaged close", [this] { damageLastByte(5); }, 177, reportRequest(6, concat({le16(1), le16(1)})),
       5},
      {"tape, a damaged receipt", [this] { damageLastByte(8); }, 58, credentials(kManager), 5},
      {"copy, a damaged receipt", [this] { damageLastByte(7); }, 178, credentials(kManager, le32(7)), 5},
      // Nothing to report, found only on the way.
      {"period within a shift", [] {}, 177, reportRequest(5, times(closed_ + 1, closed_ + 2)), 17},
      {"shift range of the open shift", [] {}, 177, reportRequest(6, concat({le16(2), le16(2)})), 17},
      {"tape from beyond the last document", [] {}, 58, credentials(kManager, le32(9)), 17},
      {"copy beyond the last document", [] {}, 178, credentials(kManager, le32(9)), 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const CoreApiResult r = reports(c.code, c.request);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.data, Bytes{});
    expectPaperAsItWas();

    // As it was, the same command prints in full.
    reads_.clearFaults();
    board_.setContents(kArchivePath, card_);
    device_.status.setFlag(FrStatus::archiveClosed, false);
    if (c.status == 17) continue;
    EXPECT_EQ(reports(c.code, c.request).status, 0);
    EXPECT_FALSE(printed().empty());
  }
}

TEST_F(ReportRefusalsTest, WithTheShiftClosedTheShiftsReportAndTapeAreRefused) {
  closeShift();
  EXPECT_EQ(reports(177, reportRequest(1)).status, 27);
  expectPaperAsItWas();
  EXPECT_EQ(reports(58, credentials(kManager)).status, 27);
  expectPaperAsItWas();
}

TEST_F(ReportRefusalsTest, AReceiptWithADamagedPositionIsNeitherCopiedNorListed) {
  // The byte lies outside what the data check word covers.
  const DocDescriptor descriptor = descriptorOf(7);
  Bytes record = recordOf(7);
  const size_t covered = checkedRecordLength(record, descriptor.docKind());
  ASSERT_LT(covered, record.size());
  ASSERT_NE(descriptor.recordCheck(), 0u);
  damageLastByte(7);
  ASSERT_EQ(crc16(recordOf(7).data(), covered), descriptor.dataCrc());

  board_.clearDiagnostics();
  EXPECT_EQ(reports(178, credentials(kManager, le32(7))).status, 5);
  expectPaperAsItWas();
  EXPECT_EQ(damageFound(), std::vector<std::string>{"readDocument 7 RECORD CHECK FAILED"});

  const CoreApiResult tape = reports(58, credentials(kManager));
  EXPECT_EQ(tape.status, 5);
  EXPECT_EQ(tape.data, Bytes{});
  expectPaperAsItWas();
}

TEST_F(ReportRefusalsTest, ARecordWhoseCheckWordsAgreeButWhoseSignDoesNotIsRefused) {
  // The cashier's name of receipt 7 changed, and every check word made
  // anew for the changed record: only the fiscal sign is left to tell.
  DocDescriptor descriptor = descriptorOf(7);
  Bytes record = recordOf(7);
  const Bytes name = bytesOf(cp866("Иванова"));
  auto at = std::search(record.begin(), record.end(), name.begin(), name.end());
  ASSERT_NE(at, record.end());
  *at = static_cast<uint8_t>(cp866("П")[0]);
  descriptor.setDataCrc(crc16(record.data(), checkedRecordLength(record, descriptor.docKind())));
  descriptor.setRecordCheck(crc32(record));
  descriptor.updateHeaderCrc();
  writeRecord(7, record, descriptor);
  std::shared_ptr<BaseWorkDocument> read;
  ASSERT_EQ(archive_->readDocument(7, &read), 0) << "the archive's check words agree";

  board_.clearDiagnostics();
  EXPECT_EQ(reports(178, credentials(kManager, le32(7))).status, 5);
  expectPaperAsItWas();
  EXPECT_EQ(damageFound(), std::vector<std::string>{"readDocument 7 SIGN CHECK FAILED"});
  EXPECT_EQ(reports(58, credentials(kManager)).status, 5);
  expectPaperAsItWas();
}

TEST_F(ReportRefusalsTest, AReceiptStoredWithoutARecordCheckWordIsStillCopied) {
  // An archive written before receipts kept the word: zero, and the data
  // check word alone vouches for the record.
  DocDescriptor descriptor = descriptorOf(7);
  const Bytes record = recordOf(7);
  descriptor.setRecordCheck(0);
  descriptor.updateHeaderCrc();
  writeRecord(7, record, descriptor);
  const std::shared_ptr<BaseWorkDocument> receipt = stored(7);
  ASSERT_NE(receipt, nullptr);
  EXPECT_EQ(reports(178, credentials(kManager, le32(7))).status, 0);
  EXPECT_EQ(printed().back(), receipt->printFooter(true));
}

}  // namespace
}  // namespace reports_testing
