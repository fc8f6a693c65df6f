// The archive file: a new file, its verification, the descriptor and
// counter places, the start-up status and the free space.
#include <gtest/gtest.h>

#include <cstdlib>

#include "encoding/crc.h"
#include "tests/support/archive_fixture.h"

namespace {

using namespace archive_test;
namespace af = archive_format;

// Written out as bytes, so that a change of af::kMagic or of its byte order fails the tests.
const Bytes kMagicBytes{0x03, 0x89, 0x23, 0xF4};

Bytes le32(uint32_t v) {
  Bytes out;
  putFixed32(&out, v);
  return out;
}

TEST_F(ArchiveTest, ANewArchiveIsTheTwoMagicsAndAnArchiveNumber) {
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"CREATE NEW STORAGE FILE "});
  const Bytes file = board_.contents(kArchivePath);
  ASSERT_EQ(file.size(), 16777220u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), kMagicBytes);
  // 16777216 is 2^24; the four bytes of the second magic after it make up the size of 16777220.
  EXPECT_EQ(Bytes(file.begin() + 16777216, file.end()), kMagicBytes);
  EXPECT_TRUE(std::all_of(file.begin() + 8, file.begin() + 16777216, [](uint8_t b) { return b == 0; }));

  // 2026-01-01 in the high bits; the CRC-16 of the time, the generator's
  // value seeded with it and the device identifier in the low 16.
  const uint32_t t = static_cast<uint32_t>(kNow);
  // Repeats the steps of newArchiveNumber in the same order: seed with the time, take one value,
  // then join time, value and device identifier. The result matches only while both sides take the
  // first value after srand.
  std::srand(t);
  Bytes seed = le32(t);
  const Bytes r = le32(static_cast<uint32_t>(std::rand()));
  seed.insert(seed.end(), r.begin(), r.end());
  seed.insert(seed.end(), identity_.key.begin(), identity_.key.end());
  // The date part is 0x34210000: 26 for 2026, and 1 for both month and day. The check word fills
  // the 16 bits below without touching it.
  const uint32_t expected = (26u << 25) | (1u << 21) | (1u << 16) | crc16(seed);
  EXPECT_EQ(decodeFixed32(&file[4]), expected);
  EXPECT_EQ(archive_->readArchiveNumber(), expected);
}

