/*
 * Pins the data bytes that the request builders produce and the messages with which they refuse
 * bad input. Builders that can refuse return a result holding both a request and an error text,
 * left empty on success; the others return the request itself. Expected data is written as hex
 * text, turned into bytes by one helper and compared as hex again, so a mismatch is readable. The
 * refusal tests mostly start from a valid position or registration and spoil one field at a time,
 * so that the message can only come from that field.
 */
#include "client/requests.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/hex.h"
#include "tests/support/cp866.h"
#include "tests/support/code_page_conversion.h"

namespace {

// The number 20 becomes the single byte 14, and 30 becomes 1E000000, a little-endian 32-bit value.
// kCredentialsHex spells out the same pair, so the two constants must change together.
const Credentials kService{20, 30};
const std::string kCredentialsHex = "141E000000";

// EXPECT_TRUE is used because a gtest ASSERT returns without a value and cannot stand in a
// function that returns Bytes. Malformed text therefore reports its own failure, and the caller's
// comparison still runs.
Bytes hex(const std::string& text) {
  Bytes out;
  EXPECT_TRUE(parseHex(text, &out)) << text;
  return out;
}

// The loop checks every row on the same source line, so what is needed to tell which row failed.
// dataHex holds the data alone, since the command code is compared separately.
struct Case {
  const char* what;
  Request request;
  uint8_t command;
  std::string dataHex;
};

// Numbers are little-endian: 11037 is 0x2B1D and gives 1D2B. A position is nested, with a two-byte
// tag and a two-byte length before its contents and again before each item. Its length 1E00 is 30,
// the sum of the items' 8 + 5 + 5 + 6 + 6 bytes. The price 4550 is 0x11C6 and takes only the two
// bytes it needs, while payments and deposits fill eight bytes per amount.
TEST(Requests, EachCommandsCodeAndData) {
  SKIP_WITHOUT_CP866_CONVERSION();
  Position bread;
  bread.name = "Хлеб";
  bread.price = Decimal(100, 4550);
  // Scale 1 means no decimals. The item's data starts with the count of decimals, here 00, and the
  // value 02 follows.
  bread.quantity = Decimal(1, 2);
  TextStyle centredBoldCut;
  centredBoldCut.alignment = Alignment::kCenter;
  centredBoldCut.bold = true;
  centredBoldCut.cut = true;
  // Optional arguments add nothing when left out: a shift open without a cashier is the
  // credentials alone, and with a name it gains a length byte and the CP866 text, 02 8B A8. In a
  // receipt the type byte comes before that length. The tape's start number likewise adds four
  // bytes only when given. In the report rows the byte after the credentials tells the forms
  // apart: 05 precedes two four-byte times, 06 two two-byte shift numbers.
  const Case cases[] = {
      {"short status", shortStatusRequest(), 16, ""},
      {"full status", fullStatusRequest(), 48, ""},
      {"model data", modelDataRequest(), 49, ""},
      {"device version", deviceVersionRequest(), 50, ""},
      {"firmware version", firmwareVersionRequest(), 51, ""},
      {"registration number", registrationValueRequest(11037), 68, "1D2B"},
      {"serial number", setSerialNumberRequest(kService, "0123456789").request, 63,
       kCredentialsHex + "30313233343536373839"},
      {"shift counters", shiftCountersRequest(), 54, ""},
      {"registration counters", registrationCountersRequest(), 55, ""},
      {"gross totals", grossTotalsRequest(), 56, ""},
      {"section totals", sectionTotalsRequest(), 57, ""},
      {"shift open", beginDocumentRequest(17, kService).request, 17, kCredentialsHex},
      {"shift open with a name", beginDocumentRequest(17, kService, "Ли").request, 17,
       kCredentialsHex + "028BA8"},
      {"shift open's finish", finishDocumentRequest(18), 18, ""},
      {"cancel", cancelDocumentRequest(), 6, ""},
      {"state", documentStateRequest(), 176, ""},
      {"sale", beginReceiptRequest(kService, ReceiptType::kSale).request, 21, kCredentialsHex + "00"},
      {"sale return by a named cashier", beginReceiptRequest(kService, ReceiptType::kSaleReturn, "Ли").request, 21,
       kCredentialsHex + "02028BA8"},
      {"payments", finishReceiptRequest(Decimal(100, 20000), Decimal(100, 0)).request, 22,
       "204E0000000000000000000000000000"},
      {"a position", positionRequest(bread).request, 7,
       "332B1E00"
       "162B040095ABA5A1"  // name
       "252C010001"        // section 1
       "BF2B010001"        // tax rate 1
       "472B0200C611"      // price 45.50
       "0F2B02000002"},    // quantity 2, no decimals
      {"deposit", finishCashRequest(163, Decimal(100, 15000)).request, 163, "983A000000000000"},
      {"x report", reportRequest(kService, ReportType::kX), 177, kCredentialsHex + "01"},
      {"departments", reportRequest(kService, ReportType::kDepartments), 177, kCredentialsHex + "04"},
      {"period", periodReportRequest(kService, 0x01020304, 0x05060708), 177, kCredentialsHex + "050403020108070605"},
      {"shifts", shiftsReportRequest(kService, 1, 5), 177, kCredentialsHex + "0601000500"},
      {"tape", controlTapeRequest(kService), 58, kCredentialsHex},
      {"tape from 7", controlTapeRequest(kService, 7), 58, kCredentialsHex + "07000000"},
      {"copy", documentCopyRequest(kService, 3), 178, kCredentialsHex + "03000000"},
      {"cashier 20", readTableRecordRequest(kService, Table::kCashiers, 20), 1, kCredentialsHex + "0114"},
      {"write section", writeTableRecordRequest(kService, Table::kSections, {5, 0x41}), 2,
       kCredentialsHex + "020541"},
      {"clock", readClockRequest(), 3, ""},
      {"set clock", setClockRequest(kService, 0x11223344), 4, kCredentialsHex + "44332211"},
      {"paper width", readPaperWidthRequest(kService), 193, kCredentialsHex + "01"},
      {"set paper width", setPaperWidthRequest(kService, 80), 194, kCredentialsHex + "0150"},
      {"print", printTextRequest(centredBoldCut, "Hi").request, 195, "0001001148 69"},
      {"printer status", printerStatusRequest(), 192, ""},
      {"raw bytes", printRawRequest({0x1B, 0x40}), 196, "1B40"},
      {"feed and cut", feedAndCutRequest(), 197, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request.command, c.command) << c.what;
    // Passing the expected text through hex() and toHex() puts both sides in one form, so the
    // space in the print row's text makes no difference.
    EXPECT_EQ(toHex(c.request.data), toHex(hex(c.dataHex))) << c.what;
  }
}

// Checks the whole range of a command byte, so a code wrongly added to the set fails as surely as
// one left out. The list agrees with the rows above: 17 starts with credentials there, while its
// finish, 18, has no data.
TEST(Requests, OnlyTheAuthenticatedCommandsCarryCredentials) {
  const uint8_t authenticated[] = {1, 2, 4, 8, 17, 19, 21, 24, 58, 63, 162, 164, 177, 178, 193, 194};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const bool expected = std::find(std::begin(authenticated), std::end(authenticated), code) != std::end(authenticated);
    EXPECT_EQ(carriesCredentials(static_cast<uint8_t>(code)), expected) << code;
  }
}

