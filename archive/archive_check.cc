/*
 * Checks an archive without changing it, gathering what is wrong as findings and what is merely
 * worth knowing as notes. The redo area is read first, from the raw file; its counted stores
 * become an overlay that later reads see on top of the file's bytes. The documents are then walked
 * in order, and the walk leaves behind their descriptors, the last registration and a running fold
 * of the counters. The control slots, registration table, identity copies and counter records are
 * judged against those, so they come after the walk.
 */
#include "archive/archive_check.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "archive/counter_fold.h"
#include "archive/redo_area.h"
#include "archive/redo_record.h"
#include "base/result_codes.h"
#include "device/device.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "storage/identity_layout.h"

namespace af = archive_format;

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// A file of the checked archive as the next start will leave it: the
// after-images of a store that counted lie over what is read.
class CompletedFile : public board::File {
 public:
  CompletedFile(std::unique_ptr<board::File> file, const RedoRecord* pending)
      : file_(std::move(file)), pending_(pending) {}

  // Only the bytes really read are overlaid, so a short read stays short and an error passes
  // through unchanged.
  long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
    const long got = file_->readAt(offset, buf, n);
    if (got <= 0 || !pending_) return got;
    Bytes bytes(buf, buf + got);
    pending_->overlay(offset, &bytes);
    std::copy(bytes.begin(), bytes.end(), buf);
    return got;
  }
  // Writing and syncing report failure, so an attempt to change the archive through this file
  // shows up as an error; flush has nothing to do and succeeds.
  long writeAt(uint64_t, const uint8_t*, size_t) override { return -1; }
  bool flush() override { return true; }
  bool sync() override { return false; }
  bool size(uint64_t* bytes) override { return file_->size(bytes); }

 private:
  std::unique_ptr<board::File> file_;
  const RedoRecord* pending_;
};

// The board the check reads through: files open for reading only, the
// archive as completed, the diagnostics of reading kept for the report.
class CheckingBoard : public board::ForwardingBoard {
 public:
  CheckingBoard(board::Board& target, std::string path) : ForwardingBoard(target), path_(std::move(path)) {}

  // The record is borrowed and must stay alive while files opened here are read. Each file takes
  // the pointer when it is opened, so a file opened before this call goes on reading without the
  // overlay.
  void complete(const RedoRecord* pending) { pending_ = pending; }
  // The archive as it stands, without what the next start would complete.
  std::unique_ptr<board::File> openAsItStands() { return target().openFile(path_, board::OpenMode::kRead); }
  // Moving the list out leaves it empty, so the next call returns only lines reported since this
  // one.
  std::vector<std::string> takeDiagnostics() { return std::move(diagnostics_); }

  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    // The overlay goes on the checked archive alone, recognised by its exact path; other files are
    // handed out as the target opened them.
    if (mode != board::OpenMode::kRead) return nullptr;
    auto file = target().openFile(path, mode);
    if (!file || path != path_) return file;
    return std::make_unique<CompletedFile>(std::move(file), pending_);
  }
  bool renameFile(const std::string&, const std::string&) override { return false; }
  bool removeFile(const std::string&) override { return false; }
  void diagnostic(const std::string& line) override { diagnostics_.push_back(line); }

 private:
  const std::string path_;
  const RedoRecord* pending_ = nullptr;
  std::vector<std::string> diagnostics_;
};

