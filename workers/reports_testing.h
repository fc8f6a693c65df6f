// Test fixture of the reports worker: a register on the memory board whose
// archive is filled the way a shop fills it, through the documents worker
// (registration, shifts, receipts, cash withdrawals, closes), and whose
// report commands print to a scripted printer.
//
// Cashiers (password 1234): 3 "Иванова" with every right, 4 "Петров" with
// 0x02 only, 5 "Сидорова" with 0x01 and 0x02 (no 0x10), 6 "Козлов" with 0x01
// and 0x10 (no 0x02). Section 1 "Бакалея"; tax code 1 "НДС 20%". The clock
// moves on by a minute before every document.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_startup.h"
#include "board/local_time.h"
#include "board/memory_board.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"
#include "storage/tax_rate.h"
#include "tests/support/cp866.h"
#include "tests/support/failing_reads.h"
#include "tests/support/identity_records.h"
#include "tests/support/little_endian.h"
#include "tests/support/printed_pieces.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/transactions.h"
#include "workers/documents_worker.h"
#include "workers/reports_worker.h"

namespace reports_testing {

constexpr time_t kStart = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kFactoryNumber[] = "0000000042";
constexpr uint32_t kPassword = 1234;
constexpr uint8_t kManager = 3;     // every right
constexpr uint8_t kViewer = 4;      // 0x02
constexpr uint8_t kSeller = 5;      // 0x01 | 0x02
constexpr uint8_t kReturner = 6;    // 0x01 | 0x10

inline Bytes credentials(uint8_t cashier, const Bytes& body = {}, uint32_t password = kPassword) {
  return concat({Bytes{cashier}, le32(password), body});
}

// The report pages' own blocks: titles centred and bold in font 0, lines
// left in font 0.
inline Bytes titleLine(const std::string& text) {
  return styledForm(0, PrintAttributes::kStyleTitle, {text}).render(false);
}
inline Bytes plainLine(const std::string& text, bool cut = false) {
  return styledForm(0, PrintAttributes::kStyleLeft, {text}).render(cut);
}
inline std::string reportTime(time_t t) { return formatLocalTime(t, "%d.%m.%Y %H:%M:%S"); }

class ReportsTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    board_.setNow(now_);
    ASSERT_TRUE(device_.tables.load());
    addCashier(kManager, 0x03FF, "Иванова");
    addCashier(kViewer, 0x0002, "Петров");
    addCashier(kSeller, 0x0003, "Сидорова");
    addCashier(kReturner, 0x0011, "Козлов");
    Section groceries;
    groceries.number = 1;
    groceries.setName(cp866("Бакалея"));
    ASSERT_TRUE(device_.tables.sections().writeSection(groceries));
    device_.identity.setDeviceId(key_);
    device_.identity.setModelData(validModelData(kFactoryNumber, key_));
    device_.status.resetStatus();
    loadArchiveAtStartup(device_, &archive_);
    ASSERT_NE(archive_, nullptr);
    printerAnswers({});
  }

  void addCashier(uint8_t number, uint16_t permissions, const std::string& name) {
    Cashier cashier;
    cashier.number = number;
    cashier.permissions = permissions;
    cashier.password = kPassword;
    cashier.name = cp866(name);
    ASSERT_TRUE(device_.tables.cashiers().writeCashier(cashier));
  }

  // A new printer that answers each status request with the next reply of
  // the script and then with `afterScript`.
  void printerAnswers(std::deque<int> script, int afterScript = 0x00) {
    auto line = std::make_unique<ScriptedPrinter>(std::move(script), afterScript);
    printer_ = line.get();
    port_ = std::make_unique<PrinterPort>(device_, std::move(line), [](int) {});
  }

  // --- The shop's documents, through the documents worker ---
  CoreApiResult document(uint32_t code, const Bytes& data = {}) {
    return DocumentsWorker(device_, *port_, archive_.get(), current_).handle(transaction(code, 1, data));
  }
  // Begins (with the manager's credentials) and finishes a document; the
  // finish answer's status.
  int make(uint32_t begin, uint32_t finish, const std::vector<Tlv>& items = {}, const Bytes& closeData = {}) {
    board_.setNow(now_ += 60);
    int code = document(begin, credentials(kManager)).status;
    if (code != 0) return code;
    for (const Tlv& item : items) {
      code = document(7, item.encode()).status;
      if (code != 0) return code;
    }
    return document(finish, closeData).status;
  }
  void registerDevice(const std::string& regNumber = "0000000001002003",
                      const std::string& user = "ИП Сидоров") {
    ASSERT_EQ(make(8, 9,
                   {Tlv::text(11048, cp866(user)), Tlv::text(11187, cp866("Киоск")),
                    Tlv::text(11009, cp866("Тула, ул. Мира, 5")), TaxRate(1, 2000, cp866("НДС 20%")).toStorage(0)},
                   bytesOf("500100732259" + regNumber)),
              0);
  }
  void openShift() { ASSERT_EQ(make(17, 18), 0); }
  // A sale of one position at the price, paid in cash and by card.
  void sell(int64_t price, int64_t cash, int64_t electronic) {
    const Tlv position = Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, cp866("Хлеб")),
                                                  Tlv::vln(kPriceTag, static_cast<uint64_t>(price)),
                                                  Tlv::fvln(kQuantityTag, Decimal(1, 1)),
                                                  Tlv::byte(kVatCodeTag, 1), Tlv::byte(kSectionNumberTag, 1)});
    board_.setNow(now_ += 60);
    ASSERT_EQ(document(21, credentials(kManager, {0})).status, 0);
    ASSERT_EQ(document(7, position.encode()).status, 0);
    ASSERT_EQ(document(22, concat({le64(cash), le64(electronic)})).status, 0);
  }
  void withdraw(int64_t amount) { ASSERT_EQ(make(164, 165, {}, le64(amount)), 0); }
  // Takes the drawer's cash out and closes the shift.
  void closeShift() {
    const uint64_t cash = device_.status.cash();
    if (cash > 0) withdraw(static_cast<int64_t>(cash));
    ASSERT_EQ(make(19, 20), 0);
  }
  uint32_t lastDocument() { return device_.status.lastDocNumber(); }
  time_t lastTime() { return static_cast<time_t>(device_.status.lastDocTime()); }

  // --- Reports ---
  CoreApiResult reports(uint32_t code, const Bytes& data) {
    printer_->written.clear();
    return ReportsWorker(device_, *port_, archive_.get()).handle(transaction(code, 1, data));
  }
  CoreApiResult report(uint8_t type, const Bytes& parameters = {}, uint8_t cashier = kManager) {
    return reports(177, credentials(cashier, concat({Bytes{type}, parameters})));
  }
  std::vector<Bytes> printed() { return sentPieces(printer_->written); }
  // The pieces printed, and the port's whole traffic for them after the
  // command's own status request.
  void expectPrinted(const std::vector<Bytes>& pieces) {
    EXPECT_EQ(printed(), pieces);
    EXPECT_EQ(printer_->written, portTraffic(1, pieces));
  }

  // Stored document n.
  std::shared_ptr<BaseWorkDocument> stored(uint32_t n) {
    std::shared_ptr<BaseWorkDocument> read;
    EXPECT_EQ(archive_->readDocument(n, &read), 0) << n;
    return read;
  }
  const RegData& reg() { return *device_.identity.getRegData(); }
  // The last line of every report.
  Bytes closingLine() {
    const auto model = device_.identity.getModelData();
    return plainLine(model->modelName() + "\t" + model->factoryNumber(), true);
  }

  board::MemoryBoard board_;
  // Reads of the card that a test makes fail.
  FailingReads reads_{board_};
  Device device_{reads_};
  time_t now_ = kStart;
  Bytes key_ = [] {
    Bytes key;
    for (uint8_t i = 0; i < 16; ++i) key.push_back(static_cast<uint8_t>(0x41 + 3 * i));
    return key;
  }();
  std::unique_ptr<ArchiveStorage> archive_;
  ScriptedPrinter* printer_ = nullptr;
  std::unique_ptr<PrinterPort> port_;
  CurrentDocument current_;
  ScopedDefaultPaperWidth paperWidth_{60};
};

}  // namespace reports_testing
