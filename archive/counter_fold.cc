/*
 * Keeps four running records and updates them one document at a time, choosing by document kind
 * which of them to restart and which to add to. Folding must follow stored order, since an opening
 * or a fiscalization replaces a record that later documents add to.
 */
#include "archive/counter_fold.h"

ArchiveCounters::ArchiveCounters() {
  shift.applyMarkers();
  sinceRegistration.applyMarkers();
  gross.applyMarkers();
}

bool ArchiveCounters::operator==(const ArchiveCounters& other) const {
  return shift == other.shift && sinceRegistration == other.sinceRegistration && gross == other.gross &&
         sections == other.sections;
}

void foldDocument(const BaseWorkDocument& document, ArchiveCounters* counters) {
  switch (document.docKind()) {
    case DocumentKind::Fiscalization:
      counters->sinceRegistration = freshShiftCounters(0);
      break;
    case DocumentKind::CycleOpen:
      counters->shift = freshShiftCounters(document.shiftNumber());
      // Counts openings rather than copying the document's number: three openings after a
      // fiscalization give 3 here, whatever number the shift itself carries.
      ++counters->sinceRegistration.shiftNumber;
      counters->gross.shiftNumber = document.shiftNumber();
      // Section sums exist for the current shift only, so they restart with it and keep their
      // values after its close until the next opening.
      counters->sections = SectionTotals();
      break;
    case DocumentKind::CashIn:
      addCashDeposit(document.cashAmount(), &counters->shift);
      addCashDeposit(document.cashAmount(), &counters->sinceRegistration);
      addCashDeposit(document.cashAmount(), &counters->gross);
      break;
    case DocumentKind::CashOut: {
      // Each record gives out no more than its own drawer holds, and the
      // next is given what the one before gave.
      uint64_t amount = addCashWithdrawal(document.cashAmount(), &counters->shift);
      amount = addCashWithdrawal(amount, &counters->sinceRegistration);
      addCashWithdrawal(amount, &counters->gross);
      break;
    }
    case DocumentKind::Receipt:
      document.addToCounters(&counters->shift);
      document.addToCounters(&counters->sinceRegistration);
      document.addToArchiveTotals(&counters->gross);
      document.addToSectionTotals(&counters->sections);
      break;
    case DocumentKind::CycleClose:
    case DocumentKind::ArchiveClose:
      break;
  }
}
