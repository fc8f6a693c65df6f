// ReportsWorker: the copy of a stored document (command 178).
#include "base/result_codes.h"
#include "documents/archive_close_doc.h"
#include "documents/close_cycle_doc.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "printing/print_form.h"
#include "workers/reports_worker.h"

namespace {

const char kCopyMark[] = "(\x8A\x8E\x8F\x88\x9F)";  // "(КОПИЯ)"

constexpr size_t kDocumentNumberSize = 4;

// Built once per copy and sent as a piece of its own, after the head and before whatever body the
// kind has.
Bytes copyMark() { return styledForm(1, PrintAttributes::kStyleTitle, {kCopyMark}).render(false); }

}  // namespace

CoreApiResult ReportsWorker::copy(const Bytes& data) {
  Cashier cashier;
  Bytes body;
  int code = checkCashier(data, &cashier, &body);
  if (code != result::kOk) return CoreApiResult(code);
  if (!(cashier.permissions & kMayReport)) return CoreApiResult(result::kNoPermission);
  if (body.size() != kDocumentNumberSize) return CoreApiResult(result::kBadData);
  code = printer_.queryStatus();
  if (code != result::kOk) return CoreApiResult(code);
  if (!archive_) return CoreApiResult(result::kArchiveNotUsable);

  std::shared_ptr<BaseWorkDocument> document;
  code = readVerified(decodeFixed32(body.data()), &document);
  if (code != result::kOk) return CoreApiResult(code);
  std::vector<Bytes> pieces;
  code = copyPieces(*document, &pieces);
  if (code != result::kOk) return CoreApiResult(code);
  // Each piece goes out on its own; the foot's send is the answer, as it
  // asks the printer last.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) send(pieces[i]);
  return CoreApiResult(send(pieces.back()));
}

int ReportsWorker::copyPieces(const BaseWorkDocument& document, std::vector<Bytes>* pieces) {
  switch (document.docKind()) {
    case DocumentKind::Fiscalization: {
      const auto* fiscalization = dynamic_cast<const FiscalizationDocument*>(&document);
      if (!fiscalization) return result::kEmptyResult;
      *pieces = {fiscalization->printFullHeader(), copyMark(), fiscalization->printTotals()};
      break;
    }
    case DocumentKind::CycleClose:
    case DocumentKind::ArchiveClose: {
      const bool matches = document.docKind() == DocumentKind::CycleClose
                               ? dynamic_cast<const CloseCycleDoc*>(&document) != nullptr
                               : dynamic_cast<const ArchiveCloseDoc*>(&document) != nullptr;
      if (!matches) return result::kEmptyResult;
      *pieces = {document.printHeader(), copyMark(), document.printTotals()};
      break;
    }
    case DocumentKind::Receipt: {
      const auto* receipt = dynamic_cast<const ReceiptDoc*>(&document);
      if (!receipt) return result::kEmptyResult;
      *pieces = {receipt->printHeader(), copyMark()};
      for (const ReceiptOperation& position : receipt->positions()) pieces->push_back(position.printLines());
      break;
    }
    case DocumentKind::CashIn:
    case DocumentKind::CashOut:
    case DocumentKind::CycleOpen:
      *pieces = {document.printHeader(), copyMark()};
      break;
  }
  pieces->push_back(document.printFooter(true));
  return result::kOk;
}
