#include "archive/archive_storage.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "board/whole_file.h"
#include "device/device.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "archive/archive_format.h"
#include "storage/sd_card.h"
#include "counters/counters_format.h"

namespace af = archive_format;

namespace {

constexpr uint32_t kFreeSpaceUnitShift = 15;  // units of 32768 bytes
constexpr uint32_t kMaxFreeSpaceUnits = 250000;

uint64_t countersOffset(CounterRecord which) {
  return which == CounterRecord::kShift ? af::kShiftCountersOffset : af::kRegistrationCountersOffset;
}

}  // namespace

bool readWhole(board::File& file, uint64_t offset, size_t n, Bytes* out) {
  out->assign(n, 0);
  return file.readAt(offset, out->data(), n) == static_cast<long>(n);
}

ArchiveStorage::ArchiveStorage(Device& device, std::string path)
    : device_(device), board_(device.board), path_(std::move(path)) {}

ArchiveStorage::~ArchiveStorage() { close(); }

// The count is compared as a signed long, so a negative error value fails like a short read. The
// buffer is not to be used after a failure, which is why callers read into a temporary first.
bool ArchiveStorage::readAt(uint64_t offset, uint8_t* buffer, size_t n) {
  return file_ && file_->readAt(offset, buffer, n) == static_cast<long>(n);
}

bool ArchiveStorage::readBytes(uint64_t offset, size_t n, Bytes* out) {
  Bytes bytes(n);
  if (!readAt(offset, bytes.data(), n)) return false;
  *out = std::move(bytes);
  return true;
}

