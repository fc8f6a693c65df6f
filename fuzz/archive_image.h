// The input of the archive fuzz target: an archive file in the few places a
// small archive uses, every other byte of the 16 MiB header zero.
//
//   1 byte       flags: bit 0 make the check words right (below); bit 1 run
//                the offline check too; bit 2 hand it the identity memory;
//                bits 3 to 5 the kind of document stored into the archive
//                at the end (0: none); bit 6 print the reports, the
//                control tape and a copy from it
//   1 byte       W: documents 1 + W modulo 64 and the seven after it are
//                read back and used (with the last one and the numbers
//                just outside the archive)
//   8 bytes      the file's first 8 bytes: the magic and the archive number
//   1 byte       D, the number of table descriptors given (modulo 65)
//   64 x D       the descriptors of documents 1 to D (the table's slots)
//   256 bytes    the four control slots (16000008)
//   2907 bytes   the identity copies, counters, registration history and
//                section sums (16000264 to 16003170)
//   2 + n bytes  a 16-bit length n (at most 4096) and the redo area's first
//                n bytes (16007168)
//   4 bytes      the second magic (16777216)
//   the rest     the data region (16777220), at most 65536 bytes; the file
//                ends with it
// A field cut short by the end of the input is zero where it is missing.
//
// Making the check words right: the data check word of every descriptor
// whose record lies in the data region is computed over what the archive
// checks of it, then each descriptor's own check word; a redo record whose
// length fits the area gets the check word of the record it names (when that
// lies in the data region) and its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "base/bytes.h"
#include "documents/doc_descriptor.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "fuzz/fuzz_input.h"

namespace fuzzing {

struct ArchiveImage {
  static constexpr size_t kMaxDescriptors = 64;
  static constexpr size_t kControlSlotsSize = 4 * DocDescriptor::kSize;
  static constexpr size_t kControlAreaSize = archive_format::kUnusedOffset - archive_format::kModelDataOffset;
  static constexpr size_t kMaxData = 65536;
  static constexpr uint8_t kCheckWordsRight = 1;
  static constexpr uint8_t kOfflineCheck = 2;
  static constexpr uint8_t kIdentityMemory = 4;
  static constexpr uint8_t kReports = 64;

  static constexpr uint32_t kReadBack = 8;

  uint8_t flags = 0;
  uint8_t window = 0;
  Bytes head = Bytes(8, 0);
  std::vector<Bytes> descriptors;
  Bytes controlSlots = Bytes(kControlSlotsSize, 0);
  Bytes controlArea = Bytes(kControlAreaSize, 0);
  Bytes redoArea;
  Bytes secondMagic = Bytes(4, 0);
  Bytes data;

  // The kind of document the target stores at the end; 0 for none.
  uint8_t storedKind() const { return static_cast<uint8_t>((flags >> 3) & 7); }
  // The first of the documents read back.
  uint32_t firstReadBack() const { return 1 + window % kMaxDescriptors; }

  static ArchiveImage read(const uint8_t* bytes, size_t size) {
    FuzzInput input(bytes, size);
    ArchiveImage image;
    image.flags = input.byte();
    image.window = input.byte();
    image.head = padded(input.take(8), 8);
    const size_t count = input.byte() % (kMaxDescriptors + 1);
    for (size_t i = 0; i < count; ++i) image.descriptors.push_back(padded(input.take(DocDescriptor::kSize), 64));
    image.controlSlots = padded(input.take(kControlSlotsSize), kControlSlotsSize);
    image.controlArea = padded(input.take(kControlAreaSize), kControlAreaSize);
    const size_t redoLength = input.u16();
    image.redoArea =
        input.take(redoLength < archive_format::kRedoAreaSize ? redoLength : archive_format::kRedoAreaSize);
    image.secondMagic = padded(input.take(4), 4);
    image.data = input.take(kMaxData);
    return image;
  }

