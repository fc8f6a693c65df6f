// Fuzz target: a damaged archive file (fuzz/archive_image.h) read through
// the memory board as the register reads it: the archive's start-up (the
// completion of an interrupted store from its redo record, the checks of
// the header and the identity copies, the status it loads), every stored
// document read back and used as the reports and copies use it, the counter
// blocks, the descriptor searches, the reports, the control tape and a
// copy, the offline check of frarchive verify, and a new document stored
// into it.
//
// The register has the identity memory that a register's day leaves
// (fuzz/seed_scripts.h), the day whose archive the seed images hold; the
// memory is set again before every run. The archive file is 16 MiB: it is
// kept between runs and only the places an image gives, and every place a
// run wrote, are set again.
//
// Checked: nothing reads or writes out of bounds or hangs; a document the
// archive stores (answer 0) reads back as the document stored.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_format.h"
#include "archive/archive_startup.h"
#include "archive/archive_storage.h"
#include "archive/descriptor_search.h"
#include "base/result_codes.h"
#include "device/device.h"
#include "documents/create_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "fuzz/archive_image.h"
#include "fuzz/document_use.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"
#include "fuzz/seed_scripts.h"
#include "storage/identity_eeprom.h"
#include "storage/sd_card.h"
#include "storage/tax_rate.h"
#include "tests/support/scripted_printer.h"
#include "workers/reports_worker.h"

namespace af = archive_format;

namespace {

// The memory board with every write into the archive file noted, so that a
// run's writes can be undone; diagnostics are dropped.
class RecordingBoard : public board::ForwardingBoard {
 public:
  RecordingBoard() : ForwardingBoard(memory) {}

  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    auto file = memory.openFile(path, mode);
    if (!file || path != archivePath(memory)) return file;
    return std::make_unique<RecordingFile>(std::move(file), &written);
  }
  void diagnostic(const std::string&) override {}

  board::MemoryBoard memory;
  std::set<std::pair<uint64_t, size_t>> written;

 private:
  class RecordingFile : public board::File {
   public:
    RecordingFile(std::unique_ptr<board::File> file, std::set<std::pair<uint64_t, size_t>>* written)
        : file_(std::move(file)), written_(written) {}
    long readAt(uint64_t offset, uint8_t* buf, size_t n) override { return file_->readAt(offset, buf, n); }
    long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
      written_->insert({offset, n});
      return file_->writeAt(offset, buf, n);
    }
    bool flush() override { return file_->flush(); }
    bool sync() override { return file_->sync(); }
    bool size(uint64_t* bytes) override { return file_->size(bytes); }

   private:
    std::unique_ptr<board::File> file_;
    std::set<std::pair<uint64_t, size_t>>* written_;
  };
};

struct Harness {
  // The archive and identity memory of a register's day; the register
  // works on that identity.
  Harness() {
    board.memory.setNow(fuzzing::FuzzRegister::kNow);
    path = archivePath(board.memory);
    fuzzing::makeDayArchive(board.memory);
    identityMemory = board.memory.contents(board.memory.identityMemoryPath());
    readIdentityMemory(board, board.memory.identityMemoryPath(), &identity);
    device.tables.load();
    // Room for the largest data region and a document more, so that the
    // file's bytes are never moved while it grows.
    board.memory.resizeContents(path, af::kDataOffset + 2 * fuzzing::ArchiveImage::kMaxData);
  }

  // The file as the image gives it.
  void install(const fuzzing::ArchiveImage& image) {
    board::MemoryBoard& m = board.memory;
    m.setContentsAt(path, 0, image.head);
    Bytes table;
    for (const Bytes& descriptor : image.descriptors) appendBytes(&table, descriptor);
    table.resize(fuzzing::ArchiveImage::kMaxDescriptors * DocDescriptor::kSize, 0);
    m.setContentsAt(path, af::kDescriptorTableOffset, table);
    m.setContentsAt(path, af::kLastShiftOpenSlot, image.controlSlots);
    m.setContentsAt(path, af::kModelDataOffset, image.controlArea);
    Bytes redo = image.redoArea;
    redo.resize(af::kRedoAreaSize, 0);
    m.setContentsAt(path, af::kRedoAreaOffset, redo);
    m.setContentsAt(path, af::kSecondMagicOffset, image.secondMagic);
    m.resizeContents(path, af::kDataOffset);
    m.setContentsAt(path, af::kDataOffset, image.data);
    m.setContents(m.identityMemoryPath(), identityMemory);

    device.status.resetStatus();
    IdentityEeprom(board).loadIdentity(&device.identity);
  }

