/*
 * Answers the configuration commands by peeling the request from the front: credentials, then for
 * table records a table byte, then the body proper. Each handler returns at the first check that
 * fails, so the order of the checks decides which status the host sees when several things are
 * wrong. Changes reach the tables, the clock or the printer settings only after every check has
 * passed.
 */
#include "core/config_worker.h"

#include "base/result_codes.h"
#include "encoding/coding.h"
#include "printing/print_attributes.h"
#include "storage/printer_settings.h"

namespace {

constexpr int kCashierTable = 1;
constexpr int kSectionTable = 2;
constexpr int kDiscountTable = 3;

// Table 0, which stands for no table taken, also falls to the sections and discounts bit. Reading
// with failed credentials therefore asks for that bit, whatever table byte was sent.
uint16_t tablePermission(int table) {
  return table == kCashierTable ? kPermissionCashiers : kPermissionSectionsAndDiscounts;
}

}  // namespace

CoreApiResult ConfigWorker::handle(const CoreTransaction& transaction) {
  switch (transaction.command) {
    case 1: return readRecord(transaction.data);
    case 2: return writeRecord(transaction.data);
    case 3: return readClock();
    case 4: return setClock(transaction.data);
    case 193: return readPrinterSetting(transaction.data);
    case 194: return writePrinterSetting(transaction.data);
    default: return CoreApiResult(result::kUnknownCommand);
  }
}

// On failed credentials the table stays 0 and its byte stays in the body. An empty body after good
// credentials gives kOk with table 0, so callers must handle that case themselves. A table byte
// outside 1 to 3 is still removed and reported in table, with kNotAvailable.
int ConfigWorker::credentialsAndTable(const Bytes& data, Cashier* cashier, Bytes* body, int* table) {
  *table = 0;
  int code = checkCashier(data, cashier, body);
  if (code == result::kOk && !body->empty()) {
    *table = (*body)[0];
    body->erase(body->begin());
    if (*table < kCashierTable || *table > kDiscountTable) code = result::kNotAvailable;
  }
  return code;
}

CoreApiResult ConfigWorker::readRecord(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  int table = 0;
  const int code = credentialsAndTable(data, &cashier, &body, &table);
  // The permission is looked at before the credential outcome.
  if (!(cashier.permissions & tablePermission(table))) return CoreApiResult(result::kNoPermission);
  if (code != result::kOk) return CoreApiResult(code);
  // Two requests end here: one with nothing after the credentials, and one with a table byte but
  // no record number, such as {2}.
  if (body.empty()) return CoreApiResult(result::kBadCredentials);

  const int number = body[0];
  Bytes record;
  if (table == kCashierTable) {
    Cashier found;
    if (!device_.tables.cashiers().readCashier(number, &found)) return CoreApiResult(result::kNotFound);
    record = cashierToBytes(found);
  } else if (table == kSectionTable) {
    Section found;
    if (!device_.tables.sections().getSection(number, &found)) return CoreApiResult(result::kNotFound);
    record = sectionToBytes(found);
  } else {
    Discount found;
    if (!device_.tables.discounts().getDiscount(number, &found)) return CoreApiResult(result::kNotFound);
    record = discountToBytes(found);
  }
  // The record carries the number asked for, also where the image of an
  // unnamed section holds 0 there.
  if (!record.empty()) record[0] = static_cast<uint8_t>(number);
  return CoreApiResult(result::kOk, std::move(record));
}

// Credentials are judged before the permission here, the reverse of readRecord.
CoreApiResult ConfigWorker::writeRecord(const Bytes& data) {
  Cashier requester;
  Bytes body;
  int table = 0;
  const int code = credentialsAndTable(data, &requester, &body, &table);
  // The body is captured by reference, so an answer carries it as it stands at that moment:
  // without the table byte once that was taken, and with it when the credentials failed.
  auto answer = [&body](int status) { return CoreApiResult(status, body); };
  if (code != result::kOk) return answer(code);
  if (!(requester.permissions & tablePermission(table))) return answer(result::kNoPermission);

  bool saved = false;
  if (table == kCashierTable) {
    Cashier record;
    if (!cashierFromBytes(body, &record)) return answer(result::kBadData);
    // The service cashier's record can be written by that cashier alone. An empty name or a zero
    // password keeps the requester's own, and the permissions are forced to the full set, so this
    // write cannot take away its own rights.
    if (record.number == kServiceCashierNumber) {
      if (requester.number != kServiceCashierNumber) return answer(result::kNoPermission);
      if (record.name.empty()) record.name = requester.name;
      if (record.password == 0) record.password = requester.password;
      record.permissions = kAllPermissions;
    }
    saved = device_.tables.cashiers().writeCashier(record);
  } else if (table == kSectionTable) {
    Section record;
    if (!sectionFromBytes(body, &record)) return answer(result::kBadData);
    saved = device_.tables.sections().writeSection(record);
  } else if (table == kDiscountTable) {
    Discount record;
    if (!discountFromBytes(body, &record)) return answer(result::kBadData);
    saved = device_.tables.discounts().writeDiscount(record);
  } else {
    // Reached with table 0, when nothing followed good credentials; other table numbers outside
    // the range were refused above.
    return answer(result::kBadData);
  }
  return answer(saved ? result::kOk : result::kNotSaved);
}

CoreApiResult ConfigWorker::readClock() {
  Bytes now;
  putFixed32(&now, static_cast<uint32_t>(device_.board.now()));
  return CoreApiResult(result::kOk, std::move(now));
}

CoreApiResult ConfigWorker::setClock(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  const int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if (!(cashier.permissions & kPermissionClockAndPrinter)) return CoreApiResult(result::kNoPermission);
  // The length must be checked first, as the decoding below reads four bytes.
  if (body.size() != 4) return CoreApiResult(result::kBadData);
  const time_t t = static_cast<time_t>(decodeFixed32(body.data()));
  if (!isClockValid(t)) return CoreApiResult(result::kTimeTooEarly);
  // Answering the time asked for when the clock kept its old one would let
  // the host date its documents wrongly.
  if (!device_.board.setClock(t)) return CoreApiResult(result::kNotSaved);
  return CoreApiResult(result::kOk, body);
}

// Passing the credential check is enough to read a setting; no permission bit is tested.
CoreApiResult ConfigWorker::readPrinterSetting(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  const int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if (body.empty()) return CoreApiResult(result::kBadData);
  Bytes value = loadPrinterSettings(device_.board).getSetting(body[0]);
  // An empty value is how a setting number that is not available shows itself.
  if (value.empty()) return CoreApiResult(result::kNotAvailable);
  return CoreApiResult(result::kOk, std::move(value));
}

CoreApiResult ConfigWorker::writePrinterSetting(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  const int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if (!(cashier.permissions & kPermissionClockAndPrinter)) return CoreApiResult(result::kNoPermission);
  // One byte for the setting number and at least one for its value.
  if (body.size() < 2) return CoreApiResult(result::kBadData);
  // The change is made on a local copy, so a refused value or a failed save leaves the width in
  // use as it was.
  PrinterSettings settings = loadPrinterSettings(device_.board);
  if (!settings.setSetting(body[0], Bytes(body.begin() + 1, body.end()))) {
    return CoreApiResult(result::kNotAvailable);
  }
  // A width that could not be saved is refused and not applied, so the
  // device never prints with a setting it will have forgotten after a restart.
  if (!savePrinterSettings(device_.board, settings)) return CoreApiResult(result::kNotSaved);
  setDefaultPaperWidth(settings.paperWidth);
  return CoreApiResult(result::kOk);
}
