// frfuzzseeds DIR: writes the seed corpus of every fuzz target into
// DIR/<target>/, each input made with the register's own encoders in the
// form its target reads (the formats are in the targets' headers and in
// fuzz/*_image.h, fuzz/document_script.h). scripts/fuzz-corpus runs it.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/redo_record.h"
#include "board/memory_board.h"
#include "documents/create_document.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "fuzz/archive_image.h"
#include "fuzz/document_script.h"
#include "fuzz/fuzz_register.h"
#include "fuzz/seed_scripts.h"
#include "fuzz/startup_image.h"
#include "link/host_frame.h"
#include "storage/cashier_table.h"
#include "storage/discount_table.h"
#include "storage/identity_eeprom.h"
#include "storage/nv_tables.h"
#include "storage/printer_settings.h"
#include "storage/sd_card.h"
#include "storage/section_table.h"

namespace af = archive_format;

namespace {

// A failed write does not stop the run. It sets failed_, which nothing clears, so the remaining
// targets still get their seeds and main reports the failure in its exit code.
class Corpus {
 public:
  // A directory that already exists is no obstacle, since the result of mkdir is not read; one
  // that could not be made shows up when put fails to open a file in it. mkdir creates a single
  // level, so the parent of dir must exist.
  explicit Corpus(std::string dir) : dir_(std::move(dir)) { mkdir(dir_.c_str(), 0755); }

  // A file of the same name is overwritten, so names must differ within a target. written_ goes up
  // even when the write failed: it counts attempts.
  void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = dir_ + "/" + target;
    mkdir(folder.c_str(), 0755);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) failed_ = true;
    ++written_;
  }
  bool ok() const { return !failed_; }
  int written() const { return written_; }

 private:
  std::string dir_;
  bool failed_ = false;
  int written_ = 0;
};

// Packs an amount into eight bytes, the form of a cash document's closing data; a receipt's
// closing data is two of these, sixteen bytes.
Bytes kopecks(int64_t amount) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(amount));
  return out;
}

void hostFrames(Corpus& corpus) {
  using hostframe::encodeRequest;
  const Bytes version = encodeRequest(51, 1, {});
  Bytes tag;
  putFixed16(&tag, 11037);
  // The length 3 covers the command 51 and the two bytes of the check word, which leaves no room
  // for an id or data. frameCrc runs while those two bytes are still zero, and its result is then
  // written over them.
  Bytes shortFrame = {hostframe::kStart, 3, 0, 51, 0, 0};
  encodeFixed16(&shortFrame[4], hostframe::frameCrc(3, &shortFrame[3], 3));
  // Read low byte first, as in shortFrame, the length bytes 0x01 0x04 announce 1025 bytes, yet
  // four follow. The seed puts a valid frame right behind them.
  Bytes overlong = {hostframe::kStart, 0x01, 0x04, 0x33, 0x11, 0x05, 0x22};
  // Index 2 is the position with a product code, an extra attribute and a measure unit. Reordering
  // positionSeeds would change this seed and the TLV target's position seed.
  const Bytes receipt = encodeRequest(7, 77, Tlv::stlv(11059, fuzzing::positionSeeds()[2]).encode());
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"version", concat({{0}, version})},
      {"statuses", concat({{0},
                           encodeRequest(16, 2, {}),
                           encodeRequest(48, 3, {}),
                           encodeRequest(49, 4, {}),
                           encodeRequest(50, 5, {})})},
      {"registration-item", concat({{0}, encodeRequest(68, 6, tag)})},
      {"id-assigned", concat({{0}, encodeRequest(51, 0, {}), shortFrame})},
      {"enq-and-noise", concat({{0, 0x00, 0xFF, hostframe::kEnq}, version, {hostframe::kEnq, hostframe::kEnq}})},
      {"queued-command", concat({{0}, receipt, encodeRequest(22, 78, concat({kopecks(10000), kopecks(0)}))})},
      {"too-long-answer", concat({{0}, encodeRequest(1, 9, {0xFF, 1, 2})})},
      {"overlong-then-frame", concat({{0}, overlong, version})},
      {"check-words-made-right", concat({{1}, encodeRequest(68, 10, tag), encodeRequest(200, 11, {1, 2, 3})})},
      {"in-pieces", concat({{2, 7}, version, receipt})},
  };
  for (const auto& seed : seeds) corpus.put("host_frame_fuzzer", seed.name, seed.bytes);
}

