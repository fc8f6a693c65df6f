/*
 * Turns plain values into command codes and data bytes; nothing is sent and nothing is kept
 * between calls. Data starts either bare, through plain, or with five bytes of credentials,
 * through authenticated. Builders that check their input stop at the first fault and return its
 * message through refused, or the finished request through accepted. Texts are converted before
 * they are measured, and numbers are checked before they are narrowed to their field. Positions
 * and registration values travel as tagged items of kAddItem, while payments and registration
 * numbers go into the data of the finishing command.
 */
#include "client/requests.h"

#include "client/host_client.h"
#include "client/line_text.h"
#include "encoding/coding.h"

namespace {

Request plain(uint8_t code, Bytes data = {}) {
  Request r;
  r.command = code;
  r.data = std::move(data);
  return r;
}

// The body begins at offset 5. Cashier 20 with password 0x1E gives 14 1E 00 00 00, then the body.
// beginReceiptRequest and the password masking in client/password_places.cc count on these
// offsets.
Request authenticated(uint8_t code, const Credentials& who, const Bytes& body = {}) {
  Bytes data{who.cashier};
  putFixed32(&data, who.password);
  appendBytes(&data, body);
  return plain(code, std::move(data));
}

// The message must not be empty, because ok() looks at nothing else: an empty one would pass off a
// blank request with command 0 as good.
Built refused(std::string error) {
  Built b;
  b.error = std::move(error);
  return b;
}

Built accepted(Request request) {
  Built b;
  b.request = std::move(request);
  return b;
}

// An empty text passes, so callers test the length as well.
bool allDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The CP866 form of a UTF-8 field whose byte length must lie in
// [minBytes, maxBytes]; an error naming the field otherwise.
bool lineText(const std::string& what, const std::string& utf8, size_t minBytes, size_t maxBytes, std::string* cp866,
              std::string* error) {
  // Converted first, because the limits count CP866 bytes: "ИТОГО" takes ten bytes in UTF-8 but
  // five on the line.
  if (!utf8ToCp866(utf8, cp866)) {
    *error = what + " \"" + utf8 + "\" cannot be written in code page 866";
    return false;
  }
  // The wording fits because callers pass a minimum of 0 or 1; a larger minimum would need another
  // message.
  if (cp866->size() < minBytes) {
    *error = what + " must not be empty";
    return false;
  }
  if (cp866->size() > maxBytes) {
    *error = what + " \"" + utf8 + "\" is " + std::to_string(cp866->size()) + " characters long; at most " +
             std::to_string(maxBytes) + " fit";
    return false;
  }
  return true;
}

// Digits padded with zero bytes to the field's width.
Bytes digitField(const std::string& digits, size_t width) {
  Bytes field = bytesOf(digits);
  // Resizing would also cut a longer text, so the caller must have checked the length. A 10-digit
  // INN in a field of 12 ends in two zero bytes, not in '0' digits.
  field.resize(width, 0);
  return field;
}

bool moneyForm(const std::string& what, const Decimal& value, bool mayBeZero, std::string* error) {
  // Money is sent as its bare mantissa, so the scale has to be fixed: 12.50 must be 1250 over 100,
  // or the register would read another amount.
  if (value.scale() != 100) {
    *error = what + " " + value.toString() + " must be money with two decimals";
    return false;
  }
  if (value.mantissa() < 0 || (!mayBeZero && value.mantissa() == 0)) {
    *error = what + " " + value.toString() + (mayBeZero ? " must not be negative" : " must be above 0");
    return false;
  }
  return true;
}

// Takes eight bytes. The cast to unsigned needs a value that is not negative, so callers run
// moneyForm first.
Bytes amountBytes(const Decimal& money) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(money.mantissa()));
  return out;
}

}  // namespace

