/*
 * Exercises the in-memory device status: the byte layout of its two images, the flag word, the
 * checks that decide whether an operation may run, and the two status payloads. A check answers 0
 * when the operation is allowed and otherwise the code of the first step that fails, so the case
 * tables pin both the limits and the order of the steps. In the larger table, apply loads a
 * complete State before each check, which lets one Status serve all the cases.
 */
#include "device/fr_status.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace FrStatus;

constexpr time_t kNow = 1800000000;
// The smallest flag set in these tests that passes the common check: without archiveReady it gives
// 5, and with neither flag 15.
constexpr uint16_t kUsable = sdCardMounted | archiveReady;

// A device state for one check case.
struct State {
  // Cases fill these members by position: {open, 100, 0, 2999} sets flags, freeSpace,
  // registrations and receipts and leaves cash and openTime at their defaults. Reordering the
  // members would change what the cases mean.
  uint16_t flags = kUsable;
  uint32_t freeSpace = 100;
  uint8_t registrations = 0;
  uint16_t receipts = 0;
  uint64_t cash = 0;
  uint32_t openTime = kNow - 60;
};

void apply(Status& s, const State& st) {
  // The reset comes first so that a field not set below keeps nothing from the previous case.
  s.resetStatus();
  s.setFlags(st.flags);
  s.setFreeSpace(st.freeSpace);
  s.setRegistrationCount(st.registrations);
  s.setReceiptCount(st.receipts);
  s.setCash(st.cash);
  s.setOpenTime(st.openTime);
}

TEST(StatusImage, AfterResetIsTheLimitAndZeros) {
  Status s;
  s.setFlags(0xFFFF);
  s.setCash(5);
  s.resetStatus();
  Bytes expected(21, 0);
  // Byte 3 holds the registration limit, which a reset puts at 50 (0x32) and not at 0.
  expected[3] = 0x32;
  EXPECT_EQ(expected, s.statusStruct().image());
  EXPECT_EQ(Bytes(24, 0), s.cycleStatus().image());
}

TEST(StatusImage, FieldsSitAtTheirOffsetsLittleEndian) {
  Status s;
  s.setFlags(0x1234);
  s.setRegistrationCount(7);
  s.setShiftNumber(0x0102);
  s.setLastDocNumber(0x0A0B0C0D);
  s.setLastDocTime(0x11223344);
  s.setReceiptCount(0x0506);
  s.setOpenDocKind(3);
  s.setFreeSpace(250000);
  // 250000 is 0x0003D090, so the last four bytes read 90 D0 03 00. The 50 at offset 3 was not set
  // above; it is the default registration limit.
  EXPECT_EQ((Bytes{0x34, 0x12, 7, 50, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x44, 0x33, 0x22, 0x11, 0x06, 0x05, 3,
                   0x90, 0xD0, 0x03, 0x00}),
            s.statusStruct().image());
  s.setOpenDocNumber(1);
  s.setOpenTime(2);
  s.setShiftLastDocNumber(3);
  s.setCloseTime(4);
  s.setCash(0x0102030405060708ull);
  EXPECT_EQ((Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}), s.cycleStatus().image());
}

TEST(StatusFlags, SetClearAndTest) {
  Status s;
  s.setFlag(shiftOpen | paperOut, true);
  EXPECT_TRUE(s.testFlags(shiftOpen));
  // registered was not set, so one matching bit of the mask is enough for true.
  EXPECT_TRUE(s.testFlags(registered | paperOut));
  s.setFlag(paperOut, false);
  EXPECT_FALSE(s.testFlags(paperOut));
  EXPECT_EQ(shiftOpen, s.flags());
}

struct CheckCase {
  const char* name;
  std::function<int(Status&)> check;
  State state;
  int expected;
};

