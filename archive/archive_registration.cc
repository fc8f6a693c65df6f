// What a start makes of an identity memory that missed the archive's last
// fiscalization: ArchiveStorage::restoreRegistration.
#include <algorithm>
#include <memory>
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "base/result_codes.h"
#include "device/device.h"
#include "documents/create_document.h"
#include "documents/fiscalization_document.h"
#include "encoding/coding.h"
#include "storage/identity_eeprom.h"
#include "storage/tax_rate.h"

namespace af = archive_format;

namespace {

// The same registration as a fiscalization stores it: equal records (their
// texts, check word and time), the same archive number and the same valid
// tax rates. An entry that is no valid rate is not stored, so two such
// entries count as the same.
bool sameRegistration(const RegData& a, const RegData& b) {
  if (!(a == b) || a.archiveNumber() != b.archiveNumber()) return false;
  for (size_t i = 0; i < kRegEntryCount; ++i) {
    RegEntry entryA, entryB;
    a.entry(i, &entryA);
    b.entry(i, &entryB);
    const TaxRate rateA = TaxRate::fromEntry(entryA), rateB = TaxRate::fromEntry(entryB);
    if (rateA.isValid() != rateB.isValid() || (rateA.isValid() && rateA != rateB)) return false;
  }
  return true;
}

}  // namespace

bool ArchiveStorage::heldByAFiscalization(board::File& file, const RegData& registration) {
  Bytes history;
  if (!readWhole(file, af::kRegistrationCountOffset, 1 + 4 * af::kRegistrationTableEntries, &history)) return false;
  const uint32_t count = std::min<uint32_t>(history[0], af::kRegistrationTableEntries);
  const std::shared_ptr<const ModelData> model = device_.identity.getModelData();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t n = decodeFixed32(&history[1 + 4 * k]);
    Bytes image, record;
    if (af::documentSlot(n) == 0 || !readWhole(file, af::documentSlot(n), DocDescriptor::kSize, &image)) continue;
    const DocDescriptor descriptor = DocDescriptor::fromImage(image.data());
    if (descriptor.headerCrc() != descriptor.computeHeaderCrc() || descriptor.docNumber() != n ||
        descriptor.docKind() != kindByte(DocumentKind::Fiscalization) ||
        !readWhole(file, descriptor.fileOffset(), descriptor.length(), &record)) {
      continue;
    }
    Cashier registrar;
    registrar.number = descriptor.cashierNumber();
    std::shared_ptr<BaseWorkDocument> document =
        createDocument(device_, kindByte(DocumentKind::Fiscalization), model, nullptr, registrar);
    auto* fiscalization = dynamic_cast<FiscalizationDocument*>(document.get());
    if (fiscalization && fillFromRecord(descriptor, record, fiscalization) == result::kOk &&
        sameRegistration(fiscalization->regData(), registration)) {
      return true;
    }
  }
  return false;
}

void ArchiveStorage::restoreRegistration(board::File& file, const ModelData& archiveModel,
                                         const RegData& archiveRegistration) {
  const std::shared_ptr<const RegData> current = device_.identity.getRegData();
  const Bytes deviceId = device_.identity.getDeviceId();
  const std::string factoryNumber = archiveModel.factoryNumber();
  // Only this device's own registration, recorded by its last
  // fiscalization, replaces another.
  if (!archiveModel.isValid() || archiveModel != *device_.identity.getModelData() ||
      !archiveRegistration.verifyCheck(factoryNumber, deviceId) || current->image() == archiveRegistration.image()) {
    return;
  }
  // The archive records a fiscalization before the memory does, so a
  // registration it holds is one its last fiscalization followed, even
  // within the same second or under a clock set back. The clock decides
  // only for one it never held: older is the registration before this
  // card's first (the memory missed it), newer another card's, which the
  // check after this refuses.
  const bool missed = !current->verifyCheck(factoryNumber, deviceId) || heldByAFiscalization(file, *current) ||
                      current->regDateTime() < archiveRegistration.regDateTime();
  if (!missed) return;
  board_.diagnostic("RESTORE REGISTRATION FROM STORAGE FILE");
  // Current even when the memory does not take it; the next start tries
  // again.
  IdentityEeprom(board_).writeRegData(archiveRegistration);
  device_.identity.setRegData(archiveRegistration);
}