// Must agree with the builders that use authenticated. The password masking asks this function, so
// a command with credentials that is absent here would have its password printed in traces.
bool carriesCredentials(uint8_t code) {
  switch (code) {
    case command::kReadTableRecord:
    case command::kWriteTableRecord:
    case command::kSetClock:
    case command::kBeginFiscalization:
    case command::kBeginShiftOpen:
    case command::kBeginShiftClose:
    case command::kBeginReceipt:
    case command::kBeginArchiveClose:
    case command::kControlTape:
    case command::kSetSerialNumber:
    case command::kBeginCashIn:
    case command::kBeginCashOut:
    case command::kReport:
    case command::kDocumentCopy:
    case command::kReadPrinterSetting:
    case command::kWritePrinterSetting:
      return true;
    default:
      return false;
  }
}

Request shortStatusRequest() { return plain(command::kShortStatus); }
Request fullStatusRequest() { return plain(command::kFullStatus); }
Request modelDataRequest() { return plain(command::kModelData); }
Request deviceVersionRequest() { return plain(command::kDeviceVersion); }
Request firmwareVersionRequest() { return plain(command::kFirmwareVersion); }

Request registrationValueRequest(uint16_t storageTag) {
  Bytes data;
  putFixed16(&data, storageTag);
  return plain(command::kRegistrationValue, std::move(data));
}

std::vector<uint16_t> registrationTags() {
  std::vector<uint16_t> tags = {tag::kRegistrationNumber, tag::kInn,     tag::kUserName,
                                tag::kPlace,              tag::kAddress, tag::kRegistrationTime,
                                tag::kArchiveNumber};
  // All five tax entries are listed, whether or not a registration has filled them.
  for (uint16_t i = 0; i < 5; ++i) tags.push_back(static_cast<uint16_t>(tag::kFirstTaxEntry + i));
  return tags;
}

Built setSerialNumberRequest(const Credentials& who, const std::string& digits) {
  // The length test also refuses the empty text, which allDigits lets through.
  if (digits.size() != 10 || !allDigits(digits)) {
    return refused("a factory number is exactly 10 digits, not \"" + digits + "\"");
  }
  return accepted(authenticated(command::kSetSerialNumber, who, bytesOf(digits)));
}

Request shiftCountersRequest() { return plain(command::kShiftCounters); }
Request registrationCountersRequest() { return plain(command::kRegistrationCounters); }
Request grossTotalsRequest() { return plain(command::kGrossTotals); }
Request sectionTotalsRequest() { return plain(command::kSectionTotals); }

Built beginDocumentRequest(uint8_t beginCommand, const Credentials& who, const std::string& cashierName) {
  // The open data: nothing, or the name's length and the name.
  Bytes body;
  // An empty name adds no bytes at all, not a length of zero.
  if (!cashierName.empty()) {
    std::string name, error;
    if (!lineText("the cashier name", cashierName, 1, 255, &name, &error)) return refused(error);
    // The limit of 255 above lets the length fit this one byte.
    body.push_back(static_cast<uint8_t>(name.size()));
    appendBytes(&body, bytesOf(name));
  }
  return accepted(authenticated(beginCommand, who, body));
}

Request finishDocumentRequest(uint8_t finishCommand) { return plain(finishCommand); }
Request cancelDocumentRequest() { return plain(command::kCancelDocument); }
Request documentStateRequest() { return plain(command::kDocumentState); }
Request addItemRequest(const Tlv& item) { return plain(command::kAddItem, item.encode()); }

// Builds a plain document start and then slips the type in at offset 5. For cashier 20, password
// 0x1E, a sale and the name "AB" the data is 14 1E 00 00 00, 00, 02 41 42.
Built beginReceiptRequest(const Credentials& who, ReceiptType type, const std::string& cashierName) {
  Built b = beginDocumentRequest(command::kBeginReceipt, who, cashierName);
  // A refused document has empty data, and inserting at offset 5 would reach past its end.
  if (!b.ok()) return b;
  // The operation type comes before the open data, after the credentials.
  b.request.data.insert(b.request.data.begin() + 5, static_cast<uint8_t>(type));
  return b;
}

