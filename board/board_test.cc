/*
 * Checks the boards as their callers meet them: files, clocks, SD card state, diagnostics and
 * random bytes. The fault tests wrap a FaultyBoard around a MemoryBoard, whose contents show which
 * bytes arrived whatever the calls reported. The EmulatedBoard tests work in a TempDir and read
 * several files back directly, past the board. Where the computer's clock is involved, the checks
 * leave room for a second to tick between two calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board/emulated_board.h"
#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "board/real_board.h"
#include "tests/support/temp_dir.h"

namespace {

// Writing 3 bytes at offset 5 of an empty file makes it 8 bytes long, with zeros in the gap.
// Asking for 8 bytes at offset 6 then gives the 2 that are left, not an error.
TEST(MemoryBoard, FilesReadWriteAtOffsetsAndModes) {
  board::MemoryBoard b;
  EXPECT_EQ(nullptr, b.openFile("/nv/X", board::OpenMode::kUpdate));
  auto f = b.openFile("/nv/X", board::OpenMode::kCreate);
  ASSERT_NE(nullptr, f);
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(3, f->writeAt(5, data, 3));
  uint64_t size = 0;
  ASSERT_TRUE(f->size(&size));
  EXPECT_EQ(8u, size);
  uint8_t back[8];
  EXPECT_EQ(2, f->readAt(6, back, 8));
  EXPECT_EQ(2, back[0]);
  auto readOnly = b.openFile("/nv/X", board::OpenMode::kRead);
  EXPECT_EQ(-1, readOnly->writeAt(0, data, 1));
  EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 1, 2, 3}), b.contents("/nv/X"));
}

TEST(MemoryBoard, PartsOfAFileAreSetInPlaceAndHaveReachedTheMedium) {
  board::MemoryBoard b;
  b.setContentsAt("/sd/A", 2, {7, 8});
  EXPECT_EQ((Bytes{0, 0, 7, 8}), b.contents("/sd/A"));
  auto f = b.openFile("/sd/A", board::OpenMode::kUpdate);
  const uint8_t data[] = {9};
  ASSERT_EQ(1, f->writeAt(0, data, 1));
  // One unsynced write is pending here, so the zero count below shows that setting part of a file
  // settles earlier writes to it too. Of the two bytes, one replaces the 8 and one lengthens the
  // file to 5.
  b.setContentsAt("/sd/A", 3, {5, 6});
  EXPECT_EQ((Bytes{9, 0, 7, 5, 6}), b.contents("/sd/A"));
  EXPECT_EQ(0, b.unsyncedChanges("/sd/A"));
  EXPECT_EQ(b.contents("/sd/A"), b.durableContents("/sd/A"));
  b.resizeContents("/sd/A", 2);
  EXPECT_EQ((Bytes{9, 0}), b.contents("/sd/A"));
  b.resizeContents("/sd/A", 4);
  EXPECT_EQ((Bytes{9, 0, 0, 0}), b.durableContents("/sd/A"));
}

long writeAt(board::File& file, uint64_t offset, const Bytes& bytes) {
  return file.writeAt(offset, bytes.data(), bytes.size());
}

TEST(FaultyBoard, FaultsHitOnlyTheirPathAndOffsetsUntilCleared) {
  board::MemoryBoard memory;
  memory.setContents("/a", Bytes(8, 0));
  memory.setContents("/b", Bytes(8, 0));
  board::FaultyBoard faulty(memory);
  auto a = faulty.openFile("/a", board::OpenMode::kUpdate);  // opened before the faults
  ASSERT_NE(nullptr, a);
  // The range is held against a write's starting offset, with 6 itself outside it: the write at 4
  // is cut to 1 byte, those at 2 and 6 go through whole.
  faulty.limitWrites("/a", 1, 4, 6);
  faulty.failFlushes("/a");
  faulty.failOpening("/b");

  EXPECT_EQ(2, writeAt(*a, 2, {1, 1}));
  EXPECT_EQ(1, writeAt(*a, 4, {2, 2, 2}));
  EXPECT_EQ(2, writeAt(*a, 6, {3, 3}));
  EXPECT_EQ((Bytes{0, 0, 1, 1, 2, 0, 3, 3}), memory.contents("/a"));
  EXPECT_FALSE(a->flush());
  EXPECT_EQ(nullptr, faulty.openFile("/b", board::OpenMode::kUpdate));
  EXPECT_NE(nullptr, faulty.openFile("/a", board::OpenMode::kRead));

  faulty.clearFaults();
  EXPECT_EQ(3, writeAt(*a, 4, {4, 4, 4}));
  EXPECT_TRUE(a->flush());
  auto b = faulty.openFile("/b", board::OpenMode::kUpdate);
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(b->flush());
  // Three writes under the faults and one after them: the short write counts once, and clearFaults
  // does not restart the count.
  EXPECT_EQ(4, faulty.writes());
}

TEST(FaultyBoard, APowerCutLosesEveryWriteAfterTheGivenNumber) {
  board::MemoryBoard memory;
  board::FaultyBoard faulty(memory);
  auto file = faulty.openFile("/a", board::OpenMode::kCreate);
  ASSERT_NE(nullptr, file);
  faulty.cutPowerAfter(2);
  // Lost writes still report their 1 byte as taken, so the loss shows only in the target's
  // contents.
  for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(1, writeAt(*file, i, {static_cast<uint8_t>(i + 1)}));
  EXPECT_EQ((Bytes{1, 2}), memory.contents("/a"));
  EXPECT_EQ(4, faulty.writes());
}

TEST(EmulatedBoard, MakesItsDirectoryAndKeepsTheClockOffset) {
  TempDir dir;
  const std::string root = dir.file("board");
  {
    // This board's scope ends before the next one opens on the same directory, so the offset has
    // to come back from the clock file.
    board::EmulatedBoard b({root, true, "", ""});
    EXPECT_TRUE(b.fileExists(root + "/nv"));
    EXPECT_TRUE(b.sdMounted());
    EXPECT_TRUE(b.ensureIdentityMemory());
    EXPECT_EQ(Bytes(4096, 0xFF), readFileBytes(root + "/eeprom"));
    ASSERT_TRUE(b.setClock(b.now() + 3600));
  }
  board::EmulatedBoard again({root, false, "", ""});
  long long offset = again.now() - ::time(nullptr);
  // The offset is 3600 at best. A tick between now() and setClock's own look at the time takes one
  // second off, and the subtraction above can be one off either way, as its two calls run in no
  // fixed order.
  EXPECT_GE(offset, 3598);
  EXPECT_LE(offset, 3601);
  EXPECT_FALSE(again.sdCardPresent());
  // The first board's sd directory is still there; without a card it must not count as mounted.
  EXPECT_FALSE(again.sdMounted());
}

// What a pipe holds now, without waiting.
std::string drain(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// A library's diagnostics never go into a program's data on standard
// output unless the program says so: standard error by default, the given
// descriptor, or nowhere; the register's own board writes its console.
TEST(EmulatedBoard, DiagnosticsGoWhereTheProgramSays) {
  TempDir dir;
  int pipeEnds[2];
  // O_NONBLOCK is what lets drain() return: reading the emptied pipe gives -1. A blocking read
  // would wait forever, because this test keeps the write end open.
  ASSERT_EQ(0, ::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC));
  board::EmulatedBoardOptions options{dir.path(), true, "", ""};
  options.diagnostics = pipeEnds[1];
  board::EmulatedBoard b(options);
  b.diagnostic("CREATE NEW STORAGE FILE ");
  EXPECT_EQ("CREATE NEW STORAGE FILE \n", drain(pipeEnds[0]));
  b.setDiagnosticOutput(board::kNoDiagnostics);
  b.diagnostic("dropped");
  EXPECT_EQ("", drain(pipeEnds[0]));

  // Standard error, while a pipe stands in for it.
  const int savedError = ::dup(STDERR_FILENO);
  ASSERT_GE(savedError, 0);
  // The board made next names no descriptor, so its options' default applies and the line reaches
  // the pipe through standard error. The descriptor saved above puts standard error back before
  // the result is checked.
  ASSERT_EQ(STDERR_FILENO, ::dup2(pipeEnds[1], STDERR_FILENO));
  board::EmulatedBoard byDefault({dir.path(), true, "", ""});
  byDefault.diagnostic("NO SD CARD");
  ::dup2(savedError, STDERR_FILENO);
  ::close(savedError);
  EXPECT_EQ("NO SD CARD\n", drain(pipeEnds[0]));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  EXPECT_EQ(board::kDiagnosticsToStandardOutput, board::RealBoard().diagnosticOutput());
}

TEST(EmulatedBoard, FilesLiveUnderTheDirectory) {
  TempDir dir;
  board::EmulatedBoard b({dir.path(), true, "", ""});
  EXPECT_EQ(dir.path() + "/nv/CASHIERS", b.nvPath("CASHIERS"));
  EXPECT_EQ(dir.path() + "/sd/", b.sdMountPoint());
  auto f = b.openFile(b.nvPath("T"), board::OpenMode::kCreate);
  ASSERT_NE(nullptr, f);
  const uint8_t data[] = {9, 8};
  EXPECT_EQ(2, f->writeAt(1, data, 2));
  EXPECT_TRUE(f->flush());
  EXPECT_EQ((Bytes{0, 9, 8}), readFileBytes(dir.path() + "/nv/T"));
  EXPECT_EQ(nullptr, b.openFile(dir.path() + "/nv", board::OpenMode::kRead));
}

}  // namespace

namespace {

TEST(RealBoard, ClockCommandArgumentIsTheLocalTimeFromTheNumberAlone) {
  // The text is local time, so the zone is fixed first; tzset makes the C library take up the
  // change.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ("2026-12-18 15:47:24", board::clockCommandArgument(1797608844));
  EXPECT_EQ("1970-01-01 00:00:00", board::clockCommandArgument(0));
}

}  // namespace

namespace {

TEST(EmulatedBoard, RenameReplacesAFileAndSyncReachesTheDisk) {
  TempDir dir;
  board::EmulatedBoard b({dir.path(), true, "", ""});
  const std::string target = b.nvPath("T");
  const std::string temporary = b.nvPath("T.TMP");
  writeFileText(target, "old");
  auto f = b.openFile(temporary, board::OpenMode::kCreate);
  ASSERT_NE(nullptr, f);
  const uint8_t data[] = {'n', 'e', 'w'};
  ASSERT_EQ(3, f->writeAt(0, data, 3));
  EXPECT_TRUE(f->sync());
  EXPECT_TRUE(b.renameFile(temporary, target));
  EXPECT_EQ("new", readFileText(target));
  EXPECT_FALSE(b.fileExists(temporary));
  // The first rename used up the source, so this one fails, and it must leave the target alone for
  // the removal below to succeed.
  EXPECT_FALSE(b.renameFile(temporary, target));
  EXPECT_TRUE(b.removeFile(target));
  EXPECT_FALSE(b.removeFile(target));
}

}  // namespace

namespace {

// A board of a golden run: its clock counts requests, its random bytes are given.
class GoldenBoard : public board::EmulatedBoard {
 public:
  explicit GoldenBoard(const std::string& directory) : EmulatedBoard({directory, true, "", ""}) {
    countClockInRequests(1714555800);
    useFixedRandomBytes({1, 2, 3});
  }
};

TEST(EmulatedBoard, AClockCountingRequestsMovesOnlyWithAnswersAndSetsWithoutAFile) {
  TempDir dir;
  GoldenBoard b(dir.path());
  EXPECT_EQ(1714555800, b.now());
  EXPECT_EQ(1714555800, b.now());
  b.hostRequestAnswered();
  b.hostRequestAnswered();
  EXPECT_EQ(1714555802, b.now());
  // Setting the clock does not end the counting: the next answer carries on from 1000 to 1001.
  ASSERT_TRUE(b.setClock(1000));
  EXPECT_EQ(1000, b.now());
  b.hostRequestAnswered();
  EXPECT_EQ(1001, b.now());
  EXPECT_FALSE(b.fileExists(b.pathOf("clock")));
}

TEST(EmulatedBoard, ARunWithoutACountingClockIgnoresAnswersAndDrawsRandomBytes) {
  TempDir dir;
  board::EmulatedBoard b({dir.path(), true, "", ""});
  const long long before = b.now() - ::time(nullptr);
  // A hundred answers would move a counting clock by 100 seconds; the bound of 1 leaves room for a
  // tick of the computer's clock and no more.
  for (int i = 0; i < 100; ++i) b.hostRequestAnswered();
  EXPECT_LE(b.now() - ::time(nullptr) - before, 1);
  std::vector<uint8_t> first(32), second(32);
  b.randomBytes(first.data(), first.size());
  b.randomBytes(second.data(), second.size());
  EXPECT_NE(first, second);
}

TEST(EmulatedBoard, GivenRandomBytesComeBackInTurn) {
  TempDir dir;
  GoldenBoard b(dir.path());
  std::vector<uint8_t> out(7);
  b.randomBytes(out.data(), out.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1}), out);
}

}  // namespace

namespace {

TEST(EmulatedClock, TheSumIsATimeOfTheFourByteClockOrNothing) {
  constexpr long long kNow = 1700000000;
  constexpr long long kLast = 4294967295LL;  // the four-byte clock's last second
  struct Case {
    long long computer, offset;
    bool fits;
    long long time;
  };
  // The rows sit on both sides of each limit: sums of 0 and 4294967295 fit, -1 and 4294967296 do
  // not. Several INT64 rows overflow the addition itself, upwards or downwards.
  const Case cases[] = {
      {kNow, 0, true, kNow},
      {kNow, 3600, true, kNow + 3600},
      {kNow, -86400, true, kNow - 86400},
      {kNow, -kNow, true, 0},
      {kNow, kLast - kNow, true, kLast},
      {kNow, -kNow - 1, false, 0},
      {kNow, kLast - kNow + 1, false, 0},
      {kNow, INT64_MAX, false, 0},
      {kNow, INT64_MIN, false, 0},
      {kNow, INT64_MAX - kNow + 1, false, 0},  // the sum itself overflows
      {INT64_MAX, 1, false, 0},
      {-1, INT64_MIN, false, 0},
  };
  for (const Case& c : cases) {
    // No case has this time, so a call that returned true without setting t would fail the
    // comparison.
    time_t t = 12345;
    // Where time_t has 32 bits (the board's C library), the register's
    // seconds past 2038 are no time the board can keep either.
    const bool fits = c.fits && static_cast<long long>(static_cast<time_t>(c.time)) == c.time;
    EXPECT_EQ(board::emulatedTime(c.computer, c.offset, &t), fits) << c.computer << " + " << c.offset;
    if (fits) {
      EXPECT_EQ(static_cast<long long>(t), c.time) << c.computer << " + " << c.offset;
    }
  }
}

// Whether the board, with DIR/clock holding `text`, shows the computer's
// clock moved by `offset` (to the second it may step while we look).
bool showsOffset(const std::string& text, long long offset) {
  TempDir dir;
  writeFileText(dir.file("clock"), text);
  board::EmulatedBoard b({dir.path(), true, "", ""});
  const long long before = ::time(nullptr);
  const long long shown = b.now();
  const long long after = ::time(nullptr);
  // The two looks at the computer's clock enclose the board's, so a tick in between cannot fail a
  // right offset.
  return shown - offset >= before && shown - offset <= after;
}

TEST(EmulatedBoard, AClockFileWhoseOffsetDoesNotFitIsNoOffset) {
  const long long now = ::time(nullptr);
  // These fail in different ways: the sum overflows, falls below 0 or passes the last second, or
  // the text holds no number that fits. The margins of 10 and 1000 seconds keep the sums out of
  // range while the test runs: ten seconds on, -now - 1000 still gives -990.
  for (const std::string& text :
       {std::string("9223372036854775807\n"), std::string("-9223372036854775808\n"),
        std::to_string(INT64_MAX - now + 10), std::to_string(4294967295LL - now + 1000),
        std::to_string(-now - 1000), std::string("99999999999999999999\n"), std::string("soon\n")}) {
    EXPECT_TRUE(showsOffset(text, 0)) << text;
  }
  for (long long offset : {3600LL, -86400LL, 315360000LL}) {
    EXPECT_TRUE(showsOffset(std::to_string(offset) + "\n", offset)) << offset;
  }
}

}  // namespace
