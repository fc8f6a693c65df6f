/*
 * Checks the cashier record's byte image and the table's use of file and cache, on an in-memory
 * board wrapped in one that can inject faults. The fixture loads a fresh table before each of its
 * tests, so they start from a newly made file and an empty cache. Changing the file directly while
 * the table holds a cached record is how the tests tell a cache answer from a file read. The
 * record tests need no board, and the fault test builds its own boards for each case.
 */
#include "storage/cashier_table.h"

#include <gtest/gtest.h>

#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "encoding/coding.h"

namespace {

const char kCashiersPath[] = "/nv/CASHIERS";
constexpr uint32_t kServicePassword = 4242;

// The number is narrowed to a byte; 0 and 21 pass through unchanged, so the tests can build
// records just outside the table.
Cashier makeCashier(int number, uint16_t permissions, uint32_t password, const std::string& name) {
  Cashier cashier;
  cashier.number = static_cast<uint8_t>(number);
  cashier.permissions = permissions;
  cashier.password = password;
  cashier.name = name;
  return cashier;
}

class CashierTableTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a table that was not loaded.
  void SetUp() override { ASSERT_TRUE(table.loadCashiers()); }

  // Needs a full-length file and a number from 1 to 20: record 20 spans bytes 4997 to 5259.
  Bytes fileRecord(int number) {
    const Bytes whole = memory.contents(kCashiersPath);
    auto begin = whole.begin() + kCashierRecordSize * (number - 1);
    return Bytes(begin, begin + kCashierRecordSize);
  }

  // Changes the password of a record in the file behind the table's back.
  void setPasswordInFile(int number, uint32_t password) {
    Bytes whole = memory.contents(kCashiersPath);
    // The 3 is the password's place inside the record, so for record 20 the four bytes start at
    // 4997 + 3 = 5000.
    encodeFixed32(&whole[kCashierRecordSize * (number - 1) + 3], password);
    memory.setContents(kCashiersPath, whole);
  }

  // The order of these members matters: each is built on the one above it, and destruction in
  // reverse order lets the table go before its board.
  board::MemoryBoard memory;
  board::FaultyBoard board{memory};
  CashierTable table{board, kServicePassword};
};

TEST_F(CashierTableTest, FreshTableHoldsOnlyTheServiceCashier) {
  ASSERT_EQ(5260u, memory.contents(kCashiersPath).size());
  // The expected image is set byte by byte, not with cashierToBytes, so a layout mistake in the
  // encoder would show. Permissions 0x03FF become FF 03, low byte first.
  Bytes service(kCashierRecordSize, 0);
  service[0] = 20;
  service[1] = 0xFF;
  service[2] = 0x03;
  encodeFixed32(&service[3], kServicePassword);
  service[7] = 0x96;  // Ц
  service[8] = 0x92;  // Т
  service[9] = 0x8E;  // О
  EXPECT_EQ(service, fileRecord(20));
  for (int number = 1; number < 20; ++number) {
    Bytes empty(kCashierRecordSize, 0);
    empty[0] = static_cast<uint8_t>(number);
    EXPECT_EQ(empty, fileRecord(number)) << number;
    Cashier out;
    // Reading an empty record succeeds; whether it is in use is a separate question that isValid
    // answers.
    ASSERT_TRUE(table.readCashier(number, &out));
    EXPECT_FALSE(out.isValid()) << number;
  }
  Cashier out;
  EXPECT_TRUE(table.verifyCashier(20, kServicePassword, &out));
  EXPECT_EQ(makeCashier(20, 0x03FF, kServicePassword, "\x96\x92\x8E"), out);
}

TEST_F(CashierTableTest, DefaultServicePasswordIsTheBuildSetting) {
  board::MemoryBoard fresh;
  CashierTable defaults(fresh, kDefaultServicePassword);
  ASSERT_TRUE(defaults.loadCashiers());
  Cashier out;
  EXPECT_TRUE(defaults.verifyCashier(20, FR_SERVICE_PASSWORD, &out));
}

