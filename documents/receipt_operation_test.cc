// A receipt position on its own: its arithmetic to the kopeck, its validity,
// its stored item and its printed lines.
#include "documents/receipt_operation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "board/memory_board.h"
#include "printing/print_form.h"
#include "documents/document_testing.h"
#include "tests/support/cp866.h"

namespace {

using documents_testing::section;
using documents_testing::tableDiscount;

// The second argument is the rate in hundredths of a percent, so 2000 is 20 %. The first picks how
// the tax is taken: here it is already inside the price, and the sum is multiplied by 0.1667,
// which is 20/120 rounded. A sum of 30.00 gives 5.00.
const TaxRate kIncluded20(1, 2000, cp866("НДС 20%"));
// With a first argument of 2 the tax is the plain percentage of the sum: 10 % of 46.88 is 4.688,
// kept as 4.69.
const TaxRate kAdded10(2, 1000, cp866("НДС 10%"));
// With a first argument of 0 no percentage applies and vatAmount() returns the whole sum. The
// stored item and the printed tax line then leave the amount out.
const TaxRate kExempt(0, 0, cp866("БЕЗ НДС"));

const Section kGroceries = section(1, cp866("Бакалея"));
// The empty name makes the printed section line fall back to the section's number.
const Section kUnnamed = section(2, "");
// The second argument is the kind and the third its value. Kind 1 is a percentage in hundredths,
// so 2000 takes 20 %.
const Discount kTwentyPercent = tableDiscount(1, 1, 2000, "");
// Kind 0 is a fixed amount in kopecks, here 500.00, taken whatever the cost is.
const Discount kFiveHundred = tableDiscount(2, 0, 50000, "");
const Discount kClub = tableDiscount(3, 1, 1000, cp866("Клуб"));
// A kind below zero is neither a percentage nor an amount: the discount comes out as 0 and the
// position stays at its full cost.
const Discount kNegativeKind = tableDiscount(4, -1, 300, "");

// A valid position: "Хлеб", price in kopecks times the quantity, in the
// groceries section.
ReceiptOperation position(int64_t priceKopecks, const Decimal& quantity, const TaxRate* rate = &kIncluded20,
                          uint8_t vatCode = 1) {
  ReceiptOperation p;
  p.setName(cp866("Хлеб"));
  // Decimal takes the scale first and the mantissa second, so 1250 kopecks is Decimal(100, 1250),
  // or 12.50.
  p.setPrice(Decimal(100, priceKopecks));
  p.setQuantity(quantity);
  p.setTaxRate(rate);
  p.setVatCode(vatCode);
  // The position keeps a pointer to the section, as it does for the tax rate, so both must outlive
  // it. The constants above do.
  p.setSection(&kGroceries);
  return p;
}

struct ArithmeticCase {
  const char* what;
  int64_t price;
  Decimal quantity;
  const TaxRate* rate;
  // Null means no table discount. The host's amount is a separate field, and the two reach the
  // position through different setters.
  const Discount* tableDiscount;
  int64_t hostDiscount;
  // Expected results are plain kopecks, so a wrong rounding shows as a difference of one.
  int64_t cost, discount, sum, tax;
};

TEST(ReceiptOperation, FiguresToTheKopeck) {
  const ArithmeticCase cases[] = {
      {"10.00 x 3", 1000, Decimal(1, 3), &kIncluded20, nullptr, 0, 3000, 0, 3000, 500},
      // 18.75 x 20 / 120 = 3.125 exactly: a half, to the even 3.12.
      {"12.50 x 1.500, tax 3.125", 1250, Decimal(1000, 1500), &kIncluded20, nullptr, 0, 1875, 0, 1875, 312},
      // 1000.00 x 20 / 120 = 166.666..: 166.67, not the 166.70 of a factor
      // rounded to 0.1667.
      {"1000.00 contains 166.67", 100000, Decimal(1, 1), &kIncluded20, nullptr, 0, 100000, 0, 100000, 16667},
      {"0.99 x 0.333", 99, Decimal(1000, 333), &kAdded10, nullptr, 0, 33, 0, 33, 3},
      {"20 % of 0.99 is 0.198", 99, Decimal(1, 1), &kAdded10, &kTwentyPercent, 0, 99, 20, 79, 8},
      {"19.99 x 2.345 = 46.87655", 1999, Decimal(1000, 2345), &kAdded10, nullptr, 0, 4688, 0, 4688, 469},
      {"1.00 x 1.005: a 5 after an even digit", 100, Decimal(1000, 1005), &kAdded10, nullptr, 0, 100, 0, 100, 10},
      {"host amount 1.50 off 100.00", 10000, Decimal(1, 1), &kIncluded20, nullptr, 150, 10000, 150, 9850, 1642},
      {"named 10 %", 15000, Decimal(1, 1), &kAdded10, &kClub, 0, 15000, 1500, 13500, 1350},
      {"a negative kind takes nothing", 1000, Decimal(1, 1), &kAdded10, &kNegativeKind, 0, 1000, 0, 1000, 100},
      {"exempt: the tax is the sum", 1000, Decimal(1, 2), &kExempt, nullptr, 0, 2000, 0, 2000, 2000},
      // Nine digits after the point: the product's scale is 10^11.
      {"19.99 x 2.500000000", 1999, Decimal(1000000000, 2500000000), &kIncluded20, nullptr, 0, 4998, 0, 4998, 833},
      {"no tax rate", 1000, Decimal(1, 1), nullptr, nullptr, 0, 1000, 0, 1000, 0},
  };
  for (const ArithmeticCase& c : cases) {
    ReceiptOperation p = position(c.price, c.quantity, c.rate);
    p.setDiscount(c.tableDiscount);
    p.setDiscountAmount(Decimal(100, c.hostDiscount));
    EXPECT_EQ(p.cost().mantissa(), c.cost) << c.what;
    EXPECT_EQ(p.cost().scale(), 100u) << c.what;
    EXPECT_EQ(p.discountValue().mantissa(), c.discount) << c.what;
    EXPECT_EQ(p.sum().mantissa(), c.sum) << c.what;
    EXPECT_EQ(p.vatAmount().mantissa(), c.tax) << c.what;
    EXPECT_TRUE(p.figuresFit()) << c.what;
  }
}

// The sum is not clamped at zero: 100.00 less 500.00 stays -400.00, and isValid() is what turns
// the position away.
TEST(ReceiptOperation, ADiscountAboveTheCostMakesANegativeSumThatIsNotValid) {
  ReceiptOperation p = position(10000, Decimal(1, 1));
  p.setDiscount(&kFiveHundred);
  EXPECT_EQ(p.sum(), Decimal(100, -40000));
  EXPECT_FALSE(p.isValid());
}

struct ValidityCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing. A case
  // that needs a longer-lived object makes it static inside the lambda.
  void (*change)(ReceiptOperation*);
  bool valid;
};

