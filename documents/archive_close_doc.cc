/*
 * Builds the archive close report on top of BaseWorkDocument: it completes with the current shift
 * number, appends the shift number and counter items to the common stored form, and supplies its
 * own bytes to sign.
 */
#include "documents/archive_close_doc.h"

#include "encoding/coding.h"

namespace {

// "Отчет о закрытии архива"
const char kTitle[] = "\x8E\xE2\xE7\xA5\xE2 \xAE \xA7\xA0\xAA\xE0\xEB\xE2\xA8\xA8 \xA0\xE0\xE5\xA8\xA2\xA0";

}  // namespace

ArchiveCloseDoc::ArchiveCloseDoc(Device& device, const std::shared_ptr<const ModelData>& modelData,
                                 const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::ArchiveClose, modelData, regData, cashier) {}

std::shared_ptr<BaseWorkDocument> ArchiveCloseDoc::clone() const {
  return copyTo(std::make_shared<ArchiveCloseDoc>(device()));
}

std::string ArchiveCloseDoc::title() const { return kTitle; }

int ArchiveCloseDoc::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  (void)payload;
  return completeCommon(now, currentShiftNumber(), missingTag);
}

Bytes ArchiveCloseDoc::toStorage() const {
  return concat({BaseWorkDocument::toStorage(), shiftNumberItem(), counterItems()});
}

Bytes ArchiveCloseDoc::signData() const {
  // The counters are not among the signed bytes, so attaching them does not change what the fiscal
  // sign covers.
  Bytes out = regCheckBytes();
  putFixed32(&out, docNumber());
  putFixed32(&out, dateTime());
  return out;
}
