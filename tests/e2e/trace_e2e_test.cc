// fremu --trace: each host request and answer as one line of the trace
// file, written as it happens, with the command's and the result's names.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "link/host_frame.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

// One line of the trace split into its parts, all kept as text. A part that a line leaves out,
// such as the status and result of a request, is an empty string.
struct TraceLine {
  std::string time, kind, command, name, status, result, id, data;
};

// Parses the whole file afresh and appends each line that doesn't fit the pattern to malformed,
// which must not be null and is not cleared here.
std::vector<TraceLine> readTrace(const std::string& path, std::vector<std::string>* malformed) {
  // Built once, on the first call. The status and its result name are one optional group, so they
  // appear together or not at all, and the command is "-" where none is known.
  static const std::regex line(
      R"re((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (request|answer|answer again) (\d+|-)(?: "([^"]*)")?)re"
      R"re((?: status (\d+) "([^"]*)")? id ([0-9A-F]{8}) data (\S+))re");
  std::vector<TraceLine> out;
  std::istringstream in(readFileText(path));
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    // The match must cover the entire line, so stray text at either end makes it malformed.
    if (!std::regex_match(text, m, line)) {
      malformed->push_back(text);
      continue;
    }
    out.push_back({m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]});
  }
  return out;
}

// The answer's line may follow the answer on the line by a moment.
std::vector<TraceLine> waitForLines(const std::string& path, size_t count, std::vector<std::string>* malformed) {
  // Polls up to 500 times, 10 ms apart, about 5 seconds. A line caught half written counts as
  // malformed in that pass only, since each pass clears the list. On a timeout the last reading is
  // returned, so the caller must check the count.
  std::vector<TraceLine> lines;
  for (int i = 0; i < 500; ++i) {
    malformed->clear();
    lines = readTrace(path, malformed);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lines;
}

// Eight upper-case digits with leading zeros, as the trace writes an id: 0x1000 becomes 00001000.
std::string idText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", id);
  return text;
}

TEST(TraceTest, EachRequestAndAnswerIsALineWithItsNamesInOrder) {
  TempDir dir;
  const std::string tracePath = dir.file("frames.log");
  RunningRegister r(dir.file("board"), {"--fast", "--trace", tracePath});
  std::string failure;
  ASSERT_TRUE(r.start(&failure)) << failure;

  struct Sent {
    uint8_t command;
    uint32_t id;
    Bytes data;
    std::string name;
    // Hex of the data, or "-" when there is none. With credentials, cashier 20 shows as 14,
    // asterisks stand in the password's place and the last byte 0 shows as 00.
    std::string shownData;
    int status = -1;
  };
  std::vector<Sent> sent = {
      {51, 0x1000, {}, "firmware version", "-"},
      {16, 0x1001, {}, "short status", "-"},    // no factory number yet
      {22, 0x1002, {}, "finish receipt", "-"},  // no receipt in progress
      // A wrong password of the service cashier; the trace hides it.
      {21, 0x1003, credentials(20, 31, {0}), "begin receipt", "14********00"},
  };
  for (Sent& s : sent) {
    hostframe::Answer answer;
    ASSERT_TRUE(r.client().request(s.command, s.id, s.data, &answer)) << int(s.command);
    s.status = answer.status;
  }
  EXPECT_EQ(0, sent[0].status);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_NE(0, sent[i].status) << i;
  // A frame whose check word is wrong: answered without a command.
  Bytes broken = hostframe::encodeRequest(51, 0x1004, {});
  // One flipped bit spoils the check word at the frame's end, so the frame goes out raw.
  broken.back() ^= 1;
  ASSERT_TRUE(r.client().sendRaw(broken));
  hostframe::Answer crc;
  ASSERT_TRUE(hostframe::decodeAnswer(r.client().readFrame(), &crc));
  EXPECT_EQ(result::kLinkCrc, crc.status);

  // All of it is in the file while fremu still runs.
  std::vector<std::string> malformed;
  // Two lines for each of the four requests and one for the broken frame, which leaves only an
  // answer: nine.
  const std::vector<TraceLine> lines = waitForLines(tracePath, 2 * sent.size() + 1, &malformed);
  EXPECT_TRUE(malformed.empty()) << malformed.front();
  ASSERT_EQ(2 * sent.size() + 1, lines.size()) << readFileText(tracePath);
  for (size_t i = 0; i < sent.size(); ++i) {
    const TraceLine& request = lines[2 * i];
    const TraceLine& answer = lines[2 * i + 1];
    const Sent& s = sent[i];
    EXPECT_EQ("request", request.kind) << i;
    EXPECT_EQ(std::to_string(s.command), request.command) << i;
    EXPECT_EQ(s.name, request.name) << i;
    EXPECT_EQ(idText(s.id), request.id) << i;
    EXPECT_EQ(s.shownData, request.data) << i;
    EXPECT_EQ("", request.status) << i;
    EXPECT_EQ("answer", answer.kind) << i;
    EXPECT_EQ(std::to_string(s.command), answer.command) << i;
    EXPECT_EQ(s.name, answer.name) << i;
    EXPECT_EQ(std::to_string(s.status), answer.status) << i;
    EXPECT_EQ(result::name(s.status), answer.result) << i;
    EXPECT_EQ(idText(s.id), answer.id) << i;
  }
  const TraceLine& fault = lines.back();
  EXPECT_EQ("answer", fault.kind);
  EXPECT_EQ("-", fault.command);
  EXPECT_EQ("", fault.name);
  EXPECT_EQ("9", fault.status);
  EXPECT_EQ(result::name(result::kLinkCrc), fault.result);
  EXPECT_EQ("00000000", fault.id);
  // Times of fixed width, largest unit first, compare as text in order of time; lines within the
  // same millisecond may be equal.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].time, lines[i].time) << i;

  EXPECT_EQ(0, r.process().terminate());
  malformed.clear();
  // Ending the process neither adds a line nor loses one.
  EXPECT_EQ(lines.size(), readTrace(tracePath, &malformed).size());
}

// The directories above the trace file don't exist in the fresh temporary directory, so the file
// can't be created.
TEST(TraceTest, AFileThatCannotBeOpenedEndsFremuWithStatus1) {
  TempDir dir;
  EmulatorProcess fremu(dir.file("board"), {"--trace", dir.file("no/such/dir/frames.log")});
  ASSERT_TRUE(fremu.launch());
  EXPECT_EQ(1, fremu.waitForExit());
}

}  // namespace
