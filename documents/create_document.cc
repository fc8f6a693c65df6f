/*
 * Turns a kind byte into the matching document object, passing on the device, the records and the
 * cashier. The result is new and not yet opened. Fiscalization differs from the rest in that it is
 * not given the registration data.
 */
#include "documents/create_document.h"

#include "documents/archive_close_doc.h"
#include "documents/cash_ctrl_document.h"
#include "documents/close_cycle_doc.h"
#include "documents/cycle_open_document.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"

std::shared_ptr<BaseWorkDocument> createDocument(Device& device, uint8_t kind,
                                                 const std::shared_ptr<const ModelData>& modelData,
                                                 const std::shared_ptr<const RegData>& regData,
                                                 const Cashier& cashier) {
  // There is no default label, so a compiler can warn when an enumerator has no case here. A byte
  // that matches no case falls through to the empty pointer at the end.
  switch (static_cast<DocumentKind>(kind)) {
    case DocumentKind::CycleOpen:
      return std::make_shared<CycleOpenDocument>(device, modelData, regData, cashier);
    case DocumentKind::CashIn:
    case DocumentKind::CashOut:
      // One class serves two kinds: 5 makes the flag true, a deposit, and 6 makes it false, a
      // withdrawal.
      return std::make_shared<CashCtrlDocument>(device, kind == kindByte(DocumentKind::CashIn), modelData, regData,
                                                cashier);
    case DocumentKind::Fiscalization:
      // The host supplies the registration in full; the one in force is not
      // a starting point.
      return std::make_shared<FiscalizationDocument>(device, modelData, nullptr, cashier);
    case DocumentKind::CycleClose:
      return std::make_shared<CloseCycleDoc>(device, modelData, regData, cashier);
    case DocumentKind::ArchiveClose:
      return std::make_shared<ArchiveCloseDoc>(device, modelData, regData, cashier);
    case DocumentKind::Receipt:
      return std::make_shared<ReceiptDoc>(device, modelData, regData, cashier);
  }
  return nullptr;
}
