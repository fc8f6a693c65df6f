// The reports of command 177 and the checks that every report command
// makes before it prints.
#include "workers/reports_worker.h"

#include <gtest/gtest.h>

#include "counters/counters_print.h"
#include "workers/reports_testing.h"

namespace reports_testing {
namespace {

// A registered register with three closed shifts and the fourth open:
//   shift 1: sales of 10.00 in cash and 20.00 by card, 10.00 withdrawn;
//   shift 2: a sale of 5.00 in cash, 5.00 withdrawn;
//   shift 3: a sale of 7.00 in cash, 7.00 withdrawn;
//   shift 4: a sale of 3.00 in cash, still open.
class ShopReportsTest : public ReportsTest {
 protected:
  // The documents are numbered from 1 and lie a minute apart, so document n has the time kStart +
  // 60 * n. The registration is 1, the shifts close with documents 6, 10 and 14, shift 4 opens
  // with 15 and its sale is 16. Several tests rest on these numbers, so adding a document here
  // moves them.
  void SetUp() override {
    ReportsTest::SetUp();
    registerDevice();
    // Each sale is price, cash and card in hundredths: {2000, 0, 2000} is 20.00 paid wholly by
    // card.
    shift({{1000, 1000, 0}, {2000, 0, 2000}});
    shift({{500, 500, 0}});
    shift({{700, 700, 0}});
    openShift();
    // Has to be read before the sale, which moves lastTime() on by a minute.
    opened_ = lastTime();
    sell(300, 300, 0);
  }
  struct Sale {
    int64_t price, cash, electronic;
  };
  struct Closed {
    uint32_t number;
    time_t time;
  };
  // closeShift() first withdraws whatever cash is in the drawer, so a shift with a cash sale is
  // its opening, its sales, one withdrawal and the close. The close is the last document when
  // closes_ takes its number and time, which puts shift n at closes_[n - 1].
  void shift(const std::vector<Sale>& sales) {
    openShift();
    for (const Sale& s : sales) sell(s.price, s.cash, s.electronic);
    closeShift();
    closes_.push_back({lastDocument(), lastTime()});
  }

  // The gross totals block of a sum of shifts: their number, withdrawals
  // and receipts, the sales slot.
  static Bytes summed(uint16_t shifts, uint16_t withdrawals, uint64_t withdrawn, uint32_t receipts,
                      uint64_t total, uint64_t cash, uint64_t electronic) {
    GrossTotals sum;
    sum.applyMarkers();
    // In a sum this field holds how many shifts were added up, not the number of a shift.
    sum.shiftNumber = shifts;
    sum.withdrawalCount = withdrawals;
    sum.withdrawalSum = withdrawn;
    sum.receiptCount = receipts;
    // The same count as the overall one, because every receipt the fixture makes is a sale.
    sum.operations[0].receiptCount = receipts;
    sum.operations[0].total = total;
    sum.operations[0].cash = cash;
    sum.operations[0].electronic = electronic;
    return printGrossTotals(&sum);
  }
  // A whole report page around its own pieces.
  std::vector<Bytes> page(const std::vector<Bytes>& own) {
    // With a title and one line of its own, a page has six pieces: header, title, line, counter
    // block, footer, closing line. That is why the range tests look for their sum at printed()[3].
    std::vector<Bytes> pieces{printRegHeader(reg())};
    pieces.insert(pieces.end(), own.begin(), own.end());
    pieces.push_back(printRegFooter(reg(), false));
    pieces.push_back(closingLine());
    return pieces;
  }
  // Keeps the order it is given, so a test can send a period backwards.
  static Bytes times(time_t from, time_t to) {
    return concat({le32(static_cast<uint32_t>(from)), le32(static_cast<uint32_t>(to))});
  }
  static Bytes shifts(uint16_t from, uint16_t to) { return concat({le16(from), le16(to)}); }

