#include "workers/documents_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "archive/archive_startup.h"
#include "tests/support/archive_fixture.h"
#include "board/memory_board.h"
#include "encoding/coding.h"
#include "printing/print_form.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/transactions.h"

namespace {

constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr char kFactoryNumber[] = "0000000042";
constexpr uint8_t kCashier = 3;
constexpr uint32_t kPassword = 1234;
constexpr uint8_t kCashOnlyCashier = 4;  // permission 0x02 only

const Bytes kSetUp = concat({printerbytes::kSetUp1, printerbytes::kSetUp2, printerbytes::kCodePage});

Bytes deviceKey() {
  Bytes key;
  for (uint8_t i = 0; i < kDeviceIdSize; ++i) key.push_back(static_cast<uint8_t>(0x31 + 5 * i));
  return key;
}

Bytes statusRequests(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) appendBytes(&out, printerbytes::kStatusRequest);
  return out;
}

// A registered register with its archive on a memory card, cashiers in the
// table, a printer that answers as scripted, and the document slot the
// core worker would own.
class DocumentsWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    board_.setNow(kNow);
    ASSERT_TRUE(device_.tables.load());
    addCashier(kCashier, 0x03FF, "Иванова");
    addCashier(kCashOnlyCashier, 0x0002, "Петров");
    const Bytes key = deviceKey();
    device_.identity.setDeviceId(key);
    device_.identity.setModelData(validModelData(kFactoryNumber, key));
    device_.identity.setRegData(validRegistration(kFactoryNumber, key));
    registerDevice();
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

  // The archive's first document, a fiscalization, then a restart that
  // takes the status from the archive.
  void registerDevice() {
    loadArchiveAtStartup(device_, &archive_);
    ASSERT_NE(archive_, nullptr);
    Cashier cashier;
    ASSERT_TRUE(device_.tables.cashiers().readCashier(kCashier, &cashier));
    const document_test::TestIdentity identity{deviceKey(), device_.identity.getModelData(),
                                               device_.identity.getRegData(), cashier};
    archive_test::StandInDocument fiscalization(device_, DocumentKind::Fiscalization, identity);
    uint16_t missing = 0;
    ASSERT_EQ(fiscalization.complete(kNow, deviceKey(), {}, &missing), 0);
    ASSERT_EQ(archive_->storeDocument(&fiscalization), 0);
    restart();
  }
  void restart() {
    device_.status.resetStatus();
    archive_.reset();
    loadArchiveAtStartup(device_, &archive_);
    ASSERT_NE(archive_, nullptr);
  }

  // A new printer that answers each status request with the next reply of
  // the script and then with `afterScript`.
  void printerAnswers(std::deque<int> script, int afterScript = 0x00) {
    auto line = std::make_unique<ScriptedPrinter>(std::move(script), afterScript);
    printer_ = line.get();
    port_ = std::make_unique<PrinterPort>(device_, std::move(line), [](int) {});
  }

  CoreApiResult run(uint32_t code, const Bytes& data = {}) {
    return DocumentsWorker(device_, *port_, archive_.get(), current_).handle(transaction(code, 1, data));
  }
  CoreApiResult begin(uint32_t code, uint8_t cashier = kCashier, uint32_t password = kPassword,
                      const Bytes& body = {}) {
    Bytes data{cashier};
    putFixed32(&data, password);
    appendBytes(&data, body);
    return run(code, data);
  }
  CoreApiResult add(const Tlv& item) { return run(7, item.encode()); }
  CoreApiResult finish(uint32_t code, const Bytes& data = {}) { return run(code, data); }
  // Kind of the document in progress, 0 when there is none (state, 176).
  uint8_t documentInProgress() {
    const CoreApiResult r = run(176);
    if (r.status == result::kNoDocumentInProgress) return 0;
    EXPECT_EQ(r.status, 0);
    return r.data.empty() ? 0 : r.data[0];
  }

  // What each document sent to the printer held: the bytes after the set-up
  // in front of it, without the status requests behind it.
  std::vector<Bytes> printed() {
    std::vector<Bytes> documents;
    const Bytes& w = printer_->written;
    auto at = std::search(w.begin(), w.end(), kSetUp.begin(), kSetUp.end());
    while (at != w.end()) {
      const auto start = at + kSetUp.size();
      at = std::search(start, w.end(), kSetUp.begin(), kSetUp.end());
      auto end = at;
      while (end - start >= 2 && Bytes(end - 2, end) == printerbytes::kStatusRequest) end -= 2;
      documents.emplace_back(start, end);
    }
    return documents;
  }
  // The document bytes of stored document n as the worker prints its foot.
  Bytes storedFooter(uint32_t n) {
    std::shared_ptr<BaseWorkDocument> document;
    EXPECT_EQ(archive_->readDocument(n, &document), 0);
    return document ? document->printFooter(true) : Bytes();
  }
  // The status records and the archive's last document: what a refused
  // command must leave as it found.
  Bytes deviceState() {
    Bytes state = concat({device_.status.statusStruct().image(), device_.status.cycleStatus().image()});
    putFixed32(&state, archive_->readLastDocument().number);
    return state;
  }

  board::MemoryBoard board_;
  Device device_{board_};
  std::unique_ptr<ArchiveStorage> archive_;
  ScriptedPrinter* printer_ = nullptr;
  std::unique_ptr<PrinterPort> port_;
  CurrentDocument current_;
  ScopedDefaultPaperWidth paperWidth_{60};
};

