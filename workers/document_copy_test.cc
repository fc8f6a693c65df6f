// Copies of stored documents (command 178): every kind with "(КОПИЯ)"
// between its head and its body, documents of an earlier registration with
// that registration's data, and the documents there are none of.
#include <gtest/gtest.h>

#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "workers/reports_testing.h"

namespace reports_testing {
namespace {

// The archive file on the simulated board, which the damage test alters directly.
constexpr char kArchivePath[] = "/sd/V0XD24TX";

// 1 registration; shift 1: 2 opening, 3 a sale, 4 withdrawal, 5 close;
// 6 a re-registration; 7 the archive's close.
class DocumentCopyTest : public ReportsTest {
 protected:
  // Yields one document of every kind, numbered 1 to 7. The tests use these numbers directly, so
  // an added or moved step here shifts them; the last assertion catches a changed count.
  void SetUp() override {
    ReportsTest::SetUp();
    registerDevice();
    firstRegistration_ = reg();
    openShift();
    sell(1000, 1000, 0);
    closeShift();
    registerDevice("0000000002003004", "ООО Лютик");
    ASSERT_EQ(make(24, 25), 0);
    ASSERT_EQ(lastDocument(), 7u);
  }
  CoreApiResult copyOf(uint32_t n) { return reports(178, credentials(kViewer, le32(n))); }
  static Bytes mark() { return styledForm(1, PrintAttributes::kStyleTitle, {cp866("(КОПИЯ)")}).render(false); }

  // Taken before the second registerDevice call, after which reg() gives the new registration.
  RegData firstRegistration_;
};

// The expected pieces are built from the stored document's own print methods, so this checks their
// choice and order rather than their content.
TEST_F(DocumentCopyTest, EveryKindIsPrintedWithTheCopyMarkBetweenHeadAndBody) {
  for (uint32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::shared_ptr<BaseWorkDocument> document = stored(n);
    ASSERT_NE(document, nullptr);
    std::vector<Bytes> expected;
    switch (document->docKind()) {
      case DocumentKind::Fiscalization:
        expected = {dynamic_cast<FiscalizationDocument&>(*document).printFullHeader(), mark(),
                    document->printTotals()};
        break;
      case DocumentKind::CycleClose:
      case DocumentKind::ArchiveClose:
        // Without this, a document with empty totals would let the comparison pass while showing
        // nothing of the body.
        ASSERT_FALSE(document->printTotals().empty());
        expected = {document->printHeader(), mark(), document->printTotals()};
        break;
      case DocumentKind::Receipt:
        expected = {document->printHeader(), mark()};
        for (const ReceiptOperation& position : dynamic_cast<ReceiptDoc&>(*document).positions()) {
          expected.push_back(position.printLines());
        }
        // Head, mark and the single position of the sale; a receipt read back without positions
        // would stop here.
        ASSERT_EQ(expected.size(), 3u);
        break;
      // Openings, cash in and cash out have nothing between the mark and the foot.
      default:
        expected = {document->printHeader(), mark()};
        break;
    }
    expected.push_back(document->printFooter(true));
    const CoreApiResult r = copyOf(n);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.empty());
    expectPrinted(expected);
  }
}

TEST_F(DocumentCopyTest, ADocumentOfTheEarlierRegistrationPrintsThatRegistration) {
  // The two registrations must print differently, or the checks below could not tell which one was
  // used.
  ASSERT_NE(printRegHeader(firstRegistration_), printRegHeader(reg()));
  ASSERT_NE(printRegFooter(firstRegistration_, false), printRegFooter(reg(), false));
  // Document 1 is the first registration itself and 3 a sale made under it; both precede the
  // re-registration, document 6.
  for (uint32_t n : {1, 3}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(copyOf(n).status, 0);
    const std::vector<Bytes> pieces = printed();
    ASSERT_FALSE(pieces.empty());
    const Bytes header = printRegHeader(firstRegistration_);
    // Guards the range below, which takes header.size() bytes from the first piece.
    ASSERT_GE(pieces[0].size(), header.size());
    EXPECT_EQ(Bytes(pieces[0].begin(), pieces[0].begin() + static_cast<long>(header.size())), header);
    const Bytes footer = printRegFooter(firstRegistration_, false);
    const Bytes& foot = pieces.back();
    // The registration's lines may stand anywhere within the foot, so they are searched for
    // instead of compared at a fixed place.
    EXPECT_NE(std::search(foot.begin(), foot.end(), footer.begin(), footer.end()), foot.end())
        << "the earlier registration's INN and number";
  }
}

TEST_F(DocumentCopyTest, DocumentsThereAreNoneOfAndDamagedOnes) {
  // The archive ends at 7, so 8 is the first number past it; 0 is below the first document.
  EXPECT_EQ(copyOf(8).status, 17);
  EXPECT_EQ(copyOf(0).status, 17);
  EXPECT_EQ(printed(), std::vector<Bytes>{});

  DocDescriptor descriptor;
  ASSERT_TRUE(archive_->readDescriptor(5, &descriptor));
  std::vector<uint8_t> file = board_.contents(kArchivePath);
  // Flips one bit in the last byte of record 5, so the record's check has to cover its very end to
  // notice.
  file[descriptor.fileOffset() + descriptor.length() - 1] ^= 0x01;
  board_.setContents(kArchivePath, file);
  // Drops the lines left by the setup, so that the comparison below sees only what the copy
  // reports.
  board_.clearDiagnostics();
  EXPECT_EQ(copyOf(5).status, 5);
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"readDocument 5 RECORD CHECK FAILED"});
  EXPECT_EQ(printed(), std::vector<Bytes>{});
}

}  // namespace
}  // namespace reports_testing
