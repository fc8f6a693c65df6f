// The printed receipt: head, totals and foot, and the control tape's forms,
// compared block by block.
#include <gtest/gtest.h>

#include <string>

#include "documents/receipt_doc.h"
#include "documents/document_testing.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"

namespace {

using namespace documents_testing;

constexpr uint32_t kLeft = PrintAttributes::kStyleLeft;
constexpr uint32_t kDouble = PrintAttributes::kStyleTotal;

using ReceiptPrintTest = ReceiptFixture;

// Titles repeat in pairs, 0 with 3 and 1 with 2, while the names all differ. Type 7 stands for a
// value outside the table: it has no title and no name, yet its receipt and shift numbers still
// print.
TEST_F(ReceiptPrintTest, HeadByOperationType) {
  const struct {
    uint8_t type;
    std::string title;
    std::string name;
  } cases[] = {
      {0, cp866("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"), cp866("ПРОДАЖА")},
      {1, cp866("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"), cp866("ПОКУПКА")},
      {2, cp866("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"), cp866("ВОЗВРАТ ПРОДАЖИ")},
      {3, cp866("ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"), cp866("ВОЗВРАТ ПОКУПКИ")},
      {7, "", ""},
  };
  for (const auto& c : cases) {
    auto receipt = openReceipt(c.type);
    EXPECT_EQ(receipt->title(), c.title) << int(c.type);
    EXPECT_EQ(receipt->typeName(), c.name) << int(c.type);
    // The head is the base document's part followed by one block. Comparing the joined bytes also
    // fixes their order.
    EXPECT_EQ(receipt->printHeader(),
              concat({baseHead(c.title), block(1, kLeft, {c.name + cp866(" ЧЕК 5\tСМЕНА 12")})}))
        << int(c.type);
  }
}

TEST_F(ReceiptPrintTest, EachPositionPrintsAsItIsAdded) {
  auto receipt = openReceipt();
  // Filled by add() with the lines of the position just added, so the receipt can be printed piece
  // by piece before it is completed.
  Bytes printed;
  ASSERT_EQ(add(*receipt, with(goods(cp866("Хлеб"), 1000, units(3)), Tlv::text(kProductCodeTag, "4600001")),
                &printed),
            0);
  // One form for all three lines, as ReceiptOperation renders them; separate blocks would not
  // match.
  PrintForm expected;
  for (const char* line : {"Бакалея\tКОД 4600001", "Хлеб\t10.00 x 3 = 30.00", "НДС 20%\t5.00"}) {
    expected.addText(cp866(line));
  }
  EXPECT_EQ(printed, expected.render(false));
}

TEST_F(ReceiptPrintTest, FootWithChangeShowsTheCashHandedOver) {
  auto receipt = twoPositions();
  // The total is 30.00 + 46.88 = 76.88. Paying 100.00 in cash gives 23.12 of change, and the cash
  // line must show 100.00, not the 76.88 kept.
  ASSERT_EQ(complete(*receipt, payments(10000, 0)), 0);
  // The base foot is called by its qualified name to get past the override, so only the receipt's
  // own lines are spelled out here.
  const Bytes expected = concat({block(0, kDouble, {cp866("ИТОГО\t76.88")}),
                                 block(1, kLeft, {cp866("НАЛИЧНЫМИ\t100.00")}),
                                 block(1, kDouble, {cp866("СДАЧА\t23.12")}),
                                 block(1, kLeft, {cp866("НДС 20%\t5.00")}), block(1, kLeft, {cp866("НДС 10%\t4.69")}),
                                 Bytes{'\n'}, receipt->BaseWorkDocument::printFooter(true)});
  EXPECT_EQ(receipt->printFooter(true), expected);
}

TEST_F(ReceiptPrintTest, FootPaidByCardHasNoCashLine) {
  auto receipt = twoPositions();
  // Paid exactly by card: cash kept and change are both zero, and their lines are left out.
  ASSERT_EQ(complete(*receipt, payments(0, 7688)), 0);
  const Bytes expected = concat({block(0, kDouble, {cp866("ИТОГО\t76.88")}),
                                 block(1, kLeft, {cp866("БЕЗНАЛИЧНЫМИ\t76.88")}),
                                 block(1, kLeft, {cp866("НДС 20%\t5.00")}), block(1, kLeft, {cp866("НДС 10%\t4.69")}),
                                 Bytes{'\n'}, receipt->BaseWorkDocument::printFooter(false)});
  EXPECT_EQ(receipt->printFooter(false), expected);
}

TEST_F(ReceiptPrintTest, AReceiptReadBackPrintsTheCashKeptAndNoChange) {
  auto receipt = twoPositions();
  ASSERT_EQ(complete(*receipt, payments(10000, 0)), 0);
  // The stored record holds the cash kept and no change. The copy therefore adds zero to 76.88 and
  // prints that as the cash, with no line for change.
  auto back = readBackReceipt(*receipt);
  const Bytes expected = concat({block(0, kDouble, {cp866("ИТОГО\t76.88")}),
                                 block(1, kLeft, {cp866("НАЛИЧНЫМИ\t76.88")}),
                                 block(1, kLeft, {cp866("НДС 20%\t5.00")}), block(1, kLeft, {cp866("НДС 10%\t4.69")}),
                                 Bytes{'\n'}, back->BaseWorkDocument::printFooter(true)});
  EXPECT_EQ(back->printFooter(true), expected);
}

// The same card payment that drops the cash line from the foot keeps it on the tape, as 0.00.
TEST_F(ReceiptPrintTest, TapeFormsShowEveryTotalEvenAtZero) {
  auto receipt = twoPositions();
  ASSERT_EQ(complete(*receipt, payments(0, 7688)), 0);
  EXPECT_EQ(receipt->printTapeHead(),
            block(1, kLeft, {cp866("КАССИР\tПетрова"), cp866("ПРОДАЖА ЧЕК 5\tФД 31")}));
  EXPECT_EQ(receipt->printTapeTotals(),
            block(1, kLeft,
                  {cp866("ИТОГО\t76.88"), cp866("НАЛИЧНЫМИ\t0.00"), cp866("БЕЗНАЛИЧНЫМИ\t76.88"),
                   cp866("НДС 20%\t5.00"), cp866("НДС 10%\t4.69")}));

  // Type 7 has no name, so the second line begins with the space that normally separates the name
  // from the next word.
  auto unnamed = twoPositions(7);
  EXPECT_EQ(unnamed->printTapeHead(), block(1, kLeft, {cp866("КАССИР\tПетрова"), cp866(" ЧЕК 5\tФД 31")}));
}

}  // namespace
