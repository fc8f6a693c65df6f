/*
 * Drives DocumentsWorker through its command codes on a memory board with a scripted printer, and
 * checks the answers, the status records, the stored documents and the exact bytes printed. Every
 * command goes through run(), which builds a new worker, so whatever lasts from one command to the
 * next sits in the fixture: device, archive, printer port and document slot.
 * UnregisteredDeviceTest prepares the tables and the model data, and DocumentsWorkerTest adds a
 * first fiscalization, so its tests start with document 1 stored. Many tests take deviceState()
 * before a refused command or a restart and compare it afterwards, which ties the status kept by
 * the worker to the status that the archive alone gives at startup.
 */
#include "workers/documents_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "archive/archive_startup.h"
#include "board/memory_board.h"
#include "documents/cycle_open_document.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "printing/print_form.h"
#include "storage/section_table.h"
#include "storage/tax_rate.h"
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
// Twelve digits here and sixteen below; registration() joins them with nothing between, giving 28
// bytes.
const std::string kInn = "500100732259";
const std::string kRegNumber = "0000000001002003";

// What goes to the printer in front of each document. printed() splits the output at this
// sequence.
const Bytes kSetUp = concat({printerbytes::kSetUp1, printerbytes::kSetUp2, printerbytes::kCodePage});

// Gives the bytes 0x31, 0x36, 0x3B and so on in steps of 5. SetUp puts the same bytes into the
// identity and into the model data, so the two agree.
Bytes deviceKey() {
  Bytes key;
  for (uint8_t i = 0; i < kDeviceIdSize; ++i) key.push_back(static_cast<uint8_t>(0x31 + 5 * i));
  return key;
}

// For comparing the whole printer output when nothing but status requests may have been written.
Bytes statusRequests(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) appendBytes(&out, printerbytes::kStatusRequest);
  return out;
}

// The close data of a fiscalization: the INN and the registration number.
Bytes registration() { return bytesOf(kInn + kRegNumber); }

// A signed 64-bit LE amount of kopecks: the close data of cash documents.
Bytes amount(int64_t kopecks) {
  // 5000 kopecks become 88 13 00 00 00 00 00 00. The cast keeps the bit pattern of a negative
  // amount.
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(kopecks));
  return out;
}

// A receipt's close data: cash and electronic payment in kopecks.
Bytes payments(int64_t cash, int64_t electronic) { return concat({amount(cash), amount(electronic)}); }

// One unit of goods at the price, tax code 1, section 1.
Tlv position(const std::string& name, int64_t priceKopecks) {
  return Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, name), Tlv::vln(kPriceTag, static_cast<uint64_t>(priceKopecks)),
                                  Tlv::fvln(kQuantityTag, Decimal(1, 1)), Tlv::byte(kVatCodeTag, 1),
                                  Tlv::byte(kSectionNumberTag, 1)});
}

