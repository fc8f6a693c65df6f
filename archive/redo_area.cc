#include "archive/redo_area.h"

#include <algorithm>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "documents/doc_descriptor.h"
#include "encoding/crc.h"

namespace af = archive_format;

namespace {

bool allZero(Bytes::const_iterator from, Bytes::const_iterator to) {
  return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

}  // namespace

RedoRecord RedoArea::completion() const {
  RedoRecord all;
  for (const RedoRecord& redo : counted) {
    all.sequence = redo.sequence;
    all.images.insert(all.images.end(), redo.images.begin(), redo.images.end());
  }
  return all;
}

bool readRedoArea(board::File& file, RedoArea* out) {
  RedoArea area;
  Bytes bytes;
  if (!readWhole(file, af::kRedoAreaOffset, af::kRedoAreaSize, &bytes)) return false;
  for (size_t slot = 0; slot < af::kRedoSlots; ++slot) {
    const auto from = bytes.begin() + static_cast<long>(slot * af::kRedoSlotSize);
    const auto to = from + static_cast<long>(af::kRedoSlotSize);
    if (allZero(from, to)) continue;
    area.zero = false;
    RedoRecord redo;
    bool counted = RedoRecord::decode(Bytes(from, to), &redo);
    if (counted) {
      // A read error is no answer; a record cut short by the end of the
      // file never reached the card.
      Bytes record(redo.recordLength);
      const long got = file.readAt(redo.recordOffset, record.data(), record.size());
      if (got < 0) return false;
      counted = static_cast<size_t>(got) == record.size() && crc32(record) == redo.recordCrc;
    }
    if (counted) {
      area.counted.push_back(std::move(redo));
    } else {
      area.uncounted = true;
    }
  }
  // A store's in-place writes reach the card with the next store's sync,
  // before any in-place write of that next store: once the last document
  // slot names a later document, an earlier store is whole on the card,
  // and writing it again would only undo the later one's where that did
  // not count (its record damaged since).
  uint8_t last[DocDescriptor::kSize];
  if (file.readAt(af::kLastDocumentSlot, last, sizeof last) != static_cast<long>(sizeof last)) return false;
  const uint32_t lastNumber = DocDescriptor::fromImage(last).docNumber();
  area.counted.erase(std::remove_if(area.counted.begin(), area.counted.end(),
                                    [lastNumber](const RedoRecord& redo) { return redo.sequence < lastNumber; }),
                     area.counted.end());
  std::stable_sort(area.counted.begin(), area.counted.end(),
                   [](const RedoRecord& a, const RedoRecord& b) { return a.sequence < b.sequence; });
  *out = std::move(area);
  return true;
}

bool incompleteStores(board::File& file, const RedoArea& area, std::vector<uint32_t>* out) {
  out->clear();
  for (size_t i = 0; i < area.counted.size(); ++i) {
    const RedoRecord& redo = area.counted[i];
    bool whole = true;
    for (const RedoRecord::AfterImage& image : redo.images) {
      Bytes expected = image.bytes;
      Bytes held;
      if (!readWhole(file, image.offset, image.bytes.size(), &held)) return false;
      // Only where no later store writes: there the later one decides.
      for (size_t later = i + 1; later < area.counted.size(); ++later) {
        area.counted[later].overlay(image.offset, &expected);
        area.counted[later].overlay(image.offset, &held);
      }
      if (held != expected) {
        whole = false;
        break;
      }
    }
    if (!whole) out->push_back(redo.sequence);
  }
  return true;
}