// Every case makes one change to a position that is valid as built, so a refusal can come from
// that change alone. The length limits are tested on both sides for the name (127 and 128 bytes)
// and the unit (15 and 16). A price of 0 and a discount equal to the cost are still valid, whereas
// a quantity of 0 is not.
TEST(ReceiptOperation, Validity) {
  const ValidityCase cases[] = {
      {"as built", [](ReceiptOperation*) {}, true},
      {"name of 127 bytes", [](ReceiptOperation* p) { p->setName(std::string(127, 'n')); }, true},
      {"name of 128 bytes", [](ReceiptOperation* p) { p->setName(std::string(128, 'n')); }, false},
      {"no name", [](ReceiptOperation* p) { p->setName(""); }, false},
      {"unit of 15 bytes", [](ReceiptOperation* p) { p->setMeasureUnit(std::string(15, 'u')); }, true},
      {"unit of 16 bytes", [](ReceiptOperation* p) { p->setMeasureUnit(std::string(16, 'u')); }, false},
      {"product code of 128 bytes", [](ReceiptOperation* p) { p->setProductCode(std::string(128, 'c')); }, false},
      {"extra attribute of 128 bytes", [](ReceiptOperation* p) { p->setExtraAttribute(std::string(128, 'e')); },
       false},
      {"quantity 0", [](ReceiptOperation* p) { p->setQuantity(Decimal(1000, 0)); }, false},
      {"quantity unset", [](ReceiptOperation* p) { p->setQuantity(Decimal(0, 5)); }, false},
      {"price 0", [](ReceiptOperation* p) { p->setPrice(Decimal(100, 0)); }, true},
      {"negative price", [](ReceiptOperation* p) { p->setPrice(Decimal(100, -1)); }, false},
      {"negative host discount", [](ReceiptOperation* p) { p->setDiscountAmount(Decimal(100, -1)); }, false},
      {"host discount of the whole cost", [](ReceiptOperation* p) { p->setDiscountAmount(Decimal(100, 1000)); },
       true},
      {"tax code 0", [](ReceiptOperation* p) { p->setVatCode(0); }, false},
      {"tax code 6", [](ReceiptOperation* p) { p->setVatCode(6); }, false},
      {"no tax rate", [](ReceiptOperation* p) { p->setTaxRate(nullptr); }, false},
      {"tax rate not set", [](ReceiptOperation* p) {
         // Static because the position stores the address and isValid() reads it after this lambda
         // has returned; a local rate would dangle.
         static const TaxRate erased;
         p->setTaxRate(&erased);
       }, false},
      {"no section", [](ReceiptOperation* p) { p->setSection(nullptr); }, false},
      {"section 21", [](ReceiptOperation* p) {
         // Static for the same reason as the tax rate above.
         static const Section outside = section(21, "");
         p->setSection(&outside);
       }, false},
  };
  for (const ValidityCase& c : cases) {
    // A fresh position for each case keeps one change from leaking into the next. At 10.00 x 1 the
    // cost is 1000 kopecks, which the whole-cost discount case relies on.
    ReceiptOperation p = position(1000, Decimal(1, 1));
    c.change(&p);
    EXPECT_EQ(p.isValid(), c.valid) << c.what;
  }
}

