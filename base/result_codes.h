// The result codes: the status byte of every answer, 0 for success. This
// is their one definition; the link, the status checks, the workers and the
// host client all use these names.
#pragma once

namespace result {

constexpr int kOk = 0;
constexpr int kDocumentNotCreated = 3;
constexpr int kNotSealed = 4;
constexpr int kArchiveNotUsable = 5;
constexpr int kNoFreeSpace = 6;
constexpr int kDocumentTooLarge = 7;
constexpr int kLinkNoResult = 8;
constexpr int kLinkCrc = 9;
constexpr int kUnknownCommand = 10;
constexpr int kLinkLength = 11;
constexpr int kLinkNoFrameStart = 12;
constexpr int kNoModelData = 13;
constexpr int kNoSdCard = 15;
constexpr int kNoPermission = 16;
constexpr int kNotFound = 17;
constexpr int kWrongPassword = 18;
constexpr int kBadCredentials = 19;
constexpr int kNotAvailable = 20;
constexpr int kNotSaved = 21;
constexpr int kBadData = 22;
constexpr int kTimeTooEarly = 23;
constexpr int kSerialNumberSet = 24;
constexpr int kIdentityFailure = 25;
constexpr int kShiftIsOpen = 26;
constexpr int kShiftIsClosed = 27;
constexpr int kDocumentInProgress = 28;
constexpr int kNoDocumentInProgress = 29;
constexpr int kWrongDocumentKind = 30;
constexpr int kArchiveClosed = 31;
constexpr int kForeignArchive = 32;
constexpr int kRegistrationLimit = 33;
constexpr int kTagNotAccepted = 34;
constexpr int kValueOutOfRange = 35;
constexpr int kRegCheckFailed = 36;
constexpr int kRequiredDataMissing = 37;
constexpr int kNoRegData = 38;
constexpr int kMalformedPayload = 39;
constexpr int kBadAmount = 40;
constexpr int kAmountTooLarge = 41;
constexpr int kBadOperation = 42;
constexpr int kSectionNotFound = 43;
constexpr int kDiscountNotFound = 44;
constexpr int kBadTaxRate = 45;
constexpr int kBadPosition = 46;
constexpr int kSumsDisagree = 47;
constexpr int kSumsExceedLimits = 48;
constexpr int kReceiptLimit = 50;
constexpr int kShiftTooOld = 51;
constexpr int kCashInDrawer = 52;
constexpr int kPrinterNotAnswering = 53;
constexpr int kPaperOut = 54;
constexpr int kEmptyResult = 255;

// The short name of a code ("paper out") and one sentence of what it means;
// "unknown" and an empty meaning for a code the system does not use.
const char* name(int code);
const char* meaning(int code);

}  // namespace result