  // Zero wherever the run wrote in the header, as the next image expects;
  // what a run allocated is freed with it.
  void undoWrites() {
    for (const auto& [offset, n] : board.written) {
      if (offset < af::kDataOffset) board.memory.setContentsAt(path, offset, Bytes(n, 0));
    }
    board.written.clear();
  }

  RecordingBoard board;
  std::string path;
  Bytes identityMemory;
  Device device{board};
  IdentityRecords identity;
};

Bytes kopecks(int64_t amount) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(amount));
  return out;
}

// A completed document of the kind, made as the documents worker makes it.
std::shared_ptr<BaseWorkDocument> completedDocument(Device& device, ArchiveStorage& archive, uint8_t kind) {
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  auto document = createDocument(device, kind, device.identity.getModelData(), device.identity.getRegData(),
                                 fuzzRegister.cashier());
  if (!document) return nullptr;
  Bytes openData, closeData;
  TlvList items;
  switch (static_cast<DocumentKind>(kind)) {
    case DocumentKind::Fiscalization:
      items = {Tlv::text(11048, "Shop Ltd"), Tlv::text(11187, "Kiosk"), Tlv::text(11009, "Street 1"),
               TaxRate(1, 2000, "VAT 20%").toStorage(0)};
      closeData = bytesOf(std::string("7701234567\0\0", 12) + "0000000001000002");
      break;
    case DocumentKind::Receipt:
      openData = {ReceiptDoc::kSale};
      items = {Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "Bread"), Tlv::vln(kPriceTag, 1250),
                                        Tlv::fvln(kQuantityTag, Decimal(1, 2)), Tlv::byte(kVatCodeTag, 1),
                                        Tlv::byte(kSectionNumberTag, 1)})};
      closeData = concat({kopecks(2500), kopecks(0)});
      break;
    case DocumentKind::CashIn:
      closeData = kopecks(10000);
      break;
    case DocumentKind::CashOut:
      closeData = kopecks(5000);
      break;
    default:
      break;
  }
  if (document->open(openData) != 0) return nullptr;
  for (const Tlv& item : items) {
    Bytes printed;
    if (document->addTag(item, &printed) != 0) return nullptr;
  }
  if (document->docKind() == DocumentKind::Fiscalization) document->setArchiveNumber(archive.readArchiveNumber());
  uint16_t missing = 0;
  if (document->complete(fuzzing::FuzzRegister::kNow, device.identity.getDeviceId(), closeData, &missing) != 0) {
    return nullptr;
  }
  return document;
}

// The numbers of the documents read back: the image's eight, the last one
// and the numbers just outside the archive.
std::vector<uint32_t> readBackNumbers(ArchiveStorage& archive, uint32_t first) {
  const uint32_t last = archive.readLastDocument().number;
  std::vector<uint32_t> numbers = {0, last, last + 1};
  for (uint32_t n = first; n < first + fuzzing::ArchiveImage::kReadBack; ++n) {
    if (n != last) numbers.push_back(n);
  }
  return numbers;
}

void readEverything(Device& device, ArchiveStorage& archive, uint32_t first) {
  archive.readRegistrationCount();
  archive.readArchiveNumber();
  archive.readFreeSpace();
  Bytes block;
  for (ArchiveBlock which : {ArchiveBlock::kShiftCounters, ArchiveBlock::kRegistrationCounters,
                             ArchiveBlock::kGrossTotals, ArchiveBlock::kSectionTotals}) {
    archive.readBlock(which, &block);
  }
  const uint32_t last = archive.readLastDocument().number;
  for (uint32_t n : readBackNumbers(archive, first)) {
    std::shared_ptr<BaseWorkDocument> document;
    if (archive.readDocument(n, &document) == 0) {
      FUZZ_CHECK(document != nullptr, "a document read back is there");
      fuzzing::useStoredDocument(*document);
    }
  }
  uint32_t found = 0;
  const uint32_t hi = last < af::kMaxDocuments ? last : af::kMaxDocuments;
  findByTime(archive, 1, hi, fuzzing::FuzzRegister::kNow, true, &found);
  findByTime(archive, 1, hi, 1700000000, false, &found);
  findShiftClose(archive, 1, hi, device.status.shiftNumber(), &found);
  findShiftClose(archive, 1, hi, 1, &found);
}

// A stored document as it reads back (empty where it does not), and where
// its descriptor says its record ends.
struct StoredDocument {
  Bytes form;
  uint64_t recordEnd = 0;
};