void tlvItems(Corpus& corpus) {
  const std::vector<TlvList> positions = fuzzing::positionSeeds();
  corpus.put("tlv_fuzzer", "position", Tlv::stlv(11059, positions[2]).encode());
  corpus.put("tlv_fuzzer", "items",
             concat({Tlv::uint32(11040, 41).encode(), Tlv::text(11021, "Petrova").encode(),
                     Tlv::byte(11054, 0).encode(), Tlv::vln(11020, 123456).encode()}));
  // The cut takes the last three letters of the nested text, leaving "Groc", while the length of
  // the text still says 7 and the outer length still counts the missing bytes.
  Bytes torn = Tlv::stlv(11300, {Tlv::byte(11301, 1), Tlv::text(11302, "Grocery")}).encode();
  torn.resize(torn.size() - 3);
  corpus.put("tlv_fuzzer", "torn", torn);
  corpus.put("tlv_fuzzer", "tag-zero", concat({Tlv(0, {1, 2}).value(), Bytes{0, 0, 2, 0, 1, 2}}));
}

void decimals(Corpus& corpus) {
  // lengths, choice, a (FVLN), b.
  auto seed = [](const Decimal& a, const Tlv& b, uint8_t choice) {
    const Bytes av = Tlv::fvln(1, a).value();
    const Bytes bv = b.value();
    // Both lengths share the first byte, a's in the low four bits and b's in the high four:
    // lengths 3 and 2 give 0x23. Each must therefore stay below 16, or it would spill into the
    // other or be cut off.
    return concat({{static_cast<uint8_t>(av.size() | (bv.size() << 4)), choice}, av, bv});
  };
  // These seeds set bit 0 of choice exactly where b is an FVLN: this one passes 4 with a VLN, the
  // next passes 5 with an FVLN. The bits above it carry a separate number, here 2.
  corpus.put("decimal_fuzzer", "price-and-quantity", seed(Decimal(1000, 1500), Tlv::vln(1, 1250), 2 << 1));
  corpus.put("decimal_fuzzer", "two-quantities",
             seed(Decimal(1000, 2345), Tlv::fvln(1, Decimal(100, 1999)), 1 | (2 << 1)));
  corpus.put("decimal_fuzzer", "negative", seed(Decimal(100, -5), Tlv::vln(1, 0), 4 << 1));
  // Both operands carry the largest mantissa their type holds, so arithmetic on them starts at the
  // edge of overflow.
  corpus.put("decimal_fuzzer", "large", seed(Decimal(1000000000, INT64_MAX), Tlv::vln(1, UINT64_MAX), 18 << 1));
}

void positions(Corpus& corpus) {
  int n = 0;
  Bytes all{0};
  for (const TlvList& items : fuzzing::positionSeeds()) {
    // Only the value is written, without the item's own tag and length, because the target wraps
    // the bytes it reads in kPositionTag itself.
    const Bytes value = Tlv::stlv(11059, items).value();
    // The operation type is taken before n is incremented for the name, so position-1 gets type 0,
    // position-4 type 3 and position-5 type 0 again.
    Bytes one{static_cast<uint8_t>(n % 4)};
    putCounted(&one, value);
    corpus.put("receipt_position_fuzzer", "position-" + std::to_string(++n), one);
    putCounted(&all, value);
  }
  corpus.put("receipt_position_fuzzer", "all-positions", all);
}

