/*
 * Feeds hand-written answer bytes to the decoders and compares the resulting fields, so that a
 * shifted offset, a swapped byte order or a loosened length check shows up as a failed case. The
 * counter records start as zero-filled buffers with values put at literal offsets, independent of
 * the constants the decoders use. The two cases with Cyrillic text are skipped where the CP866
 * conversion is not available.
 */
#include "client/answers.h"

#include <gtest/gtest.h>

#include "client/counter_records.h"
#include "encoding/coding.h"
#include "encoding/hex.h"
#include "encoding/tlv.h"
#include "tests/support/cp866.h"
#include "tests/support/code_page_conversion.h"

namespace {

// Spaces in a literal only separate the fields for the reader. A literal that does not parse is
// reported, but the test runs on, because EXPECT does not stop it.
Bytes hex(const std::string& text) {
  Bytes out;
  EXPECT_TRUE(parseHex(text, &out)) << text;
  return out;
}

TEST(Answers, ShortStatus) {
  ShortStatus s;
  // 1 + 2 + 2 + 24 = 29 bytes, low bytes first: 00E1F565 is 0x65F5E100, and 983A followed by zeros
  // is 0x3A98 = 15000 kopecks.
  ASSERT_TRUE(decodeShortStatus(hex("01 0700 0300"
                                    "05000000 00E1F565 09000000 00000000 983A000000000000"),
                                &s));
  EXPECT_TRUE(s.shiftOpen);
  EXPECT_EQ(s.shiftNumber, 7);
  EXPECT_EQ(s.receipts, 3);
  EXPECT_EQ(s.shift.openingDocument, 5u);
  EXPECT_EQ(s.shift.openedAt, 0x65F5E100u);
  EXPECT_EQ(s.shift.lastDocument, 9u);
  EXPECT_EQ(s.shift.closedAt, 0u);
  EXPECT_EQ(s.shift.cash, 15000u);
  EXPECT_FALSE(decodeShortStatus(Bytes(28), &s));
  EXPECT_FALSE(decodeShortStatus(Bytes(30), &s));
}

TEST(Answers, FullStatusAfterAReset) {
  FullStatus s;
  // The text has no length field; what precedes the last 21 bytes is the number. Here that is 10
  // characters, then flags 0, registrations 0, limit 0x32 = 50 and 17 zero bytes for the rest.
  ASSERT_TRUE(decodeFullStatus(concat({bytesOf("0123456789"), hex("00000032"), Bytes(17)}), &s));
  EXPECT_EQ(s.factoryNumber, "0123456789");
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.registrationLimit, 50);
  EXPECT_EQ(s.lastDocument, 0u);
}

TEST(Answers, FullStatusFields) {
  FullStatus s;
  ASSERT_TRUE(decodeFullStatus(concat({bytesOf("0123456789"), hex("1B10 01 32 0400 0A000000 00E1F565 0200 03 90D00300")}), &s));
  EXPECT_EQ(s.flags, 0x101B);
  // 0x101B is 0x1000 + 0x0010 + 0x0008 + 0x0002 + 0x0001, five flags whose names must come lowest
  // bit first.
  EXPECT_EQ(statusFlagNames(s.flags),
            (std::vector<std::string>{"sd card mounted", "registered", "shift open", "archive ready", "printer offline"}));
  EXPECT_EQ(s.registrations, 1);
  EXPECT_EQ(s.shiftNumber, 4);
  EXPECT_EQ(s.lastDocument, 10u);
  EXPECT_EQ(s.lastDocumentTime, 0x65F5E100u);
  EXPECT_EQ(s.receipts, 2);
  EXPECT_EQ(s.documentInProgress, 3);
  EXPECT_EQ(s.freeSpace, 250000u);
  // 0x0180 is 0x0080 + 0x0100; neither bit has a name, so both must appear by value instead of
  // being dropped.
  EXPECT_EQ(statusFlagNames(0x0180), (std::vector<std::string>{"0x0080", "0x0100"}));
  EXPECT_FALSE(decodeFullStatus(Bytes(20), &s));
}

