/*
 * Finds password offsets in request and answer data and prints data in hex with those bytes
 * masked. The first two functions return offsets, which hexWithoutPasswords takes to hide four
 * bytes from each. A request is judged by its command code and table byte; an answer also needs
 * its request's data, since its own bytes do not name the table.
 */
#include "client/password_places.h"

#include "base/result_codes.h"
#include "client/requests.h"
#include "encoding/hex.h"

namespace {

constexpr size_t kPasswordSize = 4;
constexpr size_t kCredentialsPassword = 1;  // after the cashier number
constexpr size_t kTableByte = 5;            // after the credentials
constexpr uint8_t kCashierTable = 1;
constexpr size_t kCashierRecordSize = 263;
constexpr size_t kRecordPassword = 3;  // after the number and the permission bits

bool forCashierTable(uint8_t command, const Bytes& requestData) {
  // The size test comes before the index, so data cut off before the table byte counts as another
  // table.
  return (command == command::kReadTableRecord || command == command::kWriteTableRecord) &&
         requestData.size() > kTableByte && requestData[kTableByte] == kCashierTable;
}

}  // namespace

std::vector<size_t> passwordsInRequest(uint8_t command, const Bytes& data) {
  std::vector<size_t> out;
  if (carriesCredentials(command) && data.size() > kCredentialsPassword) out.push_back(kCredentialsPassword);
  // 5 + 1 + 3 = 9: five bytes of credentials, the table byte, then three record bytes. Data of ten
  // bytes already holds one password byte and is reported.
  const size_t recordPassword = kTableByte + 1 + kRecordPassword;
  if (command == command::kWriteTableRecord && forCashierTable(command, data) && data.size() > recordPassword) {
    out.push_back(recordPassword);
  }
  return out;
}

std::vector<size_t> passwordsInAnswer(uint8_t command, const Bytes& requestData, uint8_t status,
                                      const Bytes& answerData) {
  if (!forCashierTable(command, requestData)) return {};
  if (command == command::kReadTableRecord) {
    if (status == result::kOk && answerData.size() == kCashierRecordSize) return {kRecordPassword};
    return {};
  }
  // A write answers the record it was given, whatever its status; after a
  // failed credential check, with the table byte before it.
  if (answerData.size() == kCashierRecordSize) return {kRecordPassword};
  // With the table byte in front, 264 bytes arrive and the password moves from 3 to 4.
  if (answerData.size() == kCashierRecordSize + 1) return {kRecordPassword + 1};
  return {};
}

std::string hexWithoutPasswords(const Bytes& data, const std::vector<size_t>& passwords,
                                const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) text += separator;
    bool hidden = false;
    // Offset 9 hides indexes 9 to 12. Data that ends sooner just ends the loop sooner.
    for (size_t at : passwords) hidden = hidden || (i >= at && i < at + kPasswordSize);
    text += hidden ? "**" : toHex(Bytes{data[i]});
  }
  return text;
}
