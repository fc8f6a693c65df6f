/*
 * Checks the printed counter blocks line by line: expectations are written in UTF-8, converted to
 * code page 866 and compared with the lines of each form. The byte-producing functions are then
 * compared with the same forms rendered and joined here, so their text need not be spelled out
 * again. Records come from shared test helpers or are filled in place, and the section tests run
 * on a table backed by an in-memory board.
 */
#include "counters/counters_print.h"

#include <gtest/gtest.h>

#include "board/memory_board.h"
#include "tests/support/counter_records.h"
#include "tests/support/cp866.h"

namespace {

using Lines = std::vector<std::string>;

Lines cp866Lines(std::initializer_list<const char*> utf8) {
  Lines out;
  for (const char* line : utf8) out.push_back(cp866(line));
  return out;
}

// Sets font and style on a default object, so a form that changed some further attribute would
// compare unequal.
PrintAttributes attributes(uint32_t style) {
  PrintAttributes a;
  a.setFont(1);
  a.setStyle(style);
  return a;
}

Bytes concatenated(const std::vector<PrintForm>& forms) {
  Bytes out;
  for (const PrintForm& form : forms) appendBytes(&out, form.render(false));
  return out;
}

// A registration whose tax entry 1 is in use and entry 2 is not.
RegData registrationWithOneTax() {
  RegData reg;
  // Entries count from 0, so entry 1 labels the tax sum of vatCode 2 and entry 2 that of vatCode
  // 3.
  reg.setEntry(1, RegEntry(2000, cp866("НДС 20%")));
  reg.setEntry(2, RegEntry(0xC000 | 10, cp866("НДС 10%")));
  return reg;
}

TEST(OperationCountersForm, SlotWithoutReceiptsIsOneLine) {
  // The default type byte is 0, which is why an untouched slot is named "ПРОДАЖ".
  OperationCounters slot;
  const PrintForm form = operationCountersForm(slot, nullptr);
  EXPECT_EQ(form.lines(), cp866Lines({"ПРОДАЖ 0\tНА 0.00"}));
  EXPECT_EQ(form.attributes(), attributes(PrintAttributes::kStyleLeft));
  EXPECT_EQ(printOperationCounters(slot, nullptr), form.render(false));
}

TEST(OperationCountersForm, TaxLinesTakeTheLabelOfAnEntryInUse) {
  // Tax sums stand at indexes 1, 2 and 4, one for each outcome: entry 1 is in use and gives its
  // name, entry 2 is not in use and entry 4 was not set here, so both fall back to the numbers 3
  // and 5.
  const OperationCounters slot{2, 3, 15000, 10050, 4950, {0, 2500, 300, 0, 1}};
  const RegData reg = registrationWithOneTax();
  EXPECT_EQ(operationCountersForm(slot, &reg).lines(),
            cp866Lines({"ВОЗВРАТОВ ПРОДАЖ 3\tНА 150.00", "НАЛИЧНЫМИ\t100.50", "БЕЗНАЛИЧНЫМИ\t49.50",
                        "НДС 20%\t25.00", "НАЛОГ 3\t3.00", "НАЛОГ 5\t0.01"}));
  EXPECT_EQ(operationCountersForm(slot, nullptr).lines()[3], cp866("НАЛОГ 2\t25.00"));
}

TEST(OperationCountersForm, ATaxLineIsLabelledByItsTaxRateWhenThatIsValid) {
  struct Case {
    const char* what;
    uint16_t word;
    const char* name;
    const char* line;
  };
  // The top two bits of the word select how the tax is charged and the rest is the rate in
  // hundredths of a percent. The limit is tested from both sides: 9999 keeps its name, 10000 falls
  // back to the number.
  const Case cases[] = {
      {"whole sum, rate 0", 0x0000, "БЕЗ НДС", "БЕЗ НДС\t7.00"},
      {"contained, the largest rate", 0x4000 | 9999, "НДС 99.99%", "НДС 99.99%\t7.00"},
      {"charged on the sum", 0x8000 | 1000, "НДС 10%", "НДС 10%\t7.00"},
      {"rate above 99.99 %", 0x4000 | 10000, "НДС 100%", "НАЛОГ 3\t7.00"},
      {"not set", 0xC000 | 1000, "НДС 10%", "НАЛОГ 3\t7.00"},
      {"no name", 0x4000 | 1000, "", "НАЛОГ 3\t7.00"},
  };
  OperationCounters slot;
  slot.receiptCount = 1;
  slot.taxSums[2] = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new registration for each case keeps an entry from an earlier case from supplying the
    // label.
    RegData reg;
    reg.setEntry(2, RegEntry(c.word, cp866(c.name)));
    EXPECT_EQ(operationCountersForm(slot, &reg).lines(),
              cp866Lines({"ПРОДАЖ 1\tНА 0.00", "НАЛИЧНЫМИ\t0.00", "БЕЗНАЛИЧНЫМИ\t0.00", c.line}));
  }
}

