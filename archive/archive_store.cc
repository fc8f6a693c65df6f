// ArchiveStorage::storeDocument: numbering and sealing a document and
// gathering every in-place write its store makes; archive_redo.cc commits
// them.
#include "device/device.h"
#include "base/result_codes.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "storage/identity_eeprom.h"

namespace af = archive_format;

namespace {

bool isKind(const BaseWorkDocument& document, DocumentKind kind) { return document.docKind() == kind; }

void put(RedoRecord* redo, uint64_t offset, Bytes bytes) { redo->images.push_back({offset, std::move(bytes)}); }

ShiftCounters marked(ShiftCounters record) {
  record.applyMarkers();
  return record;
}

GrossTotals marked(GrossTotals record) {
  record.applyMarkers();
  return record;
}

uint64_t countersOffset(CounterRecord which) {
  return which == CounterRecord::kShift ? af::kShiftCountersOffset : af::kRegistrationCountersOffset;
}

}  // namespace

int ArchiveStorage::storeDocument(BaseWorkDocument* document) {
  // Whatever the status flags say by now, a file that failed the start-up
  // check belongs to another device or registration and is never written.
  if (!verified_) return result::kArchiveNotUsable;
  if (!document || !isDocumentKind(kindByte(document->docKind())) || !document->isStorable()) {
    return result::kDocumentNotCreated;
  }
  DocDescriptor last;
  if (!open() || !settleEarlierStore() || !lastDescriptor(&last)) return result::kArchiveNotUsable;

  // Placement after the last document recorded in the last document slot.
  uint32_t number = 1;
  uint64_t offset = af::kDataOffset;
  if (!last.isUnused()) {
    number = last.docNumber() + 1;
    offset = last.fileOffset() + last.length();
  }
  // Refused before anything is written: a document without a table slot,
  // and a last slot that points into the header (a damaged file), where the
  // record would overwrite the archive's own structure.
  if (af::documentSlot(number) == 0 || offset < af::kDataOffset) return result::kArchiveNotUsable;
  if (!placementChecksOut(last, number, offset)) return result::kArchiveNotUsable;

  uint32_t regDocNumber = number;
  if (!isKind(*document, DocumentKind::Fiscalization)) {
    DocDescriptor fiscalization;
    if (!lastFiscalizationDescriptor(&fiscalization)) return result::kArchiveNotUsable;
    regDocNumber = fiscalization.docNumber();
  } else if (readRegistrationCount() >= af::kRegistrationTableEntries) {
    // The registration table is full; its next entry would fall on the
    // section totals.
    return result::kArchiveNotUsable;
  }

  const int attached = attachCounters(document, number);
  if (attached != result::kOk) return attached;

  DocDescriptor descriptor;
  Bytes form;
  SealFailure failure = SealFailure::kNone;
  if (!seal(*document, &descriptor, &form, number, regDocNumber, device_.identity.getDeviceId(), offset,
            &failure)) {
    return failure == SealFailure::kTooLarge ? result::kDocumentTooLarge : result::kNotSealed;
  }

  Bytes record;
  const int made = storedRecord(document, form, &descriptor, &record);
  if (made != result::kOk) return made;

  RedoRecord redo;
  redo.sequence = number;
  redo.recordOffset = offset;
  redo.recordLength = static_cast<uint32_t>(record.size());
  // A receipt's descriptor already holds the check word of its whole record.
  redo.recordCrc = isKind(*document, DocumentKind::Receipt) ? descriptor.recordCheck() : crc32(record);
  put(&redo, af::documentSlot(number), descriptor.image());
  if (!gatherKindUpdates(document, descriptor, &redo)) return result::kArchiveNotUsable;
  put(&redo, af::kLastDocumentSlot, descriptor.image());

  const int committed = commitStore(redo, record);
  if (committed != result::kOk) return committed;
  if (isKind(*document, DocumentKind::Fiscalization)) {
    // The registration is in force from here on, even when the identity
    // memory does not take it: the archive holds it, and the next start
    // writes it there again.
    IdentityEeprom(board_).writeRegData(document->regData());
    device_.identity.setRegData(document->regData());
  }
  return result::kOk;
}

