/*
 * Turns the raw bytes of answers into structures and readable names. The decoders check the length
 * before they read fields at fixed offsets, and return false when it does not fit. The closing
 * answers share a 12-byte head that one helper reads, with their own fields after it. The naming
 * functions fall back to the number itself for a value they do not know.
 */
#include "client/answers.h"

#include <cstdio>

#include "client/line_text.h"
#include "client/requests.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"

namespace {

// A zero-filled text field: its bytes up to the first zero, in UTF-8.
std::string fieldText(const uint8_t* p, size_t width) {
  // The width bounds the search, so a field filled to its last byte needs no closing zero.
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return cp866ToUtf8(std::string(reinterpret_cast<const char*>(p), n));
}

std::string valueText(const Bytes& value) { return fieldText(value.data(), value.size()); }

// Reads 12 bytes without a check, so callers test the length first. The constant true lets
// decodeDocumentClose chain it behind its length test.
bool decodeDocumentPart(const uint8_t* p, DocumentClose* out) {
  out->documentNumber = decodeFixed32(p);
  out->fiscalSign = decodeFixed32(p + 4);
  out->time = decodeFixed32(p + 8);
  return true;
}

}  // namespace

// The 29 bytes are a flag (1), two 16-bit numbers (4), four 32-bit numbers (16) and a 64-bit
// amount (8). Any nonzero flag byte means open.
bool decodeShortStatus(const Bytes& data, ShortStatus* out) {
  if (data.size() != 29) return false;
  const uint8_t* p = data.data();
  out->shiftOpen = p[0] != 0;
  out->shiftNumber = decodeFixed16(p + 1);
  out->receipts = decodeFixed16(p + 3);
  out->shift.openingDocument = decodeFixed32(p + 5);
  out->shift.openedAt = decodeFixed32(p + 9);
  out->shift.lastDocument = decodeFixed32(p + 13);
  out->shift.closedAt = decodeFixed32(p + 17);
  out->shift.cash = decodeFixed64(p + 21);
  return true;
}