// Fixes the order of the items when the optional ones are present: the product code goes before
// the name, the unit after it, and the discount items last. The outer length 3200 is 50, from 6 +
// 7 + 6 + 5 + 5 + 5 + 6 + 5 + 5 bytes.
TEST(Requests, APositionWithEveryItem) {
  SKIP_WITHOUT_CP866_CONVERSION();
  Position p;
  p.name = "Сыр";
  p.price = Decimal(100, 100);
  // This is 0.250: scale 1000 gives the leading 03 for three decimals, and 250 is FA.
  p.quantity = Decimal(1000, 250);
  p.unit = "кг";
  p.productCode = "46";
  p.section = 3;
  p.taxIndex = 2;
  p.discount = 4;
  p.discountAmount = Decimal(100, 5);
  const Built b = positionRequest(p);
  ASSERT_TRUE(b.ok()) << b.error;
  EXPECT_EQ(toHex(b.request.data), toHex(hex("332B3200"
                                             "9B2B02003436"   // product code
                                             "162B030091EBE0" // name
                                             "4C2F0200AAA3"   // unit
                                             "252C010003"     // section
                                             "BF2B010002"     // tax rate
                                             "472B010064"     // price 1.00
                                             "0F2B020003FA"   // quantity 0.250
                                             "272C010004"     // discount record
                                             "282C010005"))); // discount amount 0.05
}

