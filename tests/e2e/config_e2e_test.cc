// Tables, identity memory and the configuration commands of a running fremu.
#include <gtest/gtest.h>

#include <sstream>

#include "device/build_time.h"
#include "encoding/coding.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kServicePassword = 4321;

// Each test gets its own board directory and a freshly started emulator whose service password is
// known, so requests as cashier 20 can be built with service().
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string failure;
    ASSERT_TRUE(register_.start(&failure)) << failure;
  }

  Bytes file(const std::string& name) { return readFileBytes(dir_.file("board/" + name)); }
  Bytes service(const Bytes& body = {}) { return credentials(20, kServicePassword, body); }

  // Lays out a record as the cashier file holds it: number, 2 bytes of permissions, 4 of password
  // and a zero-padded name of 256, 263 bytes in all. The name must not be longer than 256 bytes,
  // as the copy does not check.
  static Bytes cashierRecord(uint8_t number, uint16_t permissions, uint32_t password, const std::string& name) {
    Bytes record{number};
    putFixed16(&record, permissions);
    putFixed32(&record, password);
    Bytes text(256, 0);
    std::copy(name.begin(), name.end(), text.begin());
    record.insert(record.end(), text.begin(), text.end());
    return record;
  }

  // dir_ has to come before register_: the register's path is taken from it, and the directory is
  // removed after the register is gone.
  TempDir dir_;
  RunningRegister register_{dir_.file("board"), {"--service-password", std::to_string(kServicePassword)}};
};

TEST_F(ConfigTest, FreshTablesHoldOnlyTheServiceCashier) {
  const Bytes cashiers = file("nv/CASHIERS");
  // 20 records of 263 bytes.
  ASSERT_EQ(5260u, cashiers.size());
  EXPECT_EQ(2560u, file("nv/SECTIONS").size());
  EXPECT_EQ(2820u, file("nv/DISCOUNTS").size());
  for (int n = 1; n <= 19; ++n) {
    const uint8_t* record = cashiers.data() + 263 * (n - 1);
    EXPECT_EQ(n, record[0]);
    EXPECT_EQ(0u, decodeFixed32(record + 3)) << n;
  }
  // Record 20 starts at 263 * 19 = 4997. Within it the permissions are at offset 1, the password
  // at 3 and the name at 7.
  const uint8_t* service = cashiers.data() + 4997;
  EXPECT_EQ(20, service[0]);
  EXPECT_EQ(0x03FF, decodeFixed16(service + 1));
  EXPECT_EQ(kServicePassword, decodeFixed32(service + 3));
  EXPECT_EQ((Bytes{0x96, 0x92, 0x8E, 0x00}), Bytes(service + 7, service + 11));
  // The password must not show up in what the program prints.
  EXPECT_EQ(std::string::npos, register_.process().output().find(std::to_string(kServicePassword)));
}

TEST_F(ConfigTest, TableRecordsThroughTheHostLine) {
  Bytes record;
  // The body names table 1 and record 20.
  ASSERT_EQ(0, register_.ask(1, service({1, 20}), &record));
  EXPECT_EQ(263u, record.size());

  const Bytes kassir = cashierRecord(5, 0x0004, 55, "Kassir");
  Bytes body = {1};
  body.insert(body.end(), kassir.begin(), kassir.end());
  Bytes echoed;
  ASSERT_EQ(0, register_.ask(2, service(body), &echoed));
  EXPECT_EQ(kassir, echoed);
  const Bytes cashiers = file("nv/CASHIERS");
  // Record 5 covers bytes 1052 to 1314, so the written record must be in the file as well as in
  // the answer.
  EXPECT_EQ(kassir, Bytes(cashiers.begin() + 263 * 4, cashiers.begin() + 263 * 5));

  EXPECT_EQ(16, register_.ask(1, credentials(5, 56, {2, 1})));  // no 0x0080: 16 before the wrong password
  // The password on record is 55, so 56 is answered with 18 once the permission check does not
  // come first.
  EXPECT_EQ(18, register_.ask(4, credentials(5, 56, {0, 0, 0, 0})));
  // Four bytes are too few for a cashier number and a four-byte password.
  EXPECT_EQ(19, register_.ask(4, {5, 55, 0, 0}));
  EXPECT_EQ(20, register_.ask(1, service({4, 1})));
  // The password is right this time, so the 16 comes from the missing permission alone.
  EXPECT_EQ(16, register_.ask(2, credentials(5, 55, body)));
}

