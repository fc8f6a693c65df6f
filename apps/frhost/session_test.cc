/*
 * Checks that trace lines hide passwords wherever they travel: in a request's credentials, in a
 * cashier record that is read, and in one that is written. Frames are encoded by the link library
 * and then rendered by traceText, so the offsets are tested against real frames.
 */
#include "apps/frhost/session.h"

#include <gtest/gtest.h>

#include "client/password_places.h"
#include "encoding/coding.h"
#include "link/core_transaction.h"

namespace {

const Credentials kService{20, 0x1E};

TEST(Trace, ARequestsPasswordIsMasked) {
  const Request r = reportRequest(kService, ReportType::kX);
  const Bytes frame = hostframe::encodeRequest(r.command, 0x01020304, r.data);
  // The CRC is computed by the encoder, so the expected text takes it from the frame's last two
  // bytes, low byte first.
  const uint16_t crc = decodeFixed16(frame.data() + frame.size() - 2);
  char crcText[8];
  std::snprintf(crcText, sizeof crcText, "%02X %02X", crc & 0xFF, crc >> 8);
  EXPECT_EQ(traceText(frame, true, r), std::string("> 04 0B 00 B1 04 03 02 01 14 ** ** ** ** 01 ") + crcText);
  // A command without credentials hides nothing.
  const Request plain = printRawRequest({0x14, 0x1E, 0, 0, 0});
  // 41 characters are the two of the direction mark and three for each of 13 bytes: 8 of header
  // and 5 of data. The CRC is left out.
  EXPECT_EQ(traceText(hostframe::encodeRequest(196, 1, plain.data), true, plain).substr(0, 41),
            "> 04 0A 00 C4 01 00 00 00 14 1E 00 00 00 ");
}

TEST(Trace, ACashierRecordsPasswordIsMaskedInItsAnswer) {
  Bytes record(263, 0);
  record[0] = 20;
  encodeFixed32(&record[3], 0x1E);
  const Request read = readTableRecordRequest(kService, Table::kCashiers, 20);
  EXPECT_EQ(hexWithoutPasswords(Bytes(record.begin(), record.begin() + 8), {3}), "140000********00");
  CoreApiResult answer(0, record);
  answer.id = 7;
  const std::string line = traceText(hostframe::encodeAnswer(answer), false, read);
  // The length 0C 01 is 0x010C, 268: one status byte, four of id and the 263-byte record.
  EXPECT_EQ(line.substr(0, 2 + 3 * 15), "< 04 0C 01 00 07 00 00 00 14 00 00 ** ** ** ** ");
}

TEST(Trace, ANewCashierRecordsPasswordIsMaskedInTheRequest) {
  Bytes record(263, 0);
  record[0] = 21;
  encodeFixed32(&record[3], 0x01020304);
  const Request write = writeTableRecordRequest(kService, Table::kCashiers, record);
  const std::string line = traceText(hostframe::encodeRequest(write.command, 9, write.data), true, write);
  // 04 LEN LEN 02 id(4) | 14 password(4) | 01 | 15 00 00 password(4) 00 ...
  EXPECT_EQ(line.substr(0, 2 + 3 * 22), "> 04 12 01 02 09 00 00 00 14 ** ** ** ** 01 15 00 00 ** ** ** ** 00 ");
  // The new password's bytes, low byte first, must appear nowhere in the line; the id 9 cannot
  // produce the same run.
  EXPECT_EQ(line.find("04 03 02 01"), std::string::npos);
}

}  // namespace
