// The offline check of an archive: a day's archive is sound, and each kind
// of damage it looks for is found where it is.
#include "archive/archive_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive/archive_format.h"
#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "tests/support/document_day.h"

namespace {

namespace af = archive_format;
using document_day::Step;

// Stores a day of documents in a board held in memory, keeps a byte copy of the finished archive,
// and runs the archive check on that copy intact, damaged in one place at a time, and after a
// store cut short. Each damage starts again from the kept copy, so the cases do not add up and
// need no clean-up. Findings are compared as text, the document number first and 0 for the file as
// a whole.
constexpr char kArchivePath[] = "/sd/V0XD24TX";

class ArchiveCheckTest : public testing::Test {
 protected:
  // The erased identity memory must be in place before boot. Moving the clock on a minute per
  // document keeps the times rising, and day_ and identity_ are taken last so that they describe
  // the same finished day.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    memory_.setContents(memory_.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
    register_.boot();
    for (Step step : document_day::aDay()) {
      memory_.setNow(memory_.now() + 60);
      auto document = register_.make(step);
      ASSERT_NE(document, nullptr);
      ASSERT_EQ(register_.store(document.get()), 0);
    }
    day_ = memory_.contents(kArchivePath);
    ASSERT_TRUE(readIdentityMemory(memory_, memory_.identityMemoryPath(), &identity_));
  }

  ArchiveCheck check(bool withIdentity = true) {
    return checkArchive(memory_, kArchivePath, withIdentity ? &identity_ : nullptr);
  }
  // Reads from day_, not from the file on the board, so it gives the undamaged descriptor whatever
  // a case has written since.
  DocDescriptor descriptor(uint32_t n) {
    return DocDescriptor::fromImage(day_.data() + af::documentSlot(n));
  }
  // Replaces the whole file with day_ plus this one patch, so a second poke undoes the first. The
  // patch must lie within day_, as the copy does not grow the file.
  void poke(uint64_t offset, const Bytes& bytes) {
    Bytes file = day_;
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
    memory_.setContents(kArchivePath, file);
  }
  // The exclusive or changes one bit, so the byte differs from the stored one whatever its value
  // was.
  void flip(uint64_t offset) { poke(offset, {static_cast<uint8_t>(day_[offset] ^ 0x20)}); }
  static std::vector<std::string> lines(const ArchiveCheck& check) {
    std::vector<std::string> out;
    for (const ArchiveFinding& f : check.findings) out.push_back(std::to_string(f.document) + ": " + f.text);
    return out;
  }

  board::MemoryBoard memory_;
  // Built on memory_, so it must stay declared after it.
  document_day::Register register_{memory_};
  Bytes day_;
  IdentityRecords identity_;
};

TEST_F(ArchiveCheckTest, ADaysArchiveIsSound) {
  const ArchiveCheck withIdentity = check();
  EXPECT_TRUE(withIdentity.sound()) << testing::PrintToString(lines(withIdentity));
  EXPECT_EQ(withIdentity.documents, document_day::aDay().size());
  EXPECT_TRUE(withIdentity.notes.empty()) << testing::PrintToString(withIdentity.notes);

  // Leaving out the signs gives a note, not a finding, and sound() looks at findings alone.
  const ArchiveCheck without = check(false);
  EXPECT_TRUE(without.sound()) << testing::PrintToString(lines(without));
  EXPECT_EQ(without.notes, std::vector<std::string>{"no identity memory given: the fiscal signs are not checked"});
}

