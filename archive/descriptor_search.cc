#include "archive/descriptor_search.h"

#include "base/result_codes.h"
#include "documents/document_kind.h"

namespace {

bool isShiftClose(const DocDescriptor& descriptor, uint16_t shift) {
  return descriptor.shiftNumber() == shift && descriptor.docKind() == kindByte(DocumentKind::CycleClose);
}

// Kinds that are only ever made while a shift is open: a shift's close
// comes after every one of them.
bool isMadeInOpenShift(uint8_t kind) {
  return kind == kindByte(DocumentKind::CycleOpen) || kind == kindByte(DocumentKind::Receipt) ||
         kind == kindByte(DocumentKind::CashIn) || kind == kindByte(DocumentKind::CashOut);
}

}  // namespace

int findByTime(ArchiveStorage& archive, uint32_t lo, uint32_t hi, uint32_t t, bool start, uint32_t* found) {
  if (hi < lo) return result::kNotFound;
  DocDescriptor descriptor;
  while (hi - lo >= 2) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (!archive.readDescriptor(mid, &descriptor)) return result::kArchiveNotUsable;
    if (t < descriptor.dateTime()) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (lo == hi) {
    *found = lo;
  } else if (start) {
    if (!archive.readDescriptor(hi, &descriptor)) return result::kArchiveNotUsable;
    *found = t < descriptor.dateTime() ? lo : hi;
  } else {
    if (!archive.readDescriptor(lo, &descriptor)) return result::kArchiveNotUsable;
    *found = descriptor.dateTime() < t ? hi : lo;
  }
  return result::kOk;
}

int findShiftClose(ArchiveStorage& archive, uint32_t lo, uint32_t hi, uint16_t shift, uint32_t* found) {
  if (hi < lo) return result::kNotFound;
  DocDescriptor descriptor;
  // The last document whose shift number is at most `shift`: the shift's
  // close is at or before it, followed at most by the documents a closed
  // shift may still get. A close met on the way ends the search early.
  uint32_t left = lo, right = hi;
  uint32_t end = lo;
  DocDescriptor atEnd;
  bool any = false;
  while (left <= right) {
    const uint32_t mid = left + (right - left) / 2;
    if (!archive.readDescriptor(mid, &descriptor)) return result::kArchiveNotUsable;
    if (isShiftClose(descriptor, shift)) {
      *found = mid;
      return result::kOk;
    }
    if (descriptor.shiftNumber() > shift) {
      if (mid == left) break;
      right = mid - 1;
    } else {
      end = mid;
      atEnd = descriptor;
      any = true;
      left = mid + 1;
    }
  }
  *found = end;
  if (!any || atEnd.shiftNumber() != shift || isMadeInOpenShift(atEnd.docKind())) return result::kOk;

  // Back over the documents that follow the close in the same shift; one
  // made while the shift was open means the shift has no close here.
  for (uint32_t n = end; n > lo;) {
    --n;
    if (!archive.readDescriptor(n, &descriptor)) return result::kArchiveNotUsable;
    if (isShiftClose(descriptor, shift)) {
      *found = n;
      return result::kOk;
    }
    if (descriptor.shiftNumber() != shift || isMadeInOpenShift(descriptor.docKind())) break;
  }
  return result::kOk;
}