// A register that has its model data but was never registered, with a new
// archive on a memory card, cashiers and a section in the tables, a printer
// that answers as scripted, and the document slot the core worker would
// own.
class UnregisteredDeviceTest : public testing::Test {
 protected:
  // The tables and the identity are filled before restart(), because loading the archive works on
  // the device. The printer comes last, and has to be there before the first run(), which
  // dereferences port_.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    board_.setNow(kNow);
    ASSERT_TRUE(device_.tables.load());
    addCashier(kCashier, 0x03FF, "Иванова");
    addCashier(kCashOnlyCashier, 0x0002, "Петров");
    Section groceries;
    groceries.number = 1;
    groceries.setName(cp866("Бакалея"));
    ASSERT_TRUE(device_.tables.sections().writeSection(groceries));
    device_.identity.setDeviceId(deviceKey());
    device_.identity.setModelData(validModelData(kFactoryNumber, deviceKey()));
    restart();
    printerAnswers({});
  }

  // ASSERT needs a void function, and a failure in it ends only this helper: the caller goes on
  // with the failure recorded. The same holds for the other void helpers below.
  void addCashier(uint8_t number, uint16_t permissions, const std::string& name) {
    Cashier cashier;
    cashier.number = number;
    cashier.permissions = permissions;
    cashier.password = kPassword;
    cashier.name = cp866(name);
    ASSERT_TRUE(device_.tables.cashiers().writeCashier(cashier));
  }

  // Begins a fiscalization and gives it what the host gives: the user, the
  // place and address of settlement and a 20 % VAT (tax code 1).
  void beginRegistration() {
    // The items are accepted only while the fiscalization is in progress, so the begin has to
    // succeed first. The document is left open: the caller finishes, previews or cancels it.
    ASSERT_EQ(begin(8).status, 0);
    for (const Tlv& item : {Tlv::text(11048, cp866("ИП Сидоров")), Tlv::text(11187, cp866("Киоск")),
                            Tlv::text(11009, cp866("Тула, ул. Мира, 5")),
                            TaxRate(1, 2000, cp866("НДС 20%")).toStorage(0)}) {
      ASSERT_EQ(add(item).status, 0) << item.tag();
    }
  }
  // On a new archive this stores document 1, dated with the board's clock.
  void registerDevice() {
    beginRegistration();
    ASSERT_EQ(finish(9, registration()).status, 0);
  }
  // Takes one document number. On a register that has only its fiscalization the opening becomes
  // document 2, and the first document inside the shift is number 3.
  void openShift() {
    ASSERT_EQ(begin(17).status, 0);
    ASSERT_EQ(finish(18).status, 0);
  }
  // A new process on the same card: the status as the archive gives it.
  void restart() {
    // The status is wiped first, so what it holds afterwards comes from the load and not from
    // earlier commands; this also clears flags that a test has set by hand. The old archive object
    // is destroyed before a new one is made for the same card. The slot is not touched: a document
    // in progress would still be there.
    device_.status.resetStatus();
    archive_.reset();
    loadArchiveAtStartup(device_, &archive_);
    ASSERT_NE(archive_, nullptr);
  }

  // A new printer that answers each status request with the next reply of
  // the script and then with `afterScript`.
  void printerAnswers(std::deque<int> script, int afterScript = 0x00) {
    // The raw pointer is taken before the line is moved into the port, which then owns it.
    // Replacing port_ destroys the earlier printer together with its output, so written and
    // printed() cover only what came after the latest call.
    auto line = std::make_unique<ScriptedPrinter>(std::move(script), afterScript);
    printer_ = line.get();
    port_ = std::make_unique<PrinterPort>(device_, std::move(line), [](int) {});
  }

  CoreApiResult run(uint32_t code, const Bytes& data = {}) {
    // The archive goes in as a plain pointer, so a test can take archive_ away and have the worker
    // see null, as without a card.
    return DocumentsWorker(device_, *port_, archive_.get(), current_).handle(transaction(code, 1, data));
  }
  CoreApiResult begin(uint32_t code, uint8_t cashier = kCashier, uint32_t password = kPassword,
                      const Bytes& body = {}) {
    // One byte of cashier number and four of password stand in front, so the body, such as a
    // receipt's operation type, starts at the sixth byte.
    Bytes data{cashier};
    putFixed32(&data, password);
    appendBytes(&data, body);
    return run(code, data);
  }
  CoreApiResult add(const Tlv& item) { return run(7, item.encode()); }
  CoreApiResult finish(uint32_t code, const Bytes& data = {}) { return run(code, data); }
  // Kind of the document in progress, 0 when there is none (state, 176).
  uint8_t documentInProgress() {
    // Asks the worker itself and not the status record, so a test can check both and see that they
    // agree. The first byte of the state answer is the kind.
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
    // Anything written before the first set-up, such as the status request that precedes a head,
    // belongs to no document and is skipped.
    auto at = std::search(w.begin(), w.end(), kSetUp.begin(), kSetUp.end());
    while (at != w.end()) {
      const auto start = at + kSetUp.size();
      at = std::search(start, w.end(), kSetUp.begin(), kSetUp.end());
      // A document runs up to the next set-up or the end of the output. Requests made after it, or
      // before the next one, end up at its tail and are cut off two bytes at a time: set-up, head,
      // request, request, set-up, foot, request gives {head, foot}.
      auto end = at;
      while (end - start >= 2 && Bytes(end - 2, end) == printerbytes::kStatusRequest) end -= 2;
      documents.emplace_back(start, end);
    }
    return documents;
  }
  // Stored document n as the archive gives it back.
  std::shared_ptr<BaseWorkDocument> stored(uint32_t n) {
    std::shared_ptr<BaseWorkDocument> document;
    // EXPECT and not ASSERT, because ASSERT cannot stand in a function that returns a value. After
    // a failed read the pointer may be null.
    EXPECT_EQ(archive_->readDocument(n, &document), 0);
    return document;
  }
  // What a report prints once stored: its totals, then its foot.
  void expectTotalsAndFootOf(uint32_t n) {
    // The caller clears the printer's output between begin and finish; otherwise the head would be
    // the first entry of printed(). Totals and foot are two entries because each is sent with its
    // own set-up.
    const std::shared_ptr<BaseWorkDocument> report = stored(n);
    ASSERT_NE(report, nullptr);
    // Without this, a report that renders no totals could pass by comparing empty with empty.
    ASSERT_FALSE(report->printTotals().empty());
    EXPECT_EQ(printed(), (std::vector<Bytes>{report->printTotals(), report->printFooter(true)}));
  }
  // The status records and the archive's last document: what a refused
  // command must leave as it found.
  Bytes deviceState() {
    // Comparing the raw images covers every field of both records, flags included, without naming
    // them. The last document number is added so that a stored document shows even if the records
    // had not moved.
    Bytes state = concat({device_.status.statusStruct().image(), device_.status.cycleStatus().image()});
    putFixed32(&state, archive_->readLastDocument().number);
    return state;
  }

  // The order of the members matters: device_ is constructed from board_, and destruction runs
  // backwards, so the port and the archive go before the device they were set up with.
  board::MemoryBoard board_;
  Device device_{board_};
  std::unique_ptr<ArchiveStorage> archive_;
  // Not owned: it points into port_ and is valid until the next printerAnswers().
  ScriptedPrinter* printer_ = nullptr;
  std::unique_ptr<PrinterPort> port_;
  CurrentDocument current_;
  ScopedDefaultPaperWidth paperWidth_{60};
};

