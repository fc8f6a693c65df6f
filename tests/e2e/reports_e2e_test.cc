// Reports, the control tape and copies of stored documents through the host
// line of a running fremu whose archive holds five shifts of receipts: what
// each answers and prints, line by line on the paper, and what it refuses.
//
// The shop's day (the clock set an hour on before each shift):
//   1 registration;
//   shift 1: 2 opening, 3 Bread 120.00 in cash, 4 Milk 60.00 by card,
//            5 withdrawal of 120.00, 6 close;
//   shift 2: 7 opening, 8 Tea 30.00 in cash, 9 withdrawal, 10 close;
//   shift 3: 11 opening, 12 Salt 24.00 in cash, 13 withdrawal, 14 close;
//   shift 4: 15 opening, 16 Rice 12.00 in cash, 17 withdrawal, 18 close;
//   shift 5, open: 19 opening, 20 Soap 12.00 in cash, 21 Soda 6.00 in cash,
//            22 Jam 12.00 by card, 23 Oil 6.00 in cash.
// Every price holds 20 % VAT (tax code 1): a sixth of it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "encoding/coding.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"
#include "tests/support/cp866.h"

namespace {

using namespace register_script;

std::string money(uint64_t kopecks) { return Decimal(100, static_cast<int64_t>(kopecks)).toString(); }

struct Sale {
  std::string name;
  uint64_t price;  // kopecks, paid whole
  bool byCard;
};

// What the paper shows of a sold receipt.
struct Sold {
  uint32_t document = 0;
  uint16_t number = 0;  // within the shift
  Sale sale;
  Lines positionLines;  // as printed when the position was added
};

class ReportsE2eTest : public RegisterScript {
 protected:
  void SetUp() override {
    RegisterScript::SetUp();
    setFactoryNumber();
    remember(1, [this] { registerDevice(); });
    shift(1, {{"Bread", 12000, false}, {"Milk", 6000, true}});
    shift(2, {{"Tea", 3000, false}});
    shift(3, {{"Salt", 2400, false}});
    shift(4, {{"Rice", 1200, false}});
    hourLater();
    remember(19, [this] { openShift(); });
    for (const Sale& s : {Sale{"Soap", 1200, false}, Sale{"Soda", 600, false}, Sale{"Jam", 1200, true},
                          Sale{"Oil", 600, false}}) {
      tape_.push_back(sell(s));
    }
    ASSERT_EQ(23u, lastDocNumber());
  }