TEST(ReceiptOperation, ACostThatDoesNotFitIsRefusedNotWrapped) {
  // 92 233 720 368 547 758.07 x 2 passes the mantissa; a wrapped product
  // would be a small negative number.
  ReceiptOperation p = position(std::numeric_limits<int64_t>::max(), Decimal(1, 2));
  // figuresFit() is how a caller tells an overflow from a true zero, since the figures themselves
  // carry no error.
  EXPECT_FALSE(p.figuresFit());
  EXPECT_FALSE(p.isValid());
  // After an overflow the cost reads as a default Decimal, not as a truncated number.
  EXPECT_EQ(p.cost(), Decimal());

  // The exact product passes 64 bits, the cost does not: still fine.
  ReceiptOperation large = position(1000000000000, Decimal(1000000000, 3000000000));
  EXPECT_TRUE(large.figuresFit());
  // The mantissas multiply to 10^12 x 3*10^9 = 3*10^21, past the 64-bit limit of about 9.2*10^18.
  // Going from scale 10^11 back to 100 divides by 10^9 and leaves 3*10^12, which fits. The limit
  // therefore applies to the rounded result, not to the intermediate product.
  EXPECT_EQ(large.cost().mantissa(), 3000000000000);
}

TEST(ReceiptOperation, APercentageDiscountThatDoesNotFitIsRefused) {
  // A percentage this large overflows even after it is scaled down: 10^11 kopecks times about
  // 9.2*10^18, divided by 10^4, is still near 10^26.
  static const Discount huge = tableDiscount(9, 1, std::numeric_limits<int64_t>::max(), "");
  ReceiptOperation p = position(100000000000, Decimal(1, 1));
  p.setDiscount(&huge);
  // The quantity is 1 and the cost fits, so the refusal can come from the discount alone.
  EXPECT_FALSE(p.figuresFit());
  EXPECT_FALSE(p.isValid());
}

