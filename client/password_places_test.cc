/*
 * Checks the password offsets found in requests and answers, and the hex text that hides them.
 * Requests mostly come from the real builders, so a change in their byte layout that moves a
 * password shows up here as a wrong offset.
 */
#include "client/password_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/requests.h"
#include "encoding/coding.h"

namespace {

// In a request these become 14 1E 00 00 00: the cashier number, then the password with its low
// byte first.
const Credentials kService{20, 0x1E};

Bytes cashierRecord() {
  Bytes record(263, 0);
  record[0] = 20;
  encodeFixed32(&record[3], 0x1E);
  return record;
}

TEST(PasswordPlaces, InRequests) {
  const Bytes section(128, 0);
  // The raw print data starts with the same bytes as the credentials, so the command code alone
  // tells them apart. One password byte is enough for a place to be reported; a lone cashier
  // number gives none.
  const struct {
    const char* what;
    Request request;
    std::vector<size_t> places;
  } cases[] = {
      {"the credentials", reportRequest(kService, ReportType::kX), {1}},
      {"credentials and a cashier record", writeTableRecordRequest(kService, Table::kCashiers, cashierRecord()), {1, 9}},
      {"credentials and a section", writeTableRecordRequest(kService, Table::kSections, section), {1}},
      {"a cashier record read", readTableRecordRequest(kService, Table::kCashiers, 20), {1}},
      {"no credentials", printRawRequest({0x14, 0x1E, 0, 0, 0}), {}},
      {"credentials cut short", Request{command::kBeginReceipt, {0x14, 0x1E}}, {1}},
      {"only the cashier number", Request{command::kBeginReceipt, {0x14}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.places, passwordsInRequest(c.request.command, c.request.data)) << c.what;
  }
}

TEST(PasswordPlaces, InAnswers) {
  const Bytes record = cashierRecord();
  const Request read = readTableRecordRequest(kService, Table::kCashiers, 20);
  const Request write = writeTableRecordRequest(kService, Table::kCashiers, record);
  const Request section = readTableRecordRequest(kService, Table::kSections, 1);
  // The X report's type is 1 and lies at offset 5, just where the cashier table's byte would be,
  // so that row passes only because the command code is checked too.
  const struct {
    const char* what;
    Request request;
    uint8_t status;
    Bytes answer;
    std::vector<size_t> places;
  } cases[] = {
      {"a cashier record read", read, 0, record, {3}},
      {"a read refused", read, 17, {}, {}},
      {"a cashier record written", write, 0, record, {3}},
      {"a write refused, with the table byte", write, 18, concat({{1}, record}), {4}},
      {"a section read", section, 0, Bytes(128, 0), {}},
      {"another command", reportRequest(kService, ReportType::kX), 0, record, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.places, passwordsInAnswer(c.request.command, c.request.data, c.status, c.answer)) << c.what;
  }
}

TEST(PasswordPlaces, HexHidesFourBytesFromEachPlace) {
  const Bytes data = {0x14, 0x1E, 0, 0, 0, 0x01, 0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03, 0x04, 0x05};
  // Places 1 and 9 mask indexes 1 to 4 and 9 to 12, leaving index 0, indexes 5 to 8 and index 13.
  EXPECT_EQ("14********01AABBCC********05", hexWithoutPasswords(data, {1, 9}));
  // A password cut to two bytes gives two masks, not four.
  EXPECT_EQ("14****", hexWithoutPasswords({0x14, 0x1E, 0x00}, {1}));
  EXPECT_EQ("141E", hexWithoutPasswords({0x14, 0x1E}, {}));
  EXPECT_EQ("", hexWithoutPasswords({}, {1}));
  EXPECT_EQ("14 ** ** ** ** 01", hexWithoutPasswords({0x14, 0x1E, 0, 0, 0, 0x01}, {1}, " "));
}

}  // namespace