bool ArchiveStorage::placementChecksOut(const DocDescriptor& last, uint32_t number, uint64_t offset) {
  // In a sound archive the last slot is a copy of its document's table
  // slot, the slot after it is empty and the last record ends within the
  // file. A damaged last slot would number the document over another one's
  // slot (or, zeroed, over document 1's record); a damaged table slot would
  // lose the last document's only good descriptor when the last slot moves
  // on; a last record past the end of the file would put the new one beyond
  // a gap. Storing into such a file destroys what is left of it.
  if (!last.isUnused()) {
    DocDescriptor own;
    if (last.headerCrc() != last.computeHeaderCrc() || !readDescriptor(last.docNumber(), &own) || own != last) {
      return false;
    }
  }
  DocDescriptor next;
  uint64_t size = 0;
  return readDescriptor(number, &next) && next == DocDescriptor() && file_->size(&size) && offset <= size;
}

int ArchiveStorage::attachCounters(BaseWorkDocument* document, uint32_t number) {
  ShiftCounters counters;
  switch (document->docKind()) {
    case DocumentKind::CycleClose:
      if (!readCounters(CounterRecord::kShift, &counters)) return result::kArchiveNotUsable;
      document->attachShiftCounters(counters);
      break;
    case DocumentKind::ArchiveClose: {
      GrossTotals gross;
      if (!readGrossTotals(&gross) || !readCounters(CounterRecord::kSinceRegistration, &counters)) {
        return result::kArchiveNotUsable;
      }
      document->attachGrossTotals(gross);
      document->attachRegistrationCounters(counters);
      break;
    }
    case DocumentKind::Fiscalization:
      // The archive's first document has no registration before it.
      if (number < 2) break;
      if (!readCounters(CounterRecord::kSinceRegistration, &counters)) return result::kArchiveNotUsable;
      document->attachRegistrationCounters(counters);
      break;
    default:
      break;
  }
  return result::kOk;
}

int ArchiveStorage::storedRecord(BaseWorkDocument* document, const Bytes& form, DocDescriptor* descriptor,
                                 Bytes* record) {
  if (isKind(*document, DocumentKind::Receipt)) {
    const Bytes more = document->additionalStoredItems();
    const size_t total = form.size() + more.size();
    if (total > af::kMaxReceiptRecord) return result::kDocumentTooLarge;
    *record = concat({form, more});
    // The descriptor covers the whole record: its length, and its record
    // check word the bytes after the stored form, which the data check word
    // leaves out; its own check word covers both.
    descriptor->setLength(static_cast<uint16_t>(total));
    descriptor->setRecordCheck(crc32(*record));
    descriptor->updateHeaderCrc();
  } else {
    if (form.size() > af::kMaxStoredRecord) return result::kDocumentTooLarge;
    *record = form;
  }
  return result::kOk;
}

bool ArchiveStorage::readThrough(const RedoRecord& redo, uint64_t offset, size_t n, Bytes* out) {
  if (!readBytes(offset, n, out)) return false;
  redo.overlay(offset, out);
  return true;
}

bool ArchiveStorage::readCountersThrough(const RedoRecord& redo, CounterRecord which, ShiftCounters* out) {
  Bytes image;
  if (!readThrough(redo, countersOffset(which), ShiftCounters::kSize, &image) || !out->setImage(image)) return false;
  out->applyMarkers();
  return true;
}

bool ArchiveStorage::readGrossTotalsThrough(const RedoRecord& redo, GrossTotals* out) {
  Bytes image;
  if (!readThrough(redo, af::kGrossTotalsOffset, GrossTotals::kSize, &image) || !out->setImage(image)) return false;
  out->applyMarkers();
  return true;
}

bool ArchiveStorage::gatherKindUpdates(BaseWorkDocument* document, const DocDescriptor& descriptor,
                                       RedoRecord* redo) {
  switch (document->docKind()) {
    case DocumentKind::Fiscalization:
      return gatherFiscalization(document, descriptor, redo);
    case DocumentKind::CycleOpen:
      return gatherShiftOpening(document, descriptor, redo);
    case DocumentKind::CycleClose:
      put(redo, af::kLastShiftCloseSlot, descriptor.image());
      return true;
    case DocumentKind::CashIn:
      return gatherCash(true, document->cashAmount(), redo);
    case DocumentKind::CashOut:
      return gatherCash(false, document->cashAmount(), redo);
    case DocumentKind::Receipt:
      return gatherReceipt(document, redo);
    case DocumentKind::ArchiveClose:
      return true;
  }
  return true;
}

