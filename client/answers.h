// Decoders of the register's answers into plain structs. Each takes the
// answer's data (status 0) and returns false, leaving *out unspecified, when
// the data is not the answer's layout. Texts come out in UTF-8. All numbers
// on the wire are little-endian.
//
// Layouts (offset, size):
//   short status (16), 29 bytes: shift open (1), shift number (2), receipts
//     in the shift (2), then the shift status, 24 bytes: opening document
//     (4), opened at (4), last document of the shift (4), closed at (4, 0
//     while open), cash in the drawer (8, kopecks)
//   full status (48): the factory number text, then 21 bytes: flags (2),
//     registrations (1), registration limit (1), shift number (2), last
//     document (4), its time (4), receipts in the shift (2), kind of the
//     document in progress (1, 0 none), free space (4, units of 32 KB)
//   model data (49), 44 bytes: model code (2), factory number (10, zero
//     filled), model name (32, zero filled)
//   device version (50), 27 bytes: version (3), 8 constant bytes, device
//     identifier (16)
//   firmware version (51), 3 bytes: major, minor, patch
//   registration value (68): one item: a text, a 4-byte number (11012,
//     11041) or a tax entry (13105 to 13109: 13102 mode, 13103 rate in
//     hundredths of a percent, 13104 name); empty data when none is held
//   close answers (finishing a document): document number (4), fiscal sign
//     (4), time (4); shift documents add the shift number (2); cash
//     documents the shift number (2) and the cash in the drawer (8);
//     receipts the shift number (2), the receipt number (2), the total (8)
//     and the change (8)
//   document state (176): the kind (1); a receipt adds its operation type
//     (1), number (2), count of positions (2) and total (8)
//   missing data (status 37): the storage tag that is missing (2)
//   clock (3): Unix time (4); paper width (193): one byte
//   control tape stopped part way (58, a failure status): the number of
//     the last document listed (4)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

struct ShiftStatus {
  uint32_t openingDocument = 0;
  uint32_t openedAt = 0;
  uint32_t lastDocument = 0;
  uint32_t closedAt = 0;
  uint64_t cash = 0;
};

struct ShortStatus {
  bool shiftOpen = false;
  uint16_t shiftNumber = 0;
  uint16_t receipts = 0;
  ShiftStatus shift;
};
bool decodeShortStatus(const Bytes& data, ShortStatus* out);

// The status flag bits.
namespace statusflag {
constexpr uint16_t kSdCardMounted = 0x0001;
constexpr uint16_t kRegistered = 0x0002;
constexpr uint16_t kForeignArchive = 0x0004;
constexpr uint16_t kShiftOpen = 0x0008;
constexpr uint16_t kArchiveReady = 0x0010;
constexpr uint16_t kArchiveClosed = 0x0020;
constexpr uint16_t kIdentityError = 0x0040;
constexpr uint16_t kPrinterOffline = 0x1000;
constexpr uint16_t kPaperNearEnd = 0x2000;
constexpr uint16_t kPaperOut = 0x4000;
}  // namespace statusflag
// The names of the set flags, lowest bit first ("sd card mounted", ...);
// an unknown bit is named by its value ("0x0100").
std::vector<std::string> statusFlagNames(uint16_t flags);

// The names of the set bits of a word, lowest first, from a table of
// names; a bit the table does not name is written as its value ("0x0100").
struct BitName {
  uint16_t bit;
  const char* name;
};
std::vector<std::string> bitNames(uint16_t bits, const std::vector<BitName>& names);

struct FullStatus {
  std::string factoryNumber;
  uint16_t flags = 0;
  uint8_t registrations = 0;
  uint8_t registrationLimit = 0;
  uint16_t shiftNumber = 0;
  uint32_t lastDocument = 0;
  uint32_t lastDocumentTime = 0;
  uint16_t receipts = 0;
  uint8_t documentInProgress = 0;
  uint32_t freeSpace = 0;  // units of 32 KB
};
bool decodeFullStatus(const Bytes& data, FullStatus* out);

struct ModelInfo {
  uint16_t modelCode = 0;
  std::string factoryNumber;
  std::string modelName;
};
bool decodeModelData(const Bytes& data, ModelInfo* out);

struct FirmwareVersion {
  uint8_t major = 0, minor = 0, patch = 0;
};
// "0.0.5".
std::string versionText(const FirmwareVersion& v);
bool decodeFirmwareVersion(const Bytes& data, FirmwareVersion* out);

struct DeviceVersion {
  FirmwareVersion version;
  Bytes constant;  // 8 bytes
  Bytes deviceId;  // 16 bytes
};
bool decodeDeviceVersion(const Bytes& data, DeviceVersion* out);

struct TaxEntry {
  uint8_t mode = 0;   // 0 the whole sum, 1 included, 2 added, 3 not in use
  uint16_t rate = 0;  // hundredths of a percent
  std::string name;
};
struct RegistrationValue {
  enum class Kind { kNone, kText, kNumber, kTaxEntry } kind = Kind::kNone;
  uint16_t tag = 0;
  std::string text;
  uint32_t number = 0;
  TaxEntry taxEntry;
};
// Empty data (no such value) gives kind kNone.
bool decodeRegistrationValue(const Bytes& data, RegistrationValue* out);

struct DocumentClose {
  uint32_t documentNumber = 0;
  uint32_t fiscalSign = 0;
  uint32_t time = 0;
};
struct ShiftDocumentClose {
  DocumentClose document;
  uint16_t shiftNumber = 0;
};
struct CashDocumentClose {
  DocumentClose document;
  uint16_t shiftNumber = 0;
  int64_t cashInDrawer = 0;
};
struct ReceiptClose {
  DocumentClose document;
  uint16_t shiftNumber = 0;
  uint16_t receiptNumber = 0;
  int64_t total = 0;
  int64_t change = 0;
};
// Fiscalization and archive close: 12 bytes.
bool decodeDocumentClose(const Bytes& data, DocumentClose* out);
// Shift opening and closing: 14 bytes.
bool decodeShiftDocumentClose(const Bytes& data, ShiftDocumentClose* out);
// Cash deposit and withdrawal: 22 bytes.
bool decodeCashDocumentClose(const Bytes& data, CashDocumentClose* out);
// Receipts: 32 bytes.
bool decodeReceiptClose(const Bytes& data, ReceiptClose* out);

struct DocumentState {
  uint8_t kind = 0;  // 1 fiscalization ... 7 shift opening
  bool isReceipt = false;
  uint8_t operationType = 0;
  uint16_t receiptNumber = 0;
  uint16_t positions = 0;
  int64_t total = 0;
};
bool decodeDocumentState(const Bytes& data, DocumentState* out);
// "fiscalization", "shift close", "receipt", "archive close", "cash
// deposit", "cash withdrawal", "shift opening"; "none" for 0.
std::string documentKindName(uint8_t kind);
// "sale", "purchase", "sale return", "purchase return"; the number else.
std::string receiptTypeName(uint8_t type);

// The storage tag named by a refusal with status 37.
bool decodeMissingTag(const Bytes& data, uint16_t* out);
// What a missing tag is to a person ("cashier name (11021)").
std::string storageTagText(uint16_t tag);

bool decodeClock(const Bytes& data, uint32_t* out);
bool decodePaperWidth(const Bytes& data, uint8_t* out);
bool decodeLastListedDocument(const Bytes& data, uint32_t* out);