TEST(DocumentKinds, OfTheBeginAndFinishCodes) {
  const std::pair<uint32_t, uint8_t> cases[] = {{8, 1},   {9, 1},   {17, 7},  {18, 7},  {19, 2},  {20, 2},
                                                {21, 3},  {22, 3},  {24, 4},  {25, 4},  {162, 5}, {163, 5},
                                                {164, 6}, {165, 6}, {6, 0},   {7, 0},   {176, 0}, {32, 0}};
  for (const auto& c : cases) EXPECT_EQ(DocumentsWorker::kindForCommand(c.first), c.second) << c.first;
}

TEST_F(DocumentsWorkerTest, ShiftOpening) {
  ASSERT_EQ(device_.status.lastDocNumber(), 1u);
  board_.setNow(kNow + 60);

  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(device_.status.openDocKind(), 7);
  EXPECT_EQ(documentInProgress(), 7);
  CycleOpenDocument expectedHead(device_, device_.identity.getModelData(), device_.identity.getRegData());
  Cashier cashier;
  ASSERT_TRUE(device_.tables.cashiers().readCashier(kCashier, &cashier));
  expectedHead.setCashier(cashier);
  ASSERT_EQ(expectedHead.open({}), 0);
  EXPECT_EQ(printed(), std::vector<Bytes>{expectedHead.printHeader()});

  printer_->written.clear();
  const CoreApiResult r = finish(18);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 14u);
  EXPECT_EQ(decodeFixed32(r.data.data()), 2u);
  EXPECT_NE(decodeFixed32(r.data.data() + 4), 0u) << "the fiscal sign";
  EXPECT_EQ(decodeFixed32(r.data.data() + 8), static_cast<uint32_t>(kNow + 60));
  EXPECT_EQ(decodeFixed16(r.data.data() + 12), 1);
  EXPECT_EQ(printed(), std::vector<Bytes>{storedFooter(2)});

  FrStatus::Status& s = device_.status;
  EXPECT_TRUE(s.testFlags(FrStatus::shiftOpen));
  EXPECT_EQ(s.shiftNumber(), 1);
  EXPECT_EQ(s.lastDocNumber(), 2u);
  EXPECT_EQ(s.lastDocTime(), static_cast<uint32_t>(kNow + 60));
  EXPECT_EQ(s.openDocKind(), 0);
  EXPECT_EQ(s.receiptCount(), 0);
  EXPECT_EQ(s.openDocNumber(), 2u);
  EXPECT_EQ(s.openTime(), static_cast<uint32_t>(kNow + 60));
  EXPECT_EQ(s.shiftLastDocNumber(), 2u);
  EXPECT_EQ(s.closeTime(), 0u);
  EXPECT_EQ(s.freeSpace(), archive_->readFreeSpace());
  EXPECT_EQ(documentInProgress(), 0);

  // A restart finds the shift where the worker left it.
  const Bytes before = deviceState();
  restart();
  EXPECT_EQ(deviceState(), before);
}

TEST_F(DocumentsWorkerTest, FinishOfAnotherKindKeepsTheDocument) {
  ASSERT_EQ(begin(17).status, 0);
  const CoreApiResult r = finish(22);
  EXPECT_EQ(r.status, 30);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(documentInProgress(), 7);
  EXPECT_EQ(device_.status.openDocKind(), 7);
  EXPECT_EQ(finish(18).status, 0);
}

