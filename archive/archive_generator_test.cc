/*
 * Runs the generator on an in-memory board and reads the result back by independent routes. The
 * fixture's generate() writes the two files, check() runs the archive check with the identity
 * memory from the same board, and kinds() lists the document kinds from the descriptors. Expected
 * sequences are put together with shiftOf() and life(), so a test states the shape of a whole
 * archive in one line.
 */
#include "archive/archive_generator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_storage.h"
#include "board/memory_board.h"
#include "device/device.h"
#include "documents/receipt_doc.h"

namespace {

constexpr char kArchive[] = "/sd/V0XD24TX";
constexpr char kIdentity[] = "/sd/eeprom";
constexpr time_t kFirst = 1767254400;  // 2026-01-01 08:00:00 UTC

class ArchiveGeneratorTest : public testing::Test {
 protected:
  // The first time is fixed, so the documents' dates do not depend on the board's clock.
  GeneratedArchive generate(uint32_t documents, uint32_t receiptsPerShift, bool lastShiftOpen = false) {
    ArchivePlan plan;
    plan.documents = documents;
    plan.receiptsPerShift = receiptsPerShift;
    plan.lastShiftOpen = lastShiftOpen;
    plan.firstTime = kFirst;
    return generateArchive(*board_, kArchive, kIdentity, plan);
  }

  ArchiveCheck check() {
    IdentityRecords identity;
    EXPECT_TRUE(readIdentityMemory(*board_, kIdentity, &identity));
    return checkArchive(*board_, kArchive, &identity);
  }

  // The kind of every stored document, in order, as its descriptor has it.
  std::vector<DocumentKind> kinds() {
    // This device has no identity loaded; that is enough here because only descriptors are read,
    // and no document is rebuilt.
    Device device(*board_);
    ArchiveStorage archive(device, kArchive);
    EXPECT_TRUE(archive.openForReading());
    DocDescriptor last;
    EXPECT_TRUE(archive.lastDescriptor(&last));
    std::vector<DocumentKind> out;
    for (uint32_t n = 1; n <= last.docNumber(); ++n) {
      DocDescriptor d;
      EXPECT_TRUE(archive.readDescriptor(n, &d));
      out.push_back(static_cast<DocumentKind>(d.docKind()));
    }
    return out;
  }

