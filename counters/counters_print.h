// The printed blocks of the counter records: shift totals (shift close
// report, X reports), totals since the registration (fiscalization and
// archive close reports), gross totals and department totals.
//
// Each block is a title form (font 1, centred) and a body form (font 1,
// left), followed for the shift and gross records by one form per operation
// slot (font 1, left); all are rendered without cut and concatenated. Counts
// print in decimal, sums as amounts with two decimals; a TAB splits a line
// into a left and a right part. The ...Forms functions give the forms, the
// print... functions their printer bytes.
//
// Main thread only, like all printing.
#pragma once

#include <vector>

#include "base/bytes.h"
#include "printing/print_form.h"
#include "storage/reg_data.h"
#include "storage/section_table.h"
#include "counters/counters.h"

// Title "ИТОГИ СМЕНЫ" (shift) or "ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"; body: the
// number of shifts (not for a shift), deposits, withdrawals, receipts and,
// for a shift, the cash in the drawer; then the four operation slots. No
// forms without a record. reg (may be null) labels the tax lines.
std::vector<PrintForm> shiftCountersForms(bool shift, const ShiftCounters* record, const RegData* reg);
Bytes printShiftCounters(bool shift, const ShiftCounters* record, const RegData* reg);

// Title "ГРОСС ИТОГИ"; body: the shift number, deposits, withdrawals and
// receipts; then the four slots without tax lines. No forms without a record.
std::vector<PrintForm> grossTotalsForms(const GrossTotals* record);
Bytes printGrossTotals(const GrossTotals* record);

// One form: the type's name, the receipts and the total; when there are
// receipts also the cash and electronic sums and every non-zero tax sum,
// labelled with the label of the TaxRate of the registration's tax entry
// when that rate is valid (storage/tax_rate.h), else "НАЛОГ " and the
// vatCode.
PrintForm operationCountersForm(const OperationCounters& record, const RegData* reg);
Bytes printOperationCounters(const OperationCounters& record, const RegData* reg);
PrintForm operationTotalsForm(const OperationTotals& record);
Bytes printOperationTotals(const OperationTotals& record);

// Title "ИТОГИ ПО ОТДЕЛАМ"; body: for every section whose four sums do not
// add up to 0, its number and name (from `sections`) and its four sums.
// Nothing unless totals is present and blockCount is 4.
std::vector<PrintForm> sectionTotalsForms(const SectionTotals* totals, int blockCount, SectionTable& sections);
Bytes printSectionTotals(const SectionTotals* totals, int blockCount, SectionTable& sections);