TEST(OperationTotalsForm, HasNoTaxLinesAndNamesOnlyKnownTypes) {
  OperationTotals slot{3, 1, 100, 0, 100};
  EXPECT_EQ(operationTotalsForm(slot).lines(),
            cp866Lines({"ВОЗВРАТОВ ПОКУПОК 1\tНА 1.00", "НАЛИЧНЫМИ\t0.00", "БЕЗНАЛИЧНЫМИ\t1.00"}));
  // With type 5 and no receipts the name is empty and the cash lines disappear, but the total of
  // 100 is still printed.
  slot.operationType = 5;
  slot.receiptCount = 0;
  EXPECT_EQ(operationTotalsForm(slot).lines(), cp866Lines({" 0\tНА 1.00"}));
}

// Shift 6 with two deposits, one withdrawal, four receipts and 1234.56 in the drawer. The
// operation slots stay empty, so each prints as a single line.
ShiftCounters sampleShift() { return shiftCountersOf(6, {2, 100000, 1, 2050, 4}, 123456); }

TEST(ShiftCountersForms, ShiftFlagShowsTheDrawerAndNotTheShiftCount) {
  const ShiftCounters record = sampleShift();
  const std::vector<PrintForm> shift = shiftCountersForms(true, &record, nullptr);
  ASSERT_EQ(shift.size(), 6u);
  EXPECT_EQ(shift[0].lines(), cp866Lines({"ИТОГИ СМЕНЫ"}));
  EXPECT_EQ(shift[0].attributes(), attributes(PrintAttributes::kStyleCentred));
  EXPECT_EQ(shift[1].lines(), cp866Lines({"ВНЕСЕНИЙ 2\tНА 1000.00", "ВЫПЛАТ 1\tНА 20.50", "ВСЕГО ЧЕКОВ\t4",
                                          "НАЛ. В КАССЕ\t1234.56"}));
  EXPECT_EQ(shift[1].attributes(), attributes(PrintAttributes::kStyleLeft));
  // Form 5 is the slot of type 3. Its name comes from the type byte, so this also depends on the
  // helper having set the markers.
  EXPECT_EQ(shift[5].lines(), cp866Lines({"ВОЗВРАТОВ ПОКУПОК 0\tНА 0.00"}));

  // The same record with the flag off: the 6 now appears as a number of shifts and the drawer line
  // is gone.
  const std::vector<PrintForm> since = shiftCountersForms(false, &record, nullptr);
  ASSERT_EQ(since.size(), 6u);
  EXPECT_EQ(since[0].lines(), cp866Lines({"ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"}));
  EXPECT_EQ(since[1].lines(),
            cp866Lines({"СМЕН\t6", "ВНЕСЕНИЙ 2\tНА 1000.00", "ВЫПЛАТ 1\tНА 20.50", "ВСЕГО ЧЕКОВ\t4"}));

  EXPECT_EQ(printShiftCounters(true, &record, nullptr), concatenated(shift));
}