  // Held by pointer so that a test can swap in an empty board between runs.
  std::unique_ptr<board::MemoryBoard> board_ = std::make_unique<board::MemoryBoard>();
};

using K = DocumentKind;

// One shift: opening, deposit, receipts, withdrawal, close.
std::vector<K> shiftOf(int receipts, bool closed = true) {
  std::vector<K> out = {K::CycleOpen, K::CashIn};
  for (int i = 0; i < receipts; ++i) out.push_back(K::Receipt);
  if (closed) {
    out.push_back(K::CashOut);
    out.push_back(K::CycleClose);
  }
  return out;
}

std::vector<K> life(std::vector<std::vector<K>> shifts) {
  std::vector<K> out = {K::Fiscalization};
  for (const auto& s : shifts) out.insert(out.end(), s.begin(), s.end());
  return out;
}

TEST_F(ArchiveGeneratorTest, WritesShiftsThatTheArchiveCheckFindsSound) {
  // 1 + 3 x 12 + a last shift of 7 receipts = 48.
  const GeneratedArchive made = generate(48, 8);
  ASSERT_TRUE(made.written) << made.error;
  EXPECT_EQ(made.documents, 48u);
  EXPECT_EQ(made.shifts, 4u);
  EXPECT_EQ(made.receipts, 31u);
  EXPECT_EQ(kinds(), life({shiftOf(8), shiftOf(8), shiftOf(8), shiftOf(7)}));

  const ArchiveCheck checked = check();
  EXPECT_TRUE(checked.sound());
  for (const ArchiveFinding& f : checked.findings) ADD_FAILURE() << f.document << ": " << f.text;
  EXPECT_EQ(checked.documents, 48u);
}

// Documents 1 to 3 are the fiscalization, the opening and the deposit, so the first shift's 100
// receipts are documents 4 to 103. That covers the 11-step cycle of operations and the 10-step
// cycle of position counts several times over.
TEST_F(ArchiveGeneratorTest, ReceiptsHoldOneToTenPositionsOfEveryOperationType) {
  ASSERT_TRUE(generate(120, 100).written);
  IdentityRecords identity;
  ASSERT_TRUE(readIdentityMemory(*board_, kIdentity, &identity));
  Device device(*board_);
  // readDocument() builds documents with the device's model and registration data, so these must
  // come from the generated identity memory first.
  device.identity.setDeviceId(identity.deviceId);
  device.identity.setModelData(identity.model);
  device.identity.setRegData(identity.registration);
  ArchiveStorage archive(device, kArchive);
  ASSERT_TRUE(archive.openForReading());
  std::map<uint8_t, int> operations;
  std::map<size_t, int> positions;
  for (uint32_t n = 4; n <= 103; ++n) {
    std::shared_ptr<BaseWorkDocument> document;
    ASSERT_EQ(archive.readDocument(n, &document), 0) << n;
    const auto* receipt = dynamic_cast<const ReceiptDoc*>(document.get());
    ASSERT_NE(receipt, nullptr) << n;
    ++operations[receipt->operationType()];
    ++positions[receipt->positions().size()];
  }
  EXPECT_EQ(operations.size(), 4u);
  EXPECT_EQ(positions.size(), 10u);
  EXPECT_EQ(positions.begin()->first, 1u);
  EXPECT_EQ(positions.rbegin()->first, 10u);
}

// After the fiscalization and a full shift of 12, seven documents are left: an opening, a deposit
// and five receipts, with no withdrawal or close.
TEST_F(ArchiveGeneratorTest, LeavesTheLastShiftOpenWhenAsked) {
  const GeneratedArchive made = generate(1 + 12 + 2 + 5, 8, true);
  ASSERT_TRUE(made.written) << made.error;
  EXPECT_EQ(kinds(), life({shiftOf(8), shiftOf(5, false)}));
  EXPECT_TRUE(check().sound());
}

TEST_F(ArchiveGeneratorTest, EndsWhereTheCountEnds) {
  struct Case {
    uint32_t documents;
    std::vector<K> kinds;
  };
  // A full shift is 12 documents here. A count of 4 leaves 3 after the fiscalization, too few to
  // close, so one receipt stays in an open shift. A count of 5 leaves 4, which make a closed shift
  // without receipts. A count of 14 leaves a single document after the full shift, another
  // opening.
  const std::vector<Case> cases = {
      {1, life({})},
      {2, life({{K::CycleOpen}})},
      {3, life({{K::CycleOpen, K::CashIn}})},
      {4, life({shiftOf(1, false)})},
      {5, life({shiftOf(0)})},
      {13, life({shiftOf(8)})},
      {14, life({shiftOf(8), {K::CycleOpen}})},
  };
  for (const Case& c : cases) {
    // A fresh board for each case, since the generator refuses files that already exist.
    board_ = std::make_unique<board::MemoryBoard>();
    const GeneratedArchive made = generate(c.documents, 8);
    ASSERT_TRUE(made.written) << c.documents << ": " << made.error;
    EXPECT_EQ(kinds(), c.kinds) << c.documents;
    EXPECT_TRUE(check().sound()) << c.documents;
  }
}

// A refusal must come before anything is written: the existing archive keeps its bytes and no
// identity file appears beside it. The counts 0 and 250001 lie just outside the accepted range on
// either side.
TEST_F(ArchiveGeneratorTest, RefusesAnExistingFileAndACountOutsideTheTable) {
  board_->setContents(kArchive, {1, 2, 3});
  GeneratedArchive made = generate(10, 8);
  EXPECT_FALSE(made.written);
  EXPECT_EQ(made.error, "will not overwrite an existing file");
  EXPECT_EQ(board_->contents(kArchive), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(board_->fileExists(kIdentity));

  for (uint32_t count : {0u, 250001u}) {
    board_ = std::make_unique<board::MemoryBoard>();
    made = generate(count, 8);
    EXPECT_FALSE(made.written) << count;
    EXPECT_EQ(made.error, "the document count must be 1 to 250000");
    EXPECT_FALSE(board_->fileExists(kArchive));
  }
}

}  // namespace