TEST(ReceiptOperation, StoredItemHoldsEveryFieldInOrder) {
  ReceiptOperation p = position(1250, Decimal(1000, 1500));
  p.setProductCode("4600001");
  p.setExtraAttribute("X1");
  p.setMeasureUnit(cp866("кг"));
  p.setDiscountAmount(Decimal(100, 75));
  const Tlv expected = Tlv::stlv(
      11059, {Tlv::text(11163, "4600001"), Tlv::text(12000, "X1"), Tlv::text(11030, cp866("Хлеб")),
              Tlv::text(12108, cp866("кг")), Tlv::byte(11301, 1), Tlv::byte(11199, 1),
              Tlv::vln(11102, 300),  // 18.00 x 20 / 120
              Tlv::vln(11079, 1250), Tlv::vln(11304, 75), Tlv::vln(11043, 1800), Tlv::fvln(11023, Decimal(1000, 1500))});
  EXPECT_EQ(p.toStorage(), expected.encode());
}

TEST(ReceiptOperation, StoredItemLeavesOutWhatIsNotThere) {
  // Product code, extra attribute, unit and discount are unset and get no item. The tax item 11102
  // is missing too, although vatAmount() would return the whole sum for this rate.
  const ReceiptOperation exempt = position(1000, Decimal(1, 2), &kExempt, 3);
  EXPECT_EQ(exempt.storedItem().encode(),
            Tlv::stlv(11059, {Tlv::text(11030, cp866("Хлеб")), Tlv::byte(11301, 1), Tlv::byte(11199, 3),
                              Tlv::vln(11079, 1000), Tlv::vln(11043, 2000), Tlv::fvln(11023, Decimal(1, 2))})
                .encode());

  // A table discount is stored as the amount it took.
  ReceiptOperation discounted = position(99, Decimal(1, 1), &kAdded10, 2);
  discounted.setDiscount(&kTwentyPercent);
  // 20 % of 0.99 is stored as 20 kopecks under 11304, the item a host discount uses. A reader of
  // the record cannot tell the two apart.
  EXPECT_EQ(discounted.storedItem().encode(),
            Tlv::stlv(11059, {Tlv::text(11030, cp866("Хлеб")), Tlv::byte(11301, 1), Tlv::byte(11199, 2),
                              Tlv::vln(11102, 8), Tlv::vln(11079, 99), Tlv::vln(11304, 20), Tlv::vln(11043, 79),
                              Tlv::fvln(11023, Decimal(1, 1))})
                .encode());
}

TEST(ReceiptOperation, AHostDiscountIsStoredSoThatThePositionReadBackHasItsSum) {
  ReceiptOperation sold = position(10000, Decimal(1, 1));
  sold.setDiscountAmount(Decimal(100, 150));

  board::MemoryBoard board;
  ReceiptOperation back;
  // The record holds just the numbers of the section and the tax rate. setStorageTag hands them
  // back and the caller attaches the objects, as ReceiptDoc::setStoredTag does from its own maps.
  uint8_t sectionNumber = 0, vatCode = 0;
  back.setStorageTag(sold.storedItem(), &sectionNumber, &vatCode, board);
  back.setSection(&kGroceries);
  back.setTaxRate(&kIncluded20);
  // The sum is recomputed from price, quantity and discount: 100.00 less 1.50. Without the stored
  // discount the position would come back at 100.00.
  EXPECT_EQ(back.sum(), sold.sum());
  EXPECT_EQ(back.sum().mantissa(), 9850);
  EXPECT_EQ(back.vatAmount(), sold.vatAmount());
  // Equal bytes also cover the tax, which is worked out again from the attached rate: 98.50 x
  // 0.1667 gives 16.42.
  EXPECT_EQ(back.toStorage(), sold.toStorage());
}