// A registered register (document 1 is its fiscalization).
class DocumentsWorkerTest : public UnregisteredDeviceTest {
 protected:
  // The output of the registration is dropped, so printed() starts with what the test itself
  // causes.
  void SetUp() override {
    UnregisteredDeviceTest::SetUp();
    registerDevice();
    printer_->written.clear();
  }
};

TEST(DocumentKinds, OfTheBeginAndFinishCodes) {
  // The kinds do not follow the order of the codes: the shift opening, 17 and 18, is kind 7. Codes
  // that act on whatever document is in progress, or on none, give 0.
  const std::pair<uint32_t, uint8_t> cases[] = {{8, 1},   {9, 1},   {17, 7},  {18, 7},  {19, 2},  {20, 2},
                                                {21, 3},  {22, 3},  {24, 4},  {25, 4},  {162, 5}, {163, 5},
                                                {164, 6}, {165, 6}, {6, 0},   {7, 0},   {176, 0}, {32, 0}};
  for (const auto& c : cases) EXPECT_EQ(DocumentsWorker::kindForCommand(c.first), c.second) << c.first;
}

TEST_F(DocumentsWorkerTest, ShiftOpening) {
  ASSERT_EQ(device_.status.lastDocNumber(), 1u);
  // A minute after the registration, so the times checked below cannot be those of document 1.
  board_.setNow(kNow + 60);

  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(device_.status.openDocKind(), 7);
  EXPECT_EQ(documentInProgress(), 7);
  // A second document, built from the same identity and cashier and opened apart from the worker,
  // renders the head to expect. Nothing of it reaches the slot or the archive.
  CycleOpenDocument expectedHead(device_, device_.identity.getModelData(), device_.identity.getRegData());
  Cashier cashier;
  ASSERT_TRUE(device_.tables.cashiers().readCashier(kCashier, &cashier));
  expectedHead.setCashier(cashier);
  ASSERT_EQ(expectedHead.open({}), 0);
  EXPECT_EQ(printed(), std::vector<Bytes>{expectedHead.printHeader()});

  printer_->written.clear();
  const CoreApiResult r = finish(18);
  ASSERT_EQ(r.status, 0);
  // Layout of the answer: document number at 0, fiscal sign at 4, time at 8, and at 12 the two
  // bytes of the shift number.
  ASSERT_EQ(r.data.size(), 14u);
  EXPECT_EQ(decodeFixed32(r.data.data()), 2u);
  EXPECT_NE(decodeFixed32(r.data.data() + 4), 0u) << "the fiscal sign";
  EXPECT_EQ(decodeFixed32(r.data.data() + 8), static_cast<uint32_t>(kNow + 60));
  EXPECT_EQ(decodeFixed16(r.data.data() + 12), 1);
  // Only the foot: the head went out at the begin, and its output was cleared above.
  EXPECT_EQ(printed(), std::vector<Bytes>{stored(2)->printFooter(true)});

  FrStatus::Status& s = device_.status;
  EXPECT_TRUE(s.testFlags(FrStatus::shiftOpen));
  EXPECT_EQ(s.shiftNumber(), 1);
  EXPECT_EQ(s.lastDocNumber(), 2u);
  EXPECT_EQ(s.lastDocTime(), static_cast<uint32_t>(kNow + 60));
  EXPECT_EQ(s.openDocKind(), 0);
  EXPECT_EQ(s.receiptCount(), 0);
  // The number of the document that opened the shift. It stays 2 while shiftLastDocNumber moves on
  // with each document of the shift.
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
  // Code 22 finishes kind 3 while the slot holds kind 7. The refusal comes before anything is
  // completed, so the right finish code still works afterwards.
  EXPECT_EQ(r.status, 30);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(documentInProgress(), 7);
  EXPECT_EQ(device_.status.openDocKind(), 7);
  EXPECT_EQ(finish(18).status, 0);
}

