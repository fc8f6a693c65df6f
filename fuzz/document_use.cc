/*
 * Runs the const operations of a document and drops their results, so a document whose sign does
 * not verify still goes through the rest. The counters, totals and sections it folds into are
 * fresh locals, which keeps one call from affecting the next.
 */
#include "fuzz/document_use.h"

#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "fuzz/fuzz_register.h"

namespace fuzzing {

void useStoredDocument(const BaseWorkDocument& document) {
  FuzzRegister& fuzzRegister = FuzzRegister::instance();
  document.printHeader();
  document.printFooter(true);
  document.printTotals();
  document.closeAnswer();
  document.stateAnswer();
  document.signData();
  document.verifySign(fuzzRegister.key(), document.modelData().factoryNumber());
  document.isValid();
  ShiftCounters shift = freshShiftCounters(1);
  document.addToCounters(&shift);
  GrossTotals gross;
  document.addToArchiveTotals(&gross);
  SectionTotals sections;
  document.addToSectionTotals(&sections);
  // Starts from the constant drawer cash and drops the result, so the device's own cash stays as
  // it was.
  applyDrawerCashChange(FuzzRegister::kDrawerCash, document.drawerCashChange());
  document.cashAmount();
  if (const auto* receipt = dynamic_cast<const ReceiptDoc*>(&document)) {
    receipt->printTapeHead();
    receipt->printTapeTotals();
    for (const ReceiptOperation& position : receipt->positions()) position.printLines();
  }
  if (const auto* fiscalization = dynamic_cast<const FiscalizationDocument*>(&document)) {
    fiscalization->printFullHeader();
  }
}

}  // namespace fuzzing
