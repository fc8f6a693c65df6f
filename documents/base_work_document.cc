#include "documents/base_work_document.h"

#include <algorithm>
#include <cstdio>

#include "board/local_time.h"
#include "device/device.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "encoding/hex.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"

namespace {

// Code page 866 labels of the foot.
const char kDateLabel[] = "\x84\x80\x92\x80\t";   // "ДАТА\t"
const char kDocNumberLabel[] = "\x94\x84 ";       // "ФД "
const char kFiscalSignLabel[] = "\x94\x8F ";      // "ФП "

// The stored cashier name is cut to this many bytes.
constexpr size_t kStoredCashierNameSize = 256;

}  // namespace

bool BaseWorkDocument::isValid() const { return BaseDocument::isValid() && docNumber_ != 0 && regDocNumber_ != 0; }

bool BaseWorkDocument::computeSign(const Bytes& key, const std::string& factoryNumber, uint32_t* sign) const {
  if (!modelData().verifyCheck(key)) return false;
  if (!regData().verifyCheck(factoryNumber, key)) return false;
  Bytes data = key;
  appendBytes(&data, bytesOf(factoryNumber));
  appendBytes(&data, signData());
  *sign = crc32(data);
  return true;
}

bool BaseWorkDocument::sign(const Bytes& key, const std::string& factoryNumber) {
  uint32_t value = 0;
  if (!computeSign(key, factoryNumber, &value)) return false;
  setFiscalSign(value);
  return true;
}

bool BaseWorkDocument::verifySign(const Bytes& key, const std::string& factoryNumber) const {
  uint32_t value = 0;
  return computeSign(key, factoryNumber, &value) && value == fiscalSign();
}

Bytes BaseWorkDocument::printFooter(bool cut) const {
  Bytes out = printRegFooter(regData(), false);

  PrintForm stamp;
  stamp.addText(kDateLabel + formatLocalTime(static_cast<time_t>(dateTime()), "%d.%m.%Y %H:%M:%S"));
  stamp.addText(kDocNumberLabel + std::to_string(docNumber_) + "\t" + modelData().modelName() + " " +
                modelData().factoryNumber());
  appendBytes(&out, stamp.render(false));

  char sign[16];
  std::snprintf(sign, sizeof sign, "%010u", static_cast<unsigned>(fiscalSign()));
  const PrintForm signForm = styledForm(0, PrintAttributes::kStyleHeadline, {kFiscalSignLabel + std::string(sign)});
  appendBytes(&out, signForm.render(cut));
  return out;
}

std::shared_ptr<BaseWorkDocument> BaseWorkDocument::copyTo(const std::shared_ptr<BaseWorkDocument>& other) const {
  if (!other || other->docKind() != docKind()) return other;
  BaseDocument::copyTo(other);
  other->docNumber_ = docNumber_;
  other->regDocNumber_ = regDocNumber_;
  return other;
}

bool BaseWorkDocument::isStorable() const {
  return isDocumentKind(kindByte(docKind())) && modelData().isValid() && regData().isValid();
}

int BaseWorkDocument::open(const Bytes& payload) {
  setShiftNumber(currentShiftNumber());
  if (payload.empty() || payload[0] == 0) return result::kOk;
  const size_t length = payload[0];
  if (payload.size() - 1 < length) return result::kMalformedPayload;
  setCashierName(std::string(payload.begin() + 1, payload.begin() + 1 + length));
  return result::kOk;
}

int BaseWorkDocument::addTag(const Tlv& item, Bytes* printerBytes) {
  (void)printerBytes;
  if (item.tag() != kCashierNameTag) return result::kTagNotAccepted;
  setCashierName(item.toText());
  return result::kOk;
}

Bytes BaseWorkDocument::closeAnswer() const {
  Bytes out;
  putFixed32(&out, docNumber_);
  putFixed32(&out, fiscalSign());
  putFixed32(&out, dateTime());
  return out;
}

