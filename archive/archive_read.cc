// ArchiveStorage::readDocument: rebuilding a stored document from its
// descriptor and record.
#include <string>

#include "device/device.h"
#include "base/result_codes.h"
#include "documents/create_document.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "archive/archive_storage.h"

namespace {

// A descriptor that is its document's own: its check word holds, and it
// names the document whose slot it was read from.
bool descriptorChecksOut(const DocDescriptor& descriptor, uint32_t n) {
  return descriptor.headerCrc() == descriptor.computeHeaderCrc() && descriptor.docNumber() == n;
}

// The one diagnostic line of a stored document that does not check out.
void reportDamage(board::Board& board, uint32_t n, const char* part) {
  board.diagnostic("readDocument " + std::to_string(n) + " " + part + " CHECK FAILED");
}

bool checkDescriptor(board::Board& board, const DocDescriptor& descriptor, uint32_t n) {
  if (descriptorChecksOut(descriptor, n)) return true;
  reportDamage(board, n, "DESCRIPTOR");
  return false;
}

}  // namespace

size_t checkedRecordLength(const Bytes& record, uint8_t kind) {
  if (kind != kindByte(DocumentKind::Receipt)) return record.size();
  for (size_t p = 1; p + Tlv::kHeaderSize <= record.size();) {
    const uint16_t tag = decodeFixed16(&record[p]);
    p += Tlv::kHeaderSize + decodeFixed16(&record[p + 2]);
    if (tag == kOperationTypeTag) return p <= record.size() ? p : 0;
  }
  return 0;
}

int ArchiveStorage::readDocument(uint32_t n, std::shared_ptr<BaseWorkDocument>* out) {
  // There is no document 0; on an empty archive it would pass the check
  // below and be built from an empty slot.
  if (n == 0) return result::kNotFound;
  DocDescriptor last, fiscalization, wanted;
  if (!lastDescriptor(&last)) return result::kArchiveNotUsable;
  if (last.docNumber() < n) return result::kNotFound;
  if (!lastFiscalizationDescriptor(&fiscalization)) return result::kArchiveNotUsable;
  if (n == last.docNumber()) {
    wanted = last;
  } else if (!readDescriptor(n, &wanted)) {
    return result::kArchiveNotUsable;
  }
  if (!checkDescriptor(board_, wanted, n)) return result::kArchiveNotUsable;

  Cashier cashier;
  cashier.number = wanted.cashierNumber();
  const std::shared_ptr<const ModelData> model = device_.identity.getModelData();

  if (wanted.regDocNumber() == fiscalization.docNumber()) {
    // Made under the registration in force.
    std::shared_ptr<BaseWorkDocument> document =
        createDocument(device_, wanted.docKind(), model, device_.identity.getRegData(), cashier);
    if (!document) return result::kArchiveNotUsable;
    const int filled = fillDocument(wanted, document.get());
    if (filled == result::kOk) *out = document;
    return filled;
  }

  // Made under an earlier registration: rebuilt with the registration data
  // of its own fiscalization document.
  DocDescriptor registration;
  const uint32_t regNumber = wanted.regDocNumber();
  if (regNumber == 0 || regNumber > last.docNumber() || !readDescriptor(regNumber, &registration) ||
      !checkDescriptor(board_, registration, regNumber)) {
    return result::kArchiveNotUsable;
  }
  Cashier registrar;
  registrar.number = registration.cashierNumber();
  std::shared_ptr<BaseWorkDocument> fiscalizationDocument =
      createDocument(device_, kindByte(DocumentKind::Fiscalization), model, nullptr, registrar);
  if (!fiscalizationDocument || fillDocument(registration, fiscalizationDocument.get()) != result::kOk) {
    return result::kArchiveNotUsable;
  }
  if (n == regNumber) {
    *out = fiscalizationDocument;
    return result::kOk;
  }
  std::shared_ptr<BaseWorkDocument> document = createDocument(
      device_, wanted.docKind(), model, std::make_shared<const RegData>(fiscalizationDocument->regData()), cashier);
  if (!document) return result::kArchiveNotUsable;
  const int filled = fillDocument(wanted, document.get());
  if (filled == result::kOk) *out = document;
  return filled;
}

int ArchiveStorage::fillDocument(const DocDescriptor& descriptor, BaseWorkDocument* document) {
  // The whole record at once; the items follow the kind byte back to back.
  Bytes record;
  if (!readBytes(descriptor.fileOffset(), descriptor.length(), &record)) return result::kArchiveNotUsable;
  return fillFromRecord(descriptor, record, document);
}

int ArchiveStorage::fillFromRecord(const DocDescriptor& descriptor, const Bytes& record, BaseWorkDocument* document) {
  document->setDocNumber(descriptor.docNumber());
  document->setShiftNumber(descriptor.shiftNumber());
  document->setRegDocNumber(descriptor.regDocNumber());
  document->setDateTime(descriptor.dateTime());
  document->setFiscalSign(descriptor.fiscalSign());

  // A record that does not match its check word would be printed as a
  // genuine copy of a fiscal document: nothing of it is taken.
  const size_t length = descriptor.length();
  if (record.size() != length) return result::kArchiveNotUsable;
  const size_t covered = checkedRecordLength(record, descriptor.docKind());
  if (covered == 0 || crc16(record.data(), covered) != descriptor.dataCrc() ||
      (descriptor.recordCheck() != 0 && crc32(record) != descriptor.recordCheck())) {
    reportDamage(board_, descriptor.docNumber(), "RECORD");
    return result::kArchiveNotUsable;
  }
  for (size_t p = 1; p < length;) {
    if (p + Tlv::kHeaderSize > length) return result::kArchiveNotUsable;
    const uint16_t tag = decodeFixed16(&record[p]);
    const size_t valueLength = decodeFixed16(&record[p + 2]);
    if (p + Tlv::kHeaderSize + valueLength > length) return result::kArchiveNotUsable;
    const auto value = record.begin() + static_cast<long>(p + Tlv::kHeaderSize);
    document->setStoredTag(Tlv(tag, Bytes(value, value + static_cast<long>(valueLength))));
    p += Tlv::kHeaderSize + valueLength;
  }
  // A stored fiscalization does not keep its registration's check word;
  // without it the registration is not valid, prints no registration lines
  // and could not be handed to the documents made under it.
  if (auto* fiscalization = dynamic_cast<FiscalizationDocument*>(document)) fiscalization->resealRegData();
  return result::kOk;
}
