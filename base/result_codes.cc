/*
 * Turns a status code into its short name or its sentence of meaning by a walk through one
 * constant table. Both lookups go through find(), which compares the codes and does not use them
 * as indexes, so numbers without a code, such as 14 and 49, just have no row. Nothing here is
 * written at run time, so any thread may ask, and the texts returned are literals that stay valid
 * as long as the program runs.
 */
#include "base/result_codes.h"

namespace result {
namespace {

// The name must differ from every other row's and must not be "unknown", which is what name()
// gives for a code without a row. The meaning must not be empty, for the same reason.
struct Entry {
  int code;
  const char* name;
  const char* meaning;
};

// A new constant in the header needs a row here too, or it is reported as "unknown". A row's place
// is not its code: kNoSdCard is 15 but stands at index 12. The order matters only if a code were
// listed twice, when the first row would win.
constexpr Entry kEntries[] = {
    {kOk, "ok", "success"},
    {kDocumentNotCreated, "document not created", "the document of the requested kind could not be created"},
    {kNotSealed, "not sealed", "the finished document could not be sealed for storage"},
    {kArchiveNotUsable, "archive not usable", "no archive, or its block could not be read"},
    {kNoFreeSpace, "no free space", "not enough free space on the SD card"},
    {kDocumentTooLarge, "document too large", "the document would not fit into its storage limit"},
    {kLinkNoResult, "link: no result", "no serial port, or the command produced no result"},
    {kLinkCrc, "link: CRC mismatch", "the frame check word does not match"},
    {kUnknownCommand, "unknown command", "unknown command code"},
    {kLinkLength, "link: bad length", "frame length or read error; answer data too long"},
    {kLinkNoFrameStart, "link: no frame start", "no frame start could be read"},
    {kNoModelData, "no model data", "identity data missing or not valid; status not available"},
    {kNoSdCard, "no SD card", "no SD card"},
    {kNoPermission, "no permission", "the cashier lacks the permission"},
    {kNotFound, "not found", "record not found, or no answer sent yet in this session"},
    {kWrongPassword, "wrong password", "wrong cashier password"},
    {kBadCredentials, "bad credentials", "request too short for the credentials, cashier number outside 1 to 20, or an empty body"},
    {kNotAvailable, "not available", "unknown table or setting, or value not accepted"},
    {kNotSaved, "not saved", "a table record could not be saved"},
    {kBadData, "bad data", "wrong data length or format"},
    {kTimeTooEarly, "time too early", "date and time earlier than the last document or the build"},
    {kSerialNumberSet, "serial number set", "factory serial number already set"},
    {kIdentityFailure, "identity failure", "identity memory error, or no device identifier"},
    {kShiftIsOpen, "shift open", "the shift is open"},
    {kShiftIsClosed, "shift closed", "the shift is closed"},
    {kDocumentInProgress, "document in progress", "another document is in progress"},
    {kNoDocumentInProgress, "no document in progress", "no document is in progress"},
    {kWrongDocumentKind, "wrong document kind", "document kind not valid for the command"},
    {kArchiveClosed, "archive closed", "the archive is closed"},
    {kForeignArchive, "foreign archive", "the archive belongs to another device"},
    {kRegistrationLimit, "registration limit", "registration limit reached"},
    {kTagNotAccepted, "tag not accepted", "tag not accepted by this document"},
    {kValueOutOfRange, "value out of range", "a value is out of its allowed length or range"},
    {kRegCheckFailed, "registration check failed", "the registration data's check word could not be made"},
    {kRequiredDataMissing, "required data missing", "required data missing; the answer names the missing tag"},
    {kNoRegData, "no registration data", "registration data missing or not valid"},
    {kMalformedPayload, "malformed payload", "a length promises more bytes than follow"},
    {kBadAmount, "bad amount", "amount not valid, or not enough cash in the drawer"},
    {kAmountTooLarge, "amount too large", "amount above the allowed maximum"},
    {kBadOperation, "bad operation", "operation data missing or operation type not valid"},
    {kSectionNotFound, "section not found", "section not found"},
    {kDiscountNotFound, "discount not found", "discount not found"},
    {kBadTaxRate, "bad tax rate", "tax rate code out of range, or its entry not valid"},
    {kBadPosition, "bad position", "receipt position not valid"},
    {kSumsDisagree, "sums disagree", "receipt sums do not agree"},
    {kSumsExceedLimits, "sums exceed limits", "receipt sums exceed their limits"},
    {kReceiptLimit, "receipt limit", "receipt limit of the shift reached"},
    {kShiftTooOld, "shift too old", "the shift is older than 24 hours"},
    {kCashInDrawer, "cash in drawer", "the shift cannot be closed while the drawer holds cash"},
    {kPrinterNotAnswering, "printer not answering", "the printer does not answer"},
    {kPaperOut, "paper out", "the printer is out of paper"},
    {kEmptyResult, "empty result", "empty result"},
};

// Returns null for a code without a row, so both callers test the pointer before they use it. A
// miss, such as 14 or -1, costs one pass over all 52 rows.
const Entry* find(int code) {
  for (const Entry& entry : kEntries) {
    // The loop variable has to stay a reference: this is the address of the row in the table, and
    // that of a copy would dangle after the return.
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

// Never null, so a caller may build a std::string from it without a test, as the unit test does.
const char* name(int code) {
  const Entry* entry = find(code);
  return entry ? entry->name : "unknown";
}

const char* meaning(int code) {
  const Entry* entry = find(code);
  return entry ? entry->meaning : "";
}

}  // namespace result