TEST_F(DocumentsWorkerTest, BeginWhileADocumentIsOpenAfterTheEarlierChecks) {
  // With a document open, each begin below would answer 28 if that check came first. Getting 18,
  // 19, 23 and 13 instead shows that credentials, clock and model data are looked at earlier.
  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(begin(17, kCashier, kPassword + 1).status, 18);
  EXPECT_EQ(begin(17, 21).status, 19);
  board_.setNow(kNow - 1);  // before the registration
  EXPECT_EQ(begin(17).status, 23);
  board_.setNow(kNow);
  EXPECT_EQ(begin(17).status, 28);
  // No shift is open, so a receipt would otherwise be refused with 27: the check for an open
  // document comes before the one for the shift state.
  EXPECT_EQ(begin(21).status, 28);
  device_.identity.setModelData(ModelData());
  EXPECT_EQ(begin(17).status, 13);
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, PermissionsOfTheKinds) {
  // There is no shift either, yet the answer is 16 and not 27: permissions are checked before the
  // status.
  EXPECT_EQ(begin(21, kCashOnlyCashier).status, 16) << "a receipt needs 0x01 or 0x10";
  EXPECT_EQ(begin(8, kCashOnlyCashier).status, 16) << "a fiscalization needs 0x08";
  EXPECT_EQ(begin(24, kCashOnlyCashier).status, 16) << "an archive close needs 0x08";
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(begin(17, kCashOnlyCashier).status, 0);
}

TEST_F(DocumentsWorkerTest, MissingDataIsNamedAndCanBeAddedLater) {
  ASSERT_EQ(begin(17).status, 0);
  // An empty value is a valid item. It replaces the name that the begin took from the cashier
  // table, and so makes the document incomplete.
  ASSERT_EQ(add(Tlv(kCashierNameTag, {})).status, 0);
  const CoreApiResult missing = finish(18);
  EXPECT_EQ(missing.status, 37);
  // The missing tag in little-endian order: 0x2B0D, which is 11021, the cashier name.
  EXPECT_EQ(missing.data, (Bytes{0x0D, 0x2B}));
  EXPECT_EQ(documentInProgress(), 7);
  EXPECT_EQ(archive_->readLastDocument().number, 1u);

  // The refused finish left the document open, so a later item can supply the name, and that name
  // is the one stored.
  ASSERT_EQ(add(Tlv::text(kCashierNameTag, cp866("Петрова"))).status, 0);
  EXPECT_EQ(finish(18).status, 0);
  EXPECT_EQ(stored(2)->cashier().name, cp866("Петрова"));
}

TEST_F(DocumentsWorkerTest, AnItemRequestMustBeOneWholeItem) {
  ASSERT_EQ(begin(17).status, 0);
  const Bytes whole = Tlv::text(kCashierNameTag, "AB").encode();
  const Bytes torn = {0x0D, 0x2B, 0x05, 0x00, 'A'};  // promises 5 bytes, 1 follows
  // One byte too many is refused as well: the item in front of it is not taken on its own.
  const Bytes longer = concat({whole, {0x00}});
  // The last two requests are a tag without its length, and no data at all.
  for (const Bytes& request : {torn, longer, Bytes{0x0D, 0x2B}, Bytes{}}) {
    EXPECT_EQ(run(7, request).status, 22);
  }
  EXPECT_EQ(add(Tlv::text(12345, "x")).status, 34) << "a whole item the document does not take";
  ASSERT_EQ(finish(18).status, 0);
  // The name is still the one from the cashier table, so neither "AB" nor the torn "A" was applied
  // on the way to answer 22.
  EXPECT_EQ(stored(2)->cashier().name, cp866("Иванова"));
}

