// The device's live status: StatusStruct (flags, shift and document numbers,
// free space, registration count) and CycleStatus (the current or last shift
// and the cash in the drawer).
//
// Their byte images are sent to the host as they stand (commands 16 and 48),
// so the layouts below are a wire format. All numbers little-endian, packed:
//
// StatusStruct, 21 bytes:
//   0  2 flags              6  4 lastDocNumber   16 1 openDocKind
//   2  1 registrationCount 10  4 lastDocTime     17 4 freeSpace (32 KB units)
//   3  1 registrationLimit 14  2 receiptCount
//   4  2 shiftNumber
// CycleStatus, 24 bytes:
//   0 4 openDocNumber   4 4 openTime   8 4 shiftLastDocNumber
//  12 4 closeTime      16 8 cash
//
// Threads: one Status object exists per process. The main thread writes it;
// the host thread reads it for the status commands. Every accessor takes the
// status lock for its own duration; a sequence of calls is not atomic. The
// checks read all they need under one hold of the lock.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/mutex.h"
#include "base/bytes.h"

namespace FrStatus {

enum Flag : uint16_t {
  sdCardMounted = 0x0001,
  registered = 0x0002,
  foreignArchive = 0x0004,
  shiftOpen = 0x0008,
  archiveReady = 0x0010,
  archiveClosed = 0x0020,
  identityError = 0x0040,
  printerOffline = 0x1000,
  paperNearEnd = 0x2000,
  paperOut = 0x4000,
};

constexpr uint8_t kRegistrationLimit = 50;
constexpr uint16_t kReceiptLimit = 3000;
constexpr uint32_t kShiftMaxSeconds = 86400;

struct StatusStruct {
  static constexpr size_t kSize = 21;
  uint16_t flags = 0;
  uint8_t registrationCount = 0;
  uint8_t registrationLimit = 0;
  uint16_t shiftNumber = 0;
  uint32_t lastDocNumber = 0;
  uint32_t lastDocTime = 0;
  uint16_t receiptCount = 0;
  uint8_t openDocKind = 0;
  uint32_t freeSpace = 0;

  Bytes image() const;
};

struct CycleStatus {
  static constexpr size_t kSize = 24;
  uint32_t openDocNumber = 0;
  uint32_t openTime = 0;
  uint32_t shiftLastDocNumber = 0;
  uint32_t closeTime = 0;
  uint64_t cash = 0;

  Bytes image() const;
};

// The checks answer the result codes of base/result_codes.h (0 = allowed).

// The first failing step of the common device check; `full` adds the printer.
int commonCheck(const StatusStruct& status, bool full);

class Status {
 public:
  Status() { resetStatus(); }

  // Zero both records; registrationLimit = 50.
  void resetStatus();

  uint16_t flags();
  void setFlags(uint16_t value);
  void setFlag(uint16_t bits, bool on);
  bool testFlags(uint16_t bits);

  uint8_t registrationCount();
  void setRegistrationCount(uint8_t value);
  uint8_t registrationLimit();
  void setRegistrationLimit(uint8_t value);
  uint16_t shiftNumber();
  void setShiftNumber(uint16_t value);
  uint32_t lastDocNumber();
  void setLastDocNumber(uint32_t value);
  uint32_t lastDocTime();
  void setLastDocTime(uint32_t value);
  uint16_t receiptCount();
  void setReceiptCount(uint16_t value);
  uint8_t openDocKind();
  void setOpenDocKind(uint8_t value);
  uint32_t freeSpace();
  void setFreeSpace(uint32_t value);

  uint32_t openDocNumber();
  void setOpenDocNumber(uint32_t value);
  uint32_t openTime();
  void setOpenTime(uint32_t value);
  uint32_t shiftLastDocNumber();
  void setShiftLastDocNumber(uint32_t value);
  uint32_t closeTime();
  void setCloseTime(uint32_t value);
  uint64_t cash();
  void setCash(uint64_t value);

  StatusStruct statusStruct();
  CycleStatus cycleStatus();

  // The operation checks; `now` is the current calendar time.
  int commonCheck(bool full);
  int checkFiscalization();
  int checkOpenShift();
  int checkArchiveClose();
  int checkCashIn(time_t now);
  int checkCashOut();
  int checkReceipt(time_t now);
  int checkCloseShift();
  int checkShiftOpenOnly();

  // The status payloads of commands 16 and 48. `serialNumber` is the factory
  // number text of valid model data; empty when the model data is missing or
  // not valid, which makes the payload empty too.
  Bytes shortStatus(bool modelDataValid);
  Bytes fullStatus(bool modelDataValid, const std::string& serialNumber);

 private:
  bool shiftTooOld(time_t now) REQUIRES(mutex_);

  Mutex mutex_;
  StatusStruct status_ GUARDED_BY(mutex_);
  CycleStatus cycle_ GUARDED_BY(mutex_);
};

}  // namespace FrStatus