  // The image of a whole archive file (a small one: its documents beyond
  // the first 64 and its data beyond 64 KiB are left out).
  static ArchiveImage ofFile(const Bytes& file, uint8_t flags, uint8_t window = 0) {
    namespace af = archive_format;
    ArchiveImage image;
    image.flags = flags;
    image.window = window;
    auto part = [&file](uint64_t offset, size_t n) {
      if (offset >= file.size()) return Bytes(n, 0);
      const size_t count = n < file.size() - offset ? n : file.size() - offset;
      return padded(Bytes(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset + count)),
                    n);
    };
    image.head = part(0, 8);
    DocDescriptor last = DocDescriptor::fromImage(part(af::kLastDocumentSlot, DocDescriptor::kSize).data());
    const uint32_t documents = last.docNumber() < kMaxDescriptors ? last.docNumber() : kMaxDescriptors;
    for (uint32_t n = 1; n <= documents; ++n) image.descriptors.push_back(part(af::documentSlot(n), 64));
    image.controlSlots = part(af::kLastShiftOpenSlot, kControlSlotsSize);
    image.controlArea = part(af::kModelDataOffset, kControlAreaSize);
    Bytes redo = part(af::kRedoAreaOffset, af::kRedoAreaSize);
    while (!redo.empty() && redo.back() == 0) redo.pop_back();
    image.redoArea = redo;
    image.secondMagic = part(af::kSecondMagicOffset, 4);
    if (file.size() > af::kDataOffset) {
      image.data = Bytes(file.begin() + static_cast<long>(af::kDataOffset),
                         file.begin() + static_cast<long>(std::min<uint64_t>(file.size(), af::kDataOffset + kMaxData)));
    }
    return image;
  }

  Bytes write() const {
    Bytes out{flags, window};
    appendBytes(&out, head);
    out.push_back(static_cast<uint8_t>(descriptors.size()));
    for (const Bytes& descriptor : descriptors) appendBytes(&out, descriptor);
    appendBytes(&out, controlSlots);
    appendBytes(&out, controlArea);
    putCounted(&out, redoArea);
    appendBytes(&out, secondMagic);
    appendBytes(&out, data);
    return out;
  }

  void makeCheckWordsRight() {
    for (Bytes& descriptor : descriptors) fixDescriptor(descriptor.data());
    for (size_t slot = 0; slot < 4; ++slot) fixDescriptor(controlSlots.data() + slot * DocDescriptor::kSize);
    fixRedoRecord();
  }

 private:
  static Bytes padded(Bytes bytes, size_t n) {
    bytes.resize(n, 0);
    return bytes;
  }

  // The data region's bytes of a record at a file offset; false when they
  // are not all there.
  bool recordAt(uint64_t offset, uint64_t length, Bytes* out) const {
    if (offset < archive_format::kDataOffset || length > data.size() ||
        offset - archive_format::kDataOffset > data.size() - length) {
      return false;
    }
    const auto from = data.begin() + static_cast<long>(offset - archive_format::kDataOffset);
    out->assign(from, from + static_cast<long>(length));
    return true;
  }

  void fixDescriptor(uint8_t* image) {
    DocDescriptor descriptor = DocDescriptor::fromImage(image);
    Bytes record;
    if (recordAt(descriptor.fileOffset(), descriptor.length(), &record)) {
      const size_t covered = checkedRecordLength(record, descriptor.docKind());
      if (covered != 0) descriptor.setDataCrc(crc16(record.data(), covered));
    }
    descriptor.updateHeaderCrc();
    std::copy(descriptor.data(), descriptor.data() + DocDescriptor::kSize, image);
  }

  void fixRedoRecord() {
    constexpr size_t kHeader = 30, kCheck = 4;
    if (redoArea.size() < kHeader + kCheck) return;
    const size_t length = decodeFixed32(&redoArea[8]);
    if (length < kHeader + kCheck || length > redoArea.size()) return;
    Bytes record;
    if (recordAt(decodeFixed64(&redoArea[14]), decodeFixed32(&redoArea[22]), &record)) {
      encodeFixed32(&redoArea[26], crc32(record));
    }
    encodeFixed32(&redoArea[length - kCheck], crc32(redoArea.data(), length - kCheck));
  }
};

}  // namespace fuzzing
