// The commit of a store through its redo record, and what a start makes of
// a store that a cut interrupted (archive/redo_record.h).
#include <algorithm>
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "base/result_codes.h"
#include "device/device.h"
#include "encoding/crc.h"

namespace af = archive_format;

namespace {

const Bytes& zeroRedoArea() {
  static const Bytes zeros(af::kRedoAreaSize, 0);
  return zeros;
}

bool writeWhole(board::File& file, uint64_t offset, const Bytes& bytes) {
  return bytes.empty() || file.writeAt(offset, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

bool readWhole(board::File& file, uint64_t offset, size_t n, Bytes* out) {
  out->assign(n, 0);
  return file.readAt(offset, out->data(), n) == static_cast<long>(n);
}

bool writeImages(board::File& file, const RedoRecord& redo) {
  for (const RedoRecord::AfterImage& image : redo.images) {
    if (!writeWhole(file, image.offset, image.bytes)) return false;
  }
  return file.sync();
}

}  // namespace

int ArchiveStorage::commitStore(const RedoRecord& redo, const Bytes& record) {
  const Bytes encoded = redo.encode();
  if (encoded.empty()) return result::kArchiveNotUsable;
  // Nothing points at the data region past the last document, so the
  // record may be written before the store counts.
  if (!writeAt(redo.recordOffset, record)) return result::kArchiveNotUsable;
  // The store counts from this sync on. A failed one may still have
  // reached the card: the record is zeroed again, so that no restart
  // replays a store the host was told was refused.
  if (!writeAt(af::kRedoAreaOffset, encoded) || !sync()) {
    if (!clearRedoArea()) redoAreaDirty_ = true;
    return result::kArchiveNotUsable;
  }
  // It counts: the in-place writes are tried twice; should they still
  // fail, the redo record stays on the card and they are made again before
  // the next store, or by the next start.
  if (!writeAfterImages(redo) && !writeAfterImages(redo)) {
    unfinished_ = std::make_unique<RedoRecord>(redo);
    return result::kOk;
  }
  // Not synced: a restart before the next sync writes the after-images
  // once more, which changes nothing.
  writeAt(af::kRedoAreaOffset, zeroRedoArea());
  return result::kOk;
}

bool ArchiveStorage::writeAfterImages(const RedoRecord& redo) { return file_ && writeImages(*file_, redo); }

bool ArchiveStorage::clearRedoArea() {
  const bool cleared = writeAt(af::kRedoAreaOffset, zeroRedoArea()) && sync();
  redoAreaDirty_ = !cleared;
  return cleared;
}

bool ArchiveStorage::settleEarlierStore() {
  if (unfinished_) {
    if (!writeAfterImages(*unfinished_)) return false;
    unfinished_.reset();
    writeAt(af::kRedoAreaOffset, zeroRedoArea());
  }
  return !redoAreaDirty_ || clearRedoArea();
}

bool ArchiveStorage::recoverInterruptedStore(board::File& file) {
  Bytes area;
  if (!readWhole(file, af::kRedoAreaOffset, af::kRedoAreaSize, &area)) return false;
  if (std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; })) return true;

  RedoRecord redo;
  Bytes record;
  const bool counted = RedoRecord::decode(area, &redo) &&
                       readWhole(file, redo.recordOffset, redo.recordLength, &record) &&
                       crc32(record) == redo.recordCrc;
  // Another device's archive is never written, not even to complete or
  // tidy it: its model data, as it stands or as the store would leave it.
  Bytes image;
  ModelData model;
  if (!readWhole(file, af::kModelDataOffset, kModelDataSize, &image)) return false;
  const ModelData current = *device_.identity.getModelData();
  for (bool completed : {false, true}) {
    if (completed && counted) redo.overlay(af::kModelDataOffset, &image);
    if (!model.setImage(image)) return false;
    if (model != current && model.isValid()) {
      device_.status.setFlag(FrStatus::foreignArchive, true);
      return false;
    }
  }
  std::unique_ptr<board::File> update = board_.openFile(path_, board::OpenMode::kUpdate);
  if (!update) return false;
  if (counted) {
    board_.diagnostic("REPLAY STORE OF DOCUMENT " + std::to_string(redo.sequence));
    if (!writeImages(*update, redo)) return false;
  }
  return writeWhole(*update, af::kRedoAreaOffset, zeroRedoArea()) && update->sync();
}