TEST(Answers, IdentityAndVersions) {
  SKIP_WITHOUT_CP866_CONVERSION();
  ModelInfo m;
  // Code 2 bytes, number 10, name 9 in CP866, then zeros up to 44. The number fills its field with
  // no zero after it, so it must be cut at 10 bytes, while the name ends at its padding.
  Bytes model = concat({hex("1382"), bytesOf("0123456789"), bytesOf(cp866("ВИРТ-80-Ф"))});
  model.resize(44, 0);
  ASSERT_TRUE(decodeModelData(model, &m));
  EXPECT_EQ(m.modelCode, 33299);
  EXPECT_EQ(m.factoryNumber, "0123456789");
  EXPECT_EQ(m.modelName, "ВИРТ-80-Ф");
  EXPECT_FALSE(decodeModelData(Bytes(48), &m));

  DeviceVersion d;
  const Bytes id = hex("00112233445566778899AABBCCDDEEFF");
  ASSERT_TRUE(decodeDeviceVersion(concat({hex("000005 3E00000000000000"), id}), &d));
  EXPECT_EQ(versionText(d.version), "0.0.5");
  EXPECT_EQ(d.constant, hex("3E00000000000000"));
  EXPECT_EQ(d.deviceId, id);
  FirmwareVersion f;
  ASSERT_TRUE(decodeFirmwareVersion(hex("000005"), &f));
  EXPECT_EQ(versionText(f), "0.0.5");
}

TEST(Answers, RegistrationValues) {
  SKIP_WITHOUT_CP866_CONVERSION();
  RegistrationValue v;
  ASSERT_TRUE(decodeRegistrationValue(Tlv::text(11048, cp866("ИП Сидоров")).encode(), &v));
  EXPECT_EQ(v.kind, RegistrationValue::Kind::kText);
  EXPECT_EQ(v.tag, 11048);
  EXPECT_EQ(v.text, "ИП Сидоров");
  // A full field answers with one zero byte after it.
  ASSERT_TRUE(decodeRegistrationValue(Tlv::text(11037, std::string("0000000001234567") + '\0').encode(), &v));
  EXPECT_EQ(v.text, "0000000001234567");
  ASSERT_TRUE(decodeRegistrationValue(hex("042B0400 00E1F565"), &v));
  EXPECT_EQ(v.kind, RegistrationValue::Kind::kNumber);
  EXPECT_EQ(v.number, 0x65F5E100u);
  // The outer tag 0x3331 = 13105 holds 0x16 = 22 bytes: mode (4 + 1), rate (4 + 2) and name (4 +
  // 7), where 4 is an item's tag and length. Rate 0x07D0 = 2000 means 20.00 percent.
  ASSERT_TRUE(decodeRegistrationValue(hex("31331600 2E33010001 2F330200D007 303307008D849120323025"), &v));
  EXPECT_EQ(v.kind, RegistrationValue::Kind::kTaxEntry);
  EXPECT_EQ(v.taxEntry.mode, 1);
  EXPECT_EQ(v.taxEntry.rate, 2000);
  EXPECT_EQ(v.taxEntry.name, "НДС 20%");
  // v still holds the tax entry decoded above, so kNone here also shows that empty data resets the
  // kind.
  ASSERT_TRUE(decodeRegistrationValue({}, &v));
  EXPECT_EQ(v.kind, RegistrationValue::Kind::kNone);
  // The item itself is well formed, three bytes declared and three present; it is refused because
  // a number takes exactly four.
  EXPECT_FALSE(decodeRegistrationValue(hex("042B0300 00E1F5"), &v)) << "a time of three bytes";
  EXPECT_FALSE(decodeRegistrationValue(hex("042B0500 00E1"), &v)) << "a length past the end";
}