  // Runs what makes document n and keeps the paper it printed.
  template <typename Make>
  void remember(uint32_t n, Make make) {
    const size_t mark = paperLines().size();
    make();
    ASSERT_EQ(n, lastDocNumber());
    printed_[n] = paperSince(mark);
  }
  void hourLater() {
    Bytes now;
    ASSERT_EQ(0, ask(3, {}, &now));
    ASSERT_EQ(0, ask(4, service(le32(decodeFixed32(now.data()) + 3600))));
  }
  void openShift() {
    ASSERT_EQ(0, ask(17, service()));
    ASSERT_EQ(0, ask(18));
  }
  Sold sell(const Sale& sale) {
    Sold sold;
    sold.sale = sale;
    const size_t mark = paperLines().size();
    EXPECT_EQ(0, ask(21, service({0})));
    const size_t added = paperLines().size();
    EXPECT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, sale.name), Tlv::fvln(11023, Decimal(1, 1)),
                                       Tlv::vln(11079, sale.price), Tlv::byte(11199, 1), Tlv::byte(11301, 1)})));
    sold.positionLines = paperSince(added);
    Bytes answer;
    const uint64_t cash = sale.byCard ? 0 : sale.price, card = sale.byCard ? sale.price : 0;
    EXPECT_EQ(0, ask(22, concat({le64(cash), le64(card)}), &answer));
    EXPECT_EQ(32u, answer.size());
    if (answer.size() < 16) return sold;
    sold.document = decodeFixed32(answer.data());
    sold.number = decodeFixed16(answer.data() + 14);
    printed_[sold.document] = paperSince(mark);
    return sold;
  }
  // Opens shift `number` an hour later, sells, takes the cash out and
  // closes it; the close's time is kept.
  void shift(uint16_t number, const std::vector<Sale>& sales) {
    hourLater();
    const uint32_t opening = lastDocNumber() + 1;
    remember(opening, [this] { openShift(); });
    uint64_t cash = 0;
    for (const Sale& s : sales) {
      sell(s);
      if (!s.byCard) cash += s.price;
    }
    remember(lastDocNumber() + 1, [this, cash] {
      ASSERT_EQ(0, ask(164, service()));
      ASSERT_EQ(0, ask(165, le64(cash)));
    });
    remember(lastDocNumber() + 1, [this] {
      ASSERT_EQ(0, ask(19, service()));
      ASSERT_EQ(0, ask(20));
    });
    closes_[number] = stored(lastDocNumber()).dateTime;
  }

  int report(uint8_t type, const Bytes& parameters = {}) { return ask(177, service(concat({{type}, parameters}))); }
  // The command's status and the paper it printed.
  struct Printout {
    int status;
    Lines lines;
    Bytes data;
  };
  template <typename Ask>
  Printout printout(Ask ask) {
    const size_t mark = paperLines().size();
    Printout p;
    p.status = ask(&p.data);
    p.lines = paperSince(mark);
    return p;
  }
  Printout reportOf(uint8_t type, const Bytes& parameters = {}) {
    return printout([&](Bytes* data) { return ask(177, service(concat({{type}, parameters})), data); });
  }
  Printout tapeFrom(const Bytes& start = {}) {
    return printout([&](Bytes* data) { return ask(58, service(start), data); });
  }
  Printout copyOf(uint32_t n) {
    return printout([&](Bytes* data) { return ask(178, service(le32(n)), data); });
  }

  // The frame of every report and tape: the registration's head, the page,
  // its foot and the closing line with the cut.
  static Lines page(const Lines& body) {
    return join({{centred("OOO Romashka"), centred("Shop 1"), centred("Lenina 1")}, body,
                 {tabbed("ИНН", kInn), tabbed("ФН", kRegNumber), tabbed("ВИРТ-80-Ф", kFactoryNumber), "",
                  "--- cut ---"}});
  }
  // A counters block of the sales slot; the other slots are empty.
  static Lines slots(uint32_t receipts, uint64_t total, uint64_t cash, uint64_t card, const Lines& taxes = {}) {
    Lines out{tabbed("ПРОДАЖ " + std::to_string(receipts), "НА " + money(total))};
    if (receipts > 0) {
      out.push_back(tabbed("НАЛИЧНЫМИ", money(cash)));
      out.push_back(tabbed("БЕЗНАЛИЧНЫМИ", money(card)));
      out.insert(out.end(), taxes.begin(), taxes.end());
    }
    for (const char* other : {"ПОКУПОК 0", "ВОЗВРАТОВ ПРОДАЖ 0", "ВОЗВРАТОВ ПОКУПОК 0"}) {
      out.push_back(tabbed(other, "НА 0.00"));
    }
    return out;
  }
  // The sum of closed shifts as the period and range reports print it.
  static Lines summed(int shifts, int withdrawals, uint64_t withdrawn, uint32_t receipts, uint64_t total,
                      uint64_t cash, uint64_t card) {
    return join({{centred("ГРОСС ИТОГИ"), tabbed("СМЕН", std::to_string(shifts)), tabbed("ВНЕСЕНИЙ 0", "НА 0.00"),
                  tabbed("ВЫПЛАТ " + std::to_string(withdrawals), "НА " + money(withdrawn)),
                  tabbed("ВСЕГО ЧЕКОВ", std::to_string(receipts))},
                 slots(receipts, total, cash, card)});
  }
  // A period's line: its two times fill more than a line, so the second
  // stands on a line of its own.
  static Lines period(uint32_t from, uint32_t to) { return {"С  " + localTime(from), "ПО " + localTime(to)}; }
  // Shift 5's counters as its X-report and tape print them.
  static Lines shiftFiveCounters() {
    return join({{centred("ИТОГИ СМЕНЫ"), tabbed("ВНЕСЕНИЙ 0", "НА 0.00"), tabbed("ВЫПЛАТ 0", "НА 0.00"),
                  tabbed("ВСЕГО ЧЕКОВ", "4"), tabbed("НАЛ. В КАССЕ", "24.00")},
                 slots(4, 3600, 2400, 1200, {tabbed("VAT 20%", "6.00")})});
  }
  // One receipt on the tape: its cashier and number, its position, its
  // totals and tax.
  static Lines onTape(const Sold& sold) {
    const uint64_t p = sold.sale.price;
    return join({{tabbed("КАССИР", "ЦТО"),
                  tabbed("ПРОДАЖА ЧЕК " + std::to_string(sold.number), "ФД " + std::to_string(sold.document))},
                 sold.positionLines,
                 {tabbed("ИТОГО", money(p)), tabbed("НАЛИЧНЫМИ", money(sold.sale.byCard ? 0 : p)),
                  tabbed("БЕЗНАЛИЧНЫМИ", money(sold.sale.byCard ? p : 0)), tabbed("VAT 20%", money(p / 6))}});
  }
  Lines tapeHead() {
    const Bytes status = shortStatus();
    return {centred("КОНТРОЛЬНАЯ ЛЕНТА"), tabbed("СМЕНА", "5"), tabbed("ОТКРЫТА", localTime(decodeFixed32(&status[9])))};
  }

  std::map<uint32_t, Lines> printed_;  // the paper of each document as made
  std::map<uint16_t, uint32_t> closes_;  // shift -> its close's time
  std::vector<Sold> tape_;               // shift 5's receipts
};

