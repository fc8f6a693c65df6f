// Reading stored documents back: only a descriptor whose check word holds
// and that names its document, and a record that matches its data check
// word (and a receipt's whole record its record check word), are rebuilt;
// there is no document 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "documents/receipt_doc.h"
#include "encoding/crc.h"
#include "tests/support/archive_fixture.h"

namespace archive_test {
namespace {

namespace af = archive_format;

class ReadBackTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ASSERT_TRUE(device_.tables.load());
    registerAndOpenShift();
    // Document 3: a sale of one position, 25.00 in cash; document 4 comes
    // after it, so that 3 is read from its table slot.
    auto sale = std::make_shared<ReceiptDoc>(device_, device_.identity.getModelData(),
                                             device_.identity.getRegData(), identity_.cashier);
    ASSERT_EQ(sale->open(Bytes{ReceiptDoc::kSale}), 0);
    Bytes printed;
    ASSERT_EQ(sale->addTag(Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "Tea"), Tlv::vln(kPriceTag, 2500),
                                                    Tlv::fvln(kQuantityTag, Decimal(1, 1)),
                                                    Tlv::byte(kVatCodeTag, 1), Tlv::byte(kSectionNumberTag, 1)}),
                           &printed),
              0);
    Bytes paid;
    putFixed64(&paid, 2500);
    putFixed64(&paid, 0);
    uint16_t missing = 0;
    ASSERT_EQ(sale->complete(board_.now(), identity_.key, paid, &missing), 0);
    ASSERT_EQ(archive_->storeDocument(sale.get()), 0);
    ASSERT_EQ(archive_->storeDocument(standIn(DocumentKind::CashIn).get()), 0);
    board_.clearDiagnostics();
  }

  // readDocument's answer, with what it built and wrote.
  struct Read {
    int code;
    bool built;
    std::vector<std::string> diagnostics;
  };
  Read read(uint32_t n) {
    board_.clearDiagnostics();
    std::shared_ptr<BaseWorkDocument> document;
    const int code = archive_->readDocument(n, &document);
    return {code, document != nullptr, board_.diagnostics()};
  }

  // One byte of the file flipped.
  void flip(uint64_t offset) { poke(offset, {static_cast<uint8_t>(peek(offset, 1)[0] ^ 0x01)}); }
  uint64_t recordOf(uint32_t n) { return descriptorAt(af::documentSlot(n)).fileOffset(); }
};

TEST_F(ReadBackTest, TheDocumentsAsStoredAreRebuilt) {
  for (uint32_t n = 1; n <= 4; ++n) {
    const Read r = read(n);
    EXPECT_EQ(r.code, 0) << n;
    EXPECT_TRUE(r.built) << n;
  }
}

TEST_F(ReadBackTest, ADamagedDescriptorOrRecordIsRefusedWithOneLineAndLeftAsItIs) {
  // The receipt's total: after the kind byte, the five common items (4 + 4,
  // 4 + 4, 4 + name, 4 + 4, 4 + 4), the receipt number (4 + 2) and the
  // total's own tag and length.
  const uint64_t total = recordOf(3) + 1 + 8 + 8 + 4 + identity_.cashier.name.size() + 8 + 8 + 6 + 4;
  const uint64_t opening = recordOf(2);
  const uint64_t openingEnd = opening + descriptorAt(af::documentSlot(2)).length() - 1;
  // The receipt's last byte is in its position item, after its stored form.
  const DocDescriptor sale = descriptorAt(af::documentSlot(3));
  const uint64_t saleEnd = recordOf(3) + sale.length() - 1;
  ASSERT_LT(checkedRecordLength(peek(recordOf(3), sale.length()), sale.docKind()), sale.length());
  struct Case {
    const char* what;
    uint32_t n;
    uint64_t offset;
    std::string line;
  };
  const Case cases[] = {
      {"the fiscal sign in a table slot", 3, af::documentSlot(3) + DocDescriptor::kFiscalSignOffset,
       "readDocument 3 DESCRIPTOR CHECK FAILED"},
      {"the descriptor's own check word", 3, af::documentSlot(3) + DocDescriptor::kHeaderCrcOffset,
       "readDocument 3 DESCRIPTOR CHECK FAILED"},
      {"the last document slot", 4, af::kLastDocumentSlot + DocDescriptor::kDateTimeOffset,
       "readDocument 4 DESCRIPTOR CHECK FAILED"},
      {"the total in a receipt's stored form", 3, total, "readDocument 3 RECORD CHECK FAILED"},
      {"the kind byte of a shift opening's record", 2, opening, "readDocument 2 RECORD CHECK FAILED"},
      {"the last item of a shift opening's record", 2, openingEnd, "readDocument 2 RECORD CHECK FAILED"},
      {"a receipt's position, past its stored form", 3, saleEnd, "readDocument 3 RECORD CHECK FAILED"},
      {"a receipt's record check word", 3, af::documentSlot(3) + DocDescriptor::kRecordCheckOffset,
       "readDocument 3 DESCRIPTOR CHECK FAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t at = c.offset;
    flip(at);
    const Bytes file = board_.contents(kArchivePath);
    const Read r = read(c.n);
    EXPECT_EQ(r.code, 5);
    EXPECT_FALSE(r.built);
    EXPECT_EQ(r.diagnostics, std::vector<std::string>{c.line});
    EXPECT_TRUE(board_.contents(kArchivePath) == file) << "nothing in the file is changed";
    flip(at);
    EXPECT_EQ(read(c.n).code, 0) << "whole again";
  }
}

TEST_F(ReadBackTest, ADescriptorInAnotherDocumentsSlotIsRefused) {
  const DocDescriptor second = descriptorAt(af::documentSlot(2));
  poke(af::documentSlot(3), second.image());
  const Read r = read(3);
  EXPECT_EQ(r.code, 5);
  EXPECT_FALSE(r.built);
  EXPECT_EQ(r.diagnostics, std::vector<std::string>{"readDocument 3 DESCRIPTOR CHECK FAILED"});
}

TEST_F(ReadBackTest, ThereIsNoDocumentZero) {
  EXPECT_EQ(read(0).code, 17);
  EXPECT_EQ(read(5).code, 17);
}

TEST_F(ArchiveTest, AnEmptyArchiveHasNoDocumentZero) {
  std::shared_ptr<BaseWorkDocument> document;
  EXPECT_EQ(archive_->readDocument(0, &document), 17);
  EXPECT_EQ(document, nullptr);
}

}  // namespace
}  // namespace archive_test