Built finishReceiptRequest(const Decimal& cash, const Decimal& card) {
  std::string error;
  // Zero is allowed for both amounts. The || stops at the first fault, so a bad cash amount is the
  // one reported when both are wrong. Cash comes first in the data too, eight bytes each.
  if (!moneyForm("the cash payment", cash, true, &error) || !moneyForm("the card payment", card, true, &error)) {
    return refused(error);
  }
  return accepted(plain(command::kFinishReceipt, concat({amountBytes(cash), amountBytes(card)})));
}

// Checks all fields before making any item, so a refusal never carries half a position. The items
// are then wrapped in one kPosition item and sent as a single kAddItem request.
Built positionRequest(const Position& p) {
  std::string name, unit, code, error;
  if (!lineText("the item name", p.name, 1, 127, &name, &error) ||
      !lineText("the measure unit", p.unit, 0, 15, &unit, &error) ||
      !lineText("the product code", p.productCode, 0, 127, &code, &error) ||
      !moneyForm("the price", p.price, true, &error)) {
    return refused(error);
  }
  // Unlike money, a quantity may have any number of decimals up to three, so no fixed scale is
  // asked for.
  if (!p.quantity.isSet() || p.quantity.precision() > 3 || p.quantity.mantissa() <= 0) {
    return refused("the quantity " + p.quantity.toString() + " must be above 0 with at most three decimals");
  }
  if (p.section < 1 || p.section > 20) return refused("section " + std::to_string(p.section) + " is not 1 to 20");
  if (p.taxIndex < 1 || p.taxIndex > 5) {
    return refused("tax index " + std::to_string(p.taxIndex) + " is unknown: the tax rates are 1 to 5");
  }
  // 0 passes because it means no discount record; it is not sent below.
  if (p.discount < 0 || p.discount > 20) {
    return refused("discount " + std::to_string(p.discount) + " is not a discount record 1 to 20");
  }
  if (!moneyForm("the discount amount", p.discountAmount, true, &error)) return refused(error);

  TlvList items;
  // Optional parts are left out when empty or zero, not sent as empty items; this holds for the
  // code, the unit and both discounts.
  if (!code.empty()) items.push_back(Tlv::text(tag::kProductCode, code));
  items.push_back(Tlv::text(tag::kItemName, name));
  if (!unit.empty()) items.push_back(Tlv::text(tag::kMeasureUnit, unit));
  // The range checks above keep this cast and the next from losing bits.
  items.push_back(Tlv::byte(tag::kSection, static_cast<uint8_t>(p.section)));
  items.push_back(Tlv::byte(tag::kVatCode, static_cast<uint8_t>(p.taxIndex)));
  // The price goes out as its mantissa alone, 12.50 as 1250, while the quantity is handed over as
  // a whole Decimal because its scale varies.
  items.push_back(Tlv::vln(tag::kPrice, static_cast<uint64_t>(p.price.mantissa())));
  items.push_back(Tlv::fvln(tag::kQuantity, p.quantity));
  if (p.discount != 0) items.push_back(Tlv::byte(tag::kDiscount, static_cast<uint8_t>(p.discount)));
  if (p.discountAmount.mantissa() != 0) {
    items.push_back(Tlv::vln(tag::kDiscountAmount, static_cast<uint64_t>(p.discountAmount.mantissa())));
  }
  return accepted(addItemRequest(Tlv::stlv(tag::kPosition, items)));
}

Built finishCashRequest(uint8_t finishCommand, const Decimal& amount) {
  std::string error;
  // Zero is refused here, although a receipt payment may be zero.
  if (!moneyForm("the amount", amount, false, &error)) return refused(error);
  return accepted(plain(finishCommand, amountBytes(amount)));
}

