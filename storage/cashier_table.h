// The cashier table ("CASHIERS" in the non-volatile directory) and its record.
//
// Record image (263 bytes; record n at offset 263 * (n - 1), 5260 bytes in
// all): byte 0 the number 1 to 20; bytes 1-2 the permission bits (LE);
// bytes 3-6 the password (LE, unsigned); bytes 7-261 the name, code page 866,
// zero-filled; byte 262 a terminator, always written and read as 0.
//
// Cashier 20 is the service cashier. A new table holds only it: full
// permissions, the name "ЦТО" and the service password the table was built
// with (kDefaultServicePassword unless the process overrides it).
//
// Threads: a CashierTable serializes every operation, file access included,
// on its own mutex, so any thread may call it. The board must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "board/board.h"
#include "base/mutex.h"
#include "base/bytes.h"
#include "storage/table_file.h"

#ifndef FR_SERVICE_PASSWORD
#error "FR_SERVICE_PASSWORD (the default password of service cashier 20) is a build setting"
#endif

// The password a new cashier table gives the service cashier; a setting of
// the build. It is never printed or logged.
static_assert(FR_SERVICE_PASSWORD > 0 && FR_SERVICE_PASSWORD <= 0xFFFFFFFFLL,
              "the service password is a 32-bit number other than 0");
constexpr uint32_t kDefaultServicePassword = FR_SERVICE_PASSWORD;

constexpr int kServiceCashierNumber = 20;
constexpr uint16_t kAllPermissions = 0x03FF;
constexpr size_t kCashierRecordSize = 263;
constexpr size_t kCashierNameSize = 255;

struct Cashier {
  uint8_t number = 0;
  uint16_t permissions = 0;
  uint32_t password = 0;
  std::string name;  // at most 255 bytes reach the table

  // In use: number 1 to 20, password and permissions not 0, a name.
  bool isValid() const;
  bool operator==(const Cashier& other) const;
};

// The 263-byte image; a longer name keeps its first 255 bytes.
Bytes cashierToBytes(const Cashier& cashier);

// Parses exactly 263 bytes into *cashier (left alone for any other size).
// True when the size is right and the number is 1 to 20.
bool cashierFromBytes(const Bytes& image, Cashier* cashier);

class CashierTable {
 public:
  // servicePassword (not 0) is what loadCashiers gives cashier 20 when it
  // makes a new table.
  CashierTable(board::Board& board, uint32_t servicePassword);

  CashierTable(const CashierTable&) = delete;
  CashierTable& operator=(const CashierTable&) = delete;

  // Start-up: empties the cache and, when the file does not exist, creates it
  // with records 1 to 19 empty (each carrying its number) and the service
  // cashier as record 20. An existing file is not read; cashiers are read on
  // demand. False only when a new file could not be made whole.
  bool loadCashiers() EXCLUDES(mutex_);

  // Reads record `number` from the file, bypassing the cache. True when the
  // number is 1 to 20 and the whole record was read; *out then holds it with
  // its number set to `number`, in use or not.
  bool readCashier(int number, Cashier* out) EXCLUDES(mutex_);

  // The credential check. Takes the record from the cache, or reads it and
  // caches it; *out receives the record whenever one was found, also when the
  // password does not match, and is left alone otherwise. True only when the
  // password equals the record's and the record is in use.
  bool verifyCashier(int number, uint32_t password, Cashier* out) EXCLUDES(mutex_);

  // Writes the record at the place of its number and flushes. On success the
  // cache holds the record as the file now does (name cut to 255 bytes). A
  // failed write leaves the cache as it was.
  bool writeCashier(const Cashier& cashier) EXCLUDES(mutex_);

 private:
  TableFile file_;
  const uint32_t servicePassword_;
  Mutex mutex_;
  std::map<int, Cashier> cache_ GUARDED_BY(mutex_);

  bool readLocked(int number, Cashier* out) REQUIRES(mutex_);
};
