/*
 * Converts cashier records to and from a fixed-size byte image and keeps them in a file with a map
 * cache in front of it. loadCashiers comes first, since it makes the file that the other calls
 * need. verifyCashier answers from the cache and fills it on a miss, readCashier goes straight to
 * the file, and writeCashier changes the file first and the cache only after that succeeds.
 */
#include "storage/cashier_table.h"

#include <vector>

#include "encoding/coding.h"
#include "storage/fixed_text.h"

namespace {

// "ЦТО" in code page 866.
const char kServiceCashierName[] = "\x96\x92\x8E";

constexpr size_t kNumberOffset = 0;
constexpr size_t kPermissionsOffset = 1;
constexpr size_t kPasswordOffset = 3;
constexpr size_t kNameOffset = 7;

}  // namespace

bool Cashier::isValid() const {
  return isTableNumber(number) && password != 0 && permissions != 0 && !name.empty();
}

bool Cashier::operator==(const Cashier& other) const {
  return number == other.number && permissions == other.permissions && password == other.password &&
         name == other.name;
}

Bytes cashierToBytes(const Cashier& cashier) {
  Bytes image(kCashierRecordSize, 0);
  image[kNumberOffset] = cashier.number;
  encodeFixed16(&image[kPermissionsOffset], cashier.permissions);
  encodeFixed32(&image[kPasswordOffset], cashier.password);
  putFieldText(&image[kNameOffset], kCashierNameSize, cashier.name);
  return image;
}

bool cashierFromBytes(const Bytes& image, Cashier* cashier) {
  if (image.size() != kCashierRecordSize) return false;
  cashier->number = image[kNumberOffset];
  cashier->permissions = decodeFixed16(&image[kPermissionsOffset]);
  cashier->password = decodeFixed32(&image[kPasswordOffset]);
  // The terminator byte is not part of the name, whatever it holds.
  cashier->name = fieldText(&image[kNameOffset], kCashierNameSize);
  return isTableNumber(cashier->number);
}

CashierTable::CashierTable(board::Board& board, uint32_t servicePassword)
    : file_(board, board.nvPath("CASHIERS"), kCashierRecordSize),
      servicePassword_(servicePassword) {}

bool CashierTable::loadCashiers() {
  MutexLock lock(mutex_);
  // A reload drops every cached record, so the next verifyCashier of each number takes what the
  // file holds by then.
  cache_.clear();
  if (file_.exists()) return true;
  std::vector<Bytes> records;
  for (int number = 1; number < kServiceCashierNumber; ++number) {
    Cashier empty;
    empty.number = static_cast<uint8_t>(number);
    records.push_back(cashierToBytes(empty));
  }
  Cashier service;
  service.number = kServiceCashierNumber;
  service.permissions = kAllPermissions;
  service.password = servicePassword_;
  service.name = kServiceCashierName;
  records.push_back(cashierToBytes(service));
  return file_.create(records);
}

bool CashierTable::readCashier(int number, Cashier* out) {
  MutexLock lock(mutex_);
  return readLocked(number, out);
}

// Needs mutex_ held, so that verifyCashier can read the file under the lock it already has.
bool CashierTable::readLocked(int number, Cashier* out) {
  Bytes image;
  if (!file_.readRecord(number, &image)) return false;
  // The result is ignored on purpose: a damaged number byte makes it false, but the other fields
  // are filled by then and the place decides the number.
  cashierFromBytes(image, out);
  out->number = static_cast<uint8_t>(number);
  return true;
}

bool CashierTable::verifyCashier(int number, uint32_t password, Cashier* out) {
  MutexLock lock(mutex_);
  Cashier record;
  auto cached = cache_.find(number);
  if (cached != cache_.end()) {
    record = cached->second;
  } else {
    if (!readLocked(number, &record)) return false;
    // Cached before the password is compared, so a wrong password also spares the next call a file
    // read.
    cache_[number] = record;
  }
  *out = record;
  return password == record.password && record.isValid();
}

bool CashierTable::writeCashier(const Cashier& cashier) {
  MutexLock lock(mutex_);
  const Bytes image = cashierToBytes(cashier);
  if (!file_.writeRecord(cashier.number, image)) return false;
  // Decoding the image just written, instead of copying the argument, makes the cache match the
  // file: a 260-byte name is cached as 255 bytes.
  Cashier stored;
  cashierFromBytes(image, &stored);
  cache_[cashier.number] = stored;
  return true;
}