// On a fault it returns at once with what was built so far: a bad tax rate leaves the three text
// items in place and the finish and preview requests blank. Callers must look at ok() before using
// any of it.
RegistrationRequests registrationRequests(const Registration& r) {
  RegistrationRequests out;
  if (r.inn.size() < 10 || r.inn.size() > 12 || !allDigits(r.inn)) {
    out.error = "the INN is 10 to 12 digits, not \"" + r.inn + "\"";
    return out;
  }
  if (r.registrationNumber.size() < 10 || r.registrationNumber.size() > 16 || !allDigits(r.registrationNumber)) {
    out.error = "the registration number is 10 to 16 digits, not \"" + r.registrationNumber + "\"";
    return out;
  }
  // The text member is a reference into r, so the table copies no strings; r outlives it.
  const struct {
    const char* what;
    uint16_t storageTag;
    const std::string& text;
  } texts[] = {{"the user name", tag::kUserName, r.user},
               {"the place of settlement", tag::kPlace, r.place},
               {"the address of settlement", tag::kAddress, r.address}};
  for (const auto& t : texts) {
    std::string cp866;
    // The message is written straight into out.error, so returning out is enough to report the
    // fault.
    if (!lineText(t.what, t.text, 1, 255, &cp866, &out.error)) return out;
    out.items.push_back(addItemRequest(Tlv::text(t.storageTag, cp866)));
  }
  if (r.taxRates.empty()) {
    out.error = "a registration needs at least one tax rate";
    return out;
  }
  bool seen[5] = {};
  for (const TaxRateEntry& rate : r.taxRates) {
    // This test must come before seen is used, since index - 1 has to lie within its five places.
    // With repeats refused as well, at most five entries get through.
    if (rate.index < 1 || rate.index > 5) {
      out.error = "tax index " + std::to_string(rate.index) + " is unknown: the tax rates are 1 to 5";
      return out;
    }
    if (seen[rate.index - 1]) {
      out.error = "tax rate " + std::to_string(rate.index) + " is given twice";
      return out;
    }
    seen[rate.index - 1] = true;
    // Hundredths of a percent: 20.00 is mantissa 2000. The top value 9999 is 99.99 and fits the
    // 16-bit field used below.
    if (rate.rate.scale() != 100 || rate.rate.mantissa() < 0 || rate.rate.mantissa() > 9999) {
      out.error = "the tax rate " + rate.rate.toString() + " must be a percentage from 0.00 to 99.99";
      return out;
    }
    // An enum class variable can hold a number outside its named values after a cast, so the mode
    // is tested before it becomes a byte.
    if (rate.mode != TaxMode::kWhole && rate.mode != TaxMode::kIncluded && rate.mode != TaxMode::kAdded) {
      out.error = "unknown tax mode";
      return out;
    }
    // The registration's table keeps 29 characters of a name.
    std::string name;
    if (!lineText("the tax rate name", rate.name, 1, 29, &name, &out.error)) return out;
    const TlvList entry = {Tlv::byte(tag::kTaxMode, static_cast<uint8_t>(rate.mode)),
                           Tlv::uint16(tag::kTaxRate, static_cast<uint16_t>(rate.rate.mantissa())),
                           Tlv::text(tag::kTaxName, name)};
    // Index 1 gives tag 13105 and index 5 gives 13109, so the tag carries the index and the entry
    // does not repeat it.
    out.items.push_back(addItemRequest(Tlv::stlv(static_cast<uint16_t>(tag::kFirstTaxEntry + rate.index - 1), entry)));
  }
  // Always 28 bytes, 12 for the INN and 16 for the registration number. The preview gets the same
  // bytes as the finish, so both describe the same registration.
  const Bytes close = concat({digitField(r.inn, 12), digitField(r.registrationNumber, 16)});
  out.finish = plain(command::kFinishFiscalization, close);
  out.preview = plain(command::kFiscalizationPreview, close);
  return out;
}

// The type is the whole body. Period and shift reports also need a range, which the two builders
// below add.
Request reportRequest(const Credentials& who, ReportType type) {
  return authenticated(command::kReport, who, {static_cast<uint8_t>(type)});
}