Bytes BaseWorkDocument::stateAnswer() const { return Bytes{kindByte(docKind())}; }

void BaseWorkDocument::setStoredTag(const Tlv& item) {
  switch (item.tag()) {
    case kDateTimeTag: setDateTime(item.toUnixTime()); return;
    case kCashierNameTag: setCashierName(item.toText()); return;
    case kShiftNumberTag: setShiftNumber(item.toUint16()); return;
    case kDocNumberTag: docNumber_ = item.toUint32(); return;
    case kFiscalSignTag: setFiscalSign(item.toUint32()); return;
    case kRegDocNumberTag: regDocNumber_ = item.toUint32(); return;
    default:
      device().board.diagnostic("setStoredTag UNKNOWN TAG " + std::to_string(item.tag()) + " " +
                                std::to_string(item.length()) + " " + toHex(item.value()));
  }
}

DocDescriptor BaseWorkDocument::makeDescriptor() const {
  DocDescriptor descriptor;
  descriptor.setDocKind(kindByte(docKind()));
  descriptor.setDocNumber(docNumber_);
  descriptor.setDateTime(dateTime());
  descriptor.setShiftNumber(shiftNumber());
  descriptor.setFiscalSign(fiscalSign());
  descriptor.setCashierNumber(cashier().number);
  descriptor.setRegDocNumber(regDocNumber_);
  return descriptor;
}

Bytes BaseWorkDocument::toStorage() const {
  Bytes out{kindByte(docKind())};
  const std::string& name = cashier().name;
  const Bytes storedName(name.begin(), name.begin() + std::min(name.size(), kStoredCashierNameSize));
  for (const Tlv& item : {Tlv::uint32(kDocNumberTag, docNumber_), Tlv::uint32(kRegDocNumberTag, regDocNumber_),
                          Tlv(kCashierNameTag, storedName), Tlv::uint32(kDateTimeTag, dateTime()),
                          Tlv::uint32(kFiscalSignTag, fiscalSign())}) {
    appendBytes(&out, item.encode());
  }
  return out;
}

int BaseWorkDocument::completeCommon(time_t now, uint16_t shiftNumber, uint16_t* missingTag) {
  setDateTime(static_cast<uint32_t>(now));
  setShiftNumber(shiftNumber);
  if (cashier().name.empty()) {
    *missingTag = kCashierNameTag;
    return result::kRequiredDataMissing;
  }
  return result::kOk;
}

Bytes BaseWorkDocument::regCheckBytes() const {
  Bytes out;
  putFixed32(&out, regData().regCheck());
  return out;
}

uint16_t BaseWorkDocument::currentShiftNumber() const { return device().status.shiftNumber(); }

bool seal(BaseWorkDocument& document, DocDescriptor* descriptor, Bytes* storedForm, uint32_t docNumber,
          uint32_t regDocNumber, const Bytes& key, uint64_t fileOffset, SealFailure* failure) {
  SealFailure ignored;
  if (!failure) failure = &ignored;
  document.setDocNumber(docNumber);
  document.setRegDocNumber(regDocNumber);
  // A sign refused by the identity checks leaves the fiscal sign as it was,
  // 0 for a new document, which isValid refuses.
  document.sign(key, document.modelData().factoryNumber());
  if (!document.isValid()) {
    *failure = SealFailure::kNotValid;
    return false;
  }
  Bytes form = document.toStorage();
  if (form.size() > document.maxStoredSize()) {
    *failure = SealFailure::kTooLarge;
    return false;
  }
  DocDescriptor made = document.makeDescriptor();
  made.setDataCrc(crc16(form));
  made.setLength(static_cast<uint16_t>(form.size()));
  made.setFileOffset(fileOffset);
  made.updateHeaderCrc();
  *descriptor = made;
  *storedForm = std::move(form);
  *failure = SealFailure::kNone;
  return true;
}