TEST(ReceiptOperation, SetStorageTagTakesTheFieldsAndReportsTheRest) {
  ReceiptOperation sold = position(1250, Decimal(1000, 1500));
  sold.setProductCode("4600001");
  sold.setExtraAttribute("X1");
  sold.setMeasureUnit(cp866("кг"));
  sold.setDiscountAmount(Decimal(100, 75));
  // Every item the register stores, and two it never writes: a discount
  // number (the host's) and a tag of no meaning.
  TlvList items = sold.storedItem().toStlv();
  items.push_back(Tlv::byte(11303, 2));
  items.push_back(Tlv(11999, Bytes{0xAB}));

  board::MemoryBoard board;
  ReceiptOperation back;
  uint8_t sectionNumber = 9, vatCode = 9;
  back.setStorageTag(Tlv::stlv(11059, items), &sectionNumber, &vatCode, board);
  EXPECT_EQ(sectionNumber, 1);
  EXPECT_EQ(vatCode, 1);
  EXPECT_EQ(back.vatCode(), 1);
  EXPECT_EQ(back.section(), nullptr);
  EXPECT_EQ(back.name(), sold.name());
  EXPECT_EQ(back.productCode(), "4600001");
  EXPECT_EQ(back.extraAttribute(), "X1");
  EXPECT_EQ(back.measureUnit(), cp866("кг"));
  EXPECT_EQ(back.price().mantissa(), 1250);
  EXPECT_EQ(back.quantity().scale(), 1000u);
  EXPECT_EQ(back.quantity().mantissa(), 1500);
  EXPECT_EQ(back.discountAmount().mantissa(), 75);
  EXPECT_EQ(board.diagnostics(), (std::vector<std::string>{"ReceiptOperation::setStorageTag UNKNOWN TAG 11303 1 02",
                                                           "ReceiptOperation::setStorageTag UNKNOWN TAG 11999 1 AB"}));
}

TEST(ReceiptOperation, APositionReadBackKeepsTheTaxItWasStoredWith) {
  // 1000.00 at 20 % contained, stored with the 166.70 that a factor rounded
  // to 0.1667 once gave: its copy prints what the receipt printed and
  // counted, and stores it again unchanged.
  ReceiptOperation sold = position(100000, Decimal(1, 1));
  TlvList items = sold.storedItem().toStlv();
  for (Tlv& item : items) {
    if (item.tag() == 11102) item = Tlv::vln(11102, 16670);
  }
  const Tlv stored = Tlv::stlv(11059, items);
  board::MemoryBoard board;
  ReceiptOperation back;
  uint8_t sectionNumber = 0, vatCode = 0;
  back.setStorageTag(stored, &sectionNumber, &vatCode, board);
  back.setSection(&kGroceries);
  back.setTaxRate(&kIncluded20);
  EXPECT_EQ(sold.vatAmount().mantissa(), 16667);
  EXPECT_EQ(back.vatAmount().mantissa(), 16670);
  EXPECT_EQ(back.toStorage(), stored.encode());
  const std::string printed(reinterpret_cast<const char*>(back.printLines().data()), back.printLines().size());
  EXPECT_NE(printed.find("166.70"), std::string::npos);
  EXPECT_EQ(printed.find("166.67"), std::string::npos);
  EXPECT_TRUE(board.diagnostics().empty());

  // Without a stored tax (an exempt rate stores none) the rate gives it.
  TlvList untaxed = sold.storedItem().toStlv();
  untaxed.erase(std::remove_if(untaxed.begin(), untaxed.end(), [](const Tlv& item) { return item.tag() == 11102; }),
                untaxed.end());
  ReceiptOperation recomputed;
  recomputed.setStorageTag(Tlv::stlv(11059, untaxed), &sectionNumber, &vatCode, board);
  recomputed.setTaxRate(&kIncluded20);
  EXPECT_EQ(recomputed.vatAmount().mantissa(), 16667);
}

// Zeros at the end of the fraction are dropped, and the point goes with them when nothing is left:
// 1.000 prints as 1. Zeros of the whole part stay, so 10.00 prints as 10. The unit follows after a
// space when it is asked for and not empty.
TEST(ReceiptOperation, QuantityText) {
  const struct {
    Decimal quantity;
    std::string unit;
    bool withUnit;
    std::string text;
  } cases[] = {
      {Decimal(1000, 1000), "", true, "1"},          {Decimal(1000, 1500), "", true, "1.5"},
      {Decimal(100, 225), "", true, "2.25"},         {Decimal(1, 3), "", true, "3"},
      {Decimal(1000, 500), cp866("кг"), true, cp866("0.5 кг")},
      {Decimal(1000, 500), cp866("кг"), false, "0.5"}, {Decimal(100, 1000), "", true, "10"},
  };
  for (const auto& c : cases) {
    // A bare position is enough, since the text needs nothing beyond the quantity and the unit.
    ReceiptOperation p;
    p.setQuantity(c.quantity);
    p.setMeasureUnit(c.unit);
    EXPECT_EQ(p.quantityText(c.withUnit), c.text) << c.quantity.toString();
  }
}

