/*
 * Gathers a new registration in the report's own copy, from host items and close data or from the
 * items of a stored report. The two ways in share the same helpers but differ in strictness:
 * addTag answers a refused value with a result code, while setStoredTag drops it and goes on. The
 * order is addTag, complete, sign, toStorage, because the sign data begins with the check word
 * that complete sets. A report read back has no such word until resealRegData computes it.
 */
#include "documents/fiscalization_document.h"

#include "device/device.h"
#include "encoding/coding.h"
#include "storage/tax_rate.h"

namespace {

// "Отчет о фискализации/перерегистрации"
const char kTitle[] =
    "\x8E\xE2\xE7\xA5\xE2 \xAE \xE4\xA8\xE1\xAA\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xA8/"
    "\xAF\xA5\xE0\xA5\xE0\xA5\xA3\xA8\xE1\xE2\xE0\xA0\xE6\xA8\xA8";

// Half-open range: the first tag belongs to table entry 0, and the tag just past the last entry is
// refused.
bool isTaxRateTag(uint16_t tag) { return tag >= TaxRate::kFirstTag && tag < TaxRate::kFirstTag + TaxRate::kTableSize; }

// A text of the registration by its storage tag; false for a tag that names
// none or a text too long for its field.
bool setRegText(RegData* reg, uint16_t tag, const std::string& text) {
  switch (tag) {
    case kRegNumberTag:
      return reg->setRegNumber(text);
    case kUserInnTag:
      return reg->setUserInn(text);
    case kUserNameTag:
      return reg->setUserName(text);
    case kPlaceTag:
      return reg->setPlace(text);
    case kAddressTag:
      return reg->setAddress(text);
  }
  return false;
}

// A tax rate item into its table entry; false when it does not parse.
bool setTaxRate(RegData* reg, const Tlv& item) {
  TaxRate rate;
  size_t index = 0;
  // Leaves before setEntry, so an item that does not parse cannot disturb the table.
  if (!TaxRate::fromStorage(item, &rate, &index)) return false;
  return reg->setEntry(index, rate.toEntry());
}

// One valid entry anywhere in the table is enough. Erased entries do not count, so a registration
// still at its defaults has no tax rate.
bool hasValidTaxRate(const RegData& reg) {
  for (size_t i = 0; i < TaxRate::kTableSize; ++i) {
    RegEntry entry;
    if (reg.entry(i, &entry) && TaxRate::fromEntry(entry).isValid()) return true;
  }
  return false;
}

}  // namespace

FiscalizationDocument::FiscalizationDocument(Device& device, const std::shared_ptr<const ModelData>& modelData,
                                             const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::Fiscalization, modelData, regData, cashier) {}

std::shared_ptr<BaseWorkDocument> FiscalizationDocument::clone() const {
  return copyTo(std::make_shared<FiscalizationDocument>(device()));
}

std::string FiscalizationDocument::title() const { return kTitle; }

Bytes FiscalizationDocument::printHeader() const { return {}; }

// The qualified call bypasses the override above; a plain printHeader() would give the empty head.
Bytes FiscalizationDocument::printFullHeader() const { return BaseDocument::printHeader(); }

int FiscalizationDocument::addTag(const Tlv& item, Bytes* printerBytes) {
  switch (item.tag()) {
    case kUserNameTag:
    case kPlaceTag:
    case kAddressTag:
      // Checked before the text is set, so a refused item leaves the earlier text in place.
      if (item.length() < 1 || item.length() > kMaxHostText) return result::kValueOutOfRange;
      setRegText(mutableRegData(), item.tag(), item.toText());
      return result::kOk;
  }
  if (isTaxRateTag(item.tag())) {
    return setTaxRate(mutableRegData(), item) ? result::kOk : result::kValueOutOfRange;
  }
  return BaseWorkDocument::addTag(item, printerBytes);
}

int FiscalizationDocument::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  RegData* reg = mutableRegData();
  // The strings are built from iterators and keep zero bytes inside a field, which lets the
  // validity checks below see digits hidden after a terminator. The values are stored before those
  // checks, so a later attempt with a shorter payload can still use them.
  if (payload.size() == kRegistrationPayloadSize) {
    const auto numberStart = payload.begin() + RegData::kUserInnSize;
    reg->setUserInn(std::string(payload.begin(), numberStart));
    reg->setRegNumber(std::string(numberStart, payload.end()));
  }
  setDateTime(static_cast<uint32_t>(now));

  // The flags are computed here, once, so the payload must already be in the registration. The
  // order of the rows decides which tag is reported when several values are missing.
  const struct {
    bool present;
    uint16_t tag;
  } required[] = {
      {!cashier().name.empty(), kCashierNameTag},  {reg->hasValidUserInn(), kUserInnTag},
      {reg->hasValidRegNumber(), kRegNumberTag},   {!reg->userName().empty(), kUserNameTag},
      {!reg->place().empty(), kPlaceTag},          {!reg->address().empty(), kAddressTag},
      {hasValidTaxRate(*reg), TaxRate::kFirstTag},
  };
  for (const auto& value : required) {
    if (!value.present) {
      *missingTag = value.tag;
      return result::kRequiredDataMissing;
    }
  }

  // Set before applyCheck, which judges the registration as it then stands: with a time of 0 it is
  // not valid and the result is kRegCheckFailed.
  reg->setRegDateTime(static_cast<uint32_t>(now));
  return reg->applyCheck(modelData().factoryNumber(), key) ? result::kOk : result::kRegCheckFailed;
}

bool FiscalizationDocument::sign(const Bytes& key, const std::string& factoryNumber) {
  // Leaves before anything is changed, so a refused report keeps the fiscal sign it had.
  if (!modelData().verifyCheck(key)) return false;
  // The registration is the one being made: its check word is set here
  // rather than verified against one it does not have yet.
  if (!regData().isValid()) mutableRegData()->applyCheck(factoryNumber, key);
  // Must follow the check word, which is part of the signed bytes.
  setFiscalSign(signOf(key, factoryNumber));
  return true;
}

Bytes FiscalizationDocument::toStorage() const {
  return concat({BaseWorkDocument::toStorage(), regData().allTags(), counterItems()});
}

void FiscalizationDocument::setStoredTag(const Tlv& item) {
  RegData* reg = mutableRegData();
  switch (item.tag()) {
    case kArchiveNumberTag:
      reg->setArchiveNumber(item.toUint32());
      return;
    case kDateTimeTag:
      // The base has to take the item first, since the next line copies the time it parsed.
      BaseWorkDocument::setStoredTag(item);
      reg->setRegDateTime(dateTime());
      return;
    case kRegNumberTag:
    case kUserInnTag:
    case kUserNameTag:
    case kPlaceTag:
    case kAddressTag:
      setRegText(reg, item.tag(), item.toText());
      return;
  }
  if (isTaxRateTag(item.tag())) {
    setTaxRate(reg, item);
    return;
  }
  BaseWorkDocument::setStoredTag(item);
}

// Twelve bytes in all; shift 0x0102 goes in as 02 01 00 00. Changing the check word, shift or time
// after signing makes verifySign fail, so a report read back needs all three restored first.
Bytes FiscalizationDocument::signData() const {
  Bytes out = regCheckBytes();
  putFixed32(&out, shiftNumber());
  putFixed32(&out, dateTime());
  return out;
}

bool FiscalizationDocument::resealRegData() {
  return mutableRegData()->applyCheck(modelData().factoryNumber(), device().identity.getDeviceId());
}