TEST_F(DocumentsWorkerTest, ItemsStateAndFinishWithoutADocument) {
  EXPECT_EQ(add(Tlv::text(kCashierNameTag, "A")).status, 29);
  EXPECT_EQ(run(176).status, 29);
  // An empty slot answers 29 for a finish of either kind: the look-up comes before the comparison
  // of kinds, which would answer 30.
  EXPECT_EQ(finish(18).status, 29);
  EXPECT_EQ(finish(9).status, 29);
  EXPECT_EQ(run(5).status, 10);
}

TEST_F(DocumentsWorkerTest, PaperOutAtBeginCreatesNoDocument) {
  // An empty script means that every status request gets 0x0C, paper out.
  printerAnswers({}, 0x0C);
  const Bytes before = deviceState();
  EXPECT_EQ(begin(17).status, 54);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(printer_->written, statusRequests(1)) << "nothing printed";
  // The paper flag is the printer's; everything else is as it was.
  EXPECT_TRUE(device_.status.testFlags(FrStatus::paperOut));
  // Cleared by hand so that the comparison covers the rest of the records.
  device_.status.setFlag(FrStatus::paperOut, false);
  EXPECT_EQ(deviceState(), before);
}

TEST_F(DocumentsWorkerTest, APrinterThatIsBackIsAskedAgain) {
  // Once the five silences are used up, later requests get 0x00. The first begin leaves the
  // offline flag set, so a worker that trusted the flag without asking again would refuse the
  // second begin as well.
  printerAnswers({kSilent, kSilent, kSilent, kSilent, kSilent});
  EXPECT_EQ(begin(17).status, 53);
  EXPECT_EQ(documentInProgress(), 0);
  // The same printer answers again; no status command comes in between.
  EXPECT_EQ(begin(17).status, 0);
  EXPECT_FALSE(device_.status.testFlags(FrStatus::printerOffline));
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, ABeginRefusedForAnotherReasonDoesNotAskAnOfflinePrinter) {
  // An offline printer answers no status request: each one waits out the
  // port's retries. Only the requests written are counted here.
  printerAnswers({}, kSilent);
  // The output is compared after documentInProgress() has run, so the state command must not ask
  // the printer either.
  const auto refusedUnasked = [this](const char* what, uint32_t code, const Bytes& body, int status) {
    SCOPED_TRACE(what);
    printer_->written.clear();
    EXPECT_EQ(begin(code, kCashier, kPassword, body).status, status);
    EXPECT_EQ(documentInProgress(), 0);
    EXPECT_EQ(printer_->written, Bytes{}) << "the printer was not asked";
  };
  refusedUnasked("closing a shift that is not open", 19, {}, 27);
  refusedUnasked("a receipt without a shift", 21, {0}, 27);
  refusedUnasked("a withdrawal without a shift", 164, {}, 27);
  // The flag alone would mean 53. The answer stays 27 because the shift state is checked before
  // the printer flags, and a refusal that the flags did not make needs no query.
  device_.status.setFlag(FrStatus::printerOffline, true);
  refusedUnasked("a shift state refusal beside the offline flag of an earlier query", 21, {0}, 27);
  device_.status.setFlag(FrStatus::printerOffline, false);

  // A working printer is needed to open the shift; the silent one then takes its place. With the
  // shift open the status check passes, and the open data of the receipt decides.
  printerAnswers({});
  openShift();
  printerAnswers({}, kSilent);
  refusedUnasked("a receipt of an operation type that does not exist", 21, {15}, 42);
  // After the type byte 0 comes a 5 with only one byte behind it.
  refusedUnasked("a receipt whose open data is cut short", 21, {0, 5, 'A'}, 39);
  refusedUnasked("a second shift opening", 17, {}, 26);

  // Where the flags decide, the printer is asked, and its silence answers.
  printer_->written.clear();
  EXPECT_EQ(begin(21, kCashier, kPassword, {0}).status, 53);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_FALSE(printer_->written.empty());
  // A request is two bytes long. Half the output length gives the number of requests to expect, so
  // the test does not fix how often the port retries.
  EXPECT_EQ(printer_->written, statusRequests(static_cast<int>(printer_->written.size() / 2)))
      << "status requests only, nothing printed";
  EXPECT_TRUE(device_.status.testFlags(FrStatus::printerOffline));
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
  // restart() removes what the previous case arranged; without it the unmounted card would still
  // answer 15 when the foreign archive is tried. The snapshot is taken after arrange(), so the
  // arranged change counts as the state to be kept.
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
  // With nothing to cancel, the answer comes before any contact with the printer.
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
  // The centring counts the line feeds as characters: 16 of text and 2 line feeds make 18 of 22,
  // which leaves 2 spaces in front. The single request stands behind the notice, so the printer is
  // not queried before it is printed.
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
  // The first request of the finish fails, before anything is completed or stored; the archive
  // therefore still ends with document 1.
  printerAnswers({kError});
  EXPECT_EQ(finish(18).status, 53);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(device_.status.openDocKind(), 0);
  EXPECT_EQ(archive_->readLastDocument().number, 1u);
  EXPECT_TRUE(printed().empty());

  // Before an item: refused, the document kept.
  printerAnswers({});
  ASSERT_EQ(begin(17).status, 0);
  // Nothing of the item has been printed when this request fails, so paper and document still
  // agree and the document can stay.
  printerAnswers({kError});
  EXPECT_EQ(add(Tlv::text(kCashierNameTag, "A")).status, 53);
  EXPECT_EQ(documentInProgress(), 7);
}