TEST_F(DocumentsWorkerTest, BeginWhileADocumentIsOpenAfterTheEarlierChecks) {
  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(begin(17, kCashier, kPassword + 1).status, 18);
  EXPECT_EQ(begin(17, 21).status, 19);
  board_.setNow(kNow - 1);  // before the registration
  EXPECT_EQ(begin(17).status, 23);
  board_.setNow(kNow);
  EXPECT_EQ(begin(17).status, 28);
  EXPECT_EQ(begin(21).status, 28);
  device_.identity.setModelData(ModelData());
  EXPECT_EQ(begin(17).status, 13);
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, PermissionsOfTheKinds) {
  EXPECT_EQ(begin(21, kCashOnlyCashier).status, 16) << "a receipt needs 0x01 or 0x10";
  EXPECT_EQ(begin(8, kCashOnlyCashier).status, 16) << "a fiscalization needs 0x08";
  EXPECT_EQ(begin(24, kCashOnlyCashier).status, 16) << "an archive close needs 0x08";
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(begin(17, kCashOnlyCashier).status, 0);
}

TEST_F(DocumentsWorkerTest, MissingDataIsNamedAndCanBeAddedLater) {
  ASSERT_EQ(begin(17).status, 0);
  ASSERT_EQ(add(Tlv(kCashierNameTag, {})).status, 0);
  const CoreApiResult missing = finish(18);
  EXPECT_EQ(missing.status, 37);
  EXPECT_EQ(missing.data, (Bytes{0x0D, 0x2B}));
  EXPECT_EQ(documentInProgress(), 7);
  EXPECT_EQ(archive_->readLastDocument().number, 1u);

  ASSERT_EQ(add(Tlv::text(kCashierNameTag, cp866("Петрова"))).status, 0);
  EXPECT_EQ(finish(18).status, 0);
  std::shared_ptr<BaseWorkDocument> stored;
  ASSERT_EQ(archive_->readDocument(2, &stored), 0);
  EXPECT_EQ(stored->cashier().name, cp866("Петрова"));
}

TEST_F(DocumentsWorkerTest, AnItemRequestMustBeOneWholeItem) {
  ASSERT_EQ(begin(17).status, 0);
  const Bytes whole = Tlv::text(kCashierNameTag, "AB").encode();
  const Bytes torn = {0x0D, 0x2B, 0x05, 0x00, 'A'};  // promises 5 bytes, 1 follows
  const Bytes longer = concat({whole, {0x00}});
  for (const Bytes& request : {torn, longer, Bytes{0x0D, 0x2B}, Bytes{}}) {
    EXPECT_EQ(run(7, request).status, 22);
  }
  EXPECT_EQ(add(Tlv::text(12345, "x")).status, 34) << "a whole item the document does not take";
  ASSERT_EQ(finish(18).status, 0);
  std::shared_ptr<BaseWorkDocument> stored;
  ASSERT_EQ(archive_->readDocument(2, &stored), 0);
  EXPECT_EQ(stored->cashier().name, cp866("Иванова"));
}

TEST_F(DocumentsWorkerTest, ItemsStateAndFinishWithoutADocument) {
  EXPECT_EQ(add(Tlv::text(kCashierNameTag, "A")).status, 29);
  EXPECT_EQ(run(176).status, 29);
  EXPECT_EQ(finish(18).status, 29);
  EXPECT_EQ(finish(9).status, 29);
  EXPECT_EQ(run(5).status, 10);
}

TEST_F(DocumentsWorkerTest, PaperOutAtBeginCreatesNoDocument) {
  printerAnswers({}, 0x0C);
  const Bytes before = deviceState();
  EXPECT_EQ(begin(17).status, 54);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(printer_->written, statusRequests(1)) << "nothing printed";
  // The paper flag is the printer's; everything else is as it was.
  EXPECT_TRUE(device_.status.testFlags(FrStatus::paperOut));
  device_.status.setFlag(FrStatus::paperOut, false);
  EXPECT_EQ(deviceState(), before);
}