// The documents of the scripts as they complete and are sealed on the fuzz
// register: the document target's scripts, and the stored records for the
// stored document target.
void documents(Corpus& corpus) {
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  int n = 0;
  for (const fuzzing::DocumentScript& script : fuzzing::documentSeeds()) {
    const std::string name = "kind-" + std::to_string(script.kind) + "-" + std::to_string(++n);
    // The script is written before it is tried, so the document target gets it even if the
    // document below fails to open, complete or seal; only the stored record is then left out.
    corpus.put("document_fuzzer", name, script.write());
    auto document = fuzzRegister.newDocument(script.kind);
    if (document->open(script.openData) != 0) continue;
    bool completed = false;
    for (const auto& step : script.steps) {
      Tlv item;
      uint16_t missing = 0;
      // The result of addTag is not looked at: a refused item is simply absent from the document,
      // and the script goes on to its next step.
      if (!step.completes && item.decode(step.bytes)) {
        Bytes printed;
        document->addTag(item, &printed);
      } else if (step.completes) {
        completed = document->complete(fuzzing::FuzzRegister::kNow, fuzzRegister.key(), step.bytes, &missing) == 0;
      }
    }
    if (!completed) {
      std::cerr << "frfuzzseeds: " << name << " does not complete\n";
      continue;
    }
    // The counters and totals are attached after completion but before seal, which builds the form
    // that is stored. One set of counters serves as both the shift's and the registration's.
    ShiftCounters shift = freshShiftCounters(fuzzing::FuzzRegister::kShift);
    addCashDeposit(150000, &shift);
    document->attachShiftCounters(shift);
    document->attachRegistrationCounters(shift);
    GrossTotals gross;
    gross.applyMarkers();
    document->attachGrossTotals(gross);
    DocDescriptor descriptor;
    Bytes form;
    // The document gets number 41. For kind 1 the registration document's number is 41 too, so it
    // refers to itself; the other kinds refer to document 1.
    if (!seal(*document, &descriptor, &form, 41, script.kind == 1 ? 41 : 1, fuzzRegister.key(), af::kDataOffset)) {
      std::cerr << "frfuzzseeds: " << name << " does not seal\n";
      continue;
    }
    const Bytes record = concat({form, document->additionalStoredItems()});
    // The record's first byte is dropped and the kind less one takes its place, so a record of
    // kind 3 begins with 2. The rest follows unchanged, additional items included.
    corpus.put("stored_document_fuzzer", name,
               concat({{static_cast<uint8_t>(script.kind - 1)}, Bytes(record.begin() + 1, record.end())}));
  }
}

// The redo record of a cash deposit stored after the day's last document
// whose in-place writes were cut off: its record in the data region, its
// descriptor's after-images in the table and the last document slot.
Bytes pendingStore(const Bytes& file, Bytes* data) {
  DocDescriptor last = DocDescriptor::fromImage(&file[af::kLastDocumentSlot]);
  board::MemoryBoard scratch;
  Device device(scratch);
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  auto deposit = fuzzRegister.newDocument(kindByte(DocumentKind::CashIn));
  uint16_t missing = 0;
  deposit->open({});
  deposit->complete(fuzzing::FuzzRegister::kNow, fuzzRegister.key(), kopecks(5000), &missing);
  DocDescriptor descriptor;
  Bytes form;
  // The new record starts at the first byte after the last stored one, and the same offset goes
  // into seal, the size of the data and the redo record; all three must agree.
  const uint64_t offset = last.fileOffset() + last.length();
  seal(*deposit, &descriptor, &form, last.docNumber() + 1, last.regDocNumber(), fuzzRegister.key(), offset);
  // data begins at kDataOffset, not at the start of the file, hence the subtraction. Resizing to
  // exactly that length makes the appended form land at offset.
  data->resize(offset - af::kDataOffset);
  appendBytes(data, form);
  RedoRecord redo;
  redo.sequence = descriptor.docNumber();
  redo.recordOffset = offset;
  redo.recordLength = static_cast<uint32_t>(form.size());
  redo.recordCrc = crc32(form);
  // The same descriptor image goes to two places, its own slot in the table and the last document
  // slot. Neither is written to the file here, so the descriptor exists in the redo record alone.
  redo.images = {{af::documentSlot(descriptor.docNumber()), descriptor.image()},
                 {af::kLastDocumentSlot, descriptor.image()}};
  return redo.encode();
}