// Names come out in order of bit position, lowest first, whatever the order of the table. A bit
// without an entry appears as its mask, so bit 9 gives "0x0200"; if a bit is listed twice, the
// later entry wins.
std::vector<std::string> bitNames(uint16_t bits, const std::vector<BitName>& names) {
  std::vector<std::string> out;
  for (int i = 0; i < 16; ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if ((bits & bit) == 0) continue;
    std::string name;
    for (const BitName& n : names) {
      if (n.bit == bit) name = n.name;
    }
    if (name.empty()) {
      // The text takes six characters and a closing zero, which fits into the eight bytes.
      char text[8];
      std::snprintf(text, sizeof text, "0x%04X", bit);
      name = text;
    }
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> statusFlagNames(uint16_t flags) {
  return bitNames(flags, {{statusflag::kSdCardMounted, "sd card mounted"},
                          {statusflag::kRegistered, "registered"},
                          {statusflag::kForeignArchive, "foreign archive"},
                          {statusflag::kShiftOpen, "shift open"},
                          {statusflag::kArchiveReady, "archive ready"},
                          {statusflag::kArchiveClosed, "archive closed"},
                          {statusflag::kIdentityError, "identity error"},
                          {statusflag::kPrinterOffline, "printer offline"},
                          {statusflag::kPaperNearEnd, "paper near end"},
                          {statusflag::kPaperOut, "paper out"}});
}

// The factory number comes first and has no length of its own: it is whatever precedes the 21
// fixed bytes. An answer of 31 bytes thus carries a 10-byte number, and one of exactly 21 an empty
// one.
bool decodeFullStatus(const Bytes& data, FullStatus* out) {
  if (data.size() < 21) return false;
  const size_t n = data.size() - 21;
  out->factoryNumber = fieldText(data.data(), n);
  // From here on, offsets count from the end of the factory number.
  const uint8_t* p = data.data() + n;
  out->flags = decodeFixed16(p);
  out->registrations = p[2];
  out->registrationLimit = p[3];
  out->shiftNumber = decodeFixed16(p + 4);
  out->lastDocument = decodeFixed32(p + 6);
  out->lastDocumentTime = decodeFixed32(p + 10);
  out->receipts = decodeFixed16(p + 14);
  out->documentInProgress = p[16];
  out->freeSpace = decodeFixed32(p + 17);
  return true;
}

// The 44 bytes are a 16-bit code, a 10-byte number field and a 32-byte name field.
bool decodeModelData(const Bytes& data, ModelInfo* out) {
  if (data.size() != 44) return false;
  out->modelCode = decodeFixed16(data.data());
  out->factoryNumber = fieldText(data.data() + 2, 10);
  out->modelName = fieldText(data.data() + 12, 32);
  return true;
}

std::string versionText(const FirmwareVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

bool decodeFirmwareVersion(const Bytes& data, FirmwareVersion* out) {
  if (data.size() != 3) return false;
  out->major = data[0];
  out->minor = data[1];
  out->patch = data[2];
  return true;
}

// The 27 bytes are the version (3), the constant (8) and the device id (16). The nested decoder's
// result needs no check, as its slice is always 3 bytes long.
bool decodeDeviceVersion(const Bytes& data, DeviceVersion* out) {
  if (data.size() != 27) return false;
  decodeFirmwareVersion(Bytes(data.begin(), data.begin() + 3), &out->version);
  out->constant.assign(data.begin() + 3, data.begin() + 11);
  out->deviceId.assign(data.begin() + 11, data.end());
  return true;
}

bool decodeRegistrationValue(const Bytes& data, RegistrationValue* out) {
  *out = RegistrationValue();
  // An empty answer is valid and leaves the value at its defaults, with no tag read from the data.
  if (data.empty()) return true;
  Tlv item;
  if (!item.decode(data)) return false;
  out->tag = item.tag();
  // The tag selects the form of the value: these two are numbers, a range of five tags holds tax
  // entries, and everything else is taken as text.
  if (item.tag() == tag::kRegistrationTime || item.tag() == tag::kArchiveNumber) {
    bool ok = false;
    // A value that does not convert still sets the number and the kind, so the result may be used
    // only when true is returned.
    out->number = item.toUint32(&ok);
    out->kind = RegistrationValue::Kind::kNumber;
    return ok;
  }
  // The five tags run from kFirstTaxEntry to kFirstTaxEntry + 4; the value of each is a nested
  // list of items.
  if (item.tag() >= tag::kFirstTaxEntry && item.tag() < tag::kFirstTaxEntry + 5) {
    bool ok = false;
    const TlvList parts = item.toStlv(&ok);
    if (!ok) return false;
    // Parts may come in any order. An unknown part is skipped, a missing one keeps its default,
    // and a repeated one overwrites the earlier.
    for (const Tlv& part : parts) {
      bool partOk = true;
      if (part.tag() == tag::kTaxMode) {
        out->taxEntry.mode = part.toByte(&partOk);
      } else if (part.tag() == tag::kTaxRate) {
        out->taxEntry.rate = part.toUint16(&partOk);
      } else if (part.tag() == tag::kTaxName) {
        out->taxEntry.name = valueText(part.value());
      }
      // One bad part rejects the whole answer, though parts read before it are already stored.
      if (!partOk) return false;
    }
    out->kind = RegistrationValue::Kind::kTaxEntry;
    return true;
  }
  // Unknown tags end up here too and are not an error.
  out->text = valueText(item.value());
  out->kind = RegistrationValue::Kind::kText;
  return true;
}

bool decodeDocumentClose(const Bytes& data, DocumentClose* out) {
  // The length test must stand first: it keeps the helper from reading past a short answer.
  return data.size() == 12 && decodeDocumentPart(data.data(), out);
}

// The 12-byte head is followed by a 16-bit shift number, 14 bytes in all.
bool decodeShiftDocumentClose(const Bytes& data, ShiftDocumentClose* out) {
  if (data.size() != 14) return false;
  decodeDocumentPart(data.data(), &out->document);
  out->shiftNumber = decodeFixed16(data.data() + 12);
  return true;
}

bool decodeCashDocumentClose(const Bytes& data, CashDocumentClose* out) {
  if (data.size() != 22) return false;
  decodeDocumentPart(data.data(), &out->document);
  out->shiftNumber = decodeFixed16(data.data() + 12);
  // The 64 bits are read as unsigned and converted, so an amount below zero keeps its sign.
  out->cashInDrawer = static_cast<int64_t>(decodeFixed64(data.data() + 14));
  return true;
}

// After the 12-byte head come two 16-bit numbers and two signed 64-bit amounts: 12 + 4 + 16 = 32.
bool decodeReceiptClose(const Bytes& data, ReceiptClose* out) {
  if (data.size() != 32) return false;
  decodeDocumentPart(data.data(), &out->document);
  out->shiftNumber = decodeFixed16(data.data() + 12);
  out->receiptNumber = decodeFixed16(data.data() + 14);
  out->total = static_cast<int64_t>(decodeFixed64(data.data() + 16));
  out->change = static_cast<int64_t>(decodeFixed64(data.data() + 24));
  return true;
}

// The length alone tells the two forms apart: one byte is just the kind, 14 bytes add the
// receipt's fields. The kind is not compared with isReceipt, and any other length fails with the
// output reset.
bool decodeDocumentState(const Bytes& data, DocumentState* out) {
  *out = DocumentState();
  if (data.size() == 1) {
    out->kind = data[0];
    return true;
  }
  if (data.size() != 14) return false;
  out->kind = data[0];
  out->isReceipt = true;
  out->operationType = data[1];
  out->receiptNumber = decodeFixed16(data.data() + 2);
  out->positions = decodeFixed16(data.data() + 4);
  out->total = static_cast<int64_t>(decodeFixed64(data.data() + 6));
  return true;
}

std::string documentKindName(uint8_t kind) {
  static const char* const kNames[] = {"none",          "fiscalization", "shift close",    "receipt",
                                       "archive close", "cash deposit",  "cash withdrawal", "shift opening"};
  // The number is the index into the table, so the order of the names matters; 9 gives "kind 9".
  return kind < 8 ? kNames[kind] : "kind " + std::to_string(kind);
}

std::string receiptTypeName(uint8_t type) {
  static const char* const kNames[] = {"sale", "purchase", "sale return", "purchase return"};
  // Types count from 0, so 0 is "sale" and 4 already gives "type 4".
  return type < 4 ? kNames[type] : "type " + std::to_string(type);
}

bool decodeMissingTag(const Bytes& data, uint16_t* out) {
  if (data.size() != 2) return false;
  *out = decodeFixed16(data.data());
  return true;
}

// A known tag gives its name with the number in brackets, an unknown one such as 500 gives "tag
// 500". Only the first tax entry's tag is listed, so the four after it appear as plain numbers.
std::string storageTagText(uint16_t storageTag) {
  static const struct {
    uint16_t tag;
    const char* name;
  } kNames[] = {{tag::kCashierName, "cashier name"},
                {tag::kInn, "INN"},
                {tag::kRegistrationNumber, "registration number"},
                {tag::kUserName, "user name"},
                {tag::kPlace, "place of settlement"},
                {tag::kAddress, "address of settlement"},
                {tag::kFirstTaxEntry, "tax rate"},
                {tag::kCashPayment, "cash payment"},
                {tag::kCardPayment, "card payment"},
                {tag::kPosition, "position"}};
  for (const auto& n : kNames) {
    if (n.tag == storageTag) return std::string(n.name) + " (" + std::to_string(storageTag) + ")";
  }
  return "tag " + std::to_string(storageTag);
}

// The time stays a plain 32-bit number; nothing is converted to a calendar date here.
bool decodeClock(const Bytes& data, uint32_t* out) {
  if (data.size() != 4) return false;
  *out = decodeFixed32(data.data());
  return true;
}

bool decodePaperWidth(const Bytes& data, uint8_t* out) {
  if (data.size() != 1) return false;
  *out = data[0];
  return true;
}

// The answer has the same form as the clock's, a single 32-bit number, so the same decoder reads
// it.
bool decodeLastListedDocument(const Bytes& data, uint32_t* out) { return decodeClock(data, out); }