TEST_F(DocumentsWorkerTest, ARefusedStoreOrClockKeepsTheDocument) {
  board_.setNow(kNow + 100);
  ASSERT_EQ(begin(17).status, 0);
  // With archive_ empty, the worker gets a null archive for this one command. Moving it back lets
  // the same document be finished later.
  std::unique_ptr<ArchiveStorage> archive = std::move(archive_);
  EXPECT_EQ(finish(18).status, 5) << "no archive to store it in";
  archive_ = std::move(archive);
  EXPECT_EQ(documentInProgress(), 7);
  // One second later than the board's clock of kNow + 100, so the finish would date the document
  // before the last one. Setting the time back to kNow, that of document 1, lifts the refusal.
  device_.status.setLastDocTime(static_cast<uint32_t>(kNow + 101));
  EXPECT_EQ(finish(18).status, 23);
  EXPECT_EQ(documentInProgress(), 7);
  device_.status.setLastDocTime(static_cast<uint32_t>(kNow));
  EXPECT_EQ(finish(18).status, 0);
  EXPECT_EQ(archive_->readLastDocument().number, 2u);
}

TEST_F(UnregisteredDeviceTest, Registration) {
  beginRegistration();
  EXPECT_EQ(device_.status.openDocKind(), 1);
  EXPECT_TRUE(printed().empty()) << "a fiscalization prints nothing when it begins";
  const CoreApiResult r = finish(9, registration());
  ASSERT_EQ(r.status, 0);
  // Two bytes shorter than the answer of a shift opening: a fiscalization carries no shift number.
  ASSERT_EQ(r.data.size(), 12u);
  EXPECT_EQ(decodeFixed32(r.data.data()), 1u);
  EXPECT_EQ(decodeFixed32(r.data.data() + 8), static_cast<uint32_t>(kNow));

  FrStatus::Status& s = device_.status;
  EXPECT_TRUE(s.testFlags(FrStatus::registered));
  EXPECT_EQ(s.registrationCount(), 1);
  EXPECT_EQ(s.lastDocNumber(), 1u);
  EXPECT_EQ(s.lastDocTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(s.openDocKind(), 0);
  auto report = std::dynamic_pointer_cast<FiscalizationDocument>(stored(1));
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(device_.identity.getRegData()->isValid());
  // Because the begin printed nothing, the full head goes out at the finish, joined with the
  // totals in one print; the foot follows as a second one.
  EXPECT_EQ(printed(), (std::vector<Bytes>{concat({report->printFullHeader(), report->printTotals()}),
                                           report->printFooter(true)}));
  const Bytes before = deviceState();
  restart();
  EXPECT_EQ(deviceState(), before);
}

// The preview of a fiscalization that is then completed as document n: its
// head, the preview notice, its totals and its foot without a sign.
Bytes previewOf(const std::shared_ptr<BaseWorkDocument>& document) {
  // A document of another type, or null, gives an empty result, so the comparison fails without a
  // crash.
  auto report = std::dynamic_pointer_cast<FiscalizationDocument>(document);
  if (!report) return {};
  // Changes only the object read back. The archive keeps its sign, and the foot renders as it did
  // before there was one.
  report->setFiscalSign(0);
  PrintAttributes notice;
  notice.setFont(2);
  notice.setStyle(PrintAttributes::kStyleTitle);
  // All four parts are joined because the preview goes out as a single print with one set-up.
  return concat({report->printFullHeader(), PrintForm(cp866("ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ\n"), notice).render(false),
                 report->printTotals(), report->printFooter(true)});
}

TEST_F(UnregisteredDeviceTest, PreviewOfTheFirstRegistration) {
  EXPECT_EQ(run(32, registration()).status, 29);
  // A shift opening can be begun here even though the register is unregistered; its kind makes the
  // preview answer 30.
  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(run(32, registration()).status, 30);
  ASSERT_EQ(run(6).status, 0);

  beginRegistration();
  printer_->written.clear();
  const CoreApiResult missing = run(32, {});
  EXPECT_EQ(missing.status, 37);
  EXPECT_EQ(missing.data, (Bytes{0x0A, 0x2B})) << "the INN, 11018";
  EXPECT_TRUE(printed().empty());

  const Bytes before = deviceState();
  ASSERT_EQ(run(32, registration()).status, 0);
  // Kept now, because the document to compare it with exists only after the finish. The clock
  // stands still, so both show the same time.
  const std::vector<Bytes> preview = printed();
  EXPECT_EQ(deviceState(), before) << "nothing stored";
  EXPECT_EQ(documentInProgress(), 1);
  // The report in progress was not completed by the preview: it still
  // wants its INN.
  EXPECT_EQ(finish(9).status, 37);

  ASSERT_EQ(finish(9, registration()).status, 0);
  EXPECT_EQ(preview, std::vector<Bytes>{previewOf(stored(1))});
}

TEST_F(DocumentsWorkerTest, PreviewOfARegistrationShowsTheTotalsSinceTheLastOne) {
  openShift();
  // The numbers run on from the opening, document 2: deposit 3, withdrawal 4, shift closing 5, and
  // the new fiscalization 6.
  ASSERT_EQ(begin(162).status, 0);
  ASSERT_EQ(finish(163, amount(5000)).status, 0);
  ASSERT_EQ(begin(164).status, 0);
  ASSERT_EQ(finish(165, amount(5000)).status, 0);
  ASSERT_EQ(begin(19).status, 0);
  ASSERT_EQ(finish(20).status, 0);

  beginRegistration();
  printer_->written.clear();
  ASSERT_EQ(run(32, registration()).status, 0);
  const std::vector<Bytes> preview = printed();
  ASSERT_EQ(finish(9, registration()).status, 0);
  ASSERT_NE(stored(6)->registrationCounters(), nullptr);
  // The withdrawal took the drawer back to 0, yet the counter shows 5000: it adds up deposits and
  // is no balance.
  EXPECT_EQ(stored(6)->registrationCounters()->depositSum, 5000u);
  EXPECT_EQ(preview, std::vector<Bytes>{previewOf(stored(6))});
  EXPECT_EQ(device_.status.registrationCount(), 2);
}

TEST_F(DocumentsWorkerTest, ShiftClosing) {
  openShift();
  board_.setNow(kNow + 3600);
  ASSERT_EQ(begin(19).status, 0);
  EXPECT_EQ(device_.status.openDocKind(), 2);
  printer_->written.clear();
  const CoreApiResult r = finish(20);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 14u);
  EXPECT_EQ(decodeFixed32(r.data.data()), 3u);
  EXPECT_EQ(decodeFixed16(r.data.data() + 12), 1);

  FrStatus::Status& s = device_.status;
  EXPECT_FALSE(s.testFlags(FrStatus::shiftOpen));
  // Closing keeps the shift number; the next opening raises it to 2, as the end of this test
  // shows.
  EXPECT_EQ(s.shiftNumber(), 1);
  EXPECT_EQ(s.lastDocNumber(), 3u);
  EXPECT_EQ(s.lastDocTime(), static_cast<uint32_t>(kNow + 3600));
  EXPECT_EQ(s.openDocKind(), 0);
  EXPECT_EQ(s.openDocNumber(), 2u);
  EXPECT_EQ(s.shiftLastDocNumber(), 3u);
  EXPECT_EQ(s.closeTime(), static_cast<uint32_t>(kNow + 3600));
  expectTotalsAndFootOf(3);

  const Bytes before = deviceState();
  restart();
  EXPECT_EQ(deviceState(), before);
  // After the restart the closed shift is known only from the archive, and it still refuses a
  // receipt.
  EXPECT_EQ(begin(21).status, 27) << "no receipt without a shift";
  ASSERT_EQ(begin(17).status, 0);
  EXPECT_EQ(decodeFixed16(finish(18).data.data() + 12), 2) << "the next shift";
}

