#include "archive/archive_generator.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "board/memory_board.h"
#include "board/whole_file.h"
#include "device/device.h"
#include "documents/create_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "storage/identity_eeprom.h"
#include "storage/tax_rate.h"

namespace {

constexpr time_t kDay = 86400;
constexpr time_t kSecondsApart = 20;
constexpr time_t kOpeningHour = 8 * 3600;
constexpr uint64_t kFloat = 1000000;  // the deposit at a shift's opening, kopecks
constexpr int kMaxPositions = 10;
constexpr int kSections = 20;

// Texts of the generated documents, code page 866.
const char kCashierName[] = "\x8A\xA0\xE1\xE1\xA8\xE0 1";  // "Кассир 1"
const char kItemName[] = "\x92\xAE\xA2\xA0\xE0 ";          // "Товар "
const char kUserName[] = "\x8C\xA0\xA3\xA0\xA7\xA8\xAD";   // "Магазин"
const char kPlace[] = "\x8A\xA0\xE1\xE1\xA0 1";            // "Касса 1"
const char kAddress[] = "\x93\xAB. \x8C\xA8\xE0\xA0, 1";   // "Ул. Мира, 1"
const char kTaxLabel[] = "\x8D\x84\x91 20%";                // "НДС 20%"
const char kFactoryNumber[] = "0000000001";
// Ten digits and two zero bytes of padding; fiscalize() must pass the length 12, since a plain
// string conversion would stop at the first zero.
const char kUserInn[] = "7701234567\0\0";
const char kRegNumber[] = "0000000001000001";

// The generator's view of the board: its own clock, and only the archive
// and the identity memory reach the board's files; the tables the
// documents read live in memory. The archive's syncs only flush: the file
// is synced once when it is whole.
class GeneratingBoard : public board::ForwardingBoard {
 public:
  GeneratingBoard(board::Board& target, std::string archivePath, std::string identityPath)
      : ForwardingBoard(target), archivePath_(std::move(archivePath)), identityPath_(std::move(identityPath)) {}

  time_t now() override { return clock_; }
  void setNow(time_t t) { clock_ = t; }
  // The board itself, and its own clock.
  board::Board& files() { return target(); }
  time_t boardNow() { return target().now(); }
  std::string identityMemoryPath() const override { return identityPath_; }
  std::string nvPath(const std::string& name) const override { return tables_.nvPath(name); }
  void diagnostic(const std::string& line) override { lastDiagnostic_ = line; }
  const std::string& lastDiagnostic() const { return lastDiagnostic_; }

  // Routes by path: table files open in memory, the identity file is returned as the board made
  // it, and the archive and both temporary names are wrapped so that a sync becomes a flush. A
  // failed open stays null, because a wrapper around nothing would look like an open file.
  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    if (!isBoardFile(path)) return tables_.openFile(path, mode);
    std::unique_ptr<board::File> file = target().openFile(path, mode);
    if (!file || path == identityPath_) return file;
    return std::make_unique<FlushingFile>(std::move(file));
  }
  bool fileExists(const std::string& path) override {
    return isBoardFile(path) ? target().fileExists(path) : tables_.fileExists(path);
  }
  bool renameFile(const std::string& from, const std::string& to) override {
    return isBoardFile(from) && isBoardFile(to) ? target().renameFile(from, to) : tables_.renameFile(from, to);
  }
  bool removeFile(const std::string& path) override {
    return isBoardFile(path) ? target().removeFile(path) : tables_.removeFile(path);
  }

 private:
  class FlushingFile : public board::ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    bool sync() override { return file().flush(); }
  };

  // Temporary names count as the board's too, since renameFile() reaches the board only when both
  // names are on its side.
  bool isBoardFile(const std::string& path) const {
    return path == archivePath_ || path == identityPath_ || path == board::temporaryNameOf(archivePath_) ||
           path == board::temporaryNameOf(identityPath_);
  }

  const std::string archivePath_;
  const std::string identityPath_;
  board::MemoryBoard tables_;
  time_t clock_ = 0;
  std::string lastDiagnostic_;
};

// One amount as eight payload bytes; a receipt's payment is two of these, cash first and then
// electronic.
Bytes money(uint64_t kopecks) {
  Bytes out;
  putFixed64(&out, kopecks);
  return out;
}

// What the receipt of a given running number holds and how it is paid.
struct ReceiptShape {
  uint8_t operation;
  int positions;
  bool electronic;
};