TEST_F(ArchiveTest, ACreationCutOrRefusedLeavesNoFileAndTheNextStartMakesIt) {
  // The archive number depends on the board's time and the device identifier alone, so a file made
  // anew at the same time must equal this one byte for byte.
  const Bytes made = board_.contents(kArchivePath);
  archive_.reset();
  struct Case {
    const char* what;
    void (*inject)(board::FaultyBoard*);
  };
  // createWholeFile gets three pieces, the magic, the number and the second magic, so cuts after 0
  // and after 2 writes hit the first and the last of them.
  const Case cases[] = {
      {"power cut at the first write", [](board::FaultyBoard* b) { b->cutPowerAfter(0); }},
      {"power cut at the last write", [](board::FaultyBoard* b) { b->cutPowerAfter(2); }},
      {"full card", [](board::FaultyBoard* b) { b->fillCard(1000); }},
      {"failed sync", [](board::FaultyBoard* b) { b->failNth(board::FaultyBoard::Operation::kSync, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_.removeFile(kArchivePath);
    c.inject(&faults_);
    EXPECT_FALSE(ArchiveStorage(device_, kArchivePath).verifyOrCreate());
    // The faults are lifted first, so that the retry below meets a working card. The power loss
    // then shows what of the failed creation would have survived.
    faults_.clearFaults();
    board_.losePower(board::MemoryBoard::PowerLoss::kLastWriteTorn);
    EXPECT_FALSE(board_.fileExists(kArchivePath));
    ASSERT_TRUE(ArchiveStorage(device_, kArchivePath).verifyOrCreate());
    EXPECT_EQ(made, board_.contents(kArchivePath));
  }
}

TEST_F(ArchiveTest, AnExistingGoodFileIsKeptAndReopened) {
  archive_.reset();
  // Drops the creation message of the fixture's own set-up. An empty list afterwards shows that
  // the restart neither made a file nor replayed a store.
  board_.clearDiagnostics();
  auto again = restart();
  EXPECT_TRUE(board_.diagnostics().empty());
  EXPECT_TRUE(again->isOpen());
  EXPECT_TRUE(again->open()) << "already open";
}

TEST_F(ArchiveTest, AFileWithoutItsMagicsOrNumberFailsVerification) {
  archive_.reset();
  struct Case {
    const char* what;
    uint64_t offset;
    Bytes bytes;
  };
  for (const Case& c : {Case{"first magic", 0, {0x03, 0x89, 0x23, 0xF5}}, Case{"second magic", 16777216, {0, 0, 0, 0}},
                        Case{"archive number 0", 4, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    const Bytes saved = peek(c.offset, 4);
    poke(c.offset, c.bytes);
    ArchiveStorage archive(device_, kArchivePath);
    EXPECT_FALSE(archive.verifyOrCreate());
    poke(c.offset, saved);
  }
  ArchiveStorage truncated(device_, kArchivePath);
  // Too short to reach the second magic, so the check ends at a failed read before it compares any
  // value.
  board_.setContents(kArchivePath, Bytes(100, 0));
  EXPECT_FALSE(truncated.verifyOrCreate());
}

TEST_F(ArchiveTest, WithoutAFileOrAPathNothingOpens) {
  ArchiveStorage noPath(device_, "");
  EXPECT_FALSE(noPath.verifyOrCreate());
  EXPECT_FALSE(noPath.open());
  EXPECT_EQ(noPath.readRegistrationCount(), 0);
  EXPECT_EQ(noPath.readArchiveNumber(), 0u);
  ArchiveStorage missing(device_, "/sd/OTHER");
  EXPECT_FALSE(missing.open());
}

TEST_F(ArchiveTest, ModelDataCheck) {
  const ModelData otherModel = validModelData("0000000099", identity_.key);
  struct Case {
    const char* what;
    Bytes copy;
    bool verified;
    bool foreign;
  };
  // The copies that are not valid differ from the device's data as well, but only valid data of
  // another device may make an archive foreign.
  for (const Case& c : {Case{"never fiscalized: zero copy", Bytes(kModelDataSize, 0), true, false},
                        Case{"the device's own", identity_.model->image(), true, false},
                        Case{"another device's", otherModel.image(), false, true},
                        Case{"another but not valid", ModelData().image(), true, false}}) {
    SCOPED_TRACE(c.what);
    poke(af::kModelDataOffset, c.copy);
    // Cleared in each round, so that foreignArchive below can only come from this round's check.
    device_.status.setFlags(0);
    ArchiveStorage archive(device_, kArchivePath);
    EXPECT_EQ(archive.verifyOrCreate(), c.verified);
    EXPECT_EQ(device_.status.testFlags(FrStatus::foreignArchive), c.foreign);
  }
}

TEST_F(ArchiveTest, RegistrationCheck) {
  const RegData other = document_test::testRegistration(*identity_.model, identity_.key, "9999999999999999");
  struct Case {
    const char* what;
    Bytes copy;
    bool verified;
    bool ready;
    bool registered;
  };
  for (const Case& c : {Case{"the device's own", identity_.reg->image(), true, true, true},
                        Case{"another registration", other.image(), false, false, false},
                        Case{"none yet", RegData().image(), true, true, false}}) {
    SCOPED_TRACE(c.what);
    poke(af::kRegDataOffset, c.copy);
    // archiveReady is set beforehand because the check either clears it or leaves it alone.
    // registered starts off, so it shows up only where the check turns it on.
    device_.status.setFlags(FrStatus::archiveReady);
    ArchiveStorage archive(device_, kArchivePath);
    EXPECT_EQ(archive.verifyOrCreate(), c.verified);
    EXPECT_EQ(device_.status.testFlags(FrStatus::archiveReady), c.ready);
    EXPECT_EQ(device_.status.testFlags(FrStatus::registered), c.registered);
  }
}

TEST_F(ArchiveTest, DescriptorsAreReadOnlyAtTheirSlots) {
  DocDescriptor marked;
  marked.setDocKind(3);
  marked.setDocNumber(250000);
  // 15999944 is 8 + 249999 * 64: descriptors 64 bytes apart from offset 8 on, behind the magic and
  // the archive number. This is the last slot of the table, which is why 250001 fails below.
  poke(15999944, marked.image());
  DocDescriptor read;
  ASSERT_TRUE(archive_->readDescriptor(250000, &read));
  EXPECT_EQ(read, marked);
  EXPECT_FALSE(archive_->readDescriptor(0, &read));
  EXPECT_FALSE(archive_->readDescriptor(250001, &read));

  marked.setDocNumber(77);
  // The slots of the last document and the last fiscalization lie 64 bytes apart. The different
  // numbers, 77 here and 66 there, would show a mix-up of the two.
  poke(16000200, marked.image());
  ASSERT_TRUE(archive_->lastDescriptor(&read));
  EXPECT_EQ(read.docNumber(), 77u);
  marked.setDocNumber(66);
  poke(16000136, marked.image());
  ASSERT_TRUE(archive_->lastFiscalizationDescriptor(&read));
  EXPECT_EQ(read.docNumber(), 66u);
  EXPECT_EQ(archive_->readLastDocument().number, 77u);
}

TEST_F(ArchiveTest, ARunOfDescriptorsIsReadAsOneByOne) {
  for (uint32_t n : {1u, 2u, 3u, 249998u, 249999u, 250000u}) {
    DocDescriptor marked;
    marked.setDocKind(static_cast<uint8_t>(1 + n % 7));
    marked.setDocNumber(n);
    poke(archive_format::documentSlot(n), marked.image());
  }
  struct Run {
    uint32_t first, count;
  };
  // The run of 300 goes past the three marked descriptors into 297 unused slots; those read as
  // zeros and still count as success.
  for (const Run r : {Run{1, 3}, Run{2, 1}, Run{249998, 3}, Run{1, 300}}) {
    std::vector<DocDescriptor> run;
    ASSERT_TRUE(archive_->readDescriptors(r.first, r.count, &run)) << r.first;
    ASSERT_EQ(run.size(), r.count);
    for (uint32_t i = 0; i < r.count; ++i) {
      DocDescriptor one;
      ASSERT_TRUE(archive_->readDescriptor(r.first + i, &one));
      EXPECT_EQ(run[i], one) << r.first + i;
    }
  }
  // Starts with two elements, so that the clearing shows even for a count of 0.
  std::vector<DocDescriptor> run(2);
  EXPECT_TRUE(archive_->readDescriptors(5, 0, &run));
  EXPECT_TRUE(run.empty());
  // No document 0, none past the table, and no run that wraps around.
  EXPECT_FALSE(archive_->readDescriptors(0, 2, &run));
  EXPECT_FALSE(archive_->readDescriptors(249999, 3, &run));
  // 3 + 0xFFFFFFFE wraps to 1. Slots 3 and 1 both exist, so only the test for last below first can
  // refuse this run.
  EXPECT_FALSE(archive_->readDescriptors(3, 0xFFFFFFFFu, &run));
}

TEST_F(ArchiveTest, CounterRecordsCarryTheirMarkersEitherWay) {
  // Type bytes left wrong in the file read as 0, 1, 2, 3.
  poke(af::kShiftCountersOffset + 34, {9});
  // The operation slots are 93 bytes apart, so 34 and 34 + 3 * 93 = 313 are the type bytes of the
  // first and the fourth.
  poke(af::kShiftCountersOffset + 313, {9});
  ShiftCounters shift;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &shift));
  for (int t = 0; t < 4; ++t) EXPECT_EQ(shift.operations[t].operationType, t);

  ShiftCounters written;
  written.cash = 500;
  ASSERT_TRUE(archive_->writeCounters(CounterRecord::kSinceRegistration, written));
  const Bytes image = peek(af::kRegistrationCountersOffset, 406);
  EXPECT_EQ(image[34], 0);
  EXPECT_EQ(image[127], 1);
  EXPECT_EQ(image[220], 2);
  EXPECT_EQ(image[313], 3);
  EXPECT_EQ(decodeFixed64(&image[26]), 500u);

  ASSERT_TRUE(archive_->resetCounters(CounterRecord::kShift, 0x0203));
  EXPECT_EQ(peek(af::kShiftCountersOffset, 406), freshShiftCounters(0x0203).image());

  GrossTotals gross;
  ASSERT_TRUE(archive_->writeGrossTotals(gross));
  const Bytes grossImage = peek(af::kGrossTotalsOffset, 238);
  // In this record the slots are 53 bytes apart, at 26, 79, 132 and 185, and 185 + 53 = 238 is its
  // end.
  EXPECT_EQ(grossImage[26], 0);
  EXPECT_EQ(grossImage[79], 1);
  EXPECT_EQ(grossImage[132], 2);
  EXPECT_EQ(grossImage[185], 3);
}

TEST_F(ArchiveTest, SectionTotalsAreReadByBlocks) {
  Bytes sum;
  putFixed64(&sum, 4242);
  poke(af::kSectionTotalsOffset + 160 * 1 + 8 * 2, sum);  // purchases, section 3
  SectionTotals totals;
  // A count of 2 reads only the first 320 bytes, which include the sum poked in at 160 + 16 = 176.
  ASSERT_TRUE(archive_->readSectionTotals(&totals, 2));
  EXPECT_EQ(totals.sums[1][2], 4242u);
  for (int count : {0, 5}) EXPECT_FALSE(archive_->readSectionTotals(&totals, count));
}

TEST_F(ArchiveTest, BlocksForTheHostAreTheBytesAsTheyStandWithTheirMarkers) {
  poke(af::kShiftCountersOffset + 40, {0xAB});       // a byte of the sales total
  // readBlock does not pass the bytes through ShiftCounters, so even the reserved byte at 64 has
  // to come back unchanged.
  poke(af::kShiftCountersOffset + 34 + 30, {0xCD});  // a reserved byte of the sales slot
  Bytes block;
  ASSERT_TRUE(archive_->readBlock(ArchiveBlock::kShiftCounters, &block));
  ASSERT_EQ(block.size(), 406u);
  EXPECT_EQ(block[40], 0xAB);
  EXPECT_EQ(block[64], 0xCD);
  EXPECT_EQ(block[127], 1);
  EXPECT_EQ(block[313], 3);
  ASSERT_TRUE(archive_->readBlock(ArchiveBlock::kRegistrationCounters, &block));
  EXPECT_EQ(block.size(), 406u);
  ASSERT_TRUE(archive_->readBlock(ArchiveBlock::kGrossTotals, &block));
  EXPECT_EQ(block.size(), 238u);
  EXPECT_EQ(block[185], 3);
  ASSERT_TRUE(archive_->readBlock(ArchiveBlock::kSectionTotals, &block));
  EXPECT_EQ(block.size(), 640u);

  // Constructed but not opened, so file_ is null and the read must fail although the file itself
  // exists.
  ArchiveStorage closed(device_, kArchivePath);
  EXPECT_FALSE(closed.readBlock(ArchiveBlock::kGrossTotals, &block));
}

TEST_F(ArchiveTest, FreeSpaceInUnitsOf32768BytesCapped) {
  struct Case {
    long long available;
    uint32_t units;
  };
  // 1LL << 40 bytes are 33554432 units, far above the cap of 250000. An available value of -1 also
  // ends at the cap, while 0 stays 0.
  for (const Case& c : {Case{10000000, 244}, Case{0, 0}, Case{-1, 250000}, Case{1LL << 40, 250000}}) {
    SCOPED_TRACE(c.available);
    board_.setSdCard(true, true, true, c.available);
    EXPECT_EQ(archive_->readFreeSpace(), c.units);
  }
  board_.setSdCard(true, true, false, 10000000);
  EXPECT_EQ(archive_->readFreeSpace(), 0u);
}

// The start-up status of an archive whose control slots say so.
class LoadStatusTest : public ArchiveTest {
 protected:
  DocDescriptor descriptor(uint8_t kind, uint32_t number, uint16_t shift, uint32_t time) {
    DocDescriptor d;
    d.setDocKind(kind);
    d.setDocNumber(number);
    d.setShiftNumber(shift);
    d.setDateTime(time);
    return d;
  }
  void shiftCounters(uint32_t receipts, uint64_t cash) {
    ShiftCounters record = freshShiftCounters(5);
    record.receiptCount = receipts;
    record.cash = cash;
    poke(af::kShiftCountersOffset, record.image());
  }
};

TEST_F(LoadStatusTest, AnEmptyArchiveLeavesTheShiftStateAlone) {
  device_.status.setShiftNumber(3);
  device_.status.setFlag(FrStatus::archiveClosed, true);
  // The zero shift number in the opening slot skips the shift fields, so the 3 survives.
  // archiveClosed is set outside that block, from the last slot's kind, and is therefore cleared.
  archive_->loadStatus();
  EXPECT_EQ(device_.status.shiftNumber(), 3);
  EXPECT_FALSE(device_.status.testFlags(FrStatus::shiftOpen));
  EXPECT_FALSE(device_.status.testFlags(FrStatus::archiveClosed)) << "the last slot reads as another kind";
}

TEST_F(LoadStatusTest, AnOpenShift) {
  poke(af::kLastShiftOpenSlot, descriptor(7, 20, 5, 1000).image());
  // The last closing belongs to shift 4 and the last opening to shift 5, so shift 5 is open.
  poke(af::kLastShiftCloseSlot, descriptor(2, 10, 4, 900).image());
  poke(af::kLastDocumentSlot, descriptor(3, 23, 5, 1100).image());
  shiftCounters(3, 12345);
  // A closing time left over from shift 4, which loading an open shift must bring back to 0.
  device_.status.setCloseTime(900);
  archive_->loadStatus();
  FrStatus::Status& s = device_.status;
  EXPECT_TRUE(s.testFlags(FrStatus::shiftOpen));
  EXPECT_EQ(s.shiftNumber(), 5);
  EXPECT_EQ(s.openDocNumber(), 20u);
  EXPECT_EQ(s.openTime(), 1000u);
  EXPECT_EQ(s.shiftLastDocNumber(), 23u);
  EXPECT_EQ(s.closeTime(), 0u);
  EXPECT_EQ(s.receiptCount(), 3);
  EXPECT_EQ(s.cash(), 12345u);
  EXPECT_FALSE(s.testFlags(FrStatus::archiveClosed));
}

TEST_F(LoadStatusTest, AClosedShiftAndAClosedArchive) {
  poke(af::kLastShiftOpenSlot, descriptor(7, 20, 5, 1000).image());
  // The same shift number as in the opening means closed. The shift's last document is then the
  // closing itself, 30, and not 31, which the last slot holds.
  poke(af::kLastShiftCloseSlot, descriptor(2, 30, 5, 2000).image());
  poke(af::kLastDocumentSlot, descriptor(4, 31, 5, 2100).image());
  shiftCounters(0, 0);
  // Set beforehand, so that the test shows loadStatus clearing it.
  device_.status.setFlag(FrStatus::shiftOpen, true);
  archive_->loadStatus();
  FrStatus::Status& s = device_.status;
  EXPECT_FALSE(s.testFlags(FrStatus::shiftOpen));
  EXPECT_EQ(s.shiftLastDocNumber(), 30u);
  EXPECT_EQ(s.closeTime(), 2000u);
  EXPECT_TRUE(s.testFlags(FrStatus::archiveClosed));
}

}  // namespace
