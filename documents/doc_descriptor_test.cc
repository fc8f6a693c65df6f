/*
 * Checks the record's byte layout against plain offsets instead of the class's own constants, so a
 * constant moved by mistake fails here. filled() sets the fields through the setters, and the
 * tests read them back as raw bytes, through the getters after a copy, or through the check word.
 * The last test fixes which fields decide that a slot is unused.
 */
#include "documents/doc_descriptor.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"
#include "encoding/crc.h"

namespace {

// Within each multi-byte value the non-zero bytes differ, so a reversed byte order shows. The file
// offset needs more than 32 bits, so losing its high half shows too. The header check word is left
// at zero.
DocDescriptor filled() {
  DocDescriptor d;
  d.setDocKind(3);
  d.setDocNumber(0x01020304);
  d.setDateTime(0x11121314);
  d.setShiftNumber(0x2122);
  d.setFiscalSign(0x31323334);
  d.setCashierNumber(0x41);
  d.setLength(0x5152);
  d.setFileOffset(0x0000000761626364ull);
  d.setDataCrc(0x7172);
  d.setRegDocNumber(0x81828384);
  return d;
}

TEST(DocDescriptor, EveryFieldAtItsOffsetLittleEndian) {
  const Bytes image = filled().image();
  ASSERT_EQ(image.size(), 64u);
  EXPECT_EQ(image[0], 3);
  EXPECT_EQ(decodeFixed32(&image[1]), 0x01020304u);
  EXPECT_EQ(decodeFixed32(&image[5]), 0x11121314u);
  EXPECT_EQ(decodeFixed16(&image[9]), 0x2122);
  EXPECT_EQ(decodeFixed32(&image[11]), 0x31323334u);
  EXPECT_EQ(image[15], 0x41);
  EXPECT_EQ(decodeFixed16(&image[16]), 0x5152);
  EXPECT_EQ(decodeFixed32(&image[18]), 0x61626364u);
  EXPECT_EQ(decodeFixed32(&image[22]), 0x07u);
  EXPECT_EQ(decodeFixed16(&image[26]), 0x7172);
  EXPECT_EQ(decodeFixed32(&image[28]), 0x81828384u);
  // The range includes the check word at 38 and 39, still zero because no setter updates it.
  for (size_t i = 32; i < 64; ++i) EXPECT_EQ(image[i], 0) << "byte " << i;
}

TEST(DocDescriptor, ReadsBackWhatItHolds) {
  const DocDescriptor d = filled();
  DocDescriptor read;
  ASSERT_TRUE(DocDescriptor::fromBytes(d.image(), &read));
  EXPECT_EQ(read, d);
  EXPECT_EQ(read.docKind(), 3);
  EXPECT_EQ(read.docNumber(), 0x01020304u);
  EXPECT_EQ(read.fileOffset(), 0x0000000761626364ull);
  EXPECT_EQ(read.regDocNumber(), 0x81828384u);
  // One byte short of the record size.
  EXPECT_FALSE(DocDescriptor::fromBytes(Bytes(63, 0), &read));
}

TEST(DocDescriptor, HeaderCheckWordCoversBytesZeroTo37LowByteFirst) {
  DocDescriptor d = filled();
  d.updateHeaderCrc();
  const Bytes image = d.image();
  const uint16_t expected = crc16(image.data(), 38);
  EXPECT_EQ(image[38], expected & 0xFF);
  EXPECT_EQ(image[39], expected >> 8);
  EXPECT_EQ(d.headerCrc(), expected);

  // A changed length changes the check word once it is recomputed.
  d.setLength(0x1000);
  // setLength leaves the stored word as it was, so it is stale until updateHeaderCrc runs.
  EXPECT_NE(d.computeHeaderCrc(), d.headerCrc());
  d.updateHeaderCrc();
  EXPECT_EQ(d.headerCrc(), crc16(d.image().data(), 38));
}

TEST(DocDescriptor, UnusedMeansNumberLengthShiftAndOffsetZero) {
  EXPECT_TRUE(DocDescriptor().isUnused());
  DocDescriptor withKindOnly;
  withKindOnly.setDocKind(7);
  withKindOnly.setFiscalSign(5);
  // Kind and fiscal sign do not count: a slot holding just these still reads as unused.
  EXPECT_TRUE(withKindOnly.isUnused());
  for (int field = 0; field < 4; ++field) {
    DocDescriptor d;
    if (field == 0) d.setDocNumber(1);
    if (field == 1) d.setLength(1);
    if (field == 2) d.setShiftNumber(1);
    // Sets byte 22 alone, so a test of the low 32 bits would miss it.
    if (field == 3) d.setFileOffset(1ull << 32);
    EXPECT_FALSE(d.isUnused()) << field;
  }
}

}  // namespace
