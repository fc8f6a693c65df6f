#include "core/core_worker.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "board/memory_board.h"
#include "device/build_time.h"
#include "core/command_table.h"
#include "core/entry.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/transactions.h"

namespace {

// A worker whose printer always answers "ready" and never makes it wait.
std::unique_ptr<PrinterPort> readyPrinter(Device& device, ScriptedPrinter** line) {
  // The port takes ownership of the scripted printer; the pointer handed out through line only
  // observes it and is valid as long as the port lives.
  auto printer = std::make_unique<ScriptedPrinter>(std::deque<int>{}, 0x00);
  *line = printer.get();
  return std::make_unique<PrinterPort>(device, std::move(printer), [](int) {});
}

class CoreWorkerTest : public ::testing::Test {
 protected:
  board::MemoryBoard board_;
  Device device_{board_};
  // Must be declared before worker_: members are initialized in order, and the null here would
  // otherwise overwrite the pointer that readyPrinter stores.
  ScriptedPrinter* printer_ = nullptr;
  CoreWorker worker_{device_, readyPrinter(device_, &printer_)};
  CoreQueue host_;
};

// Being in the table is not enough for an answer: 16, 48 and 68 are found by findCommand, yet
// dispatch refuses them just like 5, which is not in it.
TEST_F(CoreWorkerTest, CodesOutsideTheTableAnswer10WithoutData) {
  for (uint32_t code : {0u, 5u, 10u, 15u, 23u, 26u, 31u, 200u, 255u, 16u, 48u, 51u, 68u}) {
    CoreApiResult r = worker_.dispatch(transaction(code, 1, {1, 2}));
    EXPECT_EQ(10, r.status) << code;
    EXPECT_TRUE(r.data.empty()) << code;
  }
}

TEST_F(CoreWorkerTest, ResultIsPostedUnderTheTransactionsOwnId) {
  // An empty queue gives false, which also shows that no earlier test left a transaction behind.
  EXPECT_FALSE(worker_.pollOnce());
  host_.post(transaction(23, 4242), nullptr, nullptr);
  EXPECT_TRUE(worker_.pollOnce());
  bool present = false;
  CoreApiResult r = host_.takeResult(4242, &present);
  EXPECT_TRUE(present);
  EXPECT_EQ(10, r.status);
  EXPECT_EQ(4242u, r.id);
}

TEST_F(CoreWorkerTest, OneTransactionPerPass) {
  host_.post(transaction(5, 1), nullptr, nullptr);
  host_.post(transaction(5, 2), nullptr, nullptr);
  EXPECT_TRUE(worker_.pollOnce());
  EXPECT_EQ(1u, host_.size());
  EXPECT_TRUE(worker_.pollOnce());
  // Collects both results so that nothing stays in the shared queue for later tests.
  host_.takeResult(1);
  host_.takeResult(2);
}

TEST_F(CoreWorkerTest, InitResetsTheStatusLoadsTheTablesAndTheIdentity) {
  board_.setContents(board_.identityMemoryPath(), Bytes(4096, 0xFF));
  // Starts from all flags set and a limit of 0, so the checks below pass only if init really
  // rewrote them.
  device_.status.setFlags(0xFFFF);
  device_.status.setRegistrationLimit(0);
  worker_.init();
  EXPECT_FALSE(device_.status.testFlags(FrStatus::identityError | FrStatus::shiftOpen | FrStatus::registered));
  EXPECT_EQ(50, device_.status.registrationLimit());
  EXPECT_EQ(5260u, board_.contents(board_.nvPath("CASHIERS")).size());
  EXPECT_EQ(2560u, board_.contents(board_.nvPath("SECTIONS")).size());
  EXPECT_EQ(2820u, board_.contents(board_.nvPath("DISCOUNTS")).size());
  EXPECT_EQ(16u, device_.identity.getDeviceId().size());
}

TEST_F(CoreWorkerTest, InitWithoutIdentityMemoryReportsIt) {
  worker_.init();
  EXPECT_TRUE(device_.status.testFlags(FrStatus::identityError));
}

TEST_F(CoreWorkerTest, DocumentCommandsReachTheDocumentsWorker) {
  // Without a document in progress the document commands answer 29; the
  // begin codes want credentials first.
  for (uint32_t code : {6u, 7u, 9u, 18u, 20u, 22u, 25u, 32u, 163u, 165u, 176u}) {
    // The data is empty even for codes that normally carry some, such as 22, so the missing
    // document is reported before the data is judged.
    EXPECT_EQ(29, worker_.dispatch(transaction(code, 1, {})).status) << code;
  }
  // Two bytes are shorter than the credentials, a cashier number and a 32-bit password, so these
  // codes stop at the cashier check.
  for (uint32_t code : {8u, 17u, 19u, 21u, 24u, 162u, 164u}) {
    EXPECT_EQ(19, worker_.dispatch(transaction(code, 1, {1, 2})).status) << code;
  }
}

TEST(CommandTable, CredentialsAndRoutes) {
  for (uint32_t code : {1u, 2u, 4u, 8u, 17u, 19u, 21u, 24u, 58u, 63u, 162u, 164u, 177u, 178u, 193u, 194u}) {
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(nullptr, findCommand(code)) << code;
    EXPECT_TRUE(findCommand(code)->cashier) << code;
  }
  for (uint32_t code : {3u, 6u, 7u, 9u, 16u, 48u, 54u, 192u, 195u}) {
    ASSERT_NE(nullptr, findCommand(code)) << code;
    EXPECT_FALSE(findCommand(code)->cashier) << code;
  }
  EXPECT_EQ(CommandRoute::kLink, findCommand(68)->route);
  EXPECT_EQ(nullptr, findCommand(5));
}

TEST(CommandTable, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  int known = 0;
  for (uint32_t code = 0; code < 256; ++code) {
    const CommandInfo* info = findCommand(code);
    if (!info) {
      EXPECT_STREQ("unknown", commandName(code)) << code;
      continue;
    }
    ++known;
    EXPECT_STREQ(info->name, commandName(code)) << code;
    EXPECT_NE(std::string(""), info->name) << code;
    EXPECT_TRUE(names.insert(info->name).second) << "name used twice: " << info->name;
  }
  // Pins the size of the table: adding or removing a command means changing this count too.
  EXPECT_EQ(42, known);
  EXPECT_EQ(0u, names.count("unknown"));
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {{16, "short status"}, {21, "begin receipt"}, {22, "finish receipt"}, {5, "unknown"}, {300, "unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(c.name, commandName(c.code)) << c.code;
}

TEST(EntryMode, OnlyTheWholeFirstArgumentCounts) {
  const std::pair<const char*, EntryMode> cases[] = {
      {nullptr, EntryMode::kNormal},         {"", EntryMode::kNormal},
      {"-c", EntryMode::kClearIdentity},     {"-d", EntryMode::kDumpIdentity},
      {"-s", EntryMode::kHostSessionOnly},   {"-x", EntryMode::kNormal},
      {"--bogus", EntryMode::kNormal},       {"-cd", EntryMode::kNormal},
      {"-s ", EntryMode::kNormal},           {"c", EntryMode::kNormal},
  };
  // The fallback text matters for the first case, whose argument is null and could not be
  // streamed.
  for (const auto& c : cases) EXPECT_EQ(c.second, entryModeOf(c.first)) << (c.first ? c.first : "(none)");
}

TEST(EntryOptions, TimedAnywherePacesByTimeAndTheFirstOtherArgumentIsTheMode) {
  const struct {
    std::vector<const char*> arguments;
    EntryMode mode;
    Pacing pacing;
  } cases[] = {
      {{}, EntryMode::kNormal, Pacing::kEvents},
      {{"--timed"}, EntryMode::kNormal, Pacing::kTimed},
      {{"--timed", "-s"}, EntryMode::kHostSessionOnly, Pacing::kTimed},
      {{"-s", "--timed"}, EntryMode::kHostSessionOnly, Pacing::kTimed},
      {{"-d"}, EntryMode::kDumpIdentity, Pacing::kEvents},
      {{"-x", "-c"}, EntryMode::kNormal, Pacing::kEvents},
      {{"--timed", "--timed", "-c"}, EntryMode::kClearIdentity, Pacing::kTimed},
      {{"--timed=1"}, EntryMode::kNormal, Pacing::kEvents},
      {{"--time"}, EntryMode::kNormal, Pacing::kEvents},
      {{"--fast"}, EntryMode::kNormal, Pacing::kEvents},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"frcore"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EntryOptions options = entryOptionsOf(static_cast<int>(argv.size()), argv.data());
    std::string line;
    for (const char* a : c.arguments) line += std::string(a) + " ";
    EXPECT_EQ(options.mode, c.mode) << line;
    EXPECT_EQ(options.pacing, c.pacing) << line;
  }
}

TEST(BuildTime, IsTheBuildStampInLocalTime) {
  time_t t = buildTime();
  struct tm local;
  localtime_r(&t, &local);
  EXPECT_EQ(2022 - 1900, local.tm_year);
  // tm_mon counts from 0, so 6 is July.
  EXPECT_EQ(6, local.tm_mon);
  EXPECT_EQ(6, local.tm_mday);
  EXPECT_EQ(10, local.tm_hour);
  EXPECT_EQ(39, local.tm_min);
  EXPECT_EQ(5, local.tm_sec);
}

}  // namespace