TEST(StatusChecks, FirstFailingStepWins) {
  auto receipt = [](Status& s) { return s.checkReceipt(kNow); };
  auto cashIn = [](Status& s) { return s.checkCashIn(kNow); };
  auto cashOut = [](Status& s) { return s.checkCashOut(); };
  auto closeShift = [](Status& s) { return s.checkCloseShift(); };
  auto openShift = [](Status& s) { return s.checkOpenShift(); };
  auto fiscalization = [](Status& s) { return s.checkFiscalization(); };
  auto archiveClose = [](Status& s) { return s.checkArchiveClose(); };
  auto shiftOnly = [](Status& s) { return s.checkShiftOpenOnly(); };
  const uint16_t open = kUsable | shiftOpen;

  // Many rows sit on either side of a limit: a receipt needs 10 free units but a cash out only 5,
  // 2999 receipts pass and 3000 do not, and a shift aged exactly 86400 s passes while 86401 s
  // gives 51. An opening time later than now gives 51 as well. Rows with two faults fix the order,
  // such as printer offline (53) ahead of paper out (54).
  const CheckCase cases[] = {
      {"receipt allowed", receipt, {open}, 0},
      {"receipt shift closed", receipt, {kUsable}, 27},
      {"receipt 9 units free", receipt, {open, 9}, 6},
      {"receipt 10 units free", receipt, {open, 10}, 0},
      {"receipt 2999 receipts", receipt, {open, 100, 0, 2999}, 0},
      {"receipt 3000 receipts", receipt, {open, 100, 0, 3000}, 50},
      {"receipt shift 86400 s old", receipt, {open, 100, 0, 0, 0, kNow - 86400}, 0},
      {"receipt shift 86401 s old", receipt, {open, 100, 0, 0, 0, kNow - 86401}, 51},
      {"receipt clock before opening", receipt, {open, 100, 0, 0, 0, kNow + 5}, 51},
      {"receipt printer offline", receipt, {open | printerOffline}, 53},
      {"receipt paper out", receipt, {open | paperOut}, 54},
      {"receipt offline before paper", receipt, {open | printerOffline | paperOut}, 53},
      {"cash in shift too old", cashIn, {open, 100, 0, 0, 0, kNow - 90000}, 51},
      {"cash in space", cashIn, {open, 9}, 6},
      {"cash out no cash", cashOut, {open}, 40},
      {"cash out 5 units", cashOut, {open, 5, 0, 0, 1}, 0},
      {"cash out 4 units", cashOut, {open, 4, 0, 0, 1}, 6},
      {"cash out shift closed", cashOut, {kUsable, 100, 0, 0, 1}, 27},
      {"close shift with cash 1", closeShift, {open, 100, 0, 0, 1}, 52},
      {"close shift empty drawer", closeShift, {open}, 0},
      {"open shift already open", openShift, {open}, 26},
      {"open shift 9 units", openShift, {kUsable, 9}, 6},
      {"fiscalization shift open", fiscalization, {open}, 26},
      {"fiscalization 50 registrations", fiscalization, {kUsable, 100, 50}, 33},
      {"fiscalization 49 registrations", fiscalization, {kUsable, 100, 49}, 0},
      {"fiscalization space", fiscalization, {kUsable, 9, 49}, 6},
      {"archive close shift open", archiveClose, {open}, 26},
      {"archive close archive closed", archiveClose, {kUsable | archiveClosed}, 31},
      {"shift only closed", shiftOnly, {kUsable}, 27},
      {"shift only identity error", shiftOnly, {open | identityError}, 25},
      // Foreign archive without a card: own steps first, then 32.
      {"receipt foreign without card", receipt, {foreignArchive | shiftOpen}, 32},
      {"open shift foreign without card", openShift, {foreignArchive}, 32},
      {"close shift foreign without card", closeShift, {foreignArchive | shiftOpen}, 32},
      {"fiscalization foreign without card", fiscalization, {foreignArchive}, 32},
      {"receipt foreign, own step first", receipt, {foreignArchive}, 27},
  };
  Status s;
  for (const CheckCase& c : cases) {
    apply(s, c.state);
    EXPECT_EQ(c.expected, c.check(s)) << c.name;
  }
}

TEST(StatusChecks, CommonCheckOrderAndPrinterOnlyWhenFull) {
  struct Case {
    uint16_t flags;
    int full, partial;
  };
  // A foreign archive without a card answers 32 rather than 15, and a closed archive (31) is
  // reported before an identity error (25). The printer codes 53 and 54 appear only in the full
  // column.
  const Case cases[] = {
      {kUsable, 0, 0},
      {0, 15, 15},
      {sdCardMounted, 5, 5},
      {kUsable | archiveClosed, 31, 31},
      {kUsable | identityError, 25, 25},
      {kUsable | printerOffline, 53, 0},
      {kUsable | paperOut, 54, 0},
      {foreignArchive, 32, 32},
      {kUsable | archiveClosed | identityError, 31, 31},
  };
  Status s;
  for (const Case& c : cases) {
    s.setFlags(c.flags);
    EXPECT_EQ(c.full, s.commonCheck(true)) << std::hex << c.flags;
    EXPECT_EQ(c.partial, s.commonCheck(false)) << std::hex << c.flags;
  }
}

TEST(StatusPayloads, ShortStatusIsShiftStateNumbersAndCycle) {
  Status s;
  EXPECT_TRUE(s.shortStatus(false).empty());
  s.setFlag(shiftOpen, true);
  s.setShiftNumber(3);
  s.setReceiptCount(0x0102);
  s.setCash(9);
  Bytes payload = s.shortStatus(true);
  // 5 bytes go ahead of the 24-byte cycle image: the open shift as 1, then the shift number and
  // the receipt count, both little-endian.
  ASSERT_EQ(29u, payload.size());
  EXPECT_EQ((Bytes{1, 3, 0, 2, 1}), Bytes(payload.begin(), payload.begin() + 5));
  EXPECT_EQ(s.cycleStatus().image(), Bytes(payload.begin() + 5, payload.end()));
}

TEST(StatusPayloads, FullStatusRestoresTheLimitAndPrefixesTheSerialNumber) {
  Status s;
  s.setRegistrationLimit(7);
  // Even the call that returns no payload puts the limit back to 50.
  EXPECT_TRUE(s.fullStatus(false, "").empty());
  EXPECT_EQ(50, s.registrationLimit());
  s.setRegistrationLimit(7);
  Bytes payload = s.fullStatus(true, "0123456789");
  ASSERT_EQ(31u, payload.size());
  EXPECT_EQ(bytesOf("0123456789"), Bytes(payload.begin(), payload.begin() + 10));
  EXPECT_EQ(s.statusStruct().image(), Bytes(payload.begin() + 10, payload.end()));
  // The limit sits at offset 3 of the status image, which starts after the 10 serial number bytes.
  EXPECT_EQ(50, payload[13]);
}

}  // namespace