bool allZero(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The first byte at which two images differ, as text.
std::string firstDifference(const Bytes& held, const Bytes& folded) {
  // Takes both ends, so images of different length are fine: if one is the start of the other, the
  // position is the shorter length. Positions count from 0: {1, 2, 3} against {1, 9, 3} gives byte
  // 1.
  const auto at = std::mismatch(held.begin(), held.end(), folded.begin(), folded.end());
  return "first at byte " + number(static_cast<uint64_t>(at.first - held.begin()));
}

// One check of one archive. The steps pass their results on through the fields and run() moves the
// report out, so an object serves for a single run.
class Checker {
 public:
  // The device is given the checking board, not the caller's, so what it and the archive storage
  // read comes through the read-only, completed view.
  Checker(board::Board& board, const std::string& path, const IdentityRecords* identity)
      : board_(board, path), path_(path), identity_(identity), device_(board_), archive_(device_, path) {}

  ArchiveCheck run() {
    // False has two meanings: the header could not be read (readable stays false), or the file is
    // too short to go on (readable is already true, with a finding).
    if (!checkHeader()) return std::move(result_);
    result_.readable = true;
    // Must come before the archive is opened, or its file would lack the overlay.
    board_.complete(pending_.get());
    if (!archive_.openForReading()) {
      result_.readable = false;
      return std::move(result_);
    }
    installIdentity();
    checkDocuments();
    checkControlArea();
    checkRegistration();
    // A document missing from the fold would make the totals differ for that reason alone.
    if (foldComplete_) checkCounters();
    return std::move(result_);
  }

 private:
  void fileFinding(const std::string& text) { result_.findings.push_back({0, text}); }
  void finding(uint32_t n, const std::string& text) { result_.findings.push_back({n, text}); }

  // Reads through the checking board, so the bytes are those of the completed archive. A short
  // read counts as a failure.
  bool read(uint64_t offset, size_t n, Bytes* out) {
    auto file = board_.openFile(path_, board::OpenMode::kRead);
    out->assign(n, 0);
    return file && file->readAt(offset, out->data(), n) == static_cast<long>(n);
  }

  // The magics, the number, the redo area and the rest of the unused area,
  // read as the file stands.
  bool checkHeader() {
    // The raw file is needed here: the redo area read from it decides what the overlay will be.
    auto file = board_.openAsItStands();
    if (!file || !file->size(&fileSize_)) return false;
    if (fileSize_ < af::kNewFileSize) {
      fileFinding("the file is " + number(fileSize_) + " bytes, shorter than an archive's header");
      result_.readable = true;
      return false;
    }
    auto readRaw = [&file](uint64_t offset, size_t n, Bytes* out) {
      out->assign(n, 0);
      return file->readAt(offset, out->data(), n) == static_cast<long>(n);
    };
    Bytes word, unused;
    // One read covers two fields: bytes 0 to 3 are the magic, bytes 4 to 7 the archive number.
    if (!readRaw(af::kMagicOffset, 8, &word)) return false;
    if (decodeFixed32(&word[0]) != af::kMagic) fileFinding("the magic at 0 is wrong");
    if (decodeFixed32(&word[4]) == 0) fileFinding("the archive number is 0");
    if (!readRaw(af::kSecondMagicOffset, 4, &word)) return false;
    if (decodeFixed32(&word[0]) != af::kMagic) fileFinding("the magic at 16777216 is wrong");

    RedoArea area;
    std::vector<uint32_t> incomplete;
    if (!readRedoArea(*file, &area) || !incompleteStores(*file, area, &incomplete)) return false;
    // An interrupted store is a normal state that the next start repairs, so it gives a note,
    // which leaves sound() true, and not a finding.
    for (uint32_t n : incomplete) {
      result_.notes.push_back("the store of document " + number(n) +
                              " counted but is not complete; checked as the next start completes it");
    }
    if (area.uncounted) {
      result_.notes.push_back("the redo area holds a store that never counted; the next start zeroes it");
    }
    // Set whenever a store counted, even if the file already holds it whole; otherwise it stays
    // null and reads pass straight through.
    if (!area.counted.empty()) pending_ = std::make_unique<RedoRecord>(area.completion());
    if (!readRaw(af::kUnusedOffset, af::kSecondMagicOffset - af::kUnusedOffset, &unused)) return false;
    const uint64_t redoStart = af::kRedoAreaOffset - af::kUnusedOffset;
    // Blanks the redo area in the copy just read, since it may rightly hold data; the search below
    // then sees only bytes that have to be zero. Positions in the copy are relative to the start
    // of the unused area, hence the subtraction above and the addition in the finding.
    std::fill(unused.begin() + static_cast<long>(redoStart),
              unused.begin() + static_cast<long>(redoStart + af::kRedoAreaSize), uint8_t{0});
    const auto nonZero = std::find_if(unused.begin(), unused.end(), [](uint8_t b) { return b != 0; });
    if (nonZero != unused.end()) {
      fileFinding("the unused header area is not zero at offset " +
                  number(af::kUnusedOffset + static_cast<uint64_t>(nonZero - unused.begin())));
    }
    return true;
  }

  // Documents are rebuilt with the registration the archive holds; the
  // identity memory, when given, brings the key and the model record.
  void installIdentity() {
    Bytes image;
    ModelData model;
    if (read(af::kModelDataOffset, kModelDataSize, &image)) model.setImage(image);
    if (read(af::kRegDataOffset, kRegDataSize, &image)) archiveRegistration_.setImage(image);
    // The archive's own copies are kept even when the identity memory's model is installed,
    // because checkRegistration() compares the two.
    archiveModel_ = model;
    device_.identity.setModelData(identity_ ? identity_->model : model);
    device_.identity.setRegData(archiveRegistration_);
    if (identity_) device_.identity.setDeviceId(identity_->deviceId);
  }

  void checkDocuments() {
    DocDescriptor last;
    if (!archive_.lastDescriptor(&last)) return fileFinding("the last document slot cannot be read");
    lastSlot_ = last;
    // An unused last slot means an archive without documents; the loop is then skipped and the
    // later steps expect empty slots.
    uint32_t n = last.isUnused() ? 0 : last.docNumber();
    if (n > af::kMaxDocuments) {
      fileFinding("the last document slot names document " + number(n) + ", past the table");
      // Keeps the walk inside the descriptor table when the slot holds a wild number.
      n = af::kMaxDocuments;
    }
    result_.documents = n;
    uint64_t expectedOffset = af::kDataOffset;
    uint32_t previousTime = 0;
    for (uint32_t i = 1; i <= n; ++i) {
      DocDescriptor descriptor;
      if (!archive_.readDescriptor(i, &descriptor)) {
        finding(i, "the descriptor cannot be read");
        // The unread document cannot be folded. It adds nothing to descriptors_ either, so from
        // here on the index there no longer matches the number less one.
        foldComplete_ = false;
        continue;
      }
      descriptors_.push_back(descriptor);
      checkDescriptor(i, descriptor, expectedOffset, previousTime);
      // Goes on from where the record says it is, not from where it should be, so one displaced
      // record is not reported again for every later one. If document 2 is expected at 1000 but
      // stands at 1100 with length 50, document 3 is expected at 1150.
      expectedOffset = descriptor.fileOffset() + descriptor.length();
      previousTime = descriptor.dateTime();
      checkDocument(i, descriptor);
    }
    DocDescriptor next;
    // With a full table there is no slot n + 1 to look at. An unused slot equals a default
    // descriptor.
    if (n < af::kMaxDocuments && archive_.readDescriptor(n + 1, &next) && next != DocDescriptor()) {
      finding(n + 1, "a descriptor stands in the table after the last document");
    }
  }

  void checkDescriptor(uint32_t i, const DocDescriptor& d, uint64_t expectedOffset, uint32_t previousTime) {
    if (d.headerCrc() != d.computeHeaderCrc()) finding(i, "the descriptor's check word is wrong");
    if (d.docNumber() != i) finding(i, "the descriptor names document " + number(d.docNumber()));
    if (!isDocumentKind(d.docKind())) finding(i, "kind " + number(d.docKind()) + " is not a document kind");
    if (d.fileOffset() != expectedOffset) {
      finding(i, "the record is at offset " + number(d.fileOffset()) + ", not at " + number(expectedOffset) +
                     (i == 1 ? " (the data region)" : " (right after document " + number(i - 1) + ")"));
    }
    const size_t limit =
        d.docKind() == kindByte(DocumentKind::Receipt) ? af::kMaxReceiptRecord : af::kMaxStoredRecord;
    if (d.length() == 0 || d.length() > limit) finding(i, "the record's length " + number(d.length()) + " is wrong");
    if (d.fileOffset() + d.length() > fileSize_) finding(i, "the record runs past the end of the file");
    // Equal times pass. Document 1 is compared with 0.
    if (d.dateTime() < previousTime) finding(i, "its time is before the one of document " + number(i - 1));
    // A fiscalization names itself, any other document the latest one before it, or 0 if there is
    // none. With fiscalizations at 1 and 5, document 4 must name 1, and 5 and 6 must name 5.
    // lastFiscalization_ therefore moves on only after it was used.
    const uint32_t inForce = d.docKind() == kindByte(DocumentKind::Fiscalization) ? i : lastFiscalization_;
    if (d.regDocNumber() != inForce) {
      finding(i, "its registration is document " + number(d.regDocNumber()) + ", not " + number(inForce));
    }
    if (d.docKind() == kindByte(DocumentKind::Fiscalization)) {
      lastFiscalization_ = i;
      fiscalizations_.push_back(i);
    }
    // The latest descriptor of each kind is kept for checkControlArea(); without such a document
    // it stays a default one.
    if (d.docKind() == kindByte(DocumentKind::CycleOpen)) lastShiftOpening_ = d;
    if (d.docKind() == kindByte(DocumentKind::CycleClose)) lastShiftClosing_ = d;
    if (d.docKind() == kindByte(DocumentKind::Fiscalization)) lastFiscalizationSlot_ = d;
  }

  void checkDocument(uint32_t i, const DocDescriptor& descriptor) {
    std::shared_ptr<BaseWorkDocument> document;
    // Drops lines left from earlier reads, so those taken after the read belong to this document.
    board_.takeDiagnostics();
    const int read = archive_.readDocument(i, &document);
    // The lines of a document that reads back are its unknown items, which
    // some kinds write on purpose (a position's sum and tax).
    const std::vector<std::string> lines = board_.takeDiagnostics();
    if (read != result::kOk || !document) {
      std::string text = "the stored record does not read back";
      for (const std::string& line : lines) text += ": " + line;
      finding(i, text);
      foldComplete_ = false;
      return;
    }
    if (document->docKind() != static_cast<DocumentKind>(descriptor.docKind())) {
      finding(i, "the record's kind differs from its descriptor's");
    }
    if (document->fiscalSign() != descriptor.fiscalSign()) {
      finding(i, "the descriptor's fiscal sign differs from the record's");
    }
    if (identity_ && !document->verifySign(identity_->deviceId, identity_->model.factoryNumber())) {
      finding(i, "the fiscal sign does not verify");
    }
    // The carried copies are compared before this document is folded; the other way round, the
    // document's own effect would already be in the fold.
    checkCarriedCounters(i, *document);
    foldDocument(*document, &fold_);
    if (document->docKind() == DocumentKind::Fiscalization) lastRegistration_ = document->regData();
  }

  // The copies a report carries are the records as they stood before it.
  void checkCarriedCounters(uint32_t i, const BaseWorkDocument& document) {
    // Once a document is missing from the fold, carried counters can no longer be judged;
    // foldComplete_ does not become true again.
    if (!foldComplete_) return;
    const ShiftCounters* shift = document.shiftCounters();
    const ShiftCounters* since = document.registrationCounters();
    const GrossTotals* gross = document.grossTotals();
    switch (document.docKind()) {
      case DocumentKind::CycleClose:
        // Counters that are absent altogether are reported like counters that differ.
        if (!shift || !(*shift == fold_.shift)) finding(i, "the shift counters it carries differ from the fold");
        break;
      case DocumentKind::ArchiveClose:
        if (!since || !(*since == fold_.sinceRegistration)) {
          finding(i, "the counters since the registration it carries differ from the fold");
        }
        if (!gross || !(*gross == fold_.gross)) finding(i, "the gross totals it carries differ from the fold");
        break;
      case DocumentKind::Fiscalization:
        // Document 1 has nothing before it to carry, so it is exempt.
        if (i >= 2 && (!since || !(*since == fold_.sinceRegistration))) {
          finding(i, "the counters since the registration it carries differ from the fold");
        }
        break;
      default:
        break;
    }
  }

  void compareSlot(uint64_t offset, const DocDescriptor& expected, const std::string& what) {
    Bytes held;
    // Read afresh through the overlay, and compared as bytes with the expected descriptor's image.
    if (!read(offset, DocDescriptor::kSize, &held)) return fileFinding("the " + what + " slot cannot be read");
    if (held != expected.image()) fileFinding("the " + what + " slot differs from that document's descriptor");
  }

  void checkControlArea() {
    const uint32_t n = result_.documents;
    // The size test skips the comparison when a descriptor could not be read, as the last element
    // would then not be document n's.
    if (n > 0 && n <= descriptors_.size() && descriptors_[n - 1] != lastSlot_) {
      fileFinding("the last document slot differs from document " + number(n) + "'s descriptor");
    }
    compareSlot(af::kLastFiscalizationSlot, lastFiscalizationSlot_, "last fiscalization");
    compareSlot(af::kLastShiftOpenSlot, lastShiftOpening_, "last shift opening");
    compareSlot(af::kLastShiftCloseSlot, lastShiftClosing_, "last shift closing");
    Bytes history;
    // One count byte, then 4 bytes for each entry: entry 2 starts at byte 9. Entries past the
    // stored fiscalizations must be 0.
    if (!read(af::kRegistrationCountOffset, 1 + 4 * af::kRegistrationTableEntries, &history)) {
      return fileFinding("the registration history cannot be read");
    }
    if (history[0] != fiscalizations_.size()) {
      fileFinding("the registration count is " + number(history[0]) + ", the archive holds " +
                  number(fiscalizations_.size()) + " fiscalizations");
    }
    for (uint32_t k = 0; k < af::kRegistrationTableEntries; ++k) {
      const uint32_t held = decodeFixed32(&history[1 + 4 * k]);
      const uint32_t expected = k < fiscalizations_.size() ? fiscalizations_[k] : 0;
      if (held != expected) {
        fileFinding("registration table entry " + number(k) + " is " + number(held) + ", not " + number(expected));
      }
    }
  }

  void checkRegistration() {
    if (fiscalizations_.empty()) {
      if (!allZero(archiveModel_.image()) || !allZero(archiveRegistration_.image())) {
        fileFinding("the identity copies are not zero, but no fiscalization is stored");
      }
      return;
    }
    // Without the key the rebuilt registration's check word is not the
    // device's: only the rest of the record is compared.
    Bytes held = archiveRegistration_.image(), rebuilt = lastRegistration_.image();
    if (!identity_) {
      held.resize(held.size() - 4);
      rebuilt.resize(rebuilt.size() - 4);
    }
    // If a document did not read back, it may have been the last fiscalization, and
    // lastRegistration_ would be out of date.
    if (foldComplete_ && held != rebuilt) {
      fileFinding("the registration copy differs from the last fiscalization's");
    }
    if (!identity_) {
      result_.notes.push_back("no identity memory given: the fiscal signs are not checked");
      return;
    }
    if (archiveModel_ != identity_->model) fileFinding("the model data copy is not the identity memory's");
    if (archiveRegistration_.image() != identity_->registration.image()) {
      // A record whose check word fails counts as older too, and its time is then not looked at. A
      // valid one with an equal or later time that still differs is a finding.
      const bool older = !identity_->registration.verifyCheck(identity_->model.factoryNumber(), identity_->deviceId) ||
                         identity_->registration.regDateTime() < archiveRegistration_.regDateTime();
      if (older) {
        result_.notes.push_back("the identity memory holds an older registration; the next start restores it");
      } else {
        fileFinding("the identity memory holds another registration");
      }
    }
  }

  void checkCounters() {
    ShiftCounters shift, since;
    GrossTotals gross;
    SectionTotals sections;
    // Either all four records are read or none is compared.
    if (!archive_.readCounters(CounterRecord::kShift, &shift) ||
        !archive_.readCounters(CounterRecord::kSinceRegistration, &since) || !archive_.readGrossTotals(&gross) ||
        !archive_.readSectionTotals(&sections, kOperationTypeCount)) {
      return fileFinding("the counter records cannot be read");
    }
    auto compare = [this](const Bytes& held, const Bytes& folded, const std::string& what) {
      if (held != folded) fileFinding(what + " differ from the fold of the stored documents, " +
                                      firstDifference(held, folded));
    };
    compare(shift.image(), fold_.shift.image(), "the shift counters");
    compare(since.image(), fold_.sinceRegistration.image(), "the counters since the registration");
    compare(gross.image(), fold_.gross.image(), "the gross totals");
    compare(sections.image(), fold_.sections.image(), "the section sums");
  }

  // The order of these members matters: the device is built on board_, and the archive on the
  // device.
  CheckingBoard board_;
  const std::string path_;
  const IdentityRecords* identity_;
  Device device_;
  ArchiveStorage archive_;
  ArchiveCheck result_;
  std::unique_ptr<RedoRecord> pending_;
  uint64_t fileSize_ = 0;
  ModelData archiveModel_;
  RegData archiveRegistration_;
  RegData lastRegistration_;
  DocDescriptor lastSlot_, lastShiftOpening_, lastShiftClosing_, lastFiscalizationSlot_;
  std::vector<DocDescriptor> descriptors_;
  std::vector<uint32_t> fiscalizations_;
  uint32_t lastFiscalization_ = 0;
  ArchiveCounters fold_;
  bool foldComplete_ = true;
};

}  // namespace

