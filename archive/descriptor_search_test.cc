// The searches by time and by shift over the descriptor table: what they
// find, and that they read a logarithmic number of descriptors, also on an
// archive of 100 000 documents.
#include "archive/descriptor_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "board/memory_board.h"
#include "device/device.h"
#include "tests/support/descriptor_read_counter.h"
#include "tests/support/identity_records.h"

namespace {

namespace af = archive_format;

constexpr char kArchivePath[] = "/sd/V0XD24TX";
constexpr uint32_t kFirstTime = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr uint32_t kSpacing = 60;            // between two documents

constexpr uint8_t kFiscalization = 1, kClose = 2, kReceipt = 3, kCashIn = 5, kOpen = 7;

struct Document {
  uint8_t kind;
  uint16_t shift;
  uint32_t time = 0;  // 0: kFirstTime + kSpacing * its number
};

// An archive whose descriptor table is written directly, document n at the
// time kFirstTime + kSpacing * n: the quick way to an archive of any size.
// No stored records; the searches read descriptors only.
class DescriptorSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    board_.setNow(kFirstTime);
    document_test::installIdentity(device_, document_test::makeTestIdentity());
    archive_ = std::make_unique<ArchiveStorage>(device_, kArchivePath);
    ASSERT_TRUE(archive_->verifyOrCreate());
  }

  void build(const std::vector<Document>& documents) {
    std::vector<uint8_t> file = board_.contents(kArchivePath);
    DocDescriptor descriptor;
    for (uint32_t n = 1; n <= documents.size(); ++n) {
      descriptor = DocDescriptor();
      descriptor.setDocKind(documents[n - 1].kind);
      descriptor.setDocNumber(n);
      descriptor.setShiftNumber(documents[n - 1].shift);
      descriptor.setDateTime(documents[n - 1].time != 0 ? documents[n - 1].time : timeOf(n));
      descriptor.setRegDocNumber(1);
      descriptor.updateHeaderCrc();
      std::copy(descriptor.data(), descriptor.data() + DocDescriptor::kSize, file.begin() + af::documentSlot(n));
    }
    std::copy(descriptor.data(), descriptor.data() + DocDescriptor::kSize, file.begin() + af::kLastDocumentSlot);
    board_.setContents(kArchivePath, file);
    ASSERT_TRUE(archive_->open());
    last_ = static_cast<uint32_t>(documents.size());
    for (uint32_t n = 1; n <= last_; ++n) {
      if (documents[n - 1].kind == kClose) closes_[documents[n - 1].shift] = n;
    }
  }
  static uint32_t timeOf(uint32_t n) { return kFirstTime + kSpacing * n; }

  // A search's answer and the descriptors it read.
  struct Search {
    int code;
    uint32_t found;
    int reads;
  };
  Search byShift(uint32_t lo, uint32_t hi, uint16_t shift) {
    counter_.resetCount();
    Search s{0, 0, 0};
    s.code = findShiftClose(*archive_, lo, hi, shift, &s.found);
    s.reads = counter_.descriptorReads();
    return s;
  }
  Search byTime(uint32_t lo, uint32_t hi, uint32_t t, bool start) {
    counter_.resetCount();
    Search s{0, 0, 0};
    s.code = findByTime(*archive_, lo, hi, t, start, &s.found);
    s.reads = counter_.descriptorReads();
    return s;
  }

  board::MemoryBoard board_;
  DescriptorReadCounter counter_{board_};
  Device device_{counter_};
  std::unique_ptr<ArchiveStorage> archive_;
  uint32_t last_ = 0;
  std::map<uint16_t, uint32_t> closes_;  // shift -> its closing document
};

// 1 registration; shift 1: 2 opening, 3-5 receipts, 6 close, 7 a
// re-registration; shift 2: 8 opening, 9 receipt, 10 close; shift 3 open:
// 11 opening, 12 receipt.
const std::vector<Document> kSmallArchive = {
    {kFiscalization, 0}, {kOpen, 1}, {kReceipt, 1}, {kReceipt, 1}, {kReceipt, 1}, {kClose, 1},
    {kFiscalization, 1}, {kOpen, 2}, {kReceipt, 2}, {kClose, 2},   {kOpen, 3},    {kReceipt, 3}};

TEST_F(DescriptorSearchTest, AShiftsCloseIsFoundWhateverDocumentsOfItsShiftFollowIt) {
  build(kSmallArchive);
  EXPECT_EQ(byShift(3, last_, 1).found, 6u) << "the close before the re-registration";
  EXPECT_EQ(byShift(3, last_, 2).found, 10u);
  EXPECT_EQ(byShift(6, last_, 1).found, 6u);
  EXPECT_EQ(byShift(3, 6, 1).found, 6u);
}

TEST_F(DescriptorSearchTest, AShiftWithoutACloseGivesTheEndOfItsDocuments) {
  build(kSmallArchive);
  const struct {
    uint32_t lo, hi;
    uint16_t shift;
    uint32_t found;
  } cases[] = {
      {3, 12, 3, 12},  // open: its last document
      {3, 12, 9, 12},  // not yet opened
      {3, 5, 1, 5},    // its close lies beyond hi
      {8, 12, 1, 8},   // no document of lo..hi is of it or before it
  };
  for (const auto& c : cases) {
    const Search s = byShift(c.lo, c.hi, c.shift);
    EXPECT_EQ(s.code, 0) << c.shift;
    EXPECT_EQ(s.found, c.found) << c.lo << ".." << c.hi << " shift " << c.shift;
  }
}

