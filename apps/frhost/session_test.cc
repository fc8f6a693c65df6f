#include "apps/frhost/session.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"
#include "link/core_transaction.h"

namespace {

const Credentials kService{20, 0x1E};

TEST(Trace, ARequestsPasswordIsMasked) {
  const Request r = reportRequest(kService, ReportType::kX);
  const Bytes frame = hostframe::encodeRequest(r.command, 0x01020304, r.data);
  const uint16_t crc = decodeFixed16(frame.data() + frame.size() - 2);
  char crcText[8];
  std::snprintf(crcText, sizeof crcText, "%02X %02X", crc & 0xFF, crc >> 8);
  EXPECT_EQ(traceText(frame, true, r), std::string("> 04 0B 00 B1 04 03 02 01 14 ** ** ** ** 01 ") + crcText);
  // A command without credentials hides nothing.
  const Request plain = printRawRequest({0x14, 0x1E, 0, 0, 0});
  EXPECT_EQ(traceText(hostframe::encodeRequest(196, 1, plain.data), true, plain).substr(0, 41),
            "> 04 0A 00 C4 01 00 00 00 14 1E 00 00 00 ");
}

TEST(Trace, ACashierRecordsPasswordIsMaskedInItsAnswer) {
  Bytes record(263, 0);
  record[0] = 20;
  encodeFixed32(&record[3], 0x1E);
  const Request read = readTableRecordRequest(kService, Table::kCashiers, 20);
  EXPECT_EQ(passwordInAnswer(read, 0, record), 3u);
  EXPECT_EQ(maskedHex(Bytes(record.begin(), record.begin() + 8), 3), "140000********00");
  CoreApiResult answer(0, record);
  answer.id = 7;
  const std::string line = traceText(hostframe::encodeAnswer(answer), false, read);
  EXPECT_EQ(line.substr(0, 2 + 3 * 15), "< 04 0C 01 00 07 00 00 00 14 00 00 ** ** ** ** ");
  // A refused write answers the table byte and the record.
  const Request write = writeTableRecordRequest(kService, Table::kCashiers, record);
  EXPECT_EQ(passwordInAnswer(write, 18, concat({{1}, record})), 4u);
  // Sections and discounts hold no password.
  const Request section = readTableRecordRequest(kService, Table::kSections, 1);
  EXPECT_EQ(passwordInAnswer(section, 0, Bytes(128)), kNoPassword);
  EXPECT_EQ(passwordInAnswer(read, 17, {}), kNoPassword);
}

}  // namespace