// The documents of the numbers, by number.
std::map<uint32_t, StoredDocument> storedDocuments(ArchiveStorage& archive, const std::vector<uint32_t>& numbers) {
  std::map<uint32_t, StoredDocument> documents;
  for (uint32_t n : numbers) {
    StoredDocument stored;
    std::shared_ptr<BaseWorkDocument> document;
    DocDescriptor descriptor;
    if (archive.readDocument(n, &document) == 0 && archive.readDescriptor(n, &descriptor)) {
      stored.form = concat({document->toStorage(), document->additionalStoredItems()});
      stored.recordEnd = descriptor.fileOffset() + descriptor.length();
    }
    documents[n] = stored;
  }
  return documents;
}

Bytes serviceRequest(const Bytes& body) {
  Bytes out{20};
  putFixed32(&out, kDefaultServicePassword);
  appendBytes(&out, body);
  return out;
}

// Every report of command 177, the control tape and a copy of document
// `first`, printed by the reports worker from the archive as it stands.
void printReports(Device& device, ArchiveStorage& archive, uint32_t first) {
  PrinterPort printer(device, std::make_unique<ScriptedPrinter>(std::deque<int>{}, 0), [](int) {});
  Bytes period{5}, shifts{6}, copy;
  putFixed32(&period, 0);
  putFixed32(&period, fuzzing::FuzzRegister::kNow);
  putFixed16(&shifts, 1);
  putFixed16(&shifts, 9);
  putFixed32(&copy, first);
  const struct {
    uint32_t command;
    Bytes body;
  } requests[] = {{177, {1}}, {177, {2}}, {177, {3}}, {177, {4}}, {177, period}, {177, shifts}, {58, {}}, {178, copy}};
  for (const auto& request : requests) {
    CoreTransaction transaction;
    transaction.command = request.command;
    transaction.data = serviceRequest(request.body);
    const CoreApiResult answer = ReportsWorker(device, printer, &archive).handle(transaction);
    FUZZ_CHECK(std::string(result::name(answer.status)) != "unknown", "a report answers a defined code");
  }
}

// Stores a new document of the kind (none for 0). One the archive takes
// must read back as it was stored, and every document stored before it
// whose record lies before the new one must read back as before (a
// document of an earlier registration excepted after a fiscalization: it is
// then rebuilt with its own registration's report).
void storeOne(Device& device, ArchiveStorage& archive, uint8_t kind, uint32_t first) {
  if (kind == 0) return;
  auto document = completedDocument(device, archive, kind);
  if (!document) return;
  const std::vector<uint32_t> numbers = readBackNumbers(archive, first);
  const std::map<uint32_t, StoredDocument> before = storedDocuments(archive, numbers);
  if (archive.storeDocument(document.get()) != 0) return;
  std::shared_ptr<BaseWorkDocument> back;
  const int read = archive.readDocument(document->docNumber(), &back);
  FUZZ_CHECK(read != 17, "a document stored is within the archive");
  if (read == 0) {
    FUZZ_CHECK(back->toStorage() == document->toStorage(), "a document stored reads back as stored");
    FUZZ_CHECK(back->additionalStoredItems() == document->additionalStoredItems(), "with its items");
  }
  if (document->docKind() == DocumentKind::Fiscalization) return;
  DocDescriptor stored;
  FUZZ_CHECK(archive.lastDescriptor(&stored), "the last slot of a store reads");
  std::map<uint32_t, StoredDocument> after = storedDocuments(archive, numbers);
  for (const auto& [n, was] : before) {
    if (was.form.empty() || n == stored.docNumber() || was.recordEnd > stored.fileOffset()) continue;
    FUZZ_CHECK(after[n].form == was.form, "a store leaves every stored document as it was");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  fuzzing::ArchiveImage image = fuzzing::ArchiveImage::read(data, size);
  if (image.flags & fuzzing::ArchiveImage::kCheckWordsRight) image.makeCheckWordsRight();
  harness->install(image);
  Device& device = harness->device;

  std::unique_ptr<ArchiveStorage> archive;
  loadArchiveAtStartup(device, &archive);
  FUZZ_CHECK(archive != nullptr, "the card is there");
  readEverything(device, *archive, image.firstReadBack());

  if (image.flags & fuzzing::ArchiveImage::kOfflineCheck) {
    DocDescriptor last;
    // The check reads every descriptor up to the last one named; an image
    // holds at most 64.
    if (archive->lastDescriptor(&last) && last.docNumber() <= fuzzing::ArchiveImage::kMaxDescriptors) {
      const bool withIdentity = (image.flags & fuzzing::ArchiveImage::kIdentityMemory) != 0;
      checkArchive(harness->board, harness->path, withIdentity ? &harness->identity : nullptr);
    }
  }

  if (image.flags & fuzzing::ArchiveImage::kReports) printReports(device, *archive, image.firstReadBack());
  storeOne(device, *archive, image.storedKind(), image.firstReadBack());
  archive.reset();
  harness->undoWrites();
  return 0;
}