  time_t opened_ = 0;
  std::vector<Closed> closes_;
};

TEST_F(ShopReportsTest, EveryReportCommandChecksTheCredentialsTheRightsAndTheRequest) {
  struct Case {
    const char* what;
    uint32_t code;
    Bytes data;
    int status;
  };
  // The cashier and the first three bytes of 1234 (0x04D2, little endian): one byte short of full
  // credentials.
  const Bytes shortData = Bytes{kManager, 0xD2, 0x04, 0x00};
  // Rows that break two rules at once pin the order of the checks: without 0x02 and without a type
  // the answer is 16, not 22. The 178 rows with a wrong length use the cashier who has only 0x02,
  // so they also show that this right is enough to reach the length check.
  const Case cases[] = {
      {"177 credentials cut short", 177, shortData, 19},
      {"58 credentials cut short", 58, shortData, 19},
      {"178 credentials cut short", 178, shortData, 19},
      {"177 cashier 21", 177, credentials(21, {1}), 19},
      {"177 wrong password", 177, credentials(kManager, {1}, 4321), 18},
      {"58 wrong password", 58, credentials(kManager, {}, 4321), 18},
      {"178 wrong password", 178, credentials(kManager, le32(2), 4321), 18},
      {"177 without 0x02", 177, credentials(kReturner, {1}), 16},
      {"177 without 0x02 and without a type", 177, credentials(kReturner), 16},
      {"178 without 0x02", 178, credentials(kReturner, le32(2)), 16},
      {"58 with 0x02 only", 58, credentials(kViewer), 16},
      {"58 without 0x10", 58, credentials(kSeller), 16},
      {"58 without 0x02", 58, credentials(kReturner), 16},
      {"177 without a type", 177, credentials(kManager), 22},
      {"177 type 5 with 7 bytes", 177, credentials(kManager, concat({Bytes{5}, Bytes(7, 1)})), 22},
      {"177 type 5 with 9 bytes", 177, credentials(kManager, concat({Bytes{5}, Bytes(9, 1)})), 22},
      {"177 type 6 with 3 bytes", 177, credentials(kManager, concat({Bytes{6}, Bytes(3, 1)})), 22},
      {"177 type 6 with 5 bytes", 177, credentials(kManager, concat({Bytes{6}, Bytes(5, 1)})), 22},
      {"177 type 0", 177, credentials(kManager, {0}), 30},
      {"177 type 7", 177, credentials(kManager, {7}), 30},
      {"178 three bytes", 178, credentials(kViewer, {2, 0, 0}), 22},
      {"178 five bytes", 178, credentials(kViewer, {2, 0, 0, 0, 0}), 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CoreApiResult r = reports(c.code, c.data);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.data.empty());
    // Looks at the printed pieces and not at the raw traffic, because a request such as type 7 is
    // refused only after the printer's status has been asked.
    EXPECT_EQ(printed(), std::vector<Bytes>{});
  }
}

TEST_F(ShopReportsTest, APrinterThatIsOutOfPaperIsAnsweredBeforeAnythingIsPrinted) {
  // Each request would succeed with a working printer (document 2 is the opening of shift 1), so
  // the printer's state is the only reason to refuse.
  const std::pair<uint32_t, Bytes> requests[] = {
      {177, credentials(kManager, {3})}, {178, credentials(kManager, le32(2))}, {58, credentials(kManager)}};
  for (const auto& [code, data] : requests) {
    // The scripted reply is used up by one status request, so every command needs a new printer.
    printerAnswers({0x0C});
    EXPECT_EQ(reports(code, data).status, 54) << code;
    // Exactly one status request: no second question and no piece after the bad reply.
    EXPECT_EQ(printer_->written, printerbytes::kStatusRequest) << code;
  }
}

TEST_F(ShopReportsTest, XReportOfTheOpenShift) {
  // The expected block is made from the archive's own counters, so the assertions below first make
  // sure that they are those of shift 4 with its single sale.
  ShiftCounters counters;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &counters));
  ASSERT_EQ(counters.shiftNumber, 4);
  ASSERT_EQ(counters.receiptCount, 1u);
  EXPECT_EQ(report(1).status, 0);
  expectPrinted(page({titleLine(cp866("X-Отчет")), plainLine(cp866("СМЕНА\t4")),
                      plainLine(cp866("ОТКРЫТА\t") + reportTime(opened_)),
                      printShiftCounters(true, &counters, &reg())}));
}

TEST_F(ShopReportsTest, WithTheShiftClosedAnXReportIsRefusedAndTheDepartmentReportSaysWhen) {
  closeShift();
  EXPECT_EQ(report(1).status, 27);
  // Type 1 asks the printer before it checks the shift, so the one status request is expected
  // here.
  EXPECT_EQ(printer_->written, printerbytes::kStatusRequest) << "nothing printed";

  ShiftCounters counters;
  // Read after the close: the shift record still holds shift 4, which is what lets type 4 print
  // it.
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kShift, &counters));
  SectionTotals sections;
  ASSERT_TRUE(archive_->readSectionTotals(&sections, 4));
  ASSERT_EQ(sections.sums[0][0], 300u) << "the shift's sale in section 1";
  EXPECT_EQ(report(4).status, 0);
  expectPrinted(page({titleLine(cp866("X-Отчет")), plainLine(cp866("СМЕНА\t4")),
                      plainLine(cp866("ОТКРЫТА\t") + reportTime(opened_)),
                      plainLine(cp866("ЗАКРЫТА\t") + reportTime(lastTime())),
                      printShiftCounters(true, &counters, &reg()),
                      printSectionTotals(&sections, 4, device_.tables.sections())}));
}

