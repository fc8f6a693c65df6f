// Request builders: the command code and data of every host command, made
// from plain values. Texts are given in UTF-8 and sent in CP866.
//
// Builders whose input can be wrong return a Built: the request, or a
// message that says what is wrong (then nothing should be sent). They refuse
// what the register would refuse for its form alone (a text too long for
// its field, a tax index outside 1 to 5, an amount with three decimals), so
// that a person learns it before anything reaches the line; what depends on
// the register's state is left to the register.
//
// Authenticated commands begin their data with the credentials:
//   cashier number (1) | password (4, little-endian) | body
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"

// The host commands by code.
namespace command {
constexpr uint8_t kReadTableRecord = 1;
constexpr uint8_t kWriteTableRecord = 2;
constexpr uint8_t kReadClock = 3;
constexpr uint8_t kSetClock = 4;
constexpr uint8_t kCancelDocument = 6;
constexpr uint8_t kAddItem = 7;
constexpr uint8_t kBeginFiscalization = 8;
constexpr uint8_t kFinishFiscalization = 9;
constexpr uint8_t kShortStatus = 16;
constexpr uint8_t kBeginShiftOpen = 17;
constexpr uint8_t kFinishShiftOpen = 18;
constexpr uint8_t kBeginShiftClose = 19;
constexpr uint8_t kFinishShiftClose = 20;
constexpr uint8_t kBeginReceipt = 21;
constexpr uint8_t kFinishReceipt = 22;
constexpr uint8_t kBeginArchiveClose = 24;
constexpr uint8_t kFinishArchiveClose = 25;
constexpr uint8_t kFiscalizationPreview = 32;
constexpr uint8_t kFullStatus = 48;
constexpr uint8_t kModelData = 49;
constexpr uint8_t kDeviceVersion = 50;
constexpr uint8_t kFirmwareVersion = 51;
constexpr uint8_t kShiftCounters = 54;
constexpr uint8_t kRegistrationCounters = 55;
constexpr uint8_t kGrossTotals = 56;
constexpr uint8_t kSectionTotals = 57;
constexpr uint8_t kControlTape = 58;
constexpr uint8_t kSetSerialNumber = 63;
constexpr uint8_t kRegistrationValue = 68;
constexpr uint8_t kBeginCashIn = 162;
constexpr uint8_t kFinishCashIn = 163;
constexpr uint8_t kBeginCashOut = 164;
constexpr uint8_t kFinishCashOut = 165;
constexpr uint8_t kDocumentState = 176;
constexpr uint8_t kReport = 177;
constexpr uint8_t kDocumentCopy = 178;
constexpr uint8_t kPrinterStatus = 192;
constexpr uint8_t kReadPrinterSetting = 193;
constexpr uint8_t kWritePrinterSetting = 194;
constexpr uint8_t kPrintText = 195;
constexpr uint8_t kPrintRaw = 196;
constexpr uint8_t kFeedAndCut = 197;
}  // namespace command

// Whether the command's data begins with the credentials (and so carries a
// password in its bytes 1 to 4).
bool carriesCredentials(uint8_t command);

// The storage tags of the items the host sends with command 7, and of the
// registration values of command 68.
namespace tag {
constexpr uint16_t kAddress = 11009;
constexpr uint16_t kRegistrationTime = 11012;
constexpr uint16_t kInn = 11018;
constexpr uint16_t kCashierName = 11021;
constexpr uint16_t kQuantity = 11023;
constexpr uint16_t kCashPayment = 11031;  // named by a refusal with status 37
constexpr uint16_t kItemName = 11030;
constexpr uint16_t kRegistrationNumber = 11037;
constexpr uint16_t kArchiveNumber = 11041;
constexpr uint16_t kUserName = 11048;
constexpr uint16_t kPosition = 11059;
constexpr uint16_t kPrice = 11079;
constexpr uint16_t kCardPayment = 11081;  // named by a refusal with status 37
constexpr uint16_t kProductCode = 11163;
constexpr uint16_t kPlace = 11187;
constexpr uint16_t kVatCode = 11199;
constexpr uint16_t kSection = 11301;
constexpr uint16_t kDiscount = 11303;
constexpr uint16_t kDiscountAmount = 11304;
constexpr uint16_t kMeasureUnit = 12108;
constexpr uint16_t kTaxMode = 13102;
constexpr uint16_t kTaxRate = 13103;
constexpr uint16_t kTaxName = 13104;
constexpr uint16_t kFirstTaxEntry = 13105;  // 13105 + index 0 to 4
}  // namespace tag

struct Request {
  uint8_t command = 0;
  Bytes data;
};

struct Built {
  Request request;
  std::string error;  // empty when the request may be sent
  bool ok() const { return error.empty(); }
};

struct Credentials {
  uint8_t cashier = 0;
  uint32_t password = 0;
};