TEST_F(DocumentsWorkerTest, ArchiveClosing) {
  ASSERT_EQ(begin(24).status, 0);
  EXPECT_EQ(device_.status.openDocKind(), 4);
  printer_->written.clear();
  const CoreApiResult r = finish(25);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data.size(), 12u);
  EXPECT_TRUE(device_.status.testFlags(FrStatus::archiveClosed));
  EXPECT_EQ(device_.status.lastDocNumber(), 2u);
  expectTotalsAndFootOf(2);

  // The status was reset, so the flag checked next was set again from the archive.
  restart();
  EXPECT_TRUE(device_.status.testFlags(FrStatus::archiveClosed));
  EXPECT_EQ(begin(17).status, 31);
}

TEST_F(DocumentsWorkerTest, CashInAndOut) {
  openShift();
  ASSERT_EQ(begin(162).status, 0);
  const CoreApiResult in = finish(163, amount(5000));
  ASSERT_EQ(in.status, 0);
  // The usual 14 bytes, followed by 8 for the cash in the drawer.
  ASSERT_EQ(in.data.size(), 22u);
  EXPECT_EQ(decodeFixed64(in.data.data() + 14), 5000u) << "the drawer after the deposit";
  EXPECT_EQ(device_.status.cash(), 5000u);
  EXPECT_EQ(device_.status.shiftLastDocNumber(), 3u);

  ASSERT_EQ(begin(164).status, 0);
  // The refused withdrawal stays open, so the same document is finished below with a smaller
  // amount: 5000 - 2000 leaves 3000. It took no number on the first try and is stored as document
  // 4.
  EXPECT_EQ(finish(165, amount(10000)).status, 40) << "more than the drawer holds";
  EXPECT_EQ(documentInProgress(), 6);
  EXPECT_EQ(device_.status.cash(), 5000u);
  ASSERT_EQ(finish(165, amount(2000)).status, 0);
  EXPECT_EQ(device_.status.cash(), 3000u);
  EXPECT_EQ(device_.status.shiftLastDocNumber(), 4u);
  EXPECT_EQ(device_.status.lastDocNumber(), 4u);

  const Bytes before = deviceState();
  restart();
  EXPECT_EQ(deviceState(), before) << "the status cash agrees with the archive's";
}