TEST_F(CashierTableTest, ExistingTableIsNotRewritten) {
  Bytes whole(5260, 0);
  // Only the first byte is set, so this file differs from a new table, which would number each
  // record and fill record 20. A rewrite would therefore be noticed.
  whole[0] = 1;
  memory.setContents(kCashiersPath, whole);
  ASSERT_TRUE(table.loadCashiers());
  EXPECT_EQ(whole, memory.contents(kCashiersPath));
}

TEST_F(CashierTableTest, NewTableThatCannotBeWrittenIsReported) {
  // SetUp has already made the file, so it must go before loadCashiers takes the creating branch
  // again. The limit of 100 bytes is less than one 263-byte record.
  memory.removeFile(kCashiersPath);
  board.limitWrites(kCashiersPath, 100);
  EXPECT_FALSE(table.loadCashiers());
}

TEST(CashierRecord, RoundTripsThroughItsImage) {
  const std::string longest(255, 'N');
  // The cases reach the edges of the fields: the largest 32-bit password, a name that fills all
  // 255 bytes, and a record not in use, which still parses because only its size and number count.
  const Cashier cases[] = {
      makeCashier(1, 0x0001, 1, "A"),
      makeCashier(7, 0x0180, 0xFFFFFFFFu, "\x88\xA2\xA0\xAD"),
      makeCashier(20, 0x03FF, 123456, longest),
      makeCashier(3, 0, 0, ""),
  };
  for (const Cashier& cashier : cases) {
    const Bytes image = cashierToBytes(cashier);
    ASSERT_EQ(kCashierRecordSize, image.size());
    EXPECT_EQ(0, image[262]);
    Cashier back;
    EXPECT_TRUE(cashierFromBytes(image, &back));
    EXPECT_EQ(cashier, back);
  }
}

TEST(CashierRecord, ImageLayoutIsLittleEndian) {
  const Bytes image = cashierToBytes(makeCashier(5, 0x0102, 0x0A0B0C0D, "AB"));
  // The tenth byte is the first of the zero fill after the two name bytes.
  EXPECT_EQ((Bytes{5, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 'A', 'B', 0}),
            Bytes(image.begin(), image.begin() + 10));
}

TEST(CashierRecord, LongNameKeepsItsFirst255Bytes) {
  Cashier back;
  ASSERT_TRUE(cashierFromBytes(cashierToBytes(makeCashier(2, 1, 1, std::string(300, 'x'))), &back));
  EXPECT_EQ(std::string(255, 'x'), back.name);
}

TEST(CashierRecord, ParsingNeedsExactSizeAndANumberInRange) {
  // Sizes one below and one above 263 must be refused before the first field is assigned, which
  // the comparison of the whole record confirms.
  Cashier untouched = makeCashier(9, 9, 9, "keep");
  EXPECT_FALSE(cashierFromBytes(Bytes(262, 0), &untouched));
  EXPECT_FALSE(cashierFromBytes(Bytes(264, 0), &untouched));
  EXPECT_EQ(makeCashier(9, 9, 9, "keep"), untouched);
  // 0 and 21 lie just outside the range and 255 is the largest byte. The rest of the image is
  // good, so only the number can cause the refusal.
  for (uint8_t number : {0, 21, 255}) {
    Bytes image = cashierToBytes(makeCashier(1, 1, 1, "A"));
    image[0] = number;
    Cashier out;
    EXPECT_FALSE(cashierFromBytes(image, &out)) << int(number);
  }
}

TEST(CashierRecord, TerminatorByteIsNotPartOfTheName) {
  // A full name has no zero before byte 262, so a parser that read on to the next zero would take
  // the X as a 256th character.
  Bytes image = cashierToBytes(makeCashier(1, 1, 1, std::string(255, 'n')));
  image[262] = 'X';
  Cashier out;
  ASSERT_TRUE(cashierFromBytes(image, &out));
  EXPECT_EQ(std::string(255, 'n'), out.name);
}

