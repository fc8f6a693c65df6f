// ArchiveStorage::storeDocument and the updates that follow a stored
// document.
#include "device/device.h"
#include "base/result_codes.h"
#include "encoding/coding.h"
#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "storage/identity_eeprom.h"

namespace af = archive_format;

namespace {

bool isKind(const BaseWorkDocument& document, DocumentKind kind) { return document.docKind() == kind; }

}  // namespace

int ArchiveStorage::storeDocument(BaseWorkDocument* document) {
  // Whatever the status flags say by now, a file that failed the start-up
  // check belongs to another device or registration and is never written.
  if (!verified_) return result::kArchiveNotUsable;
  if (!document || !isDocumentKind(kindByte(document->docKind())) || !document->isStorable()) {
    return result::kDocumentNotCreated;
  }
  DocDescriptor last;
  if (!open() || !lastDescriptor(&last)) return result::kArchiveNotUsable;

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

  const int written = writeRecord(document, form, &descriptor);
  if (written != result::kOk) return written;
  // Until its table slot holds the descriptor the document is not in the
  // archive: nothing else may count it.
  if (!writeDescriptorAt(af::documentSlot(number), descriptor)) return result::kArchiveNotUsable;

  bool success = applyKindUpdates(document, descriptor);
  // The document is recorded as the last one whatever the updates gave: its
  // record and descriptor are in the archive, and the next document must
  // come after it.
  success = writeDescriptorAt(af::kLastDocumentSlot, descriptor) && success;
  success = flush() && success;
  return success ? result::kOk : result::kArchiveNotUsable;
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

int ArchiveStorage::writeRecord(BaseWorkDocument* document, const Bytes& form, DocDescriptor* descriptor) {
  const uint64_t offset = descriptor->fileOffset();
  if (isKind(*document, DocumentKind::Receipt)) {
    const Bytes more = document->additionalStoredItems();
    const size_t total = form.size() + more.size();
    if (total > af::kMaxReceiptRecord) return result::kDocumentTooLarge;
    if (!writeAt(offset, form) || !writeAt(offset + form.size(), more)) return result::kArchiveNotUsable;
    // The descriptor covers the whole record, and its own check word the
    // length it now holds.
    descriptor->setLength(static_cast<uint16_t>(total));
    descriptor->updateHeaderCrc();
  } else {
    if (form.size() > af::kMaxStoredRecord) return result::kDocumentTooLarge;
    if (!writeAt(offset, form)) return result::kArchiveNotUsable;
  }
  return flush() ? result::kOk : result::kArchiveNotUsable;
}

bool ArchiveStorage::applyKindUpdates(BaseWorkDocument* document, const DocDescriptor& descriptor) {
  switch (document->docKind()) {
    case DocumentKind::Fiscalization:
      return recordFiscalization(document, descriptor);
    case DocumentKind::CycleOpen:
      return recordShiftOpening(document, descriptor);
    case DocumentKind::CycleClose:
      return writeDescriptorAt(af::kLastShiftCloseSlot, descriptor);
    case DocumentKind::CashIn:
      return addCash(true, document->cashAmount());
    case DocumentKind::CashOut:
      return addCash(false, document->cashAmount());
    case DocumentKind::Receipt:
      return addReceipt(document);
    case DocumentKind::ArchiveClose:
      return true;
  }
  return true;
}

bool ArchiveStorage::recordFiscalization(BaseWorkDocument* document, const DocDescriptor& descriptor) {
  bool success = writeDescriptorAt(af::kLastFiscalizationSlot, descriptor);
  success = writeAt(af::kModelDataOffset, document->modelData().image()) && success;
  success = writeAt(af::kRegDataOffset, document->regData().image()) && success;

  uint8_t count = 0;
  if (readAt(af::kRegistrationCountOffset, &count, 1)) {
    Bytes entry;
    putFixed32(&entry, descriptor.docNumber());
    success = writeAt(af::kRegistrationCountOffset, Bytes{static_cast<uint8_t>(count + 1)}) && success;
    success = writeAt(af::kRegistrationTableOffset + 4u * count, entry) && success;
  } else {
    success = false;
  }
  success = resetCounters(CounterRecord::kSinceRegistration, 0) && success;

  // The registration is in force from here on, even when the identity
  // memory does not take it; the archive holds it.
  IdentityEeprom(board_).writeRegData(document->regData());
  device_.identity.setRegData(document->regData());
  return success;
}

bool ArchiveStorage::recordShiftOpening(BaseWorkDocument* document, const DocDescriptor& descriptor) {
  bool success = writeDescriptorAt(af::kLastShiftOpenSlot, descriptor);
  success = resetCounters(CounterRecord::kShift, document->shiftNumber()) && success;

  // One more shift since the registration: the first field of that record.
  uint8_t shifts[2];
  if (readAt(af::kRegistrationCountersOffset, shifts, sizeof shifts)) {
    Bytes incremented;
    putFixed16(&incremented, static_cast<uint16_t>(decodeFixed16(shifts) + 1));
    success = writeAt(af::kRegistrationCountersOffset, incremented) && success;
  } else {
    success = false;
  }
  Bytes shiftNumber;
  putFixed16(&shiftNumber, document->shiftNumber());
  success = writeAt(af::kGrossTotalsOffset, shiftNumber) && success;
  success = writeAt(af::kSectionTotalsOffset, Bytes(SectionTotals::kSize, 0)) && success;
  return success;
}

bool ArchiveStorage::addCash(bool deposit, uint64_t amount) {
  for (CounterRecord which : {CounterRecord::kShift, CounterRecord::kSinceRegistration}) {
    ShiftCounters record;
    if (!readCounters(which, &record)) return false;
    if (deposit) {
      addCashDeposit(amount, &record);
    } else {
      amount = addCashWithdrawal(amount, &record);
    }
    if (!writeCounters(which, record)) return false;
  }
  GrossTotals gross;
  if (!readGrossTotals(&gross)) return false;
  if (deposit) {
    addCashDeposit(amount, &gross);
  } else {
    addCashWithdrawal(amount, &gross);
  }
  return writeGrossTotals(gross);
}

bool ArchiveStorage::addReceipt(BaseWorkDocument* document) {
  for (CounterRecord which : {CounterRecord::kShift, CounterRecord::kSinceRegistration}) {
    ShiftCounters record;
    if (!readCounters(which, &record)) return false;
    document->addToCounters(&record);
    if (!writeCounters(which, record)) return false;
  }
  GrossTotals gross;
  if (!readGrossTotals(&gross)) return false;
  document->addToArchiveTotals(&gross);
  if (!writeGrossTotals(gross)) return false;

  // The department sums are for the reports only; a failure here does not
  // fail the store.
  SectionTotals sections;
  if (readSectionTotals(&sections, kOperationTypeCount)) {
    const SectionTotals before = sections;
    document->addToSectionTotals(&sections);
    if (!(sections == before)) writeAt(af::kSectionTotalsOffset, sections.image());
  }
  return true;
}
