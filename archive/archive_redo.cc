// The commit of a store through its redo record, the clean stop, and what
// a start makes of the stores whose in-place writes a cut may have lost
// (archive/redo_record.h).
#include <string>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "archive/redo_area.h"
#include "base/result_codes.h"
#include "device/device.h"
#include "encoding/crc.h"

namespace af = archive_format;

namespace {

bool writeWhole(board::File& file, uint64_t offset, const Bytes& bytes) {
  return bytes.empty() || file.writeAt(offset, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

bool writeImages(board::File& file, const RedoRecord& redo) {
  for (const RedoRecord::AfterImage& image : redo.images) {
    if (!writeWhole(file, image.offset, image.bytes)) return false;
  }
  return true;
}

// Zeroes the area once every write before it is on the card: zeros that
// reached the card before the in-place writes they stand for would lose
// those writes to a cut.
bool zeroRedoArea(board::File& file) {
  static const Bytes zeros(af::kRedoAreaSize, 0);
  return file.sync() && writeWhole(file, af::kRedoAreaOffset, zeros) && file.sync();
}

}  // namespace

int ArchiveStorage::commitStore(const RedoRecord& redo, const Bytes& record) {
  const Bytes encoded = redo.encode();
  if (encoded.empty()) return result::kArchiveNotUsable;
  // Nothing points at the data region past the last document, so the
  // record may be written before the store counts.
  if (!writeAt(redo.recordOffset, record)) return result::kArchiveNotUsable;
  // The slot of the store before last: its in-place writes reached the
  // card with the last store's sync.
  const uint64_t slot = af::redoSlotOf(redo.sequence);
  redoAreaInUse_ = true;
  // The store counts from this sync on, which also brings the last store's
  // in-place writes to the card. A failed one may still have reached the
  // card: the slot is zeroed again, so that no restart replays a store the
  // host was told was refused.
  if (!writeAt(slot, encoded) || !sync()) {
    if (!clearRedoSlot(slot)) refusedSlot_ = slot;
    return result::kArchiveNotUsable;
  }
  // It counts: the in-place writes are tried twice; should they still
  // fail, they are made again before the next store, or by the next start.
  // Unsynced: the next store's sync, a clean stop or a start's replay
  // brings them to the card.
  if (!writeAfterImages(redo) && !writeAfterImages(redo)) unfinished_ = std::make_unique<RedoRecord>(redo);
  return result::kOk;
}

bool ArchiveStorage::writeAfterImages(const RedoRecord& redo) { return file_ && writeImages(*file_, redo); }

bool ArchiveStorage::clearRedoSlot(uint64_t slot) {
  static const Bytes zeros(af::kRedoSlotSize, 0);
  return writeAt(slot, zeros) && sync();
}

bool ArchiveStorage::settleEarlierStore() {
  if (unfinished_) {
    if (!writeAfterImages(*unfinished_)) return false;
    unfinished_.reset();
  }
  // The next store of that number would take the same slot and place; a
  // cut before its sync must not find the refused one there.
  if (refusedSlot_ != 0) {
    if (!clearRedoSlot(refusedSlot_)) return false;
    refusedSlot_ = 0;
  }
  return true;
}

bool ArchiveStorage::close() {
  if (file_ && redoAreaInUse_ && settleEarlierStore() && zeroRedoArea(*file_)) redoAreaInUse_ = false;
  file_.reset();
  return !redoAreaInUse_;
}

bool ArchiveStorage::recoverInterruptedStore(board::File& file) {
  RedoArea area;
  if (!readRedoArea(file, &area)) return false;
  if (area.zero) return true;

  // Another device's archive is never written, not even to complete or
  // tidy it: its model data, as it stands or as the stores would leave it.
  const RedoRecord completion = area.completion();
  Bytes image;
  ModelData model;
  if (!readWhole(file, af::kModelDataOffset, kModelDataSize, &image)) return false;
  const ModelData current = *device_.identity.getModelData();
  for (bool completed : {false, true}) {
    if (completed) completion.overlay(af::kModelDataOffset, &image);
    if (!model.setImage(image)) return false;
    if (model != current && model.isValid()) {
      device_.status.setFlag(FrStatus::foreignArchive, true);
      return false;
    }
  }
  std::vector<uint32_t> incomplete;
  if (!incompleteStores(file, area, &incomplete)) return false;
  std::unique_ptr<board::File> update = board_.openFile(path_, board::OpenMode::kUpdate);
  if (!update) return false;
  for (uint32_t n : incomplete) board_.diagnostic("REPLAY STORE OF DOCUMENT " + std::to_string(n));
  // Written again in order, the after-images give the same bytes however
  // many of them had reached the card.
  if (!incomplete.empty() && !writeImages(*update, completion)) return false;
  return zeroRedoArea(*update);
}