TEST_F(DescriptorSearchTest, ByTimeWithAndWithoutStart) {
  build(kSmallArchive);
  const struct {
    uint32_t t;
    bool start;
    uint32_t found;
  } cases[] = {
      {timeOf(6), true, 6},        {timeOf(6) + 30, true, 6}, {timeOf(6) - 1, true, 5},
      {timeOf(6), false, 6},       {timeOf(6) + 30, false, 7}, {timeOf(6) - 1, false, 6},
      {timeOf(1), true, 3},        {timeOf(99), true, 12},    {timeOf(99), false, 12},
  };
  for (const auto& c : cases) {
    const Search s = byTime(3, last_, c.t, c.start);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.found, c.found) << "t " << c.t - kFirstTime << (c.start ? " start" : " end");
  }
}

TEST_F(DescriptorSearchTest, ASearchFromASecondThatSeveralDocumentsShareBeginsAtTheFirstOfThem) {
  // Shift 1 closes (5) in the second of the opening of shift 2 (6) and its
  // first receipt (7); 8 and 9 come a minute apart after them.
  const uint32_t shared = timeOf(5);
  build({{kFiscalization, 0},
         {kOpen, 1},
         {kReceipt, 1},
         {kReceipt, 1},
         {kClose, 1, shared},
         {kOpen, 2, shared},
         {kReceipt, 2, shared},
         {kReceipt, 2, timeOf(8)},
         {kReceipt, 2, timeOf(9)}});
  const struct {
    uint32_t lo, hi, t;
    bool start;
    uint32_t found;
  } cases[] = {
      {3, 9, shared, true, 5},      {5, 9, shared, true, 5},       {3, 7, shared, true, 5},
      {3, 5, shared, true, 5},      {6, 9, shared, true, 6},       {3, 9, shared, false, 7},
      {3, 9, shared + 1, true, 7},  {3, 9, shared - 1, true, 4},   {3, 9, shared - 1, false, 5},
      {3, 9, timeOf(1), true, 3},   {3, 9, timeOf(99), true, 9},
  };
  for (const auto& c : cases) {
    const Search s = byTime(c.lo, c.hi, c.t, c.start);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.found, c.found) << c.lo << ".." << c.hi << " t " << int64_t{c.t} - shared
                                << (c.start ? " start" : " end");
  }
}

TEST_F(DescriptorSearchTest, NothingToSearchAndUnreadableDescriptors) {
  build(kSmallArchive);
  EXPECT_EQ(byShift(3, 2, 1).code, 17);
  EXPECT_EQ(byShift(3, 2, 1).reads, 0);
  EXPECT_EQ(byTime(3, 2, timeOf(3), true).code, 17);
  // Beyond the descriptor table no descriptor can be read.
  EXPECT_EQ(byShift(249999, 250003, 1).code, 5);
  EXPECT_EQ(byTime(249999, 250003, timeOf(3), false).code, 5);
}

TEST_F(DescriptorSearchTest, OnAHundredThousandDocumentsEverySearchReadsALogarithmicNumber) {
  // Shifts of an opening, 60 to 129 receipts, a deposit in every third and
  // a close; every seventh close is followed by a re-registration. The last
  // shift stays open.
  std::vector<Document> documents{{kFiscalization, 0}};
  const size_t total = 100000;
  uint16_t shift = 0;
  while (documents.size() < total) {
    ++shift;
    documents.push_back({kOpen, shift});
    for (int i = 0; i < 60 + shift % 70 && documents.size() < total; ++i) documents.push_back({kReceipt, shift});
    if (shift % 3 == 0 && documents.size() < total) documents.push_back({kCashIn, shift});
    if (documents.size() + 2 >= total) break;
    documents.push_back({kClose, shift});
    if (shift % 7 == 0) documents.push_back({kFiscalization, shift});
  }
  documents.resize(total, Document{kReceipt, shift});
  build(documents);
  ASSERT_EQ(last_, total);
  ASSERT_GT(closes_.size(), 900u);

  const int halvings = static_cast<int>(std::ceil(std::log2(total)));  // 17
  for (const auto& [closed, number] : closes_) {
    const Search s = byShift(3, last_, closed);
    ASSERT_EQ(s.code, 0);
    ASSERT_EQ(s.found, number) << "shift " << closed;
    // The halving, and the way back over a re-registration to the close.
    ASSERT_LE(s.reads, halvings + 2) << "shift " << closed;
  }
  const Search open = byShift(3, last_, shift);
  EXPECT_EQ(open.found, last_);
  EXPECT_LE(open.reads, halvings + 1);

  for (uint32_t n = 3; n <= last_; n += 997) {
    for (bool start : {true, false}) {
      const Search s = byTime(3, last_, timeOf(n) + 1, start);
      ASSERT_EQ(s.code, 0);
      EXPECT_EQ(s.found, start ? n : n + 1);
      EXPECT_LE(s.reads, halvings + 1);
    }
  }
}

}  // namespace
