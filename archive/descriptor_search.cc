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
  if (start) {
    // The first document not before t, by halving lo..hi + 1: several
    // documents may share t's second, and the last of them is not where a
    // range from t begins.
    uint64_t left = lo, right = uint64_t{hi} + 1;
    uint32_t atRight = 0;
    while (left < right) {
      const uint32_t mid = static_cast<uint32_t>(left + (right - left) / 2);
      if (!archive.readDescriptor(mid, &descriptor)) return result::kArchiveNotUsable;
      if (descriptor.dateTime() < t) {
        left = uint64_t{mid} + 1;
      } else {
        right = mid;
        atRight = descriptor.dateTime();
      }
    }
    if (left > hi) {
      *found = hi;
    } else if (atRight == t || left == lo) {
      *found = static_cast<uint32_t>(left);
    } else {
      *found = static_cast<uint32_t>(left - 1);
    }
    return result::kOk;
  }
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