bool ArchiveStorage::writeAt(uint64_t offset, const Bytes& bytes) {
  if (bytes.empty()) return file_ != nullptr;
  return file_ && file_->writeAt(offset, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

bool ArchiveStorage::sync() { return file_ && file_->sync(); }

// True says only that the bytes were read: an unused slot gives a descriptor of zeros, so callers
// have to look at a field to tell.
bool ArchiveStorage::readDescriptorAt(uint64_t offset, DocDescriptor* out) {
  if (!af::isDescriptorOffset(offset)) return false;
  uint8_t image[DocDescriptor::kSize];
  if (!readAt(offset, image, sizeof image)) return false;
  *out = DocDescriptor::fromImage(image);
  return true;
}

// Packs the local date above a 16-bit check word: the year since 2000 from bit 25, the month from
// bit 21, the day from bit 16. 1 January 2026 gives 0x34210000 plus the check word. Month and day
// start at 1, so the result is not 0, a number that verifyOrCreateFile rejects.
uint32_t ArchiveStorage::newArchiveNumber() {
  const uint32_t t = static_cast<uint32_t>(board_.now());
  // The C library's generator, seeded with the time, as every archive
  // number has been made; the device identifier makes it the device's own.
  std::srand(t);
  // Must directly follow srand: another rand call in between would change the value that a given
  // time yields.
  const uint32_t r = static_cast<uint32_t>(std::rand());
  Bytes seed;
  putFixed32(&seed, t);
  putFixed32(&seed, r);
  const Bytes id = device_.identity.getDeviceId();
  seed.insert(seed.end(), id.begin(), id.end());
  const uint16_t check = crc16(seed);

  const time_t when = static_cast<time_t>(t);
  struct tm local;
  localtime_r(&when, &local);
  const uint32_t year = static_cast<uint32_t>(local.tm_year + 1900 - 2000);
  const uint32_t month = static_cast<uint32_t>(local.tm_mon + 1);
  const uint32_t day = static_cast<uint32_t>(local.tm_mday);
  return (year << 25) | (month << 21) | (day << 16) | check;
}

bool ArchiveStorage::verifyOrCreate() {
  // Each call replaces the verdict, so a later failed check withdraws an earlier pass.
  verified_ = verifyOrCreateFile();
  return verified_;
}

bool ArchiveStorage::verifyOrCreateFile() {
  if (path_.empty()) return false;
  if (!board_.fileExists(path_)) {
    board_.diagnostic("CREATE NEW STORAGE FILE ");
    Bytes magic;
    putFixed32(&magic, af::kMagic);
    Bytes number;
    putFixed32(&number, newArchiveNumber());
    // Made whole or not at all: a stub cut short would fail every later
    // start's check, and a file whose header did not take would pass for an
    // archive.
    return board::createWholeFile(
        board_, path_, {{af::kMagicOffset, magic}, {af::kArchiveNumberOffset, number}, {af::kSecondMagicOffset, magic}},
        af::kNewFileSize);
  }

  std::unique_ptr<board::File> file = board_.openFile(path_, board::OpenMode::kRead);
  if (!file) return false;
  auto read = [&file](uint64_t offset, size_t n, Bytes* out) {
    out->assign(n, 0);
    return file->readAt(offset, out->data(), n) == static_cast<long>(n);
  };
  Bytes magic, number, secondMagic;
  if (!read(af::kMagicOffset, 4, &magic) || !read(af::kArchiveNumberOffset, 4, &number) ||
      !read(af::kSecondMagicOffset, 4, &secondMagic)) {
    return false;
  }
  if (decodeFixed32(magic.data()) != af::kMagic || decodeFixed32(secondMagic.data()) != af::kMagic ||
      decodeFixed32(number.data()) == 0) {
    return false;
  }
  if (!recoverInterruptedStore(*file)) return false;

  Bytes image;
  ModelData archiveModel;
  if (!read(af::kModelDataOffset, kModelDataSize, &image) || !archiveModel.setImage(image)) return false;
  if (archiveModel != *device_.identity.getModelData() && archiveModel.isValid()) {
    device_.status.setFlag(FrStatus::foreignArchive, true);
    return false;
  }
  RegData archiveRegistration;
  if (!read(af::kRegDataOffset, kRegDataSize, &image) || !archiveRegistration.setImage(image)) return false;
  restoreRegistration(*file, archiveModel, archiveRegistration);
  const bool sameRegistration = archiveRegistration == *device_.identity.getRegData();
  if (!sameRegistration && archiveRegistration.isValid()) {
    device_.status.setFlag(FrStatus::archiveReady, false);
    return false;
  }
  device_.status.setFlag(FrStatus::registered, sameRegistration);
  return true;
}

bool ArchiveStorage::open() {
  if (file_) return true;
  if (path_.empty() || !board_.fileExists(path_)) return false;
  file_ = board_.openFile(path_, board::OpenMode::kUpdate);
  return file_ != nullptr;
}

// Shares file_ with open(), so whichever runs first sets the mode: open() after this returns true
// on the read-only handle.
bool ArchiveStorage::openForReading() {
  if (file_) return true;
  if (path_.empty() || !board_.fileExists(path_)) return false;
  file_ = board_.openFile(path_, board::OpenMode::kRead);
  return file_ != nullptr;
}

void ArchiveStorage::loadStatus() {
  FrStatus::Status& status = device_.status;
  DocDescriptor opening, last;
  const bool lastRead = lastDescriptor(&last);
  if (readDescriptorAt(af::kLastShiftOpenSlot, &opening) && opening.shiftNumber() != 0) {
    status.setShiftNumber(opening.shiftNumber());
    status.setOpenDocNumber(opening.docNumber());
    status.setOpenTime(opening.dateTime());
    DocDescriptor closing;
    if (readDescriptorAt(af::kLastShiftCloseSlot, &closing)) {
      // With opening shift 5, a closing of shift 4 means open and a closing of shift 5 means
      // closed. An empty closing slot reads as 0, so the very first shift counts as open.
      const bool open = closing.shiftNumber() < opening.shiftNumber();
      status.setFlag(FrStatus::shiftOpen, open);
      if (open) {
        // Zeroed first, so that an unreadable last slot cannot leave the number of an earlier
        // shift.
        status.setShiftLastDocNumber(0);
        status.setCloseTime(0);
        if (lastRead) status.setShiftLastDocNumber(last.docNumber());
      } else {
        status.setShiftLastDocNumber(closing.docNumber());
        status.setCloseTime(closing.dateTime());
      }
    }
    ShiftCounters shift;
    if (readCounters(CounterRecord::kShift, &shift)) {
      status.setReceiptCount(static_cast<uint16_t>(shift.receiptCount));
      status.setCash(shift.cash);
    }
  }
  if (lastRead) status.setFlag(FrStatus::archiveClosed, last.docKind() == kindByte(DocumentKind::ArchiveClose));
}

ArchiveStorage::LastDocument ArchiveStorage::readLastDocument() {
  LastDocument result;
  DocDescriptor last;
  if (lastDescriptor(&last)) {
    result.number = last.docNumber();
    result.dateTime = last.dateTime();
  }
  return result;
}

uint8_t ArchiveStorage::readRegistrationCount() {
  uint8_t count = 0;
  return readAt(af::kRegistrationCountOffset, &count, 1) ? count : 0;
}

uint32_t ArchiveStorage::readArchiveNumber() {
  uint8_t number[4];
  return readAt(af::kArchiveNumberOffset, number, sizeof number) ? decodeFixed32(number) : 0;
}

bool ArchiveStorage::readDescriptor(uint32_t n, DocDescriptor* out) {
  // documentSlot answers 0 for a number outside the table. Offset 0 belongs to the first magic, so
  // it cannot be mistaken for a real slot.
  const uint64_t slot = af::documentSlot(n);
  return slot != 0 && readDescriptorAt(slot, out);
}

bool ArchiveStorage::readDescriptors(uint32_t first, uint32_t count, std::vector<DocDescriptor>* out) {
  out->clear();
  if (count == 0) return true;
  // count is at least 1 here, so count - 1 does not wrap. The sum can, and then comes out below
  // first: 3 and 0xFFFFFFFF give 1. Checking both ends before the allocation bounds the buffer to
  // the size of the table.
  const uint32_t last = first + (count - 1);
  if (last < first || af::documentSlot(first) == 0 || af::documentSlot(last) == 0) return false;
  Bytes images(static_cast<size_t>(count) * DocDescriptor::kSize);
  if (!readAt(af::documentSlot(first), images.data(), images.size())) return false;
  out->reserve(count);
  for (size_t at = 0; at < images.size(); at += DocDescriptor::kSize) {
    out->push_back(DocDescriptor::fromImage(&images[at]));
  }
  return true;
}

bool ArchiveStorage::lastDescriptor(DocDescriptor* out) { return readDescriptorAt(af::kLastDocumentSlot, out); }

bool ArchiveStorage::lastFiscalizationDescriptor(DocDescriptor* out) {
  return readDescriptorAt(af::kLastFiscalizationSlot, out);
}

bool ArchiveStorage::readCounters(CounterRecord which, ShiftCounters* out) {
  Bytes image;
  ShiftCounters record;
  if (!readBytes(countersOffset(which), ShiftCounters::kSize, &image) || !record.setImage(image)) return false;
  record.applyMarkers();
  *out = record;
  return true;
}

bool ArchiveStorage::writeCounters(CounterRecord which, const ShiftCounters& record) {
  ShiftCounters marked = record;
  // Marks a copy, so the caller's record stays as it was. The write is not synced here.
  marked.applyMarkers();
  return writeAt(countersOffset(which), marked.image());
}

bool ArchiveStorage::resetCounters(CounterRecord which, uint16_t first) {
  return writeCounters(which, freshShiftCounters(first));
}

bool ArchiveStorage::readGrossTotals(GrossTotals* out) {
  Bytes image;
  GrossTotals record;
  if (!readBytes(af::kGrossTotalsOffset, GrossTotals::kSize, &image) || !record.setImage(image)) return false;
  record.applyMarkers();
  *out = record;
  return true;
}

bool ArchiveStorage::writeGrossTotals(const GrossTotals& record) {
  GrossTotals marked = record;
  marked.applyMarkers();
  return writeAt(af::kGrossTotalsOffset, marked.image());
}

bool ArchiveStorage::readSectionTotals(SectionTotals* out, int count) {
  if (count < 1 || count > kOperationTypeCount) return false;
  Bytes image;
  // Reads just the blocks asked for, so setImage may get a shorter image: 160 bytes for one block,
  // 640 for four.
  return readBytes(af::kSectionTotalsOffset, SectionTotals::kBlockSize * count, &image) && out->setImage(image);
}

bool ArchiveStorage::readBlock(ArchiveBlock block, Bytes* out) {
  // The bytes as they stand, reserved bytes included; only the type bytes
  // of the operation slots are set, as for every read of a counter record.
  Bytes image;
  switch (block) {
    case ArchiveBlock::kShiftCounters:
    case ArchiveBlock::kRegistrationCounters: {
      const CounterRecord which =
          block == ArchiveBlock::kShiftCounters ? CounterRecord::kShift : CounterRecord::kSinceRegistration;
      if (!readBytes(countersOffset(which), ShiftCounters::kSize, &image)) return false;
      for (int t = 0; t < kOperationTypeCount; ++t) {
        // Corrects the type bytes in the copy only, at 34, 127, 220 and 313; the file keeps what
        // it holds.
        image[counters_format::shiftOperationOffset(t) + counters_format::kTypeOffset] = static_cast<uint8_t>(t);
      }
      break;
    }
    case ArchiveBlock::kGrossTotals:
      if (!readBytes(af::kGrossTotalsOffset, GrossTotals::kSize, &image)) return false;
      for (int t = 0; t < kOperationTypeCount; ++t) {
        image[counters_format::grossOperationOffset(t) + counters_format::kTypeOffset] = static_cast<uint8_t>(t);
      }
      break;
    case ArchiveBlock::kSectionTotals:
      if (!readBytes(af::kSectionTotalsOffset, SectionTotals::kSize, &image)) return false;
      break;
  }
  *out = std::move(image);
  return true;
}

uint32_t ArchiveStorage::readFreeSpace() {
  const uint64_t units = usableFreeBytes(board_) >> kFreeSpaceUnitShift;
  // The minimum is taken in 64 bits, before the narrowing, so that a very large card cannot wrap
  // to a small number. 8000000 usable bytes give 8000000 >> 15 = 244.
  return static_cast<uint32_t>(std::min<uint64_t>(units, kMaxFreeSpaceUnits));
}