// Each false case breaks just one condition of an otherwise valid record, so no check can hide
// behind another.
TEST(CashierRecord, InUseNeedsNumberPasswordPermissionsAndName) {
  struct Case {
    Cashier cashier;
    bool valid;
  } cases[] = {
      {makeCashier(1, 1, 1, "A"), true},  {makeCashier(20, 0x03FF, 5, "B"), true},
      {makeCashier(0, 1, 1, "A"), false}, {makeCashier(21, 1, 1, "A"), false},
      {makeCashier(1, 0, 1, "A"), false}, {makeCashier(1, 1, 0, "A"), false},
      {makeCashier(1, 1, 1, ""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, c.cashier.isValid()) << int(c.cashier.number);
}

TEST_F(CashierTableTest, WrongPasswordFailsAlsoWhenCached) {
  Cashier out;
  ASSERT_TRUE(table.verifyCashier(20, kServicePassword, &out));
  // Cleared so that the fields checked below can only come from the failing call.
  out = Cashier();
  EXPECT_FALSE(table.verifyCashier(20, kServicePassword + 1, &out));
  // The record is handed out all the same, for the permission check.
  EXPECT_EQ(0x03FF, out.permissions);
  EXPECT_EQ(20, out.number);
}

TEST_F(CashierTableTest, WrongPasswordFailsOnTheFirstRead) {
  Cashier out;
  // loadCashiers caches nothing, so this call takes the path through the file, unlike the test
  // before it.
  EXPECT_FALSE(table.verifyCashier(20, 1, &out));
  EXPECT_EQ(0x03FF, out.permissions);
}

TEST_F(CashierTableTest, VerifyUsesTheCacheAndReadBypassesIt) {
  Cashier out;
  ASSERT_TRUE(table.verifyCashier(20, kServicePassword, &out));
  // From here the cache and the file disagree: the old password still passes because verifyCashier
  // uses the cached record, while readCashier returns 777 from the file.
  setPasswordInFile(20, 777);
  EXPECT_TRUE(table.verifyCashier(20, kServicePassword, &out));
  ASSERT_TRUE(table.readCashier(20, &out));
  EXPECT_EQ(777u, out.password);
}

TEST_F(CashierTableTest, RecordNotInUseFailsWithItsPassword) {
  // Record 3 is empty: its password 0 matches, but it is not in use.
  Cashier out;
  EXPECT_FALSE(table.verifyCashier(3, 0, &out));
  EXPECT_EQ(3, out.number);
}

TEST_F(CashierTableTest, UnknownNumberOrMissingFileLeavesTheRecordAlone) {
  const Cashier marker = makeCashier(9, 9, 9, "marker");
  // The numbers are passed as int, so -1 reaches the table without being narrowed to a byte.
  for (int number : {0, 21, -1}) {
    Cashier out = marker;
    EXPECT_FALSE(table.verifyCashier(number, 0, &out));
    EXPECT_FALSE(table.readCashier(number, &out));
    EXPECT_EQ(marker, out);
  }
  // Record 20 has not been cached in this test, so the check depends on the file that is now gone.
  memory.removeFile(kCashiersPath);
  Cashier out = marker;
  EXPECT_FALSE(table.verifyCashier(20, kServicePassword, &out));
  EXPECT_EQ(marker, out);
}

TEST_F(CashierTableTest, ShortFileFailsTheRead) {
  // This makes 5097 bytes: records 1 to 19 are whole, ending at 4997, and record 20 has only 100
  // of its 263 bytes.
  memory.setContents(kCashiersPath, Bytes(263 * 19 + 100, 0));
  Cashier out;
  EXPECT_FALSE(table.readCashier(20, &out));
  EXPECT_FALSE(table.verifyCashier(20, kServicePassword, &out));
  EXPECT_TRUE(table.readCashier(19, &out));
}

TEST_F(CashierTableTest, ReadGivesTheNumberOfThePlace) {
  Bytes whole = memory.contents(kCashiersPath);
  // Record 5 starts at 263 * 4 = 1052, where its number byte is.
  whole[263 * 4] = 0;  // record 5 claims number 0
  memory.setContents(kCashiersPath, whole);
  Cashier out;
  ASSERT_TRUE(table.readCashier(5, &out));
  EXPECT_EQ(5, out.number);
}

TEST_F(CashierTableTest, WriteStoresTheRecordAndRefreshesTheCache) {
  Cashier out;
  // Puts the old record in the cache first; if writeCashier left that entry in place, the old
  // password would still pass below.
  ASSERT_TRUE(table.verifyCashier(20, kServicePassword, &out));
  ASSERT_TRUE(table.writeCashier(makeCashier(20, 0x03FF, 99, "\x96\x92\x8E")));
  EXPECT_FALSE(table.verifyCashier(20, kServicePassword, &out));
  EXPECT_TRUE(table.verifyCashier(20, 99, &out));

  const Cashier clerk = makeCashier(4, 0x0011, 31337, "Clerk");
  ASSERT_TRUE(table.writeCashier(clerk));
  EXPECT_EQ(cashierToBytes(clerk), fileRecord(4));
  // An unchanged size shows that the record was written over its place, not appended.
  EXPECT_EQ(5260u, memory.contents(kCashiersPath).size());
  EXPECT_TRUE(table.verifyCashier(4, 31337, &out));
  EXPECT_EQ(clerk, out);
}

TEST_F(CashierTableTest, CacheHoldsTheNameAsStored) {
  // The write fills the cache, so the verifyCashier below returns the cached name and not one read
  // back from the file.
  ASSERT_TRUE(table.writeCashier(makeCashier(4, 1, 1, std::string(260, 'z'))));
  Cashier out;
  ASSERT_TRUE(table.verifyCashier(4, 1, &out));
  EXPECT_EQ(std::string(255, 'z'), out.name);
}

TEST_F(CashierTableTest, WriteOutsideTheTableFails) {
  // cashierToBytes encodes these numbers without complaint; the refusal comes from the file's
  // writeRecord, before the cache is touched.
  EXPECT_FALSE(table.writeCashier(makeCashier(0, 1, 1, "A")));
  EXPECT_FALSE(table.writeCashier(makeCashier(21, 1, 1, "A")));
  EXPECT_EQ(5260u, memory.contents(kCashiersPath).size());
}

TEST(CashierTableFaults, FailedWriteKeepsTheCache) {
  Cashier out;
  // Each fault stops the write at a different step. The lambdas capture nothing, which lets them
  // convert to plain function pointers.
  struct Fault {
    const char* name;
    void (*apply)(board::FaultyBoard&);
  } faults[] = {
      {"short write", [](board::FaultyBoard& b) { b.limitWrites(kCashiersPath, 10); }},
      {"flush", [](board::FaultyBoard& b) { b.failFlushes(kCashiersPath); }},
      {"open", [](board::FaultyBoard& b) { b.failOpening(kCashiersPath); }},
  };
  // New boards for each case keep one fault from carrying over into the next.
  for (const Fault& fault : faults) {
    board::MemoryBoard fresh;
    board::FaultyBoard faulty(fresh);
    CashierTable other(faulty, kServicePassword);
    ASSERT_TRUE(other.loadCashiers());
    // Caches the good record before the fault is applied; the last check then passes because
    // writeCashier returns before it replaces that entry.
    ASSERT_TRUE(other.verifyCashier(20, kServicePassword, &out));
    fault.apply(faulty);
    EXPECT_FALSE(other.writeCashier(makeCashier(20, 0x03FF, 5, "X"))) << fault.name;
    EXPECT_TRUE(other.verifyCashier(20, kServicePassword, &out)) << fault.name;
  }
}

}  // namespace