// Depends on the running number alone, so equal numbers give equal shapes. Operations repeat every
// 11 receipts, 8 of them sales. As 7 and 10 share no factor, ten receipts in a row have each
// position count from 1 to 10 once. Receipt 3 is a purchase with 1 + 21 % 10 = 2 positions, paid
// electronically because 3 % 3 is 0.
ReceiptShape shapeOf(uint32_t receipt) {
  static constexpr uint8_t kOperations[] = {ReceiptDoc::kSale,     ReceiptDoc::kSale, ReceiptDoc::kSale,
                                            ReceiptDoc::kPurchase, ReceiptDoc::kSale, ReceiptDoc::kSale,
                                            ReceiptDoc::kSaleReturn, ReceiptDoc::kSale, ReceiptDoc::kSale,
                                            ReceiptDoc::kPurchaseReturn, ReceiptDoc::kSale};
  return {kOperations[receipt % sizeof kOperations], 1 + static_cast<int>(receipt * 7 % kMaxPositions),
          receipt % 3 == 0};
}

// The state of a single run. The member order matters: device_ is built on board_, so board_ must
// be declared before it.
class Generator {
 public:
  Generator(board::Board& target, const std::string& archivePath, const std::string& identityPath,
            const ArchivePlan& plan)
      : board_(target, archivePath, identityPath),
        device_(board_),
        archivePath_(archivePath),
        identityPath_(identityPath),
        plan_(plan) {
    cashier_.number = 1;
    cashier_.permissions = 0x3FF;
    cashier_.password = 1;
    cashier_.name = kCashierName;
  }

  GeneratedArchive run();

 private:
  // Returns false so that a caller can record the reason and leave in one statement.
  bool fail(const std::string& why) {
    result_.error = why;
    if (!board_.lastDiagnostic().empty()) result_.error += " (" + board_.lastDiagnostic() + ")";
    return false;
  }
  bool prepare();
  bool makeIdentity();
  std::shared_ptr<BaseWorkDocument> begin(DocumentKind kind, const Bytes& payload);
  bool finish(const std::shared_ptr<BaseWorkDocument>& document, const Bytes& payload);
  bool fiscalize();
  bool shift(uint32_t receipts, bool closed);
  bool receipt();
  void tick() { board_.setNow(board_.now() + kSecondsApart); }
  time_t firstTime();

  GeneratingBoard board_;
  Device device_;
  const std::string archivePath_;
  const std::string identityPath_;
  const ArchivePlan plan_;
  Cashier cashier_;
  std::unique_ptr<ArchiveStorage> archive_;
  time_t firstOpening_ = 0;
  GeneratedArchive result_;
};

// A planned time is used as it is. Otherwise 48 documents with 8 receipts a shift count as 48 / 12
// + 1 = 5 shifts and a span of 7 days and 960 seconds. Rounding down to a whole day and adding
// eight hours starts at most eight hours later, which the two extra days absorb.
time_t Generator::firstTime() {
  if (plan_.firstTime != 0) return plan_.firstTime;
  // Room for every shift on a day of its own, and for every document 20
  // seconds after the one before.
  const uint32_t perShift = plan_.receiptsPerShift + 4;
  const time_t shifts = static_cast<time_t>(plan_.documents / perShift + 1);
  const time_t span = (shifts + 2) * kDay + static_cast<time_t>(plan_.documents) * kSecondsApart;
  return (board_.boardNow() - span) / kDay * kDay + kOpeningHour;
}

GeneratedArchive Generator::run() {
  if (plan_.documents < 1 || plan_.documents > archive_format::kMaxDocuments) {
    fail("the document count must be 1 to 250000");
    return result_;
  }
  if (plan_.receiptsPerShift < 1) {
    fail("a shift needs at least one receipt");
    return result_;
  }
  if (!prepare() || !fiscalize()) return result_;
  const uint32_t perShift = plan_.receiptsPerShift + 4;
  // Each pass stores at least a shift opening or returns, so the loop ends. With 48 documents and
  // 8 receipts a shift, 47 are left after the fiscalization, then 35, 23 and 11: three full shifts
  // of 12, then a closed one with 11 - 4 = 7 receipts.
  while (result_.documents < plan_.documents) {
    const uint32_t left = plan_.documents - result_.documents;
    // If the last shift is to stay open, exactly one shift's worth must not go into a closed one,
    // or nothing would remain to leave open. Twelve left then become an opening, a deposit and ten
    // receipts.
    if (left >= perShift && !(plan_.lastShiftOpen && left == perShift)) {
      if (!shift(plan_.receiptsPerShift, true)) return result_;
    } else if (left >= 4 && !plan_.lastShiftOpen) {
      if (!shift(left - 4, true)) return result_;
    } else {
      // Whatever fits of an opening, a deposit and receipts, left open.
      if (!shift(left >= 2 ? left - 2 : 0, false)) return result_;
    }
  }
  // Opened on the board itself, because through board_ the sync would only flush; written is set
  // only after this sync succeeds.
  std::unique_ptr<board::File> file = board_.files().openFile(archivePath_, board::OpenMode::kUpdate);
  if (!file || !file->sync()) {
    fail("cannot sync " + archivePath_);
    return result_;
  }
  result_.written = true;
  return result_;
}

