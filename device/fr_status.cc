/*
 * Keeps the live status and the shift record behind one mutex, turns them into host payloads and
 * decides whether an operation may start. Each operation check tests its own conditions first and
 * then falls through to the full common check, so the first failing test determines the result
 * code. The checks change nothing; whoever performs the operation updates the fields through the
 * setters.
 */
#include "device/fr_status.h"

#include "base/result_codes.h"
#include "encoding/coding.h"

namespace FrStatus {

// Writes field by field instead of copying the struct, which keeps compiler padding and host byte
// order out of the image. The order of the lines is the wire layout: 2+1+1+2+4+4+2+1+4 = 21 bytes.
Bytes StatusStruct::image() const {
  Bytes out;
  out.reserve(kSize);
  putFixed16(&out, flags);
  out.push_back(registrationCount);
  out.push_back(registrationLimit);
  putFixed16(&out, shiftNumber);
  putFixed32(&out, lastDocNumber);
  putFixed32(&out, lastDocTime);
  putFixed16(&out, receiptCount);
  out.push_back(openDocKind);
  putFixed32(&out, freeSpace);
  return out;
}

Bytes CycleStatus::image() const {
  Bytes out;
  out.reserve(kSize);
  putFixed32(&out, openDocNumber);
  putFixed32(&out, openTime);
  putFixed32(&out, shiftLastDocNumber);
  putFixed32(&out, closeTime);
  putFixed64(&out, cash);
  return out;
}

// The order sets the priority when several flags apply: a foreign archive is reported even with no
// card mounted. Flags 0x4011 (card, archive ready, paper out) pass the short check but give
// kPaperOut with full set. paperNearEnd blocks nothing.
int commonCheck(const StatusStruct& status, bool full) {
  const uint16_t f = status.flags;
  if (f & foreignArchive) return result::kForeignArchive;
  if (!(f & sdCardMounted)) return result::kNoSdCard;
  if (!(f & archiveReady)) return result::kArchiveNotUsable;
  if (f & archiveClosed) return result::kArchiveClosed;
  if (f & identityError) return result::kIdentityFailure;
  if (!full) return result::kOk;
  if (f & printerOffline) return result::kPrinterNotAnswering;
  if (f & paperOut) return result::kPaperOut;
  return result::kOk;
}

void Status::resetStatus() {
  MutexLock lock(mutex_);
  status_ = StatusStruct();
  cycle_ = CycleStatus();
  // Must follow the assignment above, which sets the limit to 0. With all flags cleared, the
  // common check answers kNoSdCard until sdCardMounted is set.
  status_.registrationLimit = kRegistrationLimit;
}

// Defines a locked getter and setter for one field. The getter's name is also the member name
// inside the record, so the two must stay identical.
#define FR_STATUS_FIELD(record, type, getter, setter) \
  type Status::getter() {                            \
    MutexLock lock(mutex_);                          \
    return record.getter;                            \
  }                                                  \
  void Status::setter(type value) {                  \
    MutexLock lock(mutex_);                          \
    record.getter = value;                           \
  }

FR_STATUS_FIELD(status_, uint16_t, flags, setFlags)
FR_STATUS_FIELD(status_, uint8_t, registrationCount, setRegistrationCount)
FR_STATUS_FIELD(status_, uint8_t, registrationLimit, setRegistrationLimit)
FR_STATUS_FIELD(status_, uint16_t, shiftNumber, setShiftNumber)
FR_STATUS_FIELD(status_, uint32_t, lastDocNumber, setLastDocNumber)
FR_STATUS_FIELD(status_, uint32_t, lastDocTime, setLastDocTime)
FR_STATUS_FIELD(status_, uint16_t, receiptCount, setReceiptCount)
FR_STATUS_FIELD(status_, uint8_t, openDocKind, setOpenDocKind)
FR_STATUS_FIELD(status_, uint32_t, freeSpace, setFreeSpace)
FR_STATUS_FIELD(cycle_, uint32_t, openDocNumber, setOpenDocNumber)
FR_STATUS_FIELD(cycle_, uint32_t, openTime, setOpenTime)
FR_STATUS_FIELD(cycle_, uint32_t, shiftLastDocNumber, setShiftLastDocNumber)
FR_STATUS_FIELD(cycle_, uint32_t, closeTime, setCloseTime)
FR_STATUS_FIELD(cycle_, uint64_t, cash, setCash)

#undef FR_STATUS_FIELD

void Status::setFlag(uint16_t bits, bool on) {
  // One hold covers both the read and the write, so a concurrent flag change is not lost, as it
  // could be with flags() followed by setFlags().
  MutexLock lock(mutex_);
  status_.flags = on ? static_cast<uint16_t>(status_.flags | bits) : static_cast<uint16_t>(status_.flags & ~bits);
}

bool Status::testFlags(uint16_t bits) {
  MutexLock lock(mutex_);
  // True if at least one of the given bits is set, not only when all are.
  return (status_.flags & bits) != 0;
}

StatusStruct Status::statusStruct() {
  // Copies the whole record under one hold, so its fields belong together; separate getter calls
  // could straddle an update.
  MutexLock lock(mutex_);
  return status_;
}

CycleStatus Status::cycleStatus() {
  MutexLock lock(mutex_);
  return cycle_;
}

bool Status::shiftTooOld(time_t now) {
  // Unsigned on purpose: a clock set back before the opening counts as too old.
  return static_cast<uint32_t>(static_cast<uint32_t>(now) - cycle_.openTime) > kShiftMaxSeconds;
}

int Status::commonCheck(bool full) {
  MutexLock lock(mutex_);
  // The qualified name selects the free function; the unqualified one would find this member,
  // which takes the lock itself.
  return FrStatus::commonCheck(status_, full);
}

int Status::checkFiscalization() {
  MutexLock lock(mutex_);
  if (status_.flags & shiftOpen) return result::kShiftIsOpen;
  // A count of 49 still allows one more registration and 50 refuses it. The constant is compared,
  // not the registrationLimit field.
  if (status_.registrationCount >= kRegistrationLimit) return result::kRegistrationLimit;
  if (status_.freeSpace < 10) return result::kNoFreeSpace;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkOpenShift() {
  MutexLock lock(mutex_);
  if (status_.flags & shiftOpen) return result::kShiftIsOpen;
  if (status_.freeSpace < 10) return result::kNoFreeSpace;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkArchiveClose() {
  MutexLock lock(mutex_);
  // Free space is not tested here, so a nearly full archive does not prevent closing it.
  if (status_.flags & shiftOpen) return result::kShiftIsOpen;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkCashIn(time_t now) {
  MutexLock lock(mutex_);
  if (!(status_.flags & shiftOpen)) return result::kShiftIsClosed;
  // Below 10 units of 32 KB, that is 320 KB, the operation is refused; exactly 10 passes.
  if (status_.freeSpace < 10) return result::kNoFreeSpace;
  if (shiftTooOld(now)) return result::kShiftTooOld;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkCashOut() {
  MutexLock lock(mutex_);
  if (!(status_.flags & shiftOpen)) return result::kShiftIsClosed;
  // Needs only 5 units and ignores the shift's age, so cash can still be taken out of a shift that
  // no longer accepts cash in or receipts.
  if (status_.freeSpace < 5) return result::kNoFreeSpace;
  if (cycle_.cash == 0) return result::kBadAmount;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkReceipt(time_t now) {
  MutexLock lock(mutex_);
  if (!(status_.flags & shiftOpen)) return result::kShiftIsClosed;
  if (status_.freeSpace < 10) return result::kNoFreeSpace;
  if (shiftTooOld(now)) return result::kShiftTooOld;
  // The count is of receipts already made, so 2999 lets the 3000th through and 3000 stops the
  // next.
  if (status_.receiptCount >= kReceiptLimit) return result::kReceiptLimit;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkCloseShift() {
  MutexLock lock(mutex_);
  if (!(status_.flags & shiftOpen)) return result::kShiftIsClosed;
  // The drawer must be emptied first, which checkCashOut permits even in an over-age shift.
  // Neither age nor free space blocks the closing itself.
  if (cycle_.cash != 0) return result::kCashInDrawer;
  return FrStatus::commonCheck(status_, true);
}

int Status::checkShiftOpenOnly() {
  MutexLock lock(mutex_);
  if (!(status_.flags & shiftOpen)) return result::kShiftIsClosed;
  return FrStatus::commonCheck(status_, true);
}

Bytes Status::shortStatus(bool modelDataValid) {
  MutexLock lock(mutex_);
  if (!modelDataValid) return {};
  Bytes out;
  // The open flag is sent as a byte of 0 or 1. With both numbers and the 24-byte cycle image the
  // payload is 1+2+2+24 = 29 bytes.
  out.push_back((status_.flags & shiftOpen) ? 1 : 0);
  putFixed16(&out, status_.shiftNumber);
  putFixed16(&out, status_.receiptCount);
  return concat({out, cycle_.image()});
}

Bytes Status::fullStatus(bool modelDataValid, const std::string& serialNumber) {
  MutexLock lock(mutex_);
  // Restores the limit before the image is built, so the host sees 50 whatever
  // setRegistrationLimit stored. This happens even when the payload stays empty.
  status_.registrationLimit = kRegistrationLimit;
  if (!modelDataValid) return {};
  return concat({bytesOf(serialNumber), status_.image()});
}

}  // namespace FrStatus
