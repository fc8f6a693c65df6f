// The redo record of a store: its encoding, what decodes as whole, and its
// after-images laid over what the file holds.
#include "archive/redo_record.h"

#include <gtest/gtest.h>

#include "archive/archive_format.h"
#include "encoding/coding.h"
#include "encoding/crc.h"

namespace {

namespace af = archive_format;

// The three images have different fill bytes and one is longer than 255 bytes, so swapped images
// or a length cut to its low byte would show. The tests below spoil one part of it at a time.
RedoRecord sample() {
  RedoRecord redo;
  redo.sequence = 7;
  redo.recordOffset = af::kDataOffset + 100;
  redo.recordLength = 55;
  redo.recordCrc = 0xA1B2C3D4;
  redo.images = {{af::documentSlot(7), Bytes(64, 0x11)}, {af::kShiftCountersOffset, Bytes(406, 0x22)},
                 {af::kLastDocumentSlot, Bytes(64, 0x33)}};
  return redo;
}

TEST(RedoRecord, EncodesItsHeaderImagesAndCheckWordAndDecodesBack) {
  const Bytes encoded = sample().encode();
  // 30 + 30 + 534 + 4 makes 598, which is 0x0256, so the length field checked next begins with
  // 0x56, 0x02.
  ASSERT_EQ(encoded.size(), 30u + 3 * 10 + 64 + 406 + 64 + 4);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 14),
            (Bytes{'R', 'E', 'D', 'O', 7, 0, 0, 0, static_cast<uint8_t>(encoded.size()),
                   static_cast<uint8_t>(encoded.size() >> 8), 0, 0, 3, 0}));
  // Each image behind its file offset and length, the check word last over
  // everything before it.
  EXPECT_EQ(decodeFixed64(&encoded[30]), af::documentSlot(7));
  EXPECT_EQ(decodeFixed16(&encoded[38]), 64u);
  EXPECT_EQ(Bytes(encoded.begin() + 40, encoded.begin() + 104), Bytes(64, 0x11));
  EXPECT_EQ(decodeFixed64(&encoded[104]), af::kShiftCountersOffset);
  const size_t end = encoded.size() - 4;
  EXPECT_EQ(decodeFixed32(&encoded[end]), crc32(encoded.data(), end));
  Bytes area = encoded;
  // With zeros behind it, the record's end can be found only from its length field, not from the
  // size of the buffer.
  area.resize(af::kRedoAreaSize, 0);
  RedoRecord back;
  ASSERT_TRUE(RedoRecord::decode(area, &back));
  EXPECT_EQ(back.sequence, 7u);
  EXPECT_EQ(back.recordOffset, af::kDataOffset + 100);
  EXPECT_EQ(back.recordLength, 55u);
  EXPECT_EQ(back.recordCrc, 0xA1B2C3D4u);
  ASSERT_EQ(back.images.size(), 3u);
  EXPECT_EQ(back.images[1].offset, af::kShiftCountersOffset);
  EXPECT_EQ(back.images[1].bytes, Bytes(406, 0x22));
  EXPECT_EQ(back.encode(), encoded);
}

TEST(RedoRecord, OnlyAWholeRecordDecodes) {
  const Bytes encoded = sample().encode();
  RedoRecord out;
  EXPECT_FALSE(RedoRecord::decode(Bytes(af::kRedoAreaSize, 0), &out));
  // The buffer is exactly the record's 598 bytes. The flip in byte 9 turns the length 0x0256 into
  // 0x4256, or 16982, so decode must hold the length against the buffer before it sums that many
  // bytes.
  for (size_t i = 0; i < encoded.size(); ++i) {
    Bytes flipped = encoded;
    flipped[i] ^= 0x40;
    EXPECT_FALSE(RedoRecord::decode(flipped, &out)) << "byte " << i;
  }
  // Of 598 bytes the cuts keep none, the header alone, 299, and all but the check word's last
  // byte. Each is tried filled up with zeros and then as a shorter buffer.
  for (size_t cut : {size_t{0}, size_t{30}, encoded.size() / 2, encoded.size() - 1}) {
    Bytes torn = encoded;
    std::fill(torn.begin() + static_cast<long>(cut), torn.end(), 0);
    EXPECT_FALSE(RedoRecord::decode(torn, &out)) << "zeros from " << cut;
    EXPECT_FALSE(RedoRecord::decode(Bytes(encoded.begin(), encoded.begin() + static_cast<long>(cut)), &out));
  }
}

// A stored record is at most 32768 bytes: a record naming more is none a
// store wrote, and the start-up must not read (and allocate) that much.
TEST(RedoRecord, AStoredRecordLargerThanARecordMayBeIsNotDecoded) {
  for (uint32_t length : {static_cast<uint32_t>(af::kMaxReceiptRecord + 1), 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    RedoRecord redo = sample();
    redo.recordLength = length;
    EXPECT_TRUE(redo.encode().empty());
    // The same record as a writer without the limit would have made it,
    // with its check word right.
    Bytes area = sample().encode();
    // Offset 22 is the stored record's length. Since the check word is computed again, the limit
    // is the one thing left to refuse the record.
    encodeFixed32(&area[22], length);
    encodeFixed32(&area[area.size() - 4], crc32(area.data(), area.size() - 4));
    RedoRecord out;
    EXPECT_FALSE(RedoRecord::decode(area, &out));
  }
  RedoRecord largest = sample();
  largest.recordLength = af::kMaxReceiptRecord;
  RedoRecord out;
  EXPECT_TRUE(RedoRecord::decode(largest.encode(), &out));
}

TEST(RedoRecord, ImagesGoOnlyWhereAStoreWrites) {
  struct Case {
    const char* what;
    uint64_t offset;
    size_t size;
  };
  // The second case starts two bytes before the boundary and ends two bytes after it, so checking
  // an image's start alone would let it through.
  for (const Case& c : {Case{"the magic", 0, 4}, Case{"past the control area", af::kUnusedOffset - 2, 4},
                        Case{"the redo area", af::kRedoAreaOffset, 8}, Case{"the data region", af::kDataOffset, 8},
                        Case{"nothing", af::kLastDocumentSlot, 0}}) {
    SCOPED_TRACE(c.what);
    RedoRecord redo = sample();
    redo.images.push_back({c.offset, Bytes(c.size, 1)});
    EXPECT_TRUE(redo.encode().empty());
  }
  RedoRecord tooLarge = sample();
  // The place is allowed here and the size is not: the area holds two slots, and a record must fit
  // one.
  tooLarge.images.push_back({af::kDescriptorTableOffset, Bytes(af::kRedoAreaSize, 1)});
  EXPECT_TRUE(tooLarge.encode().empty());
}

TEST(RedoRecord, LaterImagesLieOverEarlierOnesAndOnlyWhereTheyOverlap) {
  // The bytes read begin one before the first image. Index 0 keeps its 9, 1 and 2 come from the
  // first image, 3 to 6 from the second, which also covers the two bytes they share, and 7 lies
  // past both.
  RedoRecord redo;
  redo.images = {{af::kGrossTotalsOffset, Bytes(4, 1)}, {af::kGrossTotalsOffset + 2, Bytes(4, 2)}};
  Bytes read(8, 9);
  redo.overlay(af::kGrossTotalsOffset - 1, &read);
  EXPECT_EQ(read, (Bytes{9, 1, 1, 2, 2, 2, 2, 9}));
}

}  // namespace