// Both names are checked before either file is made, so a refusal creates nothing.
bool Generator::prepare() {
  if (board_.fileExists(archivePath_) || board_.fileExists(identityPath_)) {
    return fail("will not overwrite an existing file");
  }
  board_.setNow(firstTime());
  firstOpening_ = board_.now();
  device_.status.resetStatus();
  if (!device_.tables.load()) return fail("cannot make the tables");
  if (!makeIdentity()) return false;
  archive_ = std::make_unique<ArchiveStorage>(device_, archivePath_);
  if (!archive_->verifyOrCreate() || !archive_->open()) return fail("cannot create " + archivePath_);
  return true;
}

// The identity is loaded before the model record is made, because the record's check is computed
// from the device id.
bool Generator::makeIdentity() {
  // An erased memory: loading it gives the device its key.
  if (!board::createWholeFile(board_, identityPath_, {{0, Bytes(board::kIdentityMemorySize, 0xFF)}},
                              board::kIdentityMemorySize)) {
    return fail("cannot create " + identityPath_);
  }
  IdentityEeprom memory(board_);
  if (!memory.loadIdentity(&device_.identity)) return fail("cannot read " + identityPath_);
  ModelData model;
  model.setModelCode(kVirtualModelCode);
  model.setModelName(kVirtualModelName);
  model.setFactoryNumber(kFactoryNumber);
  if (!model.applyCheck(device_.identity.getDeviceId()) || !memory.writeModelData(model)) {
    return fail("cannot write the model record");
  }
  // The identity was loaded before this record existed, so the device must be given it separately
  // for begin() to pass on.
  device_.identity.setModelData(model);
  return true;
}

// The clock moves before the document opens, which puts the documents of a shift 20 seconds apart.
// Null means either that the document could not be created or that it refused its payload;
// finish() reports it, but a caller that adds items must test for it first.
std::shared_ptr<BaseWorkDocument> Generator::begin(DocumentKind kind, const Bytes& payload) {
  tick();
  std::shared_ptr<BaseWorkDocument> document = createDocument(
      device_, kindByte(kind), device_.identity.getModelData(), device_.identity.getRegData(), cashier_);
  if (!document || document->open(payload) != 0) return nullptr;
  return document;
}

bool Generator::finish(const std::shared_ptr<BaseWorkDocument>& document, const Bytes& payload) {
  uint16_t missing = 0;
  if (!document) return fail("a document cannot be opened");
  if (document->complete(board_.now(), device_.identity.getDeviceId(), payload, &missing) != 0) {
    return fail("document " + std::to_string(result_.documents + 1) + " cannot be completed");
  }
  const int stored = archive_->storeDocument(document.get());
  if (stored != 0) {
    return fail("document " + std::to_string(result_.documents + 1) + " not stored: " + std::to_string(stored));
  }
  // The status the next documents read, as the documents worker keeps it.
  FrStatus::Status& status = device_.status;
  switch (document->docKind()) {
    case DocumentKind::CycleOpen:
      status.setReceiptCount(0);
      break;
    case DocumentKind::Receipt:
      status.setCash(applyDrawerCashChange(status.cash(), document->drawerCashChange()));
      status.setReceiptCount(static_cast<const ReceiptDoc&>(*document).receiptNumber());
      ++result_.receipts;
      break;
    case DocumentKind::CashIn:
      status.setCash(status.cash() + document->cashAmount());
      break;
    case DocumentKind::CashOut:
      status.setCash(status.cash() - std::min(status.cash(), document->cashAmount()));
      break;
    default:
      break;
  }
  status.setShiftNumber(document->shiftNumber());
  status.setLastDocNumber(document->docNumber());
  status.setLastDocTime(document->dateTime());
  ++result_.documents;
  result_.lastTime = document->dateTime();
  if (plan_.onStored) plan_.onStored(result_.documents);
  return true;
}

