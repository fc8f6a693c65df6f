// fremu --fast answers every request as fremu does: the same frames, byte
// for byte, to the same requests (those whose answers do not hold the time),
// and prints the same paper; frhost bench times its round trips and finds
// its memory, with its progress on a terminal and a summary line on
// standard error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "board/pseudo_terminal.h"
#include "link/host_frame.h"
#include "storage/cashier_table.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

struct Request {
  uint8_t command;
  Bytes data;
};

Bytes service(const Bytes& body = {}) { return credentials(20, kDefaultServicePassword, body); }

TEST(FastEmulatorTest, AnswersAsTheTimedEmulatorDoes) {
  const std::vector<Request> requests = {
      {51, {}},                                   // link level: the version
      {1, service({1, 20})},                      // cashier record 20
      {63, service(bytesOf("0000000042"))},       // the factory number
      {54, {}}, {55, {}}, {56, {}}, {57, {}},     // the counter blocks
      {192, {}},                                  // the printer's status
      {176, {}},                                  // no document in progress
      {6, {}},                                    // nothing to cancel
      {17, service()},                            // no shift before the registration
      {177, service({1})},                        // no X-report either
      {23, {1, 2, 3}},                            // no such command
      {195, concat({{0, 1, 1, 0x01}, bytesOf("FAST AND TIMED")})},  // a text, centred and bold
      {195, concat({{0, 0, 0, 0x10}, bytesOf("THE SAME PAPER")})},  // and one with a cut
      {197, {}},                                  // feed and cut
  };
  TempDir dir;
  RunningRegister timed(dir.file("timed"));
  RunningRegister fast(dir.file("fast"), {"--fast"});
  std::string failure;
  ASSERT_TRUE(timed.start(&failure)) << failure;
  ASSERT_TRUE(fast.start(&failure)) << failure;

  uint32_t id = 7000;
  for (const Request& r : requests) {
    ++id;
    hostframe::Answer expected, answer;
    ASSERT_TRUE(timed.client().request(r.command, id, r.data, &expected)) << int(r.command);
    ASSERT_TRUE(fast.client().request(r.command, id, r.data, &answer)) << int(r.command);
    EXPECT_EQ(answer.status, expected.status) << int(r.command);
    EXPECT_EQ(answer.id, id) << int(r.command);
    EXPECT_EQ(answer.data, expected.data) << int(r.command);
  }
  // After the start-up slip (which shows the time), the same paper.
  auto printed = [](const RunningRegister& r) {
    const std::string paper = readFileText(r.directory() + "/paper.txt");
    const size_t slip = paper.find("--- cut ---\n");
    return slip == std::string::npos ? std::string() : paper.substr(slip);
  };
  EXPECT_NE(printed(timed).find("THE SAME PAPER"), std::string::npos) << printed(timed);
  EXPECT_EQ(printed(fast), printed(timed));
  EXPECT_EQ(fast.process().terminate(), 0);
  EXPECT_EQ(timed.process().terminate(), 0);
}

TEST(FastEmulatorTest, FrhostBenchTimesTheRoundTripsAndFindsTheEmulatorsMemory) {
  TempDir dir;
  RunningRegister fast(dir.file("fast"), {"--fast"});
  std::string failure;
  ASSERT_TRUE(fast.start(&failure)) << failure;
  fast.releaseLine();

  // Standard output holds the answer alone; standard error, not a
  // terminal here, the summary line alone.
  const SeparateRun run =
      runProgramSeparately(FRHOST_PATH, {"--port", fast.process().hostPath(), "--json", "bench", "--count", "5"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_TRUE(std::regex_match(run.errors, std::regex("frhost bench: 15 round trips in [0-9]+\\.[0-9] s\n")))
      << run.errors;
  const nlohmann::json answer = nlohmann::json::parse(run.output);
  EXPECT_EQ(answer["request"], "bench");
  ASSERT_EQ(answer["round_trips"].size(), 3u) << run.output;
  const char* commands[] = {"51 firmware version", "3 clock", "54 shift counters"};
  for (size_t i = 0; i < 3; ++i) {
    const nlohmann::json& trips = answer["round_trips"][i];
    EXPECT_EQ(trips["command"], commands[i]);
    EXPECT_EQ(trips["round_trips"], 5);
    EXPECT_LE(trips["median_us"].get<uint64_t>(), trips["p99_us"].get<uint64_t>());
    EXPECT_LE(trips["p99_us"].get<uint64_t>(), trips["max_us"].get<uint64_t>());
  }
  // The process found is the emulator: its memory is there before and after.
  EXPECT_GT(answer["emulator_pid"].get<int>(), 0) << run.output;
  EXPECT_GT(answer["emulator_before"]["peak_resident_kB"].get<uint64_t>(), 0u);
  EXPECT_GE(answer["emulator_after"]["peak_resident_kB"].get<uint64_t>(),
            answer["emulator_before"]["peak_resident_kB"].get<uint64_t>());
  EXPECT_EQ(fast.process().terminate(), 0);
}

TEST(FastEmulatorTest, FrhostBenchShowsItsProgressOnATerminal) {
  TempDir dir;
  RunningRegister fast(dir.file("fast"), {"--fast"});
  std::string failure;
  ASSERT_TRUE(fast.start(&failure)) << failure;
  fast.releaseLine();  // frhost's while it runs
  const std::vector<std::string> args = {"--port", fast.process().hostPath(), "bench", "--count", "4"};

  board::PtyPair terminal;
  const SeparateRun shown = runProgramSeparately(FRHOST_PATH, args, terminal.slavePath());
  ASSERT_EQ(shown.status, 0) << shown.output;
  const std::string errors = textOf(terminal.readAll());
  // The first progress line comes at once; others only as the seconds pass.
  EXPECT_EQ(errors.rfind("frhost bench: 0 of 12 round trips (0%), ", 0), 0u) << errors;
  EXPECT_TRUE(std::regex_search(errors, std::regex("\nfrhost bench: 12 round trips in [0-9]+\\.[0-9] s\n$")))
      << errors;
  // Standard output is what it is without a terminal.
  const SeparateRun quiet = runProgramSeparately(FRHOST_PATH, args);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.errors.find(" of 12 round trips"), std::string::npos) << quiet.errors;
  auto withoutTimes = [](const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]+"), "N");
  };
  EXPECT_EQ(withoutTimes(shown.output), withoutTimes(quiet.output));
  EXPECT_NE(shown.output.find("round trips:\n"), std::string::npos) << shown.output;
  EXPECT_EQ(shown.output.find("frhost bench"), std::string::npos) << shown.output;
  EXPECT_EQ(fast.process().terminate(), 0);
}

}  // namespace
