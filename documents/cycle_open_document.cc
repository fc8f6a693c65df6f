#include "documents/cycle_open_document.h"

#include "encoding/coding.h"
#include "printing/print_form.h"

namespace {

const char kTitle[] = "\x8E\xE2\xAA\xE0\xEB\xE2\xA8\xA5 \xE1\xAC\xA5\xAD\xEB";  // "Открытие смены"
const char kShiftLabel[] = "\n\x91\x8C\x85\x8D\x80\t";                            // "\nСМЕНА\t"

}  // namespace

CycleOpenDocument::CycleOpenDocument(Device& device, const std::shared_ptr<const ModelData>& modelData,
                                     const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::CycleOpen, modelData, regData, cashier) {}

std::shared_ptr<BaseWorkDocument> CycleOpenDocument::clone() const {
  return copyTo(std::make_shared<CycleOpenDocument>(device()));
}

std::string CycleOpenDocument::title() const { return kTitle; }

Bytes CycleOpenDocument::printHeader() const {
  Bytes out = BaseWorkDocument::printHeader();
  const PrintForm shift = styledForm(1, PrintAttributes::kStyleLeft, {kShiftLabel + std::to_string(shiftNumber())});
  appendBytes(&out, shift.render(false));
  return out;
}

int CycleOpenDocument::open(const Bytes& payload) {
  const int r = BaseWorkDocument::open(payload);
  setShiftNumber(static_cast<uint16_t>(currentShiftNumber() + 1));
  return r;
}

int CycleOpenDocument::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  (void)payload;
  return completeCommon(now, static_cast<uint16_t>(currentShiftNumber() + 1), missingTag);
}

Bytes CycleOpenDocument::closeAnswer() const {
  Bytes out = BaseWorkDocument::closeAnswer();
  putFixed16(&out, shiftNumber());
  return out;
}

Bytes CycleOpenDocument::toStorage() const {
  Bytes out = BaseWorkDocument::toStorage();
  appendBytes(&out, Tlv::uint16(kShiftNumberTag, shiftNumber()).encode());
  return out;
}

Bytes CycleOpenDocument::signData() const {
  Bytes out = regCheckBytes();
  putFixed16(&out, shiftNumber());
  putFixed32(&out, docNumber());
  putFixed32(&out, dateTime());
  return out;
}
