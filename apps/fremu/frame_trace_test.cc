/*
 * Tests the two line builders against tables of exact texts with a fixed time, then a whole
 * FrameTrace writing to a file in a temporary directory. There the time comes from the real clock,
 * so a pattern matches its form only. The last test covers a path that cannot be opened.
 */
#include "fremu/frame_trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

CoreTransaction request(uint32_t command, uint32_t id, Bytes data) {
  CoreTransaction t;
  t.command = command;
  t.id = id;
  t.data = std::move(data);
  return t;
}

CoreApiResult answer(int status, uint32_t id, Bytes data) {
  CoreApiResult r(status, std::move(data));
  r.id = id;
  return r;
}

const char kTime[] = "2024-05-01 09:30:00.250";

// Cashier 20 with every permission and the password 30.
Bytes cashierRecord() {
  // The layout is 1 byte of number, 2 of permissions, 4 of password and 256 more left at zero: 1 +
  // 2 + 4 + 256 = 263. The password 30 is little-endian, so only record[3] is set.
  Bytes record(263, 0);
  record[0] = 20;
  record[1] = 0xFF;
  record[2] = 0x03;
  record[3] = 30;
  return record;
}

// Its first eight bytes.
Bytes recordHead() {
  const Bytes record = cashierRecord();
  return Bytes(record.begin(), record.begin() + 8);
}

// Each hidden byte becomes one "**", and only bytes that are present are shown: the request cut
// short after 0x14 0x1E gives "14**", not four masked bytes. In the table record case the first
// mask is the credentials' password and the second is the one inside the record, at its bytes 3 to
// 6.
TEST(FrameTrace, RequestLinesNameTheCommandAndHideAPassword) {
  const struct {
    CoreTransaction request;
    std::string line;
  } cases[] = {
      {request(51, 7, {}), "request 51 \"firmware version\" id 00000007 data -"},
      {request(54, 0xA1B2C3D4, {1, 2}), "request 54 \"shift counters\" id A1B2C3D4 data 0102"},
      // Begin receipt: cashier 20, password 30 (little-endian), body 00.
      {request(21, 9, {0x14, 0x1E, 0, 0, 0, 0}), "request 21 \"begin receipt\" id 00000009 data 14********00"},
      {request(21, 9, {0x14, 0x1E}), "request 21 \"begin receipt\" id 00000009 data 14**"},
      {request(5, 1, {0xFF}), "request 5 \"unknown\" id 00000001 data FF"},
      // A cashier record written: both passwords hidden.
      {request(2, 6, concat({{0x14, 0x1E, 0, 0, 0, 1}, recordHead()})),
       "request 2 \"write table record\" id 00000006 data 14********0114FF03********00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(kTime) + " " + c.line, FrameTrace::requestLine(kTime, c.request));
  }
}

TEST(FrameTrace, AnswerLinesNameTheCommandAndTheResult) {
  const struct {
    CoreApiResult answer;
    int command;
    bool repeated;
    std::string line;
    // Left empty except for the cashier record read back, where the request's data is needed to
    // tell that the answer holds a password.
    Bytes requestData = {};
  } cases[] = {
      {answer(0, 7, {0, 0, 5}), 51, false, "answer 51 \"firmware version\" status 0 \"ok\" id 00000007 data 000005"},
      {answer(0, 7, {0, 0, 5}), 51, true,
       "answer again 51 \"firmware version\" status 0 \"ok\" id 00000007 data 000005"},
      {answer(27, 3, {}), 22, false, "answer 22 \"finish receipt\" status 27 \"shift closed\" id 00000003 data -"},
      {answer(9, 0, {}), HostFrameObserver::kNoCommand, false, "answer - status 9 \"link: CRC mismatch\" id 00000000 data -"},
      {answer(10, 4, {}), 5, false, "answer 5 \"unknown\" status 10 \"unknown command\" id 00000004 data -"},
      // Only the low byte of a status goes on the line.
      {answer(0x100 + 17, 4, {}), 1, false, "answer 1 \"read table record\" status 17 \"not found\" id 00000004 data -"},
      // The cashier record read back: number 20, permission bits, password.
      {answer(0, 5, cashierRecord()), 1, false,
       "answer 1 \"read table record\" status 0 \"ok\" id 00000005 data 14FF03********" + std::string(2 * 256, '0'),
       {0x14, 0x1E, 0, 0, 0, 1, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(kTime) + " " + c.line,
              FrameTrace::answerLine(kTime, c.answer, c.command, c.repeated, c.requestData));
  }
}

TEST(FrameTrace, AppendsWholeLinesToAFileThatExists) {
  TempDir dir;
  const std::string path = dir.file("trace");
  writeFileText(path, "an earlier line\n");
  {
    // The inner scope destroys the trace, which closes the file before it is read back.
    FrameTrace trace;
    std::string error;
    ASSERT_TRUE(trace.open(path, &error)) << error;
    trace.requestRead(request(16, 2, {}));
    trace.answerWritten(answer(0, 2, {1}), 16, false);
  }
  const std::string text = readFileText(path);
  const std::regex expected(
      "an earlier line\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} request 16 \"short status\" id 00000002 data -\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} answer 16 \"short status\" status 0 \"ok\" id 00000002 "
      "data 01\n");
  // regex_match must cover the whole text, so a lost earlier line, an extra line or a missing line
  // end fails the test.
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(FrameTrace, AFileThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  FrameTrace trace;
  std::string error;
  // O_CREAT makes the file but not its directory, so opening a file under "missing" fails. The
  // reason compared below is strerror's wording, which comes from the C library.
  EXPECT_FALSE(trace.open(dir.file("missing/trace"), &error));
  EXPECT_EQ("No such file or directory", error);
}

}  // namespace
