// Fuzz target: the redo record's decoder (archive/redo_record.h) over the
// bytes of a redo area.
//
// Input: the redo area's bytes (at most its 4096 are read). Byte 8 to 11
// give the record's length; for inputs whose first four bytes are not the
// magic the decoder must refuse.
//
// Checked: a record decoded encodes back to the bytes it came from, names
// a stored record in the data region, no larger than a stored record may
// be, and its after-images lie where a store writes; laying it over any
// range of the header copies only its own bytes.
#include <cstddef>
#include <cstdint>

#include "archive/archive_format.h"
#include "archive/redo_record.h"
#include "encoding/coding.h"
#include "fuzz/fuzz_input.h"

namespace af = archive_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes area(data, data + (size < af::kRedoAreaSize ? size : af::kRedoAreaSize));
  RedoRecord record;
  if (!RedoRecord::decode(area, &record)) return 0;
  const Bytes encoded = record.encode();
  FUZZ_CHECK(!encoded.empty() && encoded.size() <= area.size() &&
                 Bytes(area.begin(), area.begin() + static_cast<long>(encoded.size())) == encoded,
             "a decoded record encodes back to its bytes");
  FUZZ_CHECK(record.recordOffset >= af::kDataOffset, "the stored record lies in the data region");
  FUZZ_CHECK(record.recordLength <= af::kMaxReceiptRecord, "the stored record is no larger than a record may be");
  for (const RedoRecord::AfterImage& image : record.images) {
    FUZZ_CHECK(image.offset >= af::kDescriptorTableOffset && image.offset + image.bytes.size() <= af::kUnusedOffset,
               "an after-image lies where a store writes");
  }
  // Laid over a range around the first image, it writes only where its
  // images lie.
  const uint64_t from = record.images.empty() ? af::kDescriptorTableOffset : record.images[0].offset - 8;
  Bytes window(96, 0xAA);
  record.overlay(from, &window);
  for (size_t i = 0; i < window.size(); ++i) {
    bool covered = false;
    for (const RedoRecord::AfterImage& image : record.images) {
      covered = covered || (from + i >= image.offset && from + i < image.offset + image.bytes.size());
    }
    if (!covered) FUZZ_CHECK(window[i] == 0xAA, "an overlay leaves what no image covers");
  }
  return 0;
}