TEST_F(DocumentsWorkerTest, APrinterThatIsBackIsAskedAgain) {
  printerAnswers({kSilent, kSilent, kSilent, kSilent, kSilent});
  EXPECT_EQ(begin(17).status, 53);
  EXPECT_EQ(documentInProgress(), 0);
  // The same printer answers again; no status command comes in between.
  EXPECT_EQ(begin(17).status, 0);
  EXPECT_FALSE(device_.status.testFlags(FrStatus::printerOffline));
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, ARefusedBeginLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    uint32_t code;
    uint8_t cashier;
    int status;
  };
  const Case cases[] = {
      {"credentials", [] {}, 17, 0, 19},
      {"a shift that is not open", [] {}, 19, kCashier, 27},
      {"a receipt without a shift", [] {}, 21, kCashier, 27},
      {"a withdrawal without a shift", [] {}, 164, kCashier, 27},
      {"a deposit without a shift", [] {}, 162, kCashier, 27},
      {"a second fiscalization needs no shift, but space",
       [this] { device_.status.setFreeSpace(9); }, 8, kCashier, 6},
      {"an archive without a card", [this] { device_.status.setFlag(FrStatus::sdCardMounted, false); }, 17,
       kCashier, 15},
      {"a foreign archive", [this] { device_.status.setFlag(FrStatus::foreignArchive, true); }, 17, kCashier,
       32},
      {"a closed archive", [this] { device_.status.setFlag(FrStatus::archiveClosed, true); }, 17, kCashier, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.arrange();
    printer_->written.clear();
    const Bytes before = deviceState();
    EXPECT_EQ(begin(c.code, c.cashier).status, c.status);
    EXPECT_EQ(documentInProgress(), 0);
    EXPECT_EQ(deviceState(), before);
    EXPECT_TRUE(printed().empty());
  }
}

TEST_F(DocumentsWorkerTest, CancelPrintsTheNotice) {
  EXPECT_EQ(run(6).status, 29);
  EXPECT_TRUE(printer_->written.empty()) << "nothing printed, the printer not even asked";

  ASSERT_EQ(begin(17).status, 0);
  printer_->written.clear();
  EXPECT_EQ(run(6).status, 0);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(device_.status.openDocKind(), 0);
  EXPECT_EQ(archive_->readLastDocument().number, 1u);
  // Narrow layout, double size: 22 characters a line. The line holds both
  // line feeds; the centring spaces stand before the first.
  const Bytes notice = concat({{0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01, 0x1B, 0x21, 0x39, 0x1D, 0x42, 0x00},
                               bytesOf("  \n" + cp866("ДОКУМЕНТ ОТМЕНЕН") + "\n"),
                               {0x0A},
                               printerbytes::kFeedAndCut});
  EXPECT_EQ(printer_->written, concat({kSetUp, notice, statusRequests(1)}));
  EXPECT_EQ(begin(17).status, 0) << "a new document may begin";
}

TEST_F(DocumentsWorkerTest, PrinterFailuresDiscardTheDocument) {
  // Paper runs out while the head prints.
  printerAnswers({0x00}, 0x0C);
  EXPECT_EQ(begin(17).status, 54);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(device_.status.openDocKind(), 0);
  EXPECT_EQ(printed().size(), 1u) << "the head went out";

  // The printer stops answering before the finish.
  printerAnswers({});
  ASSERT_EQ(begin(17).status, 0);
  printerAnswers({kError});
  EXPECT_EQ(finish(18).status, 53);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(device_.status.openDocKind(), 0);
  EXPECT_EQ(archive_->readLastDocument().number, 1u);
  EXPECT_TRUE(printed().empty());

  // Before an item: refused, the document kept.
  printerAnswers({});
  ASSERT_EQ(begin(17).status, 0);
  printerAnswers({kError});
  EXPECT_EQ(add(Tlv::text(kCashierNameTag, "A")).status, 53);
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, ARefusedStoreOrClockKeepsTheDocument) {
  board_.setNow(kNow + 100);
  ASSERT_EQ(begin(17).status, 0);
  std::unique_ptr<ArchiveStorage> archive = std::move(archive_);
  EXPECT_EQ(finish(18).status, 5) << "no archive to store it in";
  archive_ = std::move(archive);
  EXPECT_EQ(documentInProgress(), 7);
  device_.status.setLastDocTime(static_cast<uint32_t>(kNow + 101));
  EXPECT_EQ(finish(18).status, 23);
  EXPECT_EQ(documentInProgress(), 7);
  device_.status.setLastDocTime(static_cast<uint32_t>(kNow));
  EXPECT_EQ(finish(18).status, 0);
  EXPECT_EQ(archive_->readLastDocument().number, 2u);
}

}  // namespace