TEST_F(ConfigTest, ServiceCashierRulesForItsOwnRecord) {
  Bytes body = {1};
  // This record tries to take away the service cashier's permissions, password and name. The
  // command reports success, but the stored record keeps all three.
  const Bytes blank = cashierRecord(20, 0x0001, 0, "");
  body.insert(body.end(), blank.begin(), blank.end());
  ASSERT_EQ(0, register_.ask(2, service(body)));
  const Bytes cashiers = file("nv/CASHIERS");
  const uint8_t* stored = cashiers.data() + 4997;
  EXPECT_EQ(0x03FF, decodeFixed16(stored + 1));
  EXPECT_EQ(kServicePassword, decodeFixed32(stored + 3));
  EXPECT_EQ(0x96, stored[7]);
}

TEST_F(ConfigTest, SettingTheClockMovesOnlyTheEmulatedClock) {
  Bytes early;
  // One second before the build time is the latest moment that must be refused.
  putFixed32(&early, static_cast<uint32_t>(buildTime()) - 1);
  EXPECT_EQ(23, register_.ask(4, service(early)));

  // Ten days ahead is far more than the test's running time, so a moved clock cannot be mistaken
  // for the host's.
  const uint32_t target = static_cast<uint32_t>(::time(nullptr)) + 10 * 86400;
  Bytes later;
  putFixed32(&later, target);
  Bytes echoed;
  ASSERT_EQ(0, register_.ask(4, service(later), &echoed));
  EXPECT_EQ(later, echoed);
  Bytes now;
  ASSERT_EQ(0, register_.ask(3, {}, &now));
  ASSERT_EQ(4u, now.size());
  const uint32_t reported = decodeFixed32(now.data());
  EXPECT_GE(reported, target);
  // The 5 seconds allow for the time that passes between setting and asking.
  EXPECT_LE(reported, target + 5);
  // The board keeps the clock as a text offset in seconds from the host's time, here about 864000.
  const long long offset = std::stoll(readFileText(dir_.file("board/clock")));
  EXPECT_NEAR(10 * 86400, offset, 5);
  // With the host clock untouched this difference is just the time elapsed since `target` was
  // computed. Had the command set the host clock, it would be about ten days.
  EXPECT_LT(std::llabs(static_cast<long long>(::time(nullptr)) - static_cast<long long>(target) + 10 * 86400), 5);
}

TEST_F(ConfigTest, DeviceIdIsDrawnOnceAndKept) {
  Bytes info;
  ASSERT_EQ(0, register_.ask(50, {}, &info));
  ASSERT_EQ(27u, info.size());
  // The last 16 of the 27 bytes are the device id.
  const Bytes deviceId(info.begin() + 11, info.end());
  // All 0xFF is what blank memory holds, so this shows that an id was really drawn.
  EXPECT_NE(Bytes(16, 0xFF), deviceId);
  const Bytes eeprom = file("eeprom");
  ASSERT_EQ(4096u, eeprom.size());
  // The id sits in the last 16 bytes of the 4096-byte memory.
  EXPECT_EQ(deviceId, Bytes(eeprom.begin() + 4080, eeprom.end()));
  EXPECT_EQ(13, register_.ask(16));  // a blank memory holds no model data

  // The first process must be stopped before another one uses the same board directory.
  ASSERT_EQ(0, register_.process().terminate());
  RunningRegister again(dir_.file("board"));
  std::string failure;
  ASSERT_TRUE(again.start(&failure)) << failure;
  Bytes infoAgain;
  ASSERT_EQ(0, again.ask(50, {}, &infoAgain));
  EXPECT_EQ(info, infoAgain);
}

// The service password set for cashier 20 in a fresh cashier table.
uint32_t servicePasswordIn(const std::string& board) {
  const Bytes cashiers = readFileBytes(board + "/nv/CASHIERS");
  // A file of the wrong size gives 0, which none of the cases expects, so it cannot pass for a
  // match.
  return cashiers.size() == 5260u ? decodeFixed32(cashiers.data() + 4997 + 3) : 0;
}