// The items and the archive number must be in place before finish() completes the document. The
// closing payload is 28 bytes, 12 of kUserInn and 16 of kRegNumber.
bool Generator::fiscalize() {
  std::shared_ptr<BaseWorkDocument> document = begin(DocumentKind::Fiscalization, {});
  if (!document) return fail("the fiscalization cannot be opened");
  for (const Tlv& item : {Tlv::text(11048, kUserName), Tlv::text(11187, kPlace), Tlv::text(11009, kAddress),
                          TaxRate(1, 2000, kTaxLabel).toStorage(0)}) {
    if (document->addTag(item, nullptr) != 0) return fail("the fiscalization refuses an item");
  }
  document->setArchiveNumber(archive_->readArchiveNumber());
  return finish(document, bytesOf(std::string(kUserInn, 12) + kRegNumber));
}

// The opening, deposit and receipts stop early when the planned count is reached. The withdrawal
// and close are not checked against it: run() asks for a closed shift only when those four fixed
// documents fit.
bool Generator::shift(uint32_t receipts, bool closed) {
  // Each shift opens on a day of its own.
  const time_t sinceFirst = board_.now() - firstOpening_;
  // The 20 seconds taken off here come back with the tick in begin(). The first shift finds 20
  // seconds elapsed since firstOpening_: 20 / 86400 is 0, the clock goes to one day less 20
  // seconds, and the opening falls exactly one day after firstOpening_.
  board_.setNow(firstOpening_ + (sinceFirst / kDay + 1) * kDay - kSecondsApart);
  ++result_.shifts;
  if (!finish(begin(DocumentKind::CycleOpen, {}), {})) return false;
  if (result_.documents == plan_.documents) return true;
  if (!finish(begin(DocumentKind::CashIn, {}), money(kFloat))) return false;
  for (uint32_t i = 0; i < receipts && result_.documents < plan_.documents; ++i) {
    if (!receipt()) return false;
  }
  if (!closed) return true;
  // Empties the drawer, so the next shift's deposit starts from zero.
  if (!finish(begin(DocumentKind::CashOut, {}), money(device_.status.cash()))) return false;
  return finish(begin(DocumentKind::CycleClose, {}), {});
}

bool Generator::receipt() {
  const uint32_t number = result_.receipts;
  const ReceiptShape shape = shapeOf(number);
  std::shared_ptr<BaseWorkDocument> document = begin(DocumentKind::Receipt, Bytes{shape.operation});
  if (!document) return fail("a receipt cannot be opened");
  for (int p = 0; p < shape.positions; ++p) {
    // Ten numbers are set aside for each receipt, so no two positions share one. Receipt 3 has
    // items 30 and 31; item 31 gets name number 32, price 100 + 1147 = 1247 and section 1 + 11 =
    // 12.
    const uint32_t item = number * kMaxPositions + static_cast<uint32_t>(p);
    const Tlv position = Tlv::stlv(
        kPositionTag,
        {Tlv::text(kItemNameTag, kItemName + std::to_string(item % 1000 + 1)),
         Tlv::vln(kPriceTag, 100 + item * 37 % 50000), Tlv::fvln(kQuantityTag, Decimal(1000, 500 + item % 4 * 750)),
         Tlv::byte(kVatCodeTag, 1), Tlv::byte(kSectionNumberTag, static_cast<uint8_t>(1 + item % kSections))});
    Bytes printed;
    if (document->addTag(position, &printed) != 0) return fail("a receipt refuses a position");
  }
  const auto& receiptDoc = static_cast<const ReceiptDoc&>(*document);
  const uint64_t total = static_cast<uint64_t>(receiptDoc.total().rescaled(Decimal::kDefaultScale).mantissa());
  // Cash taken in is a whole number of notes above the total: 12345 kopecks are paid with 20000,
  // and an exact 20000 with 30000, so there is change every time. Cash going out is the exact
  // total, and only when the drawer holds that much.
  Bytes payment;
  if (shape.electronic) {
    payment = concat({money(0), money(total)});
  } else if (receiptDoc.isMoneyIn()) {
    // Paid with notes of 100, the rest given as change.
    payment = concat({money((total / 10000 + 1) * 10000), money(0)});
  } else if (total <= device_.status.cash()) {
    payment = concat({money(total), money(0)});
  } else {
    // More than the drawer holds goes back to the card.
    payment = concat({money(0), money(total)});
  }
  return finish(document, payment);
}

}  // namespace

GeneratedArchive generateArchive(board::Board& board, const std::string& archivePath,
                                 const std::string& identityMemoryPath, const ArchivePlan& plan) {
  return Generator(board, archivePath, identityMemoryPath, plan).run();
}