TEST_F(DocumentsWorkerTest, ReceiptsMoveTheCashAndCount) {
  openShift();
  ASSERT_EQ(begin(21, kCashier, kPassword, {ReceiptDoc::kSale}).status, 0);
  EXPECT_EQ(device_.status.openDocKind(), 3);
  printer_->written.clear();
  ASSERT_EQ(add(position(cp866("Хлеб"), 15000)).status, 0);
  EXPECT_EQ(printed().size(), 1u) << "the position is printed at once";
  // 20000 in cash for a position of 15000 leaves 5000 of change, so the drawer grows by 15000. The
  // return below takes 3000 out again, which leaves 12000, and still counts as a second receipt.
  ASSERT_EQ(finish(22, payments(20000, 0)).status, 0);
  EXPECT_EQ(device_.status.cash(), 15000u) << "the change is not kept";
  EXPECT_EQ(device_.status.receiptCount(), 1);
  EXPECT_EQ(device_.status.shiftLastDocNumber(), 3u);

  ASSERT_EQ(begin(21, kCashier, kPassword, {ReceiptDoc::kSaleReturn}).status, 0);
  ASSERT_EQ(add(position(cp866("Хлеб"), 3000)).status, 0);
  ASSERT_EQ(finish(22, payments(3000, 0)).status, 0);
  EXPECT_EQ(device_.status.cash(), 12000u) << "a sale return takes its cash out";
  EXPECT_EQ(device_.status.receiptCount(), 2);
  EXPECT_EQ(device_.status.lastDocNumber(), 4u);

  const Bytes before = deviceState();
  restart();
  EXPECT_EQ(deviceState(), before);
}

TEST_F(DocumentsWorkerTest, PaperOutWhileAPositionPrintsDiscardsTheReceipt) {
  openShift();
  ASSERT_EQ(begin(21, kCashier, kPassword, {ReceiptDoc::kSale}).status, 0);
  printerAnswers({0x00, 0x00}, 0x0C);  // before the item, after its lines, then out
  // Unlike an item refused before printing, this one already has its lines on paper, so the
  // receipt is given up.
  EXPECT_EQ(add(position(cp866("Хлеб"), 15000)).status, 54);
  EXPECT_EQ(printed().size(), 1u);
  EXPECT_EQ(documentInProgress(), 0);
  EXPECT_EQ(device_.status.openDocKind(), 0);
}

}  // namespace