// The password kept out of the process list: from a file or the
// environment, never on the command line.
TEST(ServicePasswordSources, FromAFileOrTheEnvironment) {
  struct Case {
    const char* name;
    std::string fileText;  // for --service-password-file; empty: none
    const char* environment;
    uint32_t expected;
  };
  const Case cases[] = {
      {"file", "4711\n", nullptr, 4711},
      {"file without a line end", "815", nullptr, 815},
      {"environment", "", "9876", 9876},
      {"the file wins over the environment", "4711\n", "9876", 4711},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> options;
    if (!c.fileText.empty()) {
      writeFileText(dir.file("password"), c.fileText);
      options = {"--service-password-file", dir.file("password")};
    }
    // The variable is set in the test's own environment, from which the started program inherits
    // it.
    if (c.environment != nullptr) setenv("FREMU_SERVICE_PASSWORD", c.environment, 1);
    RunningRegister r(dir.file("board"), options);
    std::string failure;
    const bool started = r.start(&failure);
    // Cleared before the ASSERT below, which may leave the test early; otherwise the variable
    // would reach later cases and tests.
    unsetenv("FREMU_SERVICE_PASSWORD");
    ASSERT_TRUE(started) << failure;
    EXPECT_EQ(c.expected, servicePasswordIn(dir.file("board")));
    Bytes record;
    // Logging in with the password shows that it is accepted and not just stored.
    EXPECT_EQ(0, r.ask(1, credentials(20, c.expected, {1, 20}), &record));
    EXPECT_EQ(std::string::npos, r.process().output().find(std::to_string(c.expected)));
    EXPECT_EQ(0, r.process().terminate());
  }
}

TEST(ServicePasswordSources, ABadPasswordIsAUsageErrorThatDoesNotShowIt) {
  TempDir dir;
  // The text starts with digits, so a parser that stopped at the first letter would take it for
  // 12.
  writeFileText(dir.file("password"), "12ab34\n");
  ProgramRun run =
      runProgramCapturing(FREMU_PATH, {"--service-password-file", dir.file("password"), dir.file("board")}, true);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(std::string::npos, run.output.find("12ab34")) << run.output;

  // A password file that cannot be read must stop the start and not fall back to some other
  // password.
  run = runProgramCapturing(FREMU_PATH, {"--service-password-file", dir.file("missing"), dir.file("board")}, true);
  EXPECT_EQ(2, run.status);

  setenv("FREMU_SERVICE_PASSWORD", "77x", 1);
  run = runProgramCapturing(FREMU_PATH, {dir.file("board")}, true);
  unsetenv("FREMU_SERVICE_PASSWORD");
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(std::string::npos, run.output.find("77x")) << run.output;
}

TEST(IdentityOptions, DumpAndClear) {
  TempDir dir;
  const std::string board = dir.file("board");
  // Nothing has been stored on this board yet, so the dump must show blank memory.
  ProgramRun dump = runProgramCapturing(FREMU_PATH, {board, "-d"});
  EXPECT_EQ(0, dump.status);
  std::istringstream lines(dump.output);
  std::string line;
  int count = 0;
  // Sixteen hex digits are 8 bytes, so a line of eight groups shows 64 bytes and 64 lines cover
  // the 4096 bytes.
  const std::string group(16, 'F');
  const std::string blankLine = group + "  " + group + "  " + group + "  " + group + "  " + group + "  " + group +
                                "  " + group + "  " + group;
  while (std::getline(lines, line)) {
    EXPECT_EQ(blankLine, line);
    ++count;
  }
  EXPECT_EQ(64, count);

  // Filled with something other than 0xFF, so the clearing has a visible effect.
  writeFileText(board + "/eeprom", std::string(4096, 'A'));
  ProgramRun clear = runProgramCapturing(FREMU_PATH, {board, "-c"});
  EXPECT_EQ(0, clear.status);
  EXPECT_EQ(Bytes(4096, 0xFF), readFileBytes(board + "/eeprom"));
  // Clearing prints the memory afterwards too, in the same form as a dump of a blank one.
  EXPECT_EQ(dump.output, clear.output);
}

}  // namespace
