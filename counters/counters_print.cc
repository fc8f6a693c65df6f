#include "counters/counters_print.h"

#include <string>

#include "encoding/decimal.h"
#include "printing/print_layout.h"
#include "storage/tax_rate.h"

namespace {

// Code page 866 texts.
const char kShiftTitle[] = "\x88\x92\x8E\x83\x88 \x91\x8C\x85\x8D\x9B";  // "ИТОГИ СМЕНЫ"
const char kRegistrationTitle[] =
    "\x88\x92\x8E\x83\x8E \x91 \x8F\x8E\x91\x8B\x85\x84\x8D\x85\x89 "
    "\x90\x85\x83\x88\x91\x92\x90\x80\x96\x88\x88";  // "ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"
const char kGrossTitle[] = "\x83\x90\x8E\x91\x91 \x88\x92\x8E\x83\x88";  // "ГРОСС ИТОГИ"
const char kSectionsTitle[] = "\x88\x92\x8E\x83\x88 \x8F\x8E \x8E\x92\x84\x85\x8B\x80\x8C";  // "ИТОГИ ПО ОТДЕЛАМ"
const char kShiftsLabel[] = "\x91\x8C\x85\x8D\t";                      // "СМЕН\t"
const char kDepositsLabel[] = "\x82\x8D\x85\x91\x85\x8D\x88\x89 ";     // "ВНЕСЕНИЙ "
const char kWithdrawalsLabel[] = "\x82\x9B\x8F\x8B\x80\x92 ";          // "ВЫПЛАТ "
// The leading tab puts the count in the left part of the line and "НА" with the amount in the
// right; kOnSuffix has its tab after the word instead, so there only the amount stands on the
// right.
const char kOnLabel[] = "\t\x8D\x80 ";                                 // "\tНА "
const char kReceiptsLabel[] = "\x82\x91\x85\x83\x8E \x97\x85\x8A\x8E\x82\t";  // "ВСЕГО ЧЕКОВ\t"
const char kDrawerLabel[] = "\x8D\x80\x8B. \x82 \x8A\x80\x91\x91\x85\t";      // "НАЛ. В КАССЕ\t"
const char kCashLabel[] = "\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";           // "НАЛИЧНЫМИ\t"
const char kElectronicLabel[] = "\x81\x85\x87\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";  // "БЕЗНАЛИЧНЫМИ\t"
const char kTaxLabel[] = "\x8D\x80\x8B\x8E\x83 ";                      // "НАЛОГ "
const char kSectionLabel[] = "\x8E\x92\x84\x85\x8B ";                  // "ОТДЕЛ "

// Names of the operation types 0 to 3, bare and as the per-section lines.
const char* const kOperationNames[kOperationTypeCount] = {
    "\x8F\x90\x8E\x84\x80\x86",                                  // "ПРОДАЖ"
    "\x8F\x8E\x8A\x93\x8F\x8E\x8A",                              // "ПОКУПОК"
    "\x82\x8E\x87\x82\x90\x80\x92\x8E\x82 \x8F\x90\x8E\x84\x80\x86",  // "ВОЗВРАТОВ ПРОДАЖ"
    "\x82\x8E\x87\x82\x90\x80\x92\x8E\x82 \x8F\x8E\x8A\x93\x8F\x8E\x8A",  // "ВОЗВРАТОВ ПОКУПОК"
};
const char kOnSuffix[] = " \x8D\x80\t";  // " НА\t"

// Decimal takes the count of hundredths as a signed number, so values up to 2^63 - 1 are kept as
// they are. For example, 123456 becomes "1234.56" and 1 becomes "0.01".
std::string amount(uint64_t kopecks) {
  return Decimal(Decimal::kDefaultScale, static_cast<int64_t>(kopecks)).toString();
}

PrintForm titleForm(const char* title) { return styledForm(1, PrintAttributes::kStyleCentred, {title}); }

// ShiftCounters and GrossTotals have no common base; the template relies on both using the same
// field names. The shift count goes before these lines and the drawer after them, so the callers
// add those two.
template <typename Record>
void addMovementLines(const Record& record, PrintForm* body) {
  body->addText(kDepositsLabel + std::to_string(record.depositCount) + kOnLabel + amount(record.depositSum));
  body->addText(kWithdrawalsLabel + std::to_string(record.withdrawalCount) + kOnLabel +
                amount(record.withdrawalSum));
  body->addText(kReceiptsLabel + std::to_string(record.receiptCount));
}

// Reads only the fields that OperationCounters and OperationTotals have in common, so tax sums are
// left to operationCountersForm.
template <typename Slot>
PrintForm operationForm(const Slot& record) {
  PrintForm form = styledForm(1, PrintAttributes::kStyleLeft);
  // The name follows the type byte stored in the record, not the slot's position. The bound keeps
  // a type above 3 from indexing past the table; such a line simply starts with the space that
  // follows the empty name.
  const std::string name = record.operationType < kOperationTypeCount ? kOperationNames[record.operationType] : "";
  form.addText(name + " " + std::to_string(record.receiptCount) + kOnLabel + amount(record.total));
  if (record.receiptCount != 0) {
    form.addText(kCashLabel + amount(record.cash));
    form.addText(kElectronicLabel + amount(record.electronic));
  }
  return form;
}

std::string taxLabel(int index, const RegData* reg) {
  RegEntry entry;
  if (reg && reg->entry(index, &entry)) {
    const TaxRate rate = TaxRate::fromEntry(entry);
    if (rate.isValid()) return printableText(rate.label());
  }
  return kTaxLabel + std::to_string(index + 1);
}

// An empty list gives empty bytes, which is how the print functions output nothing for a null
// record.
Bytes renderAll(const std::vector<PrintForm>& forms) {
  Bytes out;
  for (const PrintForm& form : forms) {
    appendBytes(&out, form.render(false));
  }
  return out;
}

}  // namespace