TEST(ShiftCountersForms, NothingWithoutARecord) {
  EXPECT_TRUE(printShiftCounters(true, nullptr, nullptr).empty());
  EXPECT_TRUE(printGrossTotals(nullptr).empty());
}

TEST(GrossTotalsForms, ShiftNumberMovementsAndSlotsWithoutTaxes) {
  const GrossTotals record = grossTotalsOf(31, {1, 99, 0, 0, 2}, {OperationTotals{1, 2, 400, 400, 0}});
  const std::vector<PrintForm> forms = grossTotalsForms(&record);
  ASSERT_EQ(forms.size(), 6u);
  EXPECT_EQ(forms[0].lines(), cp866Lines({"ГРОСС ИТОГИ"}));
  EXPECT_EQ(forms[1].lines(),
            cp866Lines({"СМЕН\t31", "ВНЕСЕНИЙ 1\tНА 0.99", "ВЫПЛАТ 0\tНА 0.00", "ВСЕГО ЧЕКОВ\t2"}));
  // Slot forms start at index 2, after title and body, so form 3 is the slot of type 1.
  EXPECT_EQ(forms[3].lines(), cp866Lines({"ПОКУПОК 2\tНА 4.00", "НАЛИЧНЫМИ\t4.00", "БЕЗНАЛИЧНЫМИ\t0.00"}));
  EXPECT_EQ(printGrossTotals(&record), concatenated(forms));
}

class SectionTotalsFormsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sections_.loadSections());
    Section named;
    named.number = 7;
    named.setName(cp866("Бакалея"));
    ASSERT_TRUE(sections_.writeSection(named));
  }

  // Must be declared before sections_, which is built from it; members are constructed in
  // declaration order and destroyed in reverse.
  board::MemoryBoard board_;
  SectionTable sections_{board_};
};

TEST_F(SectionTotalsFormsTest, ListsEverySectionWithAnyNonZeroSumWithAllFourLines) {
  SectionTotals totals;
  // One sum in the last block and one in the first show that a single non-zero type is enough to
  // list a section, and that the output follows section numbers, not types.
  totals.sums[3][6] = 1250;  // section 7: only a purchase return
  totals.sums[0][1] = 100;   // section 2, no name
  const std::vector<PrintForm> forms = sectionTotalsForms(&totals, 4, sections_);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].lines(), cp866Lines({"ИТОГИ ПО ОТДЕЛАМ"}));
  EXPECT_EQ(forms[1].lines(),
            cp866Lines({"ОТДЕЛ 2\t", "ПРОДАЖ НА\t1.00", "ПОКУПОК НА\t0.00", "ВОЗВРАТОВ ПРОДАЖ НА\t0.00",
                        "ВОЗВРАТОВ ПОКУПОК НА\t0.00", "ОТДЕЛ 7\tБакалея", "ПРОДАЖ НА\t0.00", "ПОКУПОК НА\t0.00",
                        "ВОЗВРАТОВ ПРОДАЖ НА\t0.00", "ВОЗВРАТОВ ПОКУПОК НА\t12.50"}));
  EXPECT_EQ(printSectionTotals(&totals, 4, sections_), concatenated(forms));
}

TEST_F(SectionTotalsFormsTest, OnlyWithTotalsAndAllFourBlocks) {
  SectionTotals totals;
  // A non-zero sum makes sure that the empty output comes from the block count and not from empty
  // totals.
  totals.sums[0][0] = 1;
  EXPECT_TRUE(printSectionTotals(&totals, 3, sections_).empty());
  EXPECT_TRUE(printSectionTotals(nullptr, 4, sections_).empty());
}

TEST_F(SectionTotalsFormsTest, WithoutSectionsTheBodyIsItsPrefixAlone) {
  SectionTotals empty;
  const std::vector<PrintForm> forms = sectionTotalsForms(&empty, 4, sections_);
  ASSERT_EQ(forms.size(), 2u);
  // The body form is present but has no lines, as every section was skipped.
  EXPECT_TRUE(forms[1].lines().empty());
}

}  // namespace