// ---- Status and identity (no credentials) ----
Request shortStatusRequest();
Request fullStatusRequest();
Request modelDataRequest();
Request deviceVersionRequest();
Request firmwareVersionRequest();
// One registration value by its storage tag (11037, 11018, 11048, 11187,
// 11009, 11012, 11041, 13105 to 13109).
Request registrationValueRequest(uint16_t storageTag);
// The storage tags the registration answers, in their order.
std::vector<uint16_t> registrationTags();
// Exactly 10 digits.
Built setSerialNumberRequest(const Credentials& who, const std::string& digits);

// ---- Counter records ----
Request shiftCountersRequest();
Request registrationCountersRequest();
Request grossTotalsRequest();
Request sectionTotalsRequest();

// ---- Documents ----
// A document begins with its credentials; the optional cashier name (UTF-8,
// at most 255 CP866 bytes) replaces the cashier table's name on it.
Built beginDocumentRequest(uint8_t beginCommand, const Credentials& who, const std::string& cashierName = "");
Request finishDocumentRequest(uint8_t finishCommand);
Request cancelDocumentRequest();
Request documentStateRequest();
Request addItemRequest(const Tlv& item);

enum class ReceiptType : uint8_t { kSale = 0, kPurchase = 1, kSaleReturn = 2, kPurchaseReturn = 3 };
Built beginReceiptRequest(const Credentials& who, ReceiptType type, const std::string& cashierName = "");
// Cash and electronic (card) payment; both 0 pays the total in cash.
Built finishReceiptRequest(const Decimal& cash, const Decimal& card);

// One receipt position as a person gives it.
struct Position {
  std::string name;         // UTF-8; not empty, under 128 CP866 bytes
  Decimal price;            // money, at most two decimals, not negative
  Decimal quantity{1, 1};   // above 0, at most three decimals
  std::string unit;         // under 16 CP866 bytes
  std::string productCode;  // under 128 CP866 bytes
  int section = 1;          // 1 to 20
  int taxIndex = 1;         // the registration's tax rate 1 to 5
  int discount = 0;         // a discount table record 1 to 20; 0 none
  Decimal discountAmount;   // money taken off the position; 0 none
};
// Command 7 with the position item (11059).
Built positionRequest(const Position& position);

// The cash amount of a deposit (163) or withdrawal (165): above 0.
Built finishCashRequest(uint8_t finishCommand, const Decimal& amount);

enum class TaxMode : uint8_t { kWhole = 0, kIncluded = 1, kAdded = 2 };
struct TaxRateEntry {
  int index = 1;       // 1 to 5
  TaxMode mode = TaxMode::kIncluded;
  Decimal rate;        // percent, at most two decimals, at most 99.99
  std::string name;    // UTF-8; 1 to 29 CP866 bytes
};
struct Registration {
  std::string inn;                  // 10 to 12 digits
  std::string registrationNumber;   // 10 to 16 digits
  std::string user, place, address; // UTF-8; 1 to 255 CP866 bytes each
  std::vector<TaxRateEntry> taxRates;  // at least one, indexes distinct
};
// The items that command 7 gives a fiscalization (user, place, address, the
// tax rates), then its close data as command 9 (or 32, the preview) takes
// it. A Built whose error is set when any part is wrong.
struct RegistrationRequests {
  std::vector<Request> items;
  Request finish;
  Request preview;
  std::string error;
  bool ok() const { return error.empty(); }
};
RegistrationRequests registrationRequests(const Registration& registration);

// ---- Reports ----
enum class ReportType : uint8_t {
  kX = 1,
  kSinceRegistration = 2,
  kGross = 3,
  kDepartments = 4,
  kPeriod = 5,
  kShifts = 6,
};
// Types 1 to 4.
Request reportRequest(const Credentials& who, ReportType type);
Request periodReportRequest(const Credentials& who, uint32_t from, uint32_t to);
Request shiftsReportRequest(const Credentials& who, uint16_t first, uint16_t last);
// The control tape of the shift, from document `from` on when it is not 0.
Request controlTapeRequest(const Credentials& who, uint32_t from = 0);
Request documentCopyRequest(const Credentials& who, uint32_t documentNumber);

// ---- Configuration ----
enum class Table : uint8_t { kCashiers = 1, kSections = 2, kDiscounts = 3 };
Request readTableRecordRequest(const Credentials& who, Table table, uint8_t number);
// `record` in its table's byte form (client/table_records.h makes it).
Request writeTableRecordRequest(const Credentials& who, Table table, const Bytes& record);
Request readClockRequest();
Request setClockRequest(const Credentials& who, uint32_t time);
Request readPaperWidthRequest(const Credentials& who);
Request setPaperWidthRequest(const Credentials& who, uint8_t width);

// ---- Printer ----
enum class Alignment : uint8_t { kLeft = 0, kCenter = 1, kRight = 2 };
struct TextStyle {
  int lineSpacing = 0;  // 0 to 5
  Alignment alignment = Alignment::kLeft;
  int font = 0;         // 0 to 3
  bool bold = false;
  bool inverse = false;
  bool doubleSize = false;
  bool cut = false;
};
// The text in UTF-8; it must fit a frame in CP866.
Built printTextRequest(const TextStyle& style, const std::string& text);
Request printerStatusRequest();
Request printRawRequest(const Bytes& printerBytes);
Request feedAndCutRequest();