bool readIdentityMemory(board::Board& board, const std::string& path, IdentityRecords* out) {
  auto file = board.openFile(path, board::OpenMode::kRead);
  Bytes memory(board::kIdentityMemorySize);
  // A file shorter than the whole memory is refused before out is touched.
  if (!file || file->readAt(0, memory.data(), memory.size()) != static_cast<long>(memory.size())) return false;
  // Does not check its range: offset + n must lie within the identity memory.
  auto part = [&memory](uint64_t offset, size_t n) {
    return Bytes(memory.begin() + static_cast<long>(offset), memory.begin() + static_cast<long>(offset + n));
  };
  Bytes model = part(identity_layout::kModelDataOffset, kModelDataSize);
  // An erased name reads as no name, as the device reads it.
  auto name = model.begin() + ModelData::kModelNameOffset;
  std::replace(name, name + ModelData::kModelNameSize, uint8_t{0xFF}, uint8_t{0});
  out->deviceId = part(identity_layout::kDeviceIdOffset, kDeviceIdSize);
  // On false, out may be partly filled: the device id is already set, and the registration is left
  // alone if the model image was refused.
  return out->model.setImage(model) &&
         out->registration.setImage(part(identity_layout::kRegDataOffset, kRegDataSize));
}

// Each call gets a fresh Checker, so no fold or list carries over. The identity, when given, is
// used by pointer and must live until the call returns.
ArchiveCheck checkArchive(board::Board& board, const std::string& path, const IdentityRecords* identity) {
  return Checker(board, path, identity).run();
}
