/*
 * Builds the shift open report on top of BaseWorkDocument. The shift it opens does not exist in
 * the device status yet, so open and complete both work out its number as the current one plus 1.
 * The printed head, the answer, the stored form and the sign data then use the number held in the
 * document.
 */
#include "documents/cycle_open_document.h"

#include "encoding/coding.h"

namespace {

const char kTitle[] = "\x8E\xE2\xAA\xE0\xEB\xE2\xA8\xA5 \xE1\xAC\xA5\xAD\xEB";  // "Открытие смены"

}  // namespace

CycleOpenDocument::CycleOpenDocument(Device& device, const std::shared_ptr<const ModelData>& modelData,
                                     const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::CycleOpen, modelData, regData, cashier) {}

std::shared_ptr<BaseWorkDocument> CycleOpenDocument::clone() const {
  return copyTo(std::make_shared<CycleOpenDocument>(device()));
}

std::string CycleOpenDocument::title() const { return kTitle; }

Bytes CycleOpenDocument::printHeader() const { return printHeaderWithShift(); }

int CycleOpenDocument::open(const Bytes& payload) {
  const int r = BaseWorkDocument::open(payload);
  // Set after the base open and whatever it returned, so the head can show the coming shift before
  // completion.
  setShiftNumber(static_cast<uint16_t>(currentShiftNumber() + 1));
  return r;
}

int CycleOpenDocument::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  (void)payload;
  // Worked out again from the status, not kept from open: with current shift 5 it is 6. The cast
  // wraps 65535 to 0.
  return completeCommon(now, static_cast<uint16_t>(currentShiftNumber() + 1), missingTag);
}

Bytes CycleOpenDocument::closeAnswer() const { return closeAnswerWithShift(); }

Bytes CycleOpenDocument::toStorage() const { return concat({BaseWorkDocument::toStorage(), shiftNumberItem()}); }

Bytes CycleOpenDocument::signData() const {
  Bytes out = regCheckBytes();
  putFixed16(&out, shiftNumber());
  putFixed32(&out, docNumber());
  putFixed32(&out, dateTime());
  return out;
}