void archives(Corpus& corpus) {
  board::MemoryBoard board;
  fuzzing::makeDayArchive(board);
  const Bytes file = board.contents(archivePath(board));
  using fuzzing::ArchiveImage;
  for (uint8_t window : {0, 8, 16, 24}) {
    // The window counts from zero and the name from one: windows 0, 8, 16 and 24 become
    // day-from-1, 9, 17 and 25.
    corpus.put("archive_fuzzer", "day-from-" + std::to_string(window + 1),
               ArchiveImage::ofFile(file, 0, window).write());
  }
  corpus.put("archive_fuzzer", "day-checked",
             ArchiveImage::ofFile(file, ArchiveImage::kOfflineCheck | ArchiveImage::kIdentityMemory).write());
  corpus.put("archive_fuzzer", "day-reported", ArchiveImage::ofFile(file, ArchiveImage::kReports, 20).write());
  for (uint8_t kind = 1; kind <= 7; ++kind) {
    // The kind sits above the three lowest flag bits, so kind 5 adds 5 << 3 = 40. The last
    // argument grows with it, from 4 to 28.
    corpus.put("archive_fuzzer", "day-then-kind-" + std::to_string(kind),
               ArchiveImage::ofFile(file, static_cast<uint8_t>(ArchiveImage::kCheckWordsRight | (kind << 3)),
                                    static_cast<uint8_t>(4 * kind))
                   .write());
  }
  ArchiveImage pending = ArchiveImage::ofFile(file, ArchiveImage::kOfflineCheck | (5 << 3), 24);
  // pendingStore also extends pending.data with the new record, so the image must be written after
  // this call.
  pending.redoArea = pendingStore(file, &pending.data);
  corpus.put("archive_fuzzer", "day-with-a-pending-store", pending.write());
  corpus.put("redo_record_fuzzer", "pending-deposit", pending.redoArea);
  RedoRecord empty;
  // The redo target requires a decoded record to lie in the data region, so the offset is set even
  // though there are no images. Without images that target lays its window at the descriptor
  // table.
  empty.recordOffset = af::kDataOffset;
  corpus.put("redo_record_fuzzer", "no-images", empty.encode());

  ArchiveImage fresh = ArchiveImage::ofFile(file, 3 << 3);
  fresh.descriptors.clear();
  // The control parts keep their sizes and are filled with zeros, whereas descriptors and data are
  // emptied altogether.
  fresh.controlSlots.assign(fresh.controlSlots.size(), 0);
  fresh.controlArea.assign(fresh.controlArea.size(), 0);
  fresh.data.clear();
  corpus.put("archive_fuzzer", "new-archive", fresh.write());
}

void startups(Corpus& corpus) {
  using fuzzing::StartupImage;
  fuzzing::QuietBoard board;
  Device device(board);
  device.tables.load();
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  // The erased contents must come first: setting them later would wipe the model data, the
  // registration and the key written below.
  board.memory.setContents(board.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
  IdentityEeprom memory(board);
  memory.writeModelData(*fuzzRegister.model());
  memory.writeRegData(*fuzzRegister.registration());
  board.memory.setContentsAt(board.identityMemoryPath(), 4080, fuzzRegister.key());
  savePrinterSettings(board, PrinterSettings());

  StartupImage fresh;
  // Copies the files that exist on the board at the moment of the call; a missing one stays unset
  // in the image, and the start-up target then creates no such file.
  auto take = [&board](StartupImage* image) {
    for (size_t file = 0; file < StartupImage::kFiles; ++file) {
      const std::string path = StartupImage::pathOf(board, file);
      if (board.fileExists(path)) image->files[file] = board.memory.contents(path);
    }
  };
  take(&fresh);
  corpus.put("startup_fuzzer", "fresh-tables-registered", fresh.write());

  // The fuzz register's tables: named sections and discounts of every kind.
  StartupImage full = fresh;
  // Relies on the file indexes from kSections to kDiscounts being consecutive; an index added
  // between them would be copied from the fuzz register as well.
  for (size_t file = StartupImage::kSections; file <= StartupImage::kDiscounts; ++file) {
    full.files[file] = fuzzRegister.board().memory.contents(StartupImage::pathOf(board, file));
  }
  Cashier petrova{4, 0x03FF, 1234, "Petrova"};
  // The cashier is written after fresh was taken, so only full, which reads the table back on the
  // next line, contains it.
  device.tables.cashiers().writeCashier(petrova);
  full.files[StartupImage::kCashiers] = board.memory.contents(StartupImage::pathOf(board, StartupImage::kCashiers));
  full.files[StartupImage::kPrinterSettings] = Bytes{80};
  corpus.put("startup_fuzzer", "tables-of-every-sort", full.write());

  StartupImage erased = fresh;
  erased.files[StartupImage::kIdentityMemory] = Bytes(board::kIdentityMemorySize, 0xFF);
  corpus.put("startup_fuzzer", "erased-identity-memory", erased.write());
  corpus.put("startup_fuzzer", "nothing", StartupImage().write());
}

}  // namespace

// Returns 2 for wrong usage and 1 if a write failed. A document that does not complete or seal is
// reported on stderr but leaves the exit code at 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: frfuzzseeds DIR\n";
    return 2;
  }
  Corpus corpus(argv[1]);
  hostFrames(corpus);
  tlvItems(corpus);
  decimals(corpus);
  positions(corpus);
  documents(corpus);
  archives(corpus);
  startups(corpus);
  std::cout << "frfuzzseeds: " << corpus.written() << " inputs in " << argv[1] << "\n";
  return corpus.ok() ? 0 : 1;
}