std::vector<PrintForm> shiftCountersForms(bool shift, const ShiftCounters* record, const RegData* reg) {
  if (!record) return {};
  std::vector<PrintForm> forms{titleForm(shift ? kShiftTitle : kRegistrationTitle)};
  PrintForm body = styledForm(1, PrintAttributes::kStyleLeft);
  if (!shift) body.addText(kShiftsLabel + std::to_string(record->shiftNumber));
  addMovementLines(*record, &body);
  if (shift) body.addText(kDrawerLabel + amount(record->cash));
  forms.push_back(body);
  // Slots without receipts are kept as one-line forms, so a present record gives six forms: title,
  // body and four slots.
  for (const OperationCounters& slot : record->operations) forms.push_back(operationCountersForm(slot, reg));
  return forms;
}

Bytes printShiftCounters(bool shift, const ShiftCounters* record, const RegData* reg) {
  return renderAll(shiftCountersForms(shift, record, reg));
}

std::vector<PrintForm> grossTotalsForms(const GrossTotals* record) {
  if (!record) return {};
  std::vector<PrintForm> forms{titleForm(kGrossTitle)};
  PrintForm body = styledForm(1, PrintAttributes::kStyleLeft);
  body.addText(kShiftsLabel + std::to_string(record->shiftNumber));
  addMovementLines(*record, &body);
  forms.push_back(body);
  for (const OperationTotals& slot : record->operations) forms.push_back(operationTotalsForm(slot));
  return forms;
}

Bytes printGrossTotals(const GrossTotals* record) { return renderAll(grossTotalsForms(record)); }

PrintForm operationCountersForm(const OperationCounters& record, const RegData* reg) {
  PrintForm form = operationForm(record);
  // operationForm has already stopped after its first line in this case; returning here keeps tax
  // lines from following it.
  if (record.receiptCount == 0) return form;
  for (int i = 0; i < kTaxSumCount; ++i) {
    // Zero sums are skipped but the numbering is not closed up, so "НАЛОГ 3" may be followed
    // directly by "НАЛОГ 5".
    if (record.taxSums[i] > 0) form.addText(taxLabel(i, reg) + "\t" + amount(record.taxSums[i]));
  }
  return form;
}

Bytes printOperationCounters(const OperationCounters& record, const RegData* reg) {
  return operationCountersForm(record, reg).render(false);
}

PrintForm operationTotalsForm(const OperationTotals& record) { return operationForm(record); }

Bytes printOperationTotals(const OperationTotals& record) { return operationTotalsForm(record).render(false); }

std::vector<PrintForm> sectionTotalsForms(const SectionTotals* totals, int blockCount, SectionTable& sections) {
  if (!totals || blockCount != kOperationTypeCount) return {};
  std::vector<PrintForm> forms{titleForm(kSectionsTitle)};
  PrintForm body = styledForm(1, PrintAttributes::kStyleLeft);
  for (int s = 1; s <= kSectionCount; ++s) {
    uint64_t all = 0;
    for (int t = 0; t < kOperationTypeCount; ++t) all += totals->sums[t][s - 1];
    if (all == 0) continue;
    Section section;
    const std::string name = sections.getSection(s, &section) ? printableText(section.name) : "";
    body.addText(kSectionLabel + std::to_string(s) + "\t" + name);
    for (int t = 0; t < kOperationTypeCount; ++t) {
      body.addText(kOperationNames[t] + std::string(kOnSuffix) + amount(totals->sums[t][s - 1]));
    }
  }
  forms.push_back(body);
  return forms;
}

Bytes printSectionTotals(const SectionTotals* totals, int blockCount, SectionTable& sections) {
  return renderAll(sectionTotalsForms(totals, blockCount, sections));
}