// Each message is compared in full, so rewording one in the builders means changing it here too.
TEST(Requests, WrongPositionsAreRefusedWithAMessage) {
  SKIP_WITHOUT_CP866_CONVERSION();
  // Builds a fresh position for each call, so changes do not add up. The parameter is a plain
  // function pointer, which only lambdas without captures convert to. The last case expects an
  // empty error, which also proves that the fields left at their defaults are acceptable.
  const auto with = [](void (*change)(Position*)) {
    Position p;
    p.name = "Хлеб";
    p.price = Decimal(100, 4550);
    change(&p);
    return positionRequest(p).error;
  };
  EXPECT_EQ(with([](Position* p) { p->price = Decimal(1000, 45505); }),
            "the price 45.505 must be money with two decimals");
  EXPECT_EQ(with([](Position* p) { p->taxIndex = 6; }), "tax index 6 is unknown: the tax rates are 1 to 5");
  EXPECT_EQ(with([](Position* p) { p->taxIndex = 0; }), "tax index 0 is unknown: the tax rates are 1 to 5");
  EXPECT_EQ(with([](Position* p) { p->name = std::string(64, 'x') + std::string(64, 'y'); }),
            "the item name \"" + std::string(64, 'x') + std::string(64, 'y') +
                "\" is 128 characters long; at most 127 fit");
  EXPECT_EQ(with([](Position* p) { p->name = ""; }), "the item name must not be empty");
  EXPECT_EQ(with([](Position* p) { p->name = "Чай \xE2\x98\x95"; }),
            "the item name \"Чай \xE2\x98\x95\" cannot be written in code page 866");
  // Five times three characters and one more make 16. The same text is 27 bytes in UTF-8, so the
  // count in the message shows that length is measured after conversion.
  EXPECT_EQ(with([](Position* p) { p->unit = "шт.шт.шт.шт.шт.ш"; }),
            "the measure unit \"шт.шт.шт.шт.шт.ш\" is 16 characters long; at most 15 fit");
  EXPECT_EQ(with([](Position* p) { p->section = 21; }), "section 21 is not 1 to 20");
  EXPECT_EQ(with([](Position* p) { p->quantity = Decimal(1, 0); }),
            "the quantity 0 must be above 0 with at most three decimals");
  EXPECT_EQ(with([](Position* p) { p->price = Decimal(100, -1); }), "the price -0.01 must not be negative");
  EXPECT_EQ(with([](Position* p) { p->discount = 21; }), "discount 21 is not a discount record 1 to 20");
  // A name of 127 characters fits, counted in CP866 bytes, not UTF-8 bytes.
  EXPECT_EQ(with([](Position* p) { p->name = std::string(127 - 4, 'x') + "Хлеб"; }), "");
}

// Limits are tested from the nearest wrong value where that matters: nine digits instead of ten,
// an amount of exactly zero, font 4 above the highest font 3, and one character too many.
TEST(Requests, OtherRefusals) {
  SKIP_WITHOUT_CP866_CONVERSION();
  EXPECT_EQ(setSerialNumberRequest(kService, "012345678").error,
            "a factory number is exactly 10 digits, not \"012345678\"");
  EXPECT_EQ(setSerialNumberRequest(kService, "012345678x").error,
            "a factory number is exactly 10 digits, not \"012345678x\"");
  EXPECT_EQ(finishCashRequest(163, Decimal(100, 0)).error, "the amount 0.00 must be above 0");
  EXPECT_EQ(finishReceiptRequest(Decimal(1000, 1), Decimal(100, 0)).error,
            "the cash payment 0.001 must be money with two decimals");
  // The name travels behind a one-byte length, and 255 is the highest value such a byte holds.
  EXPECT_EQ(beginDocumentRequest(17, kService, std::string(256, 'x')).error,
            "the cashier name \"" + std::string(256, 'x') + "\" is 256 characters long; at most 255 fit");
  TextStyle tooBigFont;
  tooBigFont.font = 4;
  EXPECT_EQ(printTextRequest(tooBigFont, "x").error, "the font is 0 to 3");
  // The longest accepted text and the shortest refused one stand side by side, so a limit moved by
  // one either way fails.
  EXPECT_TRUE(printTextRequest(TextStyle(), std::string(1015, 'x')).ok()) << "a whole frame";
  EXPECT_EQ(printTextRequest(TextStyle(), std::string(1016, 'x')).error,
            "the text \"" + std::string(1016, 'x') + "\" is 1016 characters long; at most 1015 fit");
}