bool ArchiveStorage::gatherFiscalization(BaseWorkDocument* document, const DocDescriptor& descriptor,
                                         RedoRecord* redo) {
  Bytes count;
  if (!readThrough(*redo, af::kRegistrationCountOffset, 1, &count)) return false;
  put(redo, af::kLastFiscalizationSlot, descriptor.image());
  put(redo, af::kModelDataOffset, document->modelData().image());
  put(redo, af::kRegDataOffset, document->regData().image());
  put(redo, af::kRegistrationCountOffset, Bytes{static_cast<uint8_t>(count[0] + 1)});
  Bytes entry;
  putFixed32(&entry, descriptor.docNumber());
  put(redo, af::kRegistrationTableOffset + 4u * count[0], entry);
  put(redo, af::kRegistrationCountersOffset, marked(freshShiftCounters(0)).image());
  return true;
}

bool ArchiveStorage::gatherShiftOpening(BaseWorkDocument* document, const DocDescriptor& descriptor,
                                        RedoRecord* redo) {
  // One more shift since the registration: the first field of that record.
  Bytes shifts;
  if (!readThrough(*redo, af::kRegistrationCountersOffset, 2, &shifts)) return false;
  put(redo, af::kLastShiftOpenSlot, descriptor.image());
  put(redo, af::kShiftCountersOffset, marked(freshShiftCounters(document->shiftNumber())).image());
  Bytes incremented;
  putFixed16(&incremented, static_cast<uint16_t>(decodeFixed16(shifts.data()) + 1));
  put(redo, af::kRegistrationCountersOffset, incremented);
  Bytes shiftNumber;
  putFixed16(&shiftNumber, document->shiftNumber());
  put(redo, af::kGrossTotalsOffset, shiftNumber);
  put(redo, af::kSectionTotalsOffset, Bytes(SectionTotals::kSize, 0));
  return true;
}

bool ArchiveStorage::gatherCash(bool deposit, uint64_t amount, RedoRecord* redo) {
  for (CounterRecord which : {CounterRecord::kShift, CounterRecord::kSinceRegistration}) {
    ShiftCounters record;
    if (!readCountersThrough(*redo, which, &record)) return false;
    if (deposit) {
      addCashDeposit(amount, &record);
    } else {
      amount = addCashWithdrawal(amount, &record);
    }
    put(redo, countersOffset(which), marked(record).image());
  }
  GrossTotals gross;
  if (!readGrossTotalsThrough(*redo, &gross)) return false;
  if (deposit) {
    addCashDeposit(amount, &gross);
  } else {
    addCashWithdrawal(amount, &gross);
  }
  put(redo, af::kGrossTotalsOffset, marked(gross).image());
  return true;
}

bool ArchiveStorage::gatherReceipt(BaseWorkDocument* document, RedoRecord* redo) {
  for (CounterRecord which : {CounterRecord::kShift, CounterRecord::kSinceRegistration}) {
    ShiftCounters record;
    if (!readCountersThrough(*redo, which, &record)) return false;
    document->addToCounters(&record);
    put(redo, countersOffset(which), marked(record).image());
  }
  GrossTotals gross;
  if (!readGrossTotalsThrough(*redo, &gross)) return false;
  document->addToArchiveTotals(&gross);
  put(redo, af::kGrossTotalsOffset, marked(gross).image());

  // The department sums are for the reports only: when they cannot be read
  // the receipt is stored without them.
  Bytes image;
  SectionTotals sections;
  if (readThrough(*redo, af::kSectionTotalsOffset, SectionTotals::kSize, &image) && sections.setImage(image)) {
    const SectionTotals before = sections;
    document->addToSectionTotals(&sections);
    if (!(sections == before)) put(redo, af::kSectionTotalsOffset, sections.image());
  }
  return true;
}