TEST_F(ArchiveCheckTest, EachDamageIsFoundWhereItIs) {
  const uint32_t n = static_cast<uint32_t>(document_day::aDay().size());
  const DocDescriptor fifth = descriptor(5);
  const DocDescriptor last = descriptor(n);
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string finding;  // document number, then the text
  };
  // Counter and sum findings give the byte within their own area (26 for kShiftCountersOffset +
  // 26), while the unused area's finding gives the offset in the file.
  const Case cases[] = {
      // In the receipt's items covered by its check word.
      {"a flipped byte in a record", [&] { flip(fifth.fileOffset() + 10); },
       "5: the stored record does not read back: readDocument 5 RECORD CHECK FAILED"},
      {"a flipped byte in a descriptor", [&] { flip(af::documentSlot(7) + DocDescriptor::kFiscalSignOffset); },
       "7: the descriptor's check word is wrong"},
      {"another fiscal sign under a right check word",
       [&] {
         DocDescriptor forged = descriptor(6);
         forged.setFiscalSign(forged.fiscalSign() + 1);
         // With the check word made right again, only the comparison with the record can show the
         // changed sign.
         forged.updateHeaderCrc();
         poke(af::documentSlot(6), forged.image());
       },
       "6: the descriptor's fiscal sign differs from the record's"},
      {"a sign that is not the device's, in the descriptor and the record alike",
       [&] {
         // Document 3, a deposit, whose whole record its check word covers.
         DocDescriptor forged = descriptor(3);
         Bytes record(day_.begin() + static_cast<long>(forged.fileOffset()),
                      day_.begin() + static_cast<long>(forged.fileOffset() + forged.length()));
         // Skips the byte before the first field, then walks the fields: a 2-byte tag, a 2-byte
         // length, the value. A field at 1 with a 4-byte value puts the next at 1 + 4 + 4 = 9. The
         // loop ends only at the sign's tag, so the record must hold one.
         size_t p = 1;
         while (decodeFixed16(&record[p]) != kFiscalSignTag) p += 4 + decodeFixed16(&record[p + 2]);
         encodeFixed32(&record[p + 4], forged.fiscalSign() ^ 1);
         forged.setFiscalSign(forged.fiscalSign() ^ 1);
         // Taken over the altered record, and set before updateHeaderCrc so that the descriptor's
         // own check word covers the new value.
         forged.setDataCrc(crc16(record));
         forged.updateHeaderCrc();
         poke(forged.fileOffset(), record);
         // Patches the file as poke left it; a second poke would start from day_ and lose the
         // altered record.
         Bytes file = memory_.contents(kArchivePath);
         std::copy(forged.data(), forged.data() + DocDescriptor::kSize, file.begin() + af::documentSlot(3));
         memory_.setContents(kArchivePath, file);
       },
       "3: the fiscal sign does not verify"},
      {"a torn last record",
       [&] { poke(last.fileOffset() + last.length() - 8, Bytes(8, 0)); },
       std::to_string(n) + ": the stored record does not read back: readDocument " + std::to_string(n) +
           " RECORD CHECK FAILED"},
      {"a counter", [&] { flip(af::kShiftCountersOffset + 26); },
       "0: the shift counters differ from the fold of the stored documents, first at byte 26"},
      {"a section sum", [&] { flip(af::kSectionTotalsOffset + 8); },
       "0: the section sums differ from the fold of the stored documents, first at byte 8"},
      {"the gross totals", [&] { flip(af::kGrossTotalsOffset + 22); },
       "0: the gross totals differ from the fold of the stored documents, first at byte 22"},
      {"the registration count", [&] { poke(af::kRegistrationCountOffset, {1}); },
       "0: the registration count is 1, the archive holds 2 fiscalizations"},
      {"the unused area", [&] { poke(af::kUnusedOffset + 10, {1}); },
       "0: the unused header area is not zero at offset 16003181"},
      {"the second magic", [&] { flip(af::kSecondMagicOffset); }, "0: the magic at 16777216 is wrong"},
      {"a file cut short", [&] { memory_.setContents(kArchivePath, Bytes(day_.begin(), day_.begin() + 100)); },
       "0: the file is 100 bytes, shorter than an archive's header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const ArchiveCheck result = check();
    EXPECT_FALSE(result.sound());
    const std::vector<std::string> found = lines(result);
    // Looks for the expected line among the findings rather than comparing the whole list, so a
    // damage may cause further findings.
    EXPECT_NE(std::find(found.begin(), found.end(), c.finding), found.end()) << testing::PrintToString(found);
  }
}

TEST_F(ArchiveCheckTest, AStoreThatCountedIsCheckedAsTheNextStartCompletesIt) {
  board::FaultyBoard faults(memory_);
  document_day::Register cut(faults);
  // Starts on the finished day still in memory_, and before the cut is set, so that the three
  // writes are counted from the store.
  cut.boot();
  auto deposit = cut.make(Step::kDeposit);
  ASSERT_NE(deposit, nullptr);
  // The record and the redo record are written and synced, then the first
  // in-place write takes and the power goes.
  faults.cutPowerAfter(3);
  cut.store(deposit.get());
  ASSERT_TRUE(faults.powerCut());
  // Called on the board beneath the faults. No register boots afterwards, so the redo record is
  // still pending when the check reads the file.
  memory_.losePower(board::MemoryBoard::PowerLoss::kUnsyncedLost);

  const ArchiveCheck result = check();
  EXPECT_TRUE(result.sound()) << testing::PrintToString(lines(result));
  // The cut store counts as a document, one more than the day's steps.
  EXPECT_EQ(result.documents, document_day::aDay().size() + 1);
  EXPECT_EQ(result.notes, std::vector<std::string>{"the store of document " + std::to_string(result.documents) +
                                                   " counted but is not complete; checked as the next start "
                                                   "completes it"});
}

}  // namespace