// The shared starting point of both registration tests. It has to stay valid: one test expects
// success from it as it is, and the other expects the single spoiled field to be the cause of the
// refusal.
Registration kioskRegistration() {
  Registration r;
  r.inn = "7701234567";
  r.registrationNumber = "0000000001234567";
  r.user = "ИП";
  r.place = "Киоск";
  r.address = "Тула";
  r.taxRates.push_back({1, TaxMode::kIncluded, Decimal(100, 2000), "НДС 20%"});
  return r;
}

TEST(Requests, ARegistrationsItemsAndCloseData) {
  SKIP_WITHOUT_CP866_CONVERSION();
  const RegistrationRequests r = registrationRequests(kioskRegistration());
  ASSERT_TRUE(r.ok()) << r.error;
  // Three items carry the user, the place and the address, and one more follows for the single tax
  // rate.
  ASSERT_EQ(r.items.size(), 4u);
  for (const Request& item : r.items) EXPECT_EQ(item.command, 7);
  EXPECT_EQ(toHex(r.items[0].data), "282B0200" + toHex(bytesOf(cp866("ИП"))));
  EXPECT_EQ(toHex(r.items[1].data), "B32B0500" + toHex(bytesOf(cp866("Киоск"))));
  EXPECT_EQ(toHex(r.items[2].data), "012B0400" + toHex(bytesOf(cp866("Тула"))));
  // A tax rate is a nested item like a position. Its length 1600 is 22, from 5 + 6 + 11 bytes, and
  // the rate 20.00 is 2000 hundredths, 0x07D0, written D007.
  EXPECT_EQ(toHex(r.items[3].data), toHex(hex("31331600"
                                             "2E33010001"                  // included in the sum
                                             "2F330200D007"                // 20.00 %
                                             "303307008D849120323025")));  // НДС 20%
  // The ten-digit INN is filled with two zero bytes to the twelve that the longest INN needs, so
  // the registration number starts at the same offset for any INN length. Finish and preview carry
  // identical data under different commands.
  const std::string close = toHex(bytesOf("7701234567")) + "0000" + toHex(bytesOf("0000000001234567"));
  EXPECT_EQ(r.finish.command, 9);
  EXPECT_EQ(toHex(r.finish.data), close);
  EXPECT_EQ(r.preview.command, 32);
  EXPECT_EQ(toHex(r.preview.data), close);
}

TEST(Requests, WrongRegistrationsAreRefused) {
  SKIP_WITHOUT_CP866_CONVERSION();
  const auto with = [](void (*change)(Registration*)) {
    Registration r = kioskRegistration();
    change(&r);
    return registrationRequests(r).error;
  };
  EXPECT_EQ(with([](Registration* r) { r->inn = "770123456"; }), "the INN is 10 to 12 digits, not \"770123456\"");
  EXPECT_EQ(with([](Registration* r) { r->registrationNumber = "12345678901234567"; }),
            "the registration number is 10 to 16 digits, not \"12345678901234567\"");
  EXPECT_EQ(with([](Registration* r) { r->place = ""; }), "the place of settlement must not be empty");
  EXPECT_EQ(with([](Registration* r) { r->taxRates.clear(); }), "a registration needs at least one tax rate");
  // The copy has the same index 1 as the rate already there, and the index alone is what the
  // message names.
  EXPECT_EQ(with([](Registration* r) { r->taxRates.push_back(r->taxRates[0]); }), "tax rate 1 is given twice");
  EXPECT_EQ(with([](Registration* r) { r->taxRates[0].index = 6; }),
            "tax index 6 is unknown: the tax rates are 1 to 5");
  // 10000 hundredths is the first value past the highest accepted rate, 99.99.
  EXPECT_EQ(with([](Registration* r) { r->taxRates[0].rate = Decimal(100, 10000); }),
            "the tax rate 100.00 must be a percentage from 0.00 to 99.99");
  EXPECT_EQ(with([](Registration* r) { r->taxRates[0].name = std::string(30, 'N'); }),
            "the tax rate name \"" + std::string(30, 'N') + "\" is 30 characters long; at most 29 fit");
}

}  // namespace