TEST_F(ReportsE2eTest, TheXReportOfTheOpenShiftAndOfAClosedOne) {
  const Bytes status = shortStatus();
  const std::string opened = localTime(decodeFixed32(&status[9]));
  Printout x = reportOf(1);
  EXPECT_EQ(0, x.status);
  EXPECT_EQ(page(join({{centred("X-Отчет"), tabbed("СМЕНА", "5"), tabbed("ОТКРЫТА", opened)}, shiftFiveCounters()})),
            x.lines);

  ASSERT_EQ(0, ask(164, service()));
  ASSERT_EQ(0, ask(165, le64(2400)));
  ASSERT_EQ(0, ask(19, service()));
  ASSERT_EQ(0, ask(20));
  const std::string closed = localTime(stored(lastDocNumber()).dateTime);
  x = reportOf(1);
  EXPECT_EQ(27, x.status);
  EXPECT_EQ(Lines{}, x.lines);

  x = reportOf(4);
  EXPECT_EQ(0, x.status);
  ASSERT_GE(x.lines.size(), 7u);
  EXPECT_EQ((Lines{centred("X-Отчет"), tabbed("СМЕНА", "5"), tabbed("ОТКРЫТА", opened), tabbed("ЗАКРЫТА", closed)}),
            Lines(x.lines.begin() + 3, x.lines.begin() + 7));
  EXPECT_NE(x.lines.end(), std::find(x.lines.begin(), x.lines.end(), centred("ИТОГИ ПО ОТДЕЛАМ")));
}