TEST(Answers, CloseAnswers) {
  const Bytes head = hex("05000000 D2029649 00E1F565");
  DocumentClose d;
  ASSERT_TRUE(decodeDocumentClose(head, &d));
  EXPECT_EQ(d.documentNumber, 5u);
  EXPECT_EQ(d.fiscalSign, 1234567890u);
  EXPECT_EQ(d.time, 0x65F5E100u);
  ShiftDocumentClose s;
  ASSERT_TRUE(decodeShiftDocumentClose(concat({head, hex("0700")}), &s));
  EXPECT_EQ(s.document.documentNumber, 5u);
  EXPECT_EQ(s.shiftNumber, 7);
  CashDocumentClose c;
  ASSERT_TRUE(decodeCashDocumentClose(concat({head, hex("0700 983A000000000000")}), &c));
  EXPECT_EQ(c.shiftNumber, 7);
  EXPECT_EQ(c.cashInDrawer, 15000);
  ReceiptClose r;
  ASSERT_TRUE(decodeReceiptClose(concat({head, hex("0700 0300 983A000000000000 8813000000000000")}), &r));
  EXPECT_EQ(r.document.fiscalSign, 1234567890u);
  EXPECT_EQ(r.shiftNumber, 7);
  EXPECT_EQ(r.receiptNumber, 3);
  EXPECT_EQ(r.total, 15000);
  EXPECT_EQ(r.change, 5000);
  // Each answer has its one length.
  EXPECT_FALSE(decodeDocumentClose(concat({head, hex("0700")}), &d));
  EXPECT_FALSE(decodeShiftDocumentClose(head, &s));
  EXPECT_FALSE(decodeCashDocumentClose(concat({head, hex("0700")}), &c));
  EXPECT_FALSE(decodeReceiptClose(concat({head, hex("0700 0300")}), &r));
}

TEST(Answers, DocumentState) {
  DocumentState s;
  ASSERT_TRUE(decodeDocumentState(hex("07"), &s));
  EXPECT_EQ(documentKindName(s.kind), "shift opening");
  EXPECT_FALSE(s.isReceipt);
  ASSERT_TRUE(decodeDocumentState(hex("03 02 0400 0300 983A000000000000"), &s));
  EXPECT_TRUE(s.isReceipt);
  EXPECT_EQ(receiptTypeName(s.operationType), "sale return");
  EXPECT_EQ(s.receiptNumber, 4);
  EXPECT_EQ(s.positions, 3);
  EXPECT_EQ(s.total, 15000);
  EXPECT_FALSE(decodeDocumentState({}, &s));
}

TEST(Answers, SmallAnswers) {
  uint16_t missing = 0;
  ASSERT_TRUE(decodeMissingTag(hex("0D2B"), &missing));
  EXPECT_EQ(missing, 11021);
  EXPECT_EQ(storageTagText(missing), "cashier name (11021)");
  EXPECT_EQ(storageTagText(12345), "tag 12345");
  uint32_t t = 0;
  ASSERT_TRUE(decodeClock(hex("00E1F565"), &t));
  EXPECT_EQ(t, 0x65F5E100u);
  uint8_t width = 0;
  ASSERT_TRUE(decodePaperWidth(hex("3C"), &width));
  EXPECT_EQ(width, 60);
  EXPECT_FALSE(decodePaperWidth({}, &width));
}