// The printed lines as the position prints them: one form of the default
// attributes.
Bytes printed(std::initializer_list<std::string> lines) {
  // The lines go into a single form, because the position renders its lines together; one form per
  // line would be a different layout to compare with.
  PrintForm form;
  for (const std::string& line : lines) form.addText(line);
  return form.render(false);
}

// The section line carries the product code after the tab, and the tax line shows the rate's label
// with its amount: 30.00 holds 5.00 of tax.
TEST(ReceiptOperation, PrintsSectionItemAndTaxLines) {
  ReceiptOperation p = position(1000, Decimal(1, 3));
  p.setProductCode("4600001");
  EXPECT_EQ(p.printLines(), printed({cp866("Бакалея\tКОД 4600001"), cp866("Хлеб\t10.00 x 3 = 30.00"),
                                     cp866("НДС 20%\t5.00")}));
}

TEST(ReceiptOperation, AnUnnamedSectionPrintsItsNumberAndAPercentageDiscountItsLabel) {
  ReceiptOperation p = position(99, Decimal(1000, 500), &kAdded10, 2);
  // Without a name the section prints as its number after a fixed word, and the tab stays even
  // with no product code to follow it.
  p.setSection(&kUnnamed);
  p.setMeasureUnit(cp866("кг"));
  p.setDiscount(&kTwentyPercent);
  // 0.99 x 0.5 = 0.495 -> 0.50 (a 5 after an odd digit); 20 % of it 0.10.
  EXPECT_EQ(p.printLines(),
            printed({cp866("ОТДЕЛ 2\t"), cp866("Хлеб\t0.99 x 0.5 кг = 0.50"),
                     cp866("СКИДКА 20.00% 0.10\tC УЧЕТОМ СКИДКИ 0.40"), cp866("НДС 10%\t0.04")}));
}

// A host amount prints under the general discount word without a percentage, while a named table
// discount prints its name in place of both. Either line ends with the sum after the discount. The
// exempt rate prints its label alone.
TEST(ReceiptOperation, AHostDiscountANamedDiscountAndAnExemptRate) {
  ReceiptOperation host = position(10000, Decimal(1, 1), &kExempt, 3);
  host.setDiscountAmount(Decimal(100, 150));
  EXPECT_EQ(host.printLines(), printed({cp866("Бакалея\t"), cp866("Хлеб\t100.00 x 1 = 100.00"),
                                        cp866("СКИДКА 1.50\tC УЧЕТОМ СКИДКИ 98.50"), cp866("БЕЗ НДС")}));

  ReceiptOperation club = position(15000, Decimal(1, 1), &kAdded10, 2);
  club.setDiscount(&kClub);
  EXPECT_EQ(club.printLines(), printed({cp866("Бакалея\t"), cp866("Хлеб\t150.00 x 1 = 150.00"),
                                        cp866("Клуб 15.00\tC УЧЕТОМ СКИДКИ 135.00"), cp866("НДС 10%\t13.50")}));
}

TEST(ReceiptOperation, LinesTooLongForOneLineAreSplit) {
  // Thirty characters of name and the 17 of "10.00 x 3 = 30.00" do not share a line, so the name
  // gets its own and the amounts follow after an empty left part. The section line splits
  // likewise, and its number then moves behind the tab.
  const std::string longName = std::string(30, 'N');
  ReceiptOperation p = position(1000, Decimal(1, 3));
  p.setName(longName);
  p.setSection(&kUnnamed);
  p.setProductCode(std::string(40, '7'));
  EXPECT_EQ(p.printLines(), printed({cp866("ОТДЕЛ\t2"), cp866("КОД\t") + std::string(40, '7'), longName,
                                     "\t10.00 x 3 = 30.00", cp866("НДС 20%\t5.00")}));
}

}  // namespace