TEST_F(ReportsE2eTest, PeriodsAndShiftRangesSumTheirClosedShifts) {
  const struct {
    const char* what;
    uint8_t type;
    Bytes request;
    Lines line;
    Lines sum;
  } cases[] = {
      {"shifts 1 to 5 while 5 is open", 6, concat({le16(1), le16(5)}), {tabbed("СМЕНЫ С  1", "ПО 4")},
       summed(4, 4, 18600, 5, 24600, 18600, 6000)},
      {"shifts 2 to 1", 6, concat({le16(2), le16(1)}), {tabbed("СМЕНЫ С  1", "ПО 2")},
       summed(2, 2, 15000, 3, 21000, 15000, 6000)},
      {"shift 3", 6, concat({le16(3), le16(3)}), {tabbed("СМЕНЫ С  3", "ПО 3")}, summed(1, 1, 2400, 1, 2400, 2400, 0)},
      {"from just after shift 1's close to shift 3's", 5, concat({le32(closes_[1] + 1), le32(closes_[3])}),
       period(closes_[1] + 1, closes_[3]), summed(2, 2, 5400, 2, 5400, 5400, 0)},
      {"the same, the times swapped", 5, concat({le32(closes_[3]), le32(closes_[1] + 1)}),
       period(closes_[1] + 1, closes_[3]), summed(2, 2, 5400, 2, 5400, 5400, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Printout p = reportOf(c.type, c.request);
    EXPECT_EQ(0, p.status);
    const std::string title = c.type == 5 ? "ОТЧЕТ ЗА ПЕРИОД" : "ОТЧЕТ ПО ДИАПАЗОНУ СМЕН";
    EXPECT_EQ(page(join({{centred(title)}, c.line, c.sum})), p.lines);
  }
}

TEST_F(ReportsE2eTest, ReportRequestsWithNothingToReportOrMalformed) {
  // Each is refused before anything reaches the paper, also a range found
  // empty only when its shifts are summed.
  const struct {
    const char* what;
    uint8_t type;
    Bytes request;
    int status;
    Lines lines;
  } cases[] = {
      {"equal times", 5, concat({le32(closes_[2]), le32(closes_[2])}), 17, {}},
      {"a period after the last document", 5, concat({le32(closes_[4] + 86400), le32(closes_[4] + 90000)}), 17, {}},
      {"the open shift 5", 6, concat({le16(5), le16(5)}), 17, {}},
      {"shifts 5 to 7 while 5 is open", 6, concat({le16(5), le16(7)}), 17, {}},
      {"a period of 7 bytes", 5, Bytes(7, 1), 22, {}},
      {"a shift range of 5 bytes", 6, Bytes(5, 1), 22, {}},
      {"type 7", 7, {}, 30, {}},
      {"type 0", 0, {}, 30, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Printout p = reportOf(c.type, c.request);
    EXPECT_EQ(c.status, p.status);
    EXPECT_EQ(c.lines, p.lines);
  }
  EXPECT_EQ(22, ask(177, service())) << "no report type";
}

TEST_F(ReportsE2eTest, TheControlTapeListsEveryReceiptOfTheShift) {
  Printout p = tapeFrom();
  EXPECT_EQ(0, p.status);
  EXPECT_EQ(Bytes{}, p.data);
  EXPECT_EQ(page(join({tapeHead(), shiftFiveCounters(), onTape(tape_[0]), onTape(tape_[1]), onTape(tape_[2]),
                       onTape(tape_[3])})),
            p.lines);

  p = tapeFrom(le32(tape_[2].document));
  EXPECT_EQ(0, p.status);
  EXPECT_EQ(page(join({{centred("КОНТРОЛЬНАЯ ЛЕНТА"), centred("(ПРОДОЛЖЕНИЕ)")}, onTape(tape_[2]), onTape(tape_[3])})),
            p.lines);
  EXPECT_EQ(17, tapeFrom(le32(24)).status) << "nothing after the last document";
}

// The paper sensor played through a named pipe in place of
// DIR/printer-status: each status request of the printer opens it and reads
// the answer given here; the first `ready` answers are "ok", the rest "out".
// An answer is padded with blanks past the 4 KiB the printer reads of the
// sensor at the most, so that the printer closes its end without waiting for
// ours, and the next request opens the pipe anew: one answer a request.
class PaperSensor {
 public:
  PaperSensor(std::string path, int ready) : path_(std::move(path)), ready_(ready) {
    ::unlink(path_.c_str());
    EXPECT_EQ(0, ::mkfifo(path_.c_str(), 0644));
    thread_ = std::thread([this] { answer(); });
  }
  ~PaperSensor() {
    stop_ = true;
    // A reader of our own lets a writer that waits for one go.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    if (fd >= 0) ::close(fd);
    ::unlink(path_.c_str());
    writeFileText(path_, "ok\n");
  }
  int answered() const { return answered_; }

 private:
  void answer() {
    const std::string padding(8192, ' ');
    while (!stop_) {
      const int fd = ::open(path_.c_str(), O_WRONLY);  // a status request
      if (fd < 0) return;
      if (!stop_) {
        const std::string word = (answered_ < ready_ ? "ok" : "out") + padding;
        if (::write(fd, word.data(), word.size()) == static_cast<ssize_t>(word.size())) ++answered_;
        // Until the printer has closed its end (a bound, should it not).
        pollfd closed{fd, 0, 0};
        ::poll(&closed, 1, 20000);
      }
      ::close(fd);
    }
  }

  std::string path_;
  int ready_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

TEST_F(ReportsE2eTest, ATapeInterruptedByPaperOutAfterThreeReceiptsAnswersTheThirdOnesNumber) {
  Printout p;
  {
    // The command's own request, the head's five pieces and three for each
    // of three receipts (its head, its one position, its totals).
    PaperSensor sensor(board_ + "/printer-status", 1 + 5 + 3 * 3);
    p = tapeFrom();
    EXPECT_EQ(1 + 5 + 3 * 3 + 1, sensor.answered());
  }
  EXPECT_EQ(54, p.status);
  EXPECT_EQ(le32(tape_[2].document), p.data);
  const Lines head = {centred("OOO Romashka"), centred("Shop 1"), centred("Lenina 1")};
  EXPECT_EQ(join({head, tapeHead(), shiftFiveCounters(), onTape(tape_[0]), onTape(tape_[1]), onTape(tape_[2]),
                  {tabbed("КАССИР", "ЦТО"), tabbed("ПРОДАЖА ЧЕК 4", "ФД 23")}}),
            p.lines);
}

TEST_F(ReportsE2eTest, ACopyOfEveryKindIsMarkedBetweenItsHeadAndItsBody) {
  // Where each document's head ends on its paper: the registration's three
  // lines, the title, the cashier, then a receipt's number line or a shift
  // document's empty line and shift line.
  const std::map<uint32_t, size_t> heads = {{1, 5}, {2, 7}, {3, 6}, {4, 6}, {5, 7}, {6, 7}, {20, 6}};
  for (const auto& [n, head] : heads) {
    SCOPED_TRACE(n);
    const Lines& original = printed_.at(n);
    ASSERT_GT(original.size(), head);
    Lines expected(original.begin(), original.begin() + static_cast<long>(head));
    expected.push_back(centred("(КОПИЯ)"));
    expected.insert(expected.end(), original.begin() + static_cast<long>(head), original.end());
    const Printout p = copyOf(n);
    EXPECT_EQ(0, p.status);
    EXPECT_EQ(expected, p.lines);
  }
  Printout p = copyOf(24);
  EXPECT_EQ(17, p.status) << "beyond the last document";
  EXPECT_EQ(Lines{}, p.lines);
  EXPECT_EQ(17, copyOf(0).status);
}

TEST_F(ReportsE2eTest, ACopyUnderAnEarlierRegistrationAndOfDamagedDocuments) {
  ASSERT_EQ(0, ask(164, service()));
  ASSERT_EQ(0, ask(165, le64(2400)));
  ASSERT_EQ(0, ask(19, service()));
  ASSERT_EQ(0, ask(20));
  ASSERT_EQ(0, ask(8, service()));
  for (const Tlv& item : {Tlv::text(11048, "OOO Lutik"), Tlv::text(11187, "Shop 2"), Tlv::text(11009, "Mira 5"),
                          taxRate(0, 1, 2000, "VAT 20%")}) {
    ASSERT_EQ(0, add(item));
  }
  ASSERT_EQ(0, ask(9, concat({padded(kInn, 12), padded("0002003004", 16)})));
  // A receipt of the first registration, copied under the second.
  Printout p = copyOf(3);
  EXPECT_EQ(0, p.status);
  Lines expected = printed_.at(3);
  expected.insert(expected.begin() + 6, centred("(КОПИЯ)"));
  EXPECT_EQ(expected, p.lines);

  // A record and a descriptor no longer as they were written.
  damageOnPurpose();
  const Bytes offset = readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 3 + 18, 4);
  ASSERT_EQ(4u, offset.size());
  const uint64_t recordAt = decodeFixed32(offset.data());
  auto flip = [this](uint64_t at) {
    const int fd = ::open(archivePath().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t byte = 0;
    ASSERT_EQ(1, ::pread(fd, &byte, 1, static_cast<off_t>(at)));
    byte ^= 0x01;
    ASSERT_EQ(1, ::pwrite(fd, &byte, 1, static_cast<off_t>(at)));
    ::close(fd);
  };
  // The document number in the receipt's own items, which its data check
  // word covers (its positions lie outside both check words).
  flip(recordAt + 1 + 4);
  flip(kDescriptorTable + kDescriptorSize * 1 + 11);  // the fiscal sign in document 2's descriptor
  for (const auto& [n, line] : std::map<uint32_t, std::string>{{4, "readDocument 4 RECORD CHECK FAILED"},
                                                               {2, "readDocument 2 DESCRIPTOR CHECK FAILED"}}) {
    SCOPED_TRACE(n);
    p = copyOf(n);
    EXPECT_EQ(5, p.status);
    EXPECT_EQ(Lines{}, p.lines);
    EXPECT_TRUE(r_->process().waitForOutput(line));
  }
}

TEST_F(ReportsE2eTest, EveryDocumentAndReportCommandRefusesBadCredentials) {
  for (uint8_t code : {8, 17, 19, 21, 24, 162, 164, 58, 177, 178}) {
    SCOPED_TRACE(int(code));
    EXPECT_EQ(19, ask(code, {kService, 30, 0, 0})) << "four bytes";
    EXPECT_EQ(19, ask(code, credentials(21, kServicePassword, {1}))) << "cashier 21";
    EXPECT_EQ(18, ask(code, credentials(kService, kServicePassword + 1, {1}))) << "wrong password";
  }
}

}  // namespace