TEST(CounterRecords, ShiftCountersFieldsAtTheirOffsets) {
  // The slots start at 34 + 93 * i: 34, 127, 220 and 313. Receipts are at 1 inside a slot, the
  // total at 5 and tax sums from 53, so tax sum 5 of sales is at 34 + 53 + 32 = 119.
  Bytes r(406);
  encodeFixed16(&r[0], 7);
  encodeFixed16(&r[2], 1);
  encodeFixed16(&r[4], 2);
  encodeFixed64(&r[6], 150000);
  encodeFixed64(&r[14], 5000);
  encodeFixed32(&r[22], 3);
  encodeFixed64(&r[26], 145000);
  r[127] = 1;  // the purchases slot's type
  encodeFixed32(&r[35], 2);
  encodeFixed64(&r[39], 30000);
  encodeFixed64(&r[47], 20000);
  encodeFixed64(&r[55], 10000);
  encodeFixed64(&r[87], 5000);  // tax sum 1 of sales
  encodeFixed64(&r[119], 1);    // tax sum 5 of sales
  encodeFixed32(&r[221], 1);    // sale returns
  encodeFixed64(&r[225], 700);
  encodeFixed64(&r[313 + 53 + 8], 42);  // tax sum 2 of purchase returns
  ShiftCounters c;
  ASSERT_TRUE(decodeShiftCounters(r, &c));
  EXPECT_EQ(c.shiftNumber, 7);
  EXPECT_EQ(c.deposits, 1);
  EXPECT_EQ(c.withdrawals, 2);
  EXPECT_EQ(c.depositSum, 150000u);
  EXPECT_EQ(c.withdrawalSum, 5000u);
  EXPECT_EQ(c.receipts, 3u);
  EXPECT_EQ(c.cashInDrawer, 145000u);
  EXPECT_EQ(c.operations[0].receipts, 2u);
  EXPECT_EQ(c.operations[0].total, 30000u);
  EXPECT_EQ(c.operations[0].cash, 20000u);
  EXPECT_EQ(c.operations[0].electronic, 10000u);
  EXPECT_EQ(c.operations[0].taxes, (std::array<uint64_t, 5>{5000, 0, 0, 0, 1}));
  EXPECT_EQ(c.operations[1].type, 1);
  // Only the type byte was set in this slot; a wrong slot size could let a neighbour's numbers
  // show here.
  EXPECT_EQ(c.operations[1].receipts, 0u);
  EXPECT_EQ(c.operations[2].receipts, 1u);
  EXPECT_EQ(c.operations[2].total, 700u);
  EXPECT_EQ(c.operations[3].taxes, (std::array<uint64_t, 5>{0, 42, 0, 0, 0}));
  EXPECT_FALSE(decodeShiftCounters(Bytes(405), &c));
}

TEST(CounterRecords, GrossAndSectionTotals) {
  // Without the cash in the drawer the slots start at 26, and without tax sums they take 53 bytes:
  // 26, 79, 132, 185. The last one's electronic sum is at 185 + 21 = 206.
  Bytes g(238);
  encodeFixed16(&g[0], 12);
  encodeFixed32(&g[22], 40);
  g[185] = 3;
  encodeFixed32(&g[186], 9);
  encodeFixed64(&g[206], 123);  // electronic sum of purchase returns
  GrossTotals t;
  ASSERT_TRUE(decodeGrossTotals(g, &t));
  EXPECT_EQ(t.shiftNumber, 12);
  EXPECT_EQ(t.receipts, 40u);
  EXPECT_EQ(t.operations[3].type, 3);
  EXPECT_EQ(t.operations[3].receipts, 9u);
  EXPECT_EQ(t.operations[3].electronic, 123u);
  EXPECT_EQ(t.operations[0].receipts, 0u);
  EXPECT_FALSE(decodeGrossTotals(Bytes(239), &t));

  Bytes s(640);
  // Block 2 starts at 2 * 160 = 320 and section 20 is its last sum, 19 * 8 = 152 further, hence
  // sums[2][19].
  encodeFixed64(&s[320 + 152], 999);  // sale returns of section 20
  encodeFixed64(&s[0], 5);            // sales of section 1
  SectionTotals sections;
  ASSERT_TRUE(decodeSectionTotals(s, &sections));
  EXPECT_EQ(sections.sums[2][19], 999u);
  EXPECT_EQ(sections.sums[0][0], 5u);
  EXPECT_EQ(sections.sums[1][0], 0u);
  EXPECT_FALSE(decodeSectionTotals(Bytes(639), &sections));
}

}  // namespace