TEST_F(ShopReportsTest, TotalsSinceTheRegistrationAndGrossTotals) {
  ShiftCounters registration;
  ASSERT_TRUE(archive_->readCounters(CounterRecord::kSinceRegistration, &registration));
  // Counts the open shift as well: three closed and the fourth.
  ASSERT_EQ(registration.shiftNumber, 4) << "shifts since the registration";
  // Two receipts in shift 1 and one in each of the other three.
  ASSERT_EQ(registration.receiptCount, 5u);
  EXPECT_EQ(report(2).status, 0);
  // Types 2 and 3 have neither title nor lines, so the counter block follows the header directly.
  expectPrinted(page({printShiftCounters(false, &registration, &reg())}));

  GrossTotals gross;
  ASSERT_TRUE(archive_->readGrossTotals(&gross));
  ASSERT_EQ(gross.receiptCount, 5u);
  EXPECT_EQ(report(3).status, 0);
  expectPrinted(page({printGrossTotals(&gross)}));
}

TEST_F(ShopReportsTest, APeriodSumsTheShiftsClosedWithinItInEitherOrder) {
  const std::string title = cp866("ОТЧЕТ ЗА ПЕРИОД");
  // The period ends in the very second of shift 2's close, which shows that the end is inclusive.
  const time_t from = kStart, to = closes_[1].time;
  // Sales of 10.00, 20.00 and 5.00 make 3500 in three receipts. The cash part, 1500, was withdrawn
  // in two goes, and 2000 was paid by card.
  const Bytes twoShifts = summed(2, 2, 1500, 3, 3500, 1500, 2000);
  // The reversed request has to print the same line, with the earlier time first.
  for (const Bytes& request : {times(from, to), times(to, from)}) {
    EXPECT_EQ(report(5, request).status, 0);
    expectPrinted(page({titleLine(title),
                        plainLine(cp866("С  ") + reportTime(from) + cp866("\tПО ") + reportTime(to)), twoShifts}));
  }
  // The period runs past the last document, yet shift 4's sale of 3.00 is left out because that
  // shift has no closing document. Shift 3 adds 700 to the total and to the cash.
  EXPECT_EQ(report(5, times(from, lastTime() + 600)).status, 0);
  EXPECT_EQ(printed()[3], summed(3, 3, 2200, 4, 4200, 2200, 2000)) << "every closed shift";
}

