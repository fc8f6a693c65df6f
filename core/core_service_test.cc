// The core worker's own service commands and its start-up slip.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "core/core_worker.h"
#include "encoding/coding.h"
#include "encoding/hex.h"
#include "printing/print_attributes.h"
#include "storage/identity_eeprom.h"
#include "storage/sd_card.h"
#include "tests/support/counter_blocks.h"
#include "tests/support/cp866.h"
#include "tests/support/scripted_printer.h"

namespace {

// lastDocument finds the start of a document by this sequence, so it must match byte for byte what
// the printer port sends ahead of each one.
const Bytes kSetUp = {0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07};
const Bytes kCut = {0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69};

bool contains(const Bytes& haystack, const std::string& text) {
  const Bytes needle = bytesOf(text);
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The size is compared first, because stepping back by more bytes than there are would pass the
// beginning.
bool endsWith(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

// Runs a whole core worker against a scripted printer and an in-memory board. The device sees the
// board through the faulty one, so a test can make chosen files fail while still looking at the
// real contents in board_. Members are built in the order declared, so board_ must stay before
// faulty_ and faulty_ before device_.
class CoreServiceTest : public ::testing::Test {
 protected:
  CoreServiceTest() : faulty_(board_), device_(faulty_) {
    // The identity memory is filled with 0xFF before any test calls init, so each test starts with
    // no serial number.
    board_.setContents(board_.identityMemoryPath(), Bytes(4096, 0xFF));
    auto line = std::make_unique<ScriptedPrinter>(std::deque<int>{}, 0x00);
    // The plain pointer is taken before ownership moves on to the port; it is good only as long as
    // worker_ lives.
    printer_ = line.get();
    worker_ = std::make_unique<CoreWorker>(device_, std::make_unique<PrinterPort>(device_, std::move(line), [](int) {}));
  }

  // Clears what the start-up printed, so a test sees only the bytes its own commands cause.
  void startUp() {
    worker_->init();
    printer_->written.clear();
  }

  static Bytes credentials(uint8_t number, uint32_t password, const Bytes& body = {}) {
    Bytes out{number};
    putFixed32(&out, password);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

  void addCashier(uint8_t number, uint16_t permissions) {
    Cashier c;
    c.number = number;
    c.permissions = permissions;
    // The password follows from the number: cashier 2 has 1002, cashier 5 has 1005.
    c.password = 1000 + number;
    c.name = "Kassir";
    ASSERT_TRUE(device_.tables.cashiers().writeCashier(c));
  }

  CoreApiResult run(uint32_t command, const Bytes& data) {
    CoreTransaction t;
    t.command = command;
    t.id = 7;
    t.data = data;
    return worker_->dispatch(t);
  }

  // What the last document sent, after the set-up in front of it and before
  // the status request behind it.
  Bytes lastDocument() {
    const Bytes& w = printer_->written;
    // Searching backwards finds the last set-up sequence, and base() turns the match into the
    // forward position just behind it. Were there no match, the result would start at the first
    // byte written.
    auto start = std::search(w.rbegin(), w.rend(), kSetUp.rbegin(), kSetUp.rend()).base();
    // The status request behind the document is two bytes long and is cut off here.
    return Bytes(start, w.end() - 2);
  }

  board::MemoryBoard board_;
  board::FaultyBoard faulty_;
  Device device_;
  ScriptedPrinter* printer_ = nullptr;
  std::unique_ptr<CoreWorker> worker_;
  // Command 194 changes the default width outside this object, so the tests fix their starting
  // width at 60 here.
  ScopedDefaultPaperWidth paperWidth_{60};
};

TEST_F(CoreServiceTest, StartUpSlipOfABlankIdentity) {
  worker_->init();
  const Bytes& w = printer_->written;
  // Stops the test before the comparison below would reach past a shorter output.
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ((Bytes{0x1B, 0x40}), Bytes(w.begin(), w.begin() + 2));  // initialise first
  const Bytes slip = lastDocument();
  EXPECT_TRUE(contains(slip, cp866("НЕ УСТАНОВЛЕН ЗАВОДСКОЙ НОМЕР")));
  EXPECT_FALSE(contains(slip, cp866("ЗН ")));
  EXPECT_TRUE(endsWith(slip, kCut));
  EXPECT_FALSE(contains(slip, cp866("ИНН")));
}

TEST_F(CoreServiceTest, StartUpSlipWithModelDataButNoRegistration) {
  startUp();
  addCashier(2, 0x0020);
  ASSERT_EQ(0, run(63, credentials(2, 1002, bytesOf("0123456789"))).status);
  // The slip is printed again by hand, since the number was set after the one printed by init.
  worker_->printStartupReport();
  const Bytes slip = lastDocument();
  EXPECT_TRUE(contains(slip, cp866("ВИРТ-80-Ф")));
  EXPECT_TRUE(contains(slip, cp866("ЗН 0123456789")));
  EXPECT_TRUE(endsWith(slip, kCut));
}

TEST_F(CoreServiceTest, SerialNumberIsSetOnce) {
  startUp();
  addCashier(2, 0x0020);
  addCashier(3, 0x0001);
  // Only three bytes: the number and the low half of password 1002, which is 0x03EA. That is too
  // short to be credentials.
  EXPECT_EQ(19, run(63, {2, 0xEA, 3}).status);
  // Ten characters with a letter among them, then nine digits: both the content and the length are
  // checked.
  EXPECT_EQ(22, run(63, credentials(2, 1002, bytesOf("012345678A"))).status);
  EXPECT_EQ(22, run(63, credentials(2, 1002, bytesOf("012345678"))).status);
  EXPECT_EQ(16, run(63, credentials(3, 1003, bytesOf("0123456789"))).status);
  // None of the refused requests may have used up the single chance to set the number.
  EXPECT_FALSE(device_.identity.getModelData()->isValid());

  EXPECT_EQ(0, run(63, credentials(2, 1002, bytesOf("0123456789"))).status);
  auto model = device_.identity.getModelData();
  EXPECT_TRUE(model->isValid());
  EXPECT_EQ("0123456789", model->factoryNumber());
  EXPECT_EQ(33299, model->modelCode());
  EXPECT_TRUE(model->verifyCheck(device_.identity.getDeviceId()));
  ModelData stored;
  // A fresh reader on the board shows that the number was really stored, and not just held by the
  // device.
  ASSERT_TRUE(IdentityEeprom(board_).readModelData(&stored));
  EXPECT_EQ(*model, stored);

  // The second number is well formed and the credentials are good, so this status can only come
  // from a number being set already.
  EXPECT_EQ(24, run(63, credentials(2, 1002, bytesOf("9999999999"))).status);
  EXPECT_EQ("0123456789", device_.identity.getModelData()->factoryNumber());
}

TEST_F(CoreServiceTest, SerialNumberThatCannotBeWrittenIsAnIdentityError) {
  startUp();
  addCashier(2, 0x0020);
  // The limit makes the write of the model data fail, which must raise the flag and leave the
  // model data invalid.
  faulty_.limitWrites(board_.identityMemoryPath(), 10);
  EXPECT_EQ(25, run(63, credentials(2, 1002, bytesOf("0123456789"))).status);
  EXPECT_TRUE(device_.status.testFlags(FrStatus::identityError));
  EXPECT_FALSE(device_.identity.getModelData()->isValid());
}

TEST_F(CoreServiceTest, PrintTextCentredWithCut) {
  startUp();
  // Four header bytes come before the text. Compared with the header of zeros in the next test,
  // the second byte asks for centring and the fourth for the cut.
  Bytes request = {0x00, 0x01, 0x00, 0x10};
  const std::string text = "ABC";
  request.insert(request.end(), text.begin(), text.end());
  EXPECT_EQ(0, run(195, request).status);
  const Bytes doc = lastDocument();
  ASSERT_GE(doc.size(), 12u);
  EXPECT_EQ(0x01, doc[8]);  // ESC ! with the small font (font 0)
  EXPECT_TRUE(contains(doc, std::string(20, ' ') + "ABC"));
  EXPECT_TRUE(endsWith(doc, kCut));
}

TEST_F(CoreServiceTest, PrintTextKeepsItsLinesAndPrintsNoPrinterCommandOfTheHost) {
  startUp();
  Bytes request = {0x00, 0x00, 0x00, 0x00};
  // ESC p (the drawer), GS V (a cut), ESC @ (a reset) and NUL in the text.
  const std::string text = std::string("A\x1Bp0\x19\x00", 6) + "\n" + "B\x1DV1\x1B@";
  request.insert(request.end(), text.begin(), text.end());
  EXPECT_EQ(0, run(195, request).status);
  const Bytes doc = lastDocument();
  EXPECT_TRUE(contains(doc, "A?p0??")) << toHex(doc);
  EXPECT_TRUE(contains(doc, "B?V1?@")) << toHex(doc);
  EXPECT_FALSE(contains(doc, "\x1Bp")) << toHex(doc);
  EXPECT_FALSE(contains(doc, "\x1DV1")) << toHex(doc);
}

TEST_F(CoreServiceTest, PrintTextOfOnlyTheHeaderPrintsOneEmptyLine) {
  startUp();
  EXPECT_EQ(0, run(195, {0x00, 0x00, 0x00, 0x00}).status);
  const Bytes doc = lastDocument();
  ASSERT_EQ(13u, doc.size());
  EXPECT_EQ(0x0A, doc.back());
  // Three bytes are less than the header itself, so the request is refused rather than printed as
  // an empty line.
  EXPECT_EQ(22, run(195, {0x00, 0x00, 0x00}).status);
}

TEST_F(CoreServiceTest, PrinterAccess) {
  startUp();
  EXPECT_EQ(22, run(196, {}).status);
  EXPECT_EQ(0, run(196, {0x41, 0x42}).status);
  // Raw bytes go out alone, with no set-up ahead and no status request behind, which is why the
  // whole output is compared.
  EXPECT_EQ((Bytes{0x41, 0x42}), printer_->written);
  printer_->written.clear();
  EXPECT_EQ(0, run(197, {1}).status);
  EXPECT_EQ(kCut, printer_->written);
  EXPECT_EQ(0, run(192, {}).status);
}

TEST_F(CoreServiceTest, APrinterMissingAtStartUpIsFoundLater) {
  // Set before start-up, so that init itself meets the missing printer.
  printer_->openable = false;
  startUp();
  EXPECT_EQ(53, run(196, {0x41}).status);
  EXPECT_EQ(53, run(197, {}).status);
  EXPECT_EQ(53, run(192, {}).status);
  EXPECT_TRUE(device_.status.testFlags(FrStatus::printerOffline));
  EXPECT_TRUE(printer_->written.empty());

  printer_->openable = true;
  // Asking for the status is enough to open the printer and clear the offline flag; no restart is
  // needed.
  EXPECT_EQ(0, run(192, {}).status);
  EXPECT_FALSE(device_.status.testFlags(FrStatus::printerOffline));
  EXPECT_EQ(0, run(196, {0x41}).status);
  EXPECT_EQ(0, run(197, {}).status);
  // The whole output is one status request, the raw byte and the cut, so nothing from the commands
  // refused earlier was kept and sent late.
  EXPECT_EQ(concat({printerbytes::kStatusRequest, {0x41}, kCut}), printer_->written);
}

TEST_F(CoreServiceTest, PrinterSettingCommands) {
  startUp();
  addCashier(4, 0x0004);
  addCashier(5, 0x0001);
  // Cashier 5 lacks 0x0004 and may still read. The value is the default of 60, and reading it must
  // not create the file.
  EXPECT_EQ((Bytes{60}), run(193, credentials(5, 1005, {1})).data);
  EXPECT_FALSE(board_.fileExists(board_.nvPath("PRINTER_SETTINGS")));
  EXPECT_EQ(22, run(193, credentials(5, 1005)).status);
  EXPECT_EQ(20, run(193, credentials(5, 1005, {2})).status);
  // In turn: a setting number with no value, a setting that does not exist, and a cashier without
  // the permission. None of them may create the file.
  EXPECT_EQ(22, run(194, credentials(4, 1004, {1})).status);
  EXPECT_EQ(20, run(194, credentials(4, 1004, {2, 5})).status);
  EXPECT_EQ(16, run(194, credentials(5, 1005, {1, 80})).status);
  EXPECT_FALSE(board_.fileExists(board_.nvPath("PRINTER_SETTINGS")));

  EXPECT_EQ(0, run(194, credentials(4, 1004, {1, 80})).status);
  EXPECT_EQ(Bytes{80}, board_.contents(board_.nvPath("PRINTER_SETTINGS")));
  EXPECT_EQ((Bytes{80}), run(193, credentials(5, 1005, {1})).data);
  // The next print takes the new width: the wide layout centres with ESC a 1.
  EXPECT_EQ(0, run(195, {0x00, 0x01, 0x00, 0x00, 'X'}).status);
  const Bytes doc = lastDocument();
  EXPECT_EQ((Bytes{0x1B, 0x61, 0x01}), Bytes(doc.begin(), doc.begin() + 3));
}

TEST_F(CoreServiceTest, PrinterSettingThatCannotBeSavedIsRefused) {
  startUp();
  addCashier(4, 0x0004);
  faulty_.failOpening(board_.nvPath("PRINTER_SETTINGS"));
  EXPECT_EQ(21, run(194, credentials(4, 1004, {1, 80})).status);
  // The save failed, so the width used for printing must still be the old one.
  EXPECT_EQ(60, defaultPaperWidth());
}

}  // namespace

namespace {

TEST_F(CoreServiceTest, EachCounterCommandAnswersItsOwnRecordWhole) {
  startUp();
  ASSERT_NE(nullptr, worker_->archive());
  EXPECT_TRUE(device_.status.testFlags(FrStatus::sdCardMounted));
  EXPECT_TRUE(device_.status.testFlags(FrStatus::archiveReady));
  const std::vector<CounterBlock> blocks = knownCounterBlocks();
  const std::string archivePath = board_.sdMountPoint() + kArchiveFileName;
  // All records are put in place before the first command runs, so a command that read another
  // one's record would answer the wrong bytes.
  for (const CounterBlock& block : blocks) {
    auto file = board_.openFile(archivePath, board::OpenMode::kUpdate);
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(static_cast<long>(block.stored.size()),
              file->writeAt(block.offset, block.stored.data(), block.stored.size()));
  }
  for (const CounterBlock& block : blocks) {
    // The two data bytes are there to show that the counter commands ignore what is sent with
    // them.
    CoreApiResult r = run(block.command, {1, 2});
    EXPECT_EQ(0, r.status) << int(block.command);
    EXPECT_EQ(block.answer, r.data) << int(block.command);
  }
}

TEST_F(CoreServiceTest, WithoutACardTheCounterRecordsAnswer5AndTheSlipIsPrinted) {
  // The card is taken away before init, because the archive is opened during start-up. init is
  // called directly, as startUp would clear the slip that is checked below.
  board_.setSdCard(false, false, false, 0);
  worker_->init();
  EXPECT_EQ(nullptr, worker_->archive());
  EXPECT_FALSE(device_.status.testFlags(FrStatus::sdCardMounted | FrStatus::archiveReady));
  EXPECT_TRUE(endsWith(lastDocument(), kCut));
  for (uint32_t command : {54u, 55u, 56u, 57u}) EXPECT_EQ(5, run(command, {}).status) << command;
}

}  // namespace
