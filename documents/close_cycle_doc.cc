/*
 * Builds the shift close report as a thin layer over BaseWorkDocument, which does the shared work
 * of completing, printing and answering. complete takes the device's current shift number, and the
 * stored form and sign data then use the number held in the document. The counters go into the
 * stored form but not into the signed bytes.
 */
#include "documents/close_cycle_doc.h"

#include "encoding/coding.h"

namespace {

const char kTitle[] = "Z-\x8E\xE2\xE7\xA5\xE2";  // "Z-Отчет"

}  // namespace

CloseCycleDoc::CloseCycleDoc(Device& device, const std::shared_ptr<const ModelData>& modelData,
                             const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::CycleClose, modelData, regData, cashier) {}

std::shared_ptr<BaseWorkDocument> CloseCycleDoc::clone() const {
  return copyTo(std::make_shared<CloseCycleDoc>(device()));
}

std::string CloseCycleDoc::title() const { return kTitle; }

Bytes CloseCycleDoc::printHeader() const { return printHeaderWithShift(); }

int CloseCycleDoc::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  (void)payload;
  return completeCommon(now, currentShiftNumber(), missingTag);
}

Bytes CloseCycleDoc::closeAnswer() const { return closeAnswerWithShift(); }

Bytes CloseCycleDoc::toStorage() const {
  return concat({BaseWorkDocument::toStorage(), shiftNumberItem(), counterItems()});
}

Bytes CloseCycleDoc::signData() const {
  // Document number before shift number, the reverse of the shift open report.
  Bytes out = regCheckBytes();
  putFixed32(&out, docNumber());
  putFixed16(&out, shiftNumber());
  putFixed32(&out, dateTime());
  return out;
}