TEST_F(ShopReportsTest, AShiftClosedJustOutsideThePeriodIsNotSummed) {
  // The searches land on the document at or before the start and may land
  // on the first one after the end: those closes lie outside the period.
  const struct {
    const char* what;
    time_t from, to;
    Bytes sum;
  } cases[] = {
      {"from just after shift 1's close", closes_[0].time + 1, closes_[1].time, summed(1, 1, 500, 1, 500, 500, 0)},
      {"to just before shift 2's close", kStart, closes_[1].time - 1, summed(1, 1, 1000, 2, 3000, 1000, 2000)},
      {"both", closes_[0].time + 1, closes_[2].time - 1, summed(1, 1, 500, 1, 500, 500, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report(5, times(c.from, c.to)).status, 0);
    ASSERT_EQ(printed().size(), 6u);
    EXPECT_EQ(printed()[3], c.sum);
  }
}

TEST_F(ShopReportsTest, APeriodFromTheSecondOfACloseThatAnotherDocumentSharesCountsThatShift) {
  closeShift();
  const time_t closed = lastTime();
  // The next shift opens within the second of the close, and sells later.
  now_ -= 60;
  openShift();
  ASSERT_EQ(lastTime(), closed);
  // Lies inside the period, but its shift is still open, so it must not appear in the sum.
  sell(200, 200, 0);
  EXPECT_EQ(report(5, times(closed, closed + 600)).status, 0);
  ASSERT_EQ(printed().size(), 6u);
  EXPECT_EQ(printed()[3], summed(1, 1, 300, 1, 300, 300, 0)) << "shift 4, closed at the period's first second";
}

TEST_F(ShopReportsTest, PeriodsWithNothingToReport) {
  const struct {
    const char* what;
    Bytes request;
    size_t pieces;  // printed before the answer: none, each is refused
  } cases[] = {
      {"equal times", times(closes_[0].time, closes_[0].time), 0},
      {"starting at the last document", times(lastTime(), lastTime() + 600), 0},
      {"starting after it", times(lastTime() + 60, lastTime() + 600), 0},
      {"within a shift", times(closes_[0].time + 1, closes_[0].time + 2), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report(5, c.request).status, 17);
    EXPECT_EQ(printed().size(), c.pieces);
  }
}

TEST_F(ShopReportsTest, AShiftRangeSumsItsShiftsInAscendingOrder) {
  const std::string title = cp866("ОТЧЕТ ПО ДИАПАЗОНУ СМЕН");
  // The printed range is the one actually summed, not the one asked for: 0 to 9 is narrowed to the
  // closed shifts 1 to 3, and 2 to 1 is put in ascending order.
  const struct {
    const char* what;
    Bytes request;
    std::string range;
    Bytes sum;
  } cases[] = {
      {"1 to 2", shifts(1, 2), "1\tПО 2", summed(2, 2, 1500, 3, 3500, 1500, 2000)},
      {"2 to 1", shifts(2, 1), "1\tПО 2", summed(2, 2, 1500, 3, 3500, 1500, 2000)},
      {"2 to 3", shifts(2, 3), "2\tПО 3", summed(2, 2, 1200, 2, 1200, 1200, 0)},
      {"2 alone", shifts(2, 2), "2\tПО 2", summed(1, 1, 500, 1, 500, 500, 0)},
      {"0 to 9: the closed shifts 1 to 3", shifts(0, 9), "1\tПО 3", summed(3, 3, 2200, 4, 4200, 2200, 2000)},
      {"1 to 4 while 4 is open", shifts(1, 4), "1\tПО 3", summed(3, 3, 2200, 4, 4200, 2200, 2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report(6, c.request).status, 0);
    expectPrinted(page({titleLine(title), plainLine(cp866("СМЕНЫ С  ") + cp866(c.range)), c.sum}));
  }
}

TEST_F(ShopReportsTest, ShiftRangesWithNothingToReport) {
  EXPECT_EQ(report(6, shifts(4, 4)).status, 17) << "the open shift has no close";
  EXPECT_EQ(report(6, shifts(4, 7)).status, 17) << "from the open shift on";
  // Speaks for the request just above, since each command clears the printer's record first.
  EXPECT_EQ(printed(), std::vector<Bytes>{});
  EXPECT_EQ(report(6, shifts(9, 9)).status, 17) << "a shift not yet opened";
}

TEST_F(ShopReportsTest, AShiftClosedBeforeAReRegistrationIsFound) {
  closeShift();
  // Takes number 19 and comes between the two shifts while shift 4 is still the latest, so it
  // carries that shift number without being its close.
  registerDevice("0000000002003004");
  openShift();
  // Three sales give shift 5 its six documents: opening 20, receipts 21 to 23, withdrawal 24 and
  // close 25.
  sell(300, 300, 0);
  sell(400, 400, 0);
  sell(200, 200, 0);
  closeShift();
  // Shift 4's close (18) is followed by the re-registration (19), of shift
  // number 4; with shift 5 of six documents a search that halves 3..25
  // meets neither the close nor a document of shift 4 just below a later
  // shift's.
  ASSERT_EQ(lastDocument(), 25u);
  EXPECT_EQ(report(6, shifts(4, 4)).status, 0);
  ASSERT_EQ(printed().size(), 6u);
  EXPECT_EQ(printed()[3], summed(1, 1, 300, 1, 300, 300, 0));
  EXPECT_EQ(report(6, shifts(4, 5)).status, 0);
  ASSERT_EQ(printed().size(), 6u);
  // 300 from shift 4 and 900 from shift 5, across the re-registration between them.
  EXPECT_EQ(printed()[3], summed(2, 2, 1200, 4, 1200, 1200, 0));
}

// Uses the base fixture, which has made no documents, so after the registration the shift number
// is still 0.
TEST_F(ReportsTest, BeforeTheFirstShiftThereIsNothingToReport) {
  registerDevice();
  for (uint8_t type : {2, 3, 4}) EXPECT_EQ(report(type).status, 17) << int(type);
  // Type 1 checks for an open shift before it looks at the shift number, hence 27 and not 17.
  EXPECT_EQ(report(1).status, 27);
  EXPECT_EQ(printed(), std::vector<Bytes>{});
}

}  // namespace
}  // namespace reports_testing