Request periodReportRequest(const Credentials& who, uint32_t from, uint32_t to) {
  Bytes body{static_cast<uint8_t>(ReportType::kPeriod)};
  putFixed32(&body, from);
  putFixed32(&body, to);
  return authenticated(command::kReport, who, body);
}

// Shift numbers take two bytes each, so the body is 5 bytes long; the period report's four-byte
// bounds make 9.
Request shiftsReportRequest(const Credentials& who, uint16_t first, uint16_t last) {
  Bytes body{static_cast<uint8_t>(ReportType::kShifts)};
  putFixed16(&body, first);
  putFixed16(&body, last);
  return authenticated(command::kReport, who, body);
}

Request controlTapeRequest(const Credentials& who, uint32_t from) {
  Bytes body;
  // With 0 the data ends after the credentials, so 0 cannot be sent as a document number.
  if (from != 0) putFixed32(&body, from);
  return authenticated(command::kControlTape, who, body);
}

Request documentCopyRequest(const Credentials& who, uint32_t documentNumber) {
  Bytes body;
  putFixed32(&body, documentNumber);
  return authenticated(command::kDocumentCopy, who, body);
}

// Record 20 of the cashier table, asked for by cashier 20 with password 0x1E, is 14 1E 00 00 00 01
// 14.
Request readTableRecordRequest(const Credentials& who, Table table, uint8_t number) {
  return authenticated(command::kReadTableRecord, who, {static_cast<uint8_t>(table), number});
}

// The table byte lands at offset 5 and the record starts at 6, unchanged. The password masking
// relies on both offsets.
Request writeTableRecordRequest(const Credentials& who, Table table, const Bytes& record) {
  return authenticated(command::kWriteTableRecord, who, concat({{static_cast<uint8_t>(table)}, record}));
}

Request readClockRequest() { return plain(command::kReadClock); }

Request setClockRequest(const Credentials& who, uint32_t time) {
  Bytes body;
  putFixed32(&body, time);
  return authenticated(command::kSetClock, who, body);
}

// The paper width is printer setting 1.
Request readPaperWidthRequest(const Credentials& who) {
  return authenticated(command::kReadPrinterSetting, who, {1});
}

Request setPaperWidthRequest(const Credentials& who, uint8_t width) {
  return authenticated(command::kWritePrinterSetting, who, {1, width});
}

Built printTextRequest(const TextStyle& style, const std::string& text) {
  // The spacing and the font are plain ints, so negative values are refused too before they are
  // narrowed to a byte.
  if (style.lineSpacing < 0 || style.lineSpacing > 5) return refused("the line spacing is 0 to 5");
  if (style.font < 0 || style.font > 3) return refused("the font is 0 to 3");
  std::string cp866, error;
  // Four style bytes share the data with the text, hence the 4 taken off the limit. An empty text
  // is allowed.
  if (!lineText("the text", text, 0, kMaxRequestData - 4, &cp866, &error)) return refused(error);
  // One bit for each option: bold with cut gives 0x11. Bit 0x02 is not set by any option here.
  const uint8_t styleBits = static_cast<uint8_t>((style.bold ? 0x01 : 0) | (style.inverse ? 0x04 : 0) |
                                                 (style.doubleSize ? 0x08 : 0) | (style.cut ? 0x10 : 0));
  Bytes data{static_cast<uint8_t>(style.lineSpacing), static_cast<uint8_t>(style.alignment),
             static_cast<uint8_t>(style.font), styleBits};
  appendBytes(&data, bytesOf(cp866));
  return accepted(plain(command::kPrintText, std::move(data)));
}

Request printerStatusRequest() { return plain(command::kPrinterStatus); }
// The bytes pass through as given, with no conversion or length check; HostClient refuses data
// longer than kMaxRequestData when it comes to sending.
Request printRawRequest(const Bytes& printerBytes) { return plain(command::kPrintRaw, printerBytes); }
Request feedAndCutRequest() { return plain(command::kFeedAndCut); }
