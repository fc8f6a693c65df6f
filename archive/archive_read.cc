// ArchiveStorage::readDocument: rebuilding a stored document from its
// descriptor and record.
#include "device/device.h"
#include "base/result_codes.h"
#include "documents/create_document.h"
#include "documents/fiscalization_document.h"
#include "encoding/coding.h"
#include "archive/archive_storage.h"

int ArchiveStorage::readDocument(uint32_t n, std::shared_ptr<BaseWorkDocument>* out) {
  DocDescriptor last, fiscalization, wanted;
  if (!lastDescriptor(&last)) return result::kArchiveNotUsable;
  if (last.docNumber() < n) return result::kNotFound;
  if (!lastFiscalizationDescriptor(&fiscalization)) return result::kArchiveNotUsable;
  if (n == last.docNumber()) {
    wanted = last;
  } else if (!readDescriptor(n, &wanted)) {
    return result::kArchiveNotUsable;
  }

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
  if (regNumber == 0 || regNumber > last.docNumber() || !readDescriptor(regNumber, &registration)) {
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
  document->setDocNumber(descriptor.docNumber());
  document->setShiftNumber(descriptor.shiftNumber());
  document->setRegDocNumber(descriptor.regDocNumber());
  document->setDateTime(descriptor.dateTime());
  document->setFiscalSign(descriptor.fiscalSign());

  // The whole record at once; the items follow the kind byte back to back.
  const size_t length = descriptor.length();
  Bytes record;
  if (!readBytes(descriptor.fileOffset(), length, &record)) return result::kArchiveNotUsable;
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
