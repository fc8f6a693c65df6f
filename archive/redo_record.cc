#include "archive/redo_record.h"

#include <algorithm>

#include "archive/archive_format.h"
#include "encoding/coding.h"
#include "encoding/crc.h"

namespace af = archive_format;

namespace {

constexpr uint32_t kRedoMagic = 0x4F444552;  // "REDO"
// Magic, sequence and length take 4 bytes each, image count 2, record offset 8, record length and
// CRC 4 each: 30.
constexpr size_t kHeaderSize = 30;
constexpr size_t kImageHeaderSize = 10;
constexpr size_t kCheckSize = 4;

// The places a store rewrites: the descriptor table and the control area.
bool isRewritable(uint64_t offset, size_t n) {
  // The offset is bounded first, so the subtraction can't wrap, as adding n to a huge offset
  // could.
  return n > 0 && offset >= af::kDescriptorTableOffset && offset <= af::kUnusedOffset &&
         n <= af::kUnusedOffset - offset;
}

}  // namespace

Bytes RedoRecord::encode() const {
  if (recordLength > af::kMaxReceiptRecord) return {};
  size_t length = kHeaderSize + kCheckSize;
  for (const AfterImage& image : images) {
    if (!isRewritable(image.offset, image.bytes.size())) return {};
    length += kImageHeaderSize + image.bytes.size();
  }
  if (length > af::kRedoSlotSize || images.size() > UINT16_MAX) return {};
  // Measured first and written in place: every store encodes one, and a
  // body grown byte by byte and then copied cost it several allocations.
  Bytes out(length);
  uint8_t* p = out.data();
  encodeFixed32(p, kRedoMagic);
  encodeFixed32(p + 4, sequence);
  encodeFixed32(p + 8, static_cast<uint32_t>(length));
  encodeFixed16(p + 12, static_cast<uint16_t>(images.size()));
  encodeFixed64(p + 14, recordOffset);
  encodeFixed32(p + 22, recordLength);
  encodeFixed32(p + 26, recordCrc);
  p += kHeaderSize;
  for (const AfterImage& image : images) {
    encodeFixed64(p, image.offset);
    encodeFixed16(p + 8, static_cast<uint16_t>(image.bytes.size()));
    p = std::copy(image.bytes.begin(), image.bytes.end(), p + kImageHeaderSize);
  }
  const size_t end = length - kCheckSize;
  encodeFixed32(p, crc32(out.data(), end));
  return out;
}

bool RedoRecord::decode(const Bytes& area, RedoRecord* out) {
  if (area.size() < kHeaderSize + kCheckSize || decodeFixed32(&area[0]) != kRedoMagic) return false;
  const size_t length = decodeFixed32(&area[8]);
  // The lower bound keeps the subtraction below from wrapping; the upper ones keep the CRC inside
  // the area, which may be longer than the record.
  if (length < kHeaderSize + kCheckSize || length > area.size() || length > af::kRedoAreaSize) return false;
  const size_t end = length - kCheckSize;
  if (crc32(area.data(), end) != decodeFixed32(&area[end])) return false;

  RedoRecord record;
  record.sequence = decodeFixed32(&area[4]);
  const size_t count = decodeFixed16(&area[12]);
  record.recordOffset = decodeFixed64(&area[14]);
  record.recordLength = decodeFixed32(&area[22]);
  record.recordCrc = decodeFixed32(&area[26]);
  // A record is never larger than a receipt's; a length beyond it would have
  // the start-up read (and allocate) up to 4 GiB for a record no store
  // wrote.
  if (record.recordOffset < af::kDataOffset || record.recordLength > af::kMaxReceiptRecord) return false;
  size_t p = kHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    // p never passes end, so end - p is the exact number of bytes left before the CRC.
    if (end - p < kImageHeaderSize) return false;
    const uint64_t offset = decodeFixed64(&area[p]);
    const size_t n = decodeFixed16(&area[p + 8]);
    p += kImageHeaderSize;
    if (end - p < n || !isRewritable(offset, n)) return false;
    const auto from = area.begin() + static_cast<long>(p);
    record.images.push_back({offset, Bytes(from, from + static_cast<long>(n))});
    p += n;
  }
  // The images must fill the body exactly: with two of 100 and 48 bytes, p ends at 30 + 110 + 58 =
  // 198, and length must be 202.
  if (p != end) return false;
  *out = std::move(record);
  return true;
}

void RedoRecord::overlay(uint64_t offset, Bytes* bytes) const {
  const uint64_t end = offset + bytes->size();
  for (const AfterImage& image : images) {
    const uint64_t imageEnd = image.offset + image.bytes.size();
    const uint64_t from = std::max(offset, image.offset);
    const uint64_t to = std::min(end, imageEnd);
    // Skips images that don't touch the buffer. For 100 bytes read at 1000 and a 50-byte image at
    // 1080, the overlap is 1080 to 1100: the image's first 20 bytes go to position 80. Where
    // images overlap, the later one wins.
    if (from >= to) continue;
    std::copy(image.bytes.begin() + static_cast<long>(from - image.offset),
              image.bytes.begin() + static_cast<long>(to - image.offset),
              bytes->begin() + static_cast<long>(from - offset));
  }
}
