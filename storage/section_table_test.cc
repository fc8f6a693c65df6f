/*
 * Checks sections in three forms: the 128-byte record image, the TLV item, and the table of 20
 * that is loaded from a file. The fixture stacks a fault-injecting board on an in-memory one: the
 * table works through `board`, while tests plant and inspect file bytes through `memory`. SetUp
 * loads once, which also makes the file on the empty board. A test that replaces the file contents
 * has to call loadSections again before the table shows them.
 */
#include "storage/section_table.h"

#include <gtest/gtest.h>

#include "board/faulty_board.h"
#include "board/memory_board.h"

namespace {

const char kSectionsPath[] = "/nv/SECTIONS";

// Fills the name field directly instead of through setName, so a test can build a section whose
// name is longer than 126 bytes.
Section makeSection(int number, const std::string& name) {
  Section section;
  section.number = static_cast<uint8_t>(number);
  section.name = name;
  return section;
}

class SectionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table.loadSections()); }

  // Record n starts at 128 * (n - 1), so record 7 covers bytes 768 to 895. The file must hold that
  // record whole, since the range is taken without a check.
  Bytes fileRecord(int number) {
    const Bytes whole = memory.contents(kSectionsPath);
    auto begin = whole.begin() + kSectionRecordSize * (number - 1);
    return Bytes(begin, begin + kSectionRecordSize);
  }

  // ASSERT needs a function returning void, so a failed lookup is recorded with EXPECT and the
  // caller goes on to compare whatever `out` holds.
  Section section(int number) {
    Section out;
    EXPECT_TRUE(table.getSection(number, &out));
    return out;
  }

  // The order of these members matters: board is built on memory and table on board, and
  // destruction runs the other way round.
  board::MemoryBoard memory;
  board::FaultyBoard board{memory};
  SectionTable table{board};
};

TEST_F(SectionTableTest, FreshTableHoldsTwentyUnnamedSections) {
  // A new file holds zero records that carry their numbers.
  Bytes expected(2560, 0);
  // The number is the first byte of each record: 1 lands at offset 0 and 20 at offset 2432.
  for (int number = 1; number <= 20; ++number) expected[128 * (number - 1)] = static_cast<uint8_t>(number);
  EXPECT_EQ(expected, memory.contents(kSectionsPath));
  for (int number = 1; number <= 20; ++number) {
    EXPECT_EQ(makeSection(number, ""), section(number));
  }
}

TEST(SectionTableBeforeLoad, HasNoSections) {
  board::MemoryBoard memory;
  SectionTable table(memory);
  Section out;
  // Number 1 is in range, so the missing load is the one reason for this to fail.
  EXPECT_FALSE(table.getSection(1, &out));
}

TEST_F(SectionTableTest, NumbersOutsideTheTableAreNotFound) {
  Section out;
  for (int number : {0, 21, -3}) EXPECT_FALSE(table.getSection(number, &out)) << number;
}

TEST_F(SectionTableTest, LoadNumbersRecordsByPlaceAndCutsTheName) {
  Bytes whole(2560, 0);
  whole[128 * 2] = 17;  // record 3 claims number 17
  whole[128 * 2 + 1] = 'M';
  // Bytes 1 to 127 are all filled, so the name has to end by its size limit of 126 and not at a
  // zero byte.
  for (size_t i = 1; i < 128; ++i) whole[128 * 5 + i] = 'F';  // record 6: no terminator
  memory.setContents(kSectionsPath, whole);
  ASSERT_TRUE(table.loadSections());
  EXPECT_EQ(makeSection(3, "M"), section(3));
  // The 17 stored in record 3 must not reach section 17, whose own record is all zeros.
  EXPECT_EQ(makeSection(17, ""), section(17));
  EXPECT_EQ(makeSection(6, std::string(126, 'F')), section(6));
}

TEST_F(SectionTableTest, ReloadForgetsNamesTheFileDoesNotHold) {
  ASSERT_TRUE(table.writeSection(makeSection(2, "Milk")));
  // The file changes behind the table's back. The load has to replace "Milk" with the empty name
  // and not merge the two.
  memory.setContents(kSectionsPath, Bytes(2560, 0));
  ASSERT_TRUE(table.loadSections());
  EXPECT_EQ(makeSection(2, ""), section(2));
}

TEST_F(SectionTableTest, ShortFileKeepsTheWholeRecordsAndFails) {
  // 434 bytes are three whole records and 50 bytes of the fourth. The 'D' at offset 385 is in the
  // file, yet it must not show up as a name.
  Bytes whole(128 * 3 + 50, 0);
  whole[128 * 1 + 1] = 'B';
  whole[128 * 3 + 1] = 'D';  // record 4 is cut off
  memory.setContents(kSectionsPath, whole);
  EXPECT_FALSE(table.loadSections());
  EXPECT_EQ(makeSection(2, "B"), section(2));
  EXPECT_EQ(makeSection(4, ""), section(4));
}

TEST(SectionRecord, RoundTripsThroughItsImage) {
  // The cases are a one-byte name, a name that fills the field, and bytes above 0x7F that must
  // pass through unchanged.
  const Section cases[] = {
      makeSection(1, "A"),
      makeSection(20, std::string(126, 'w')),
      makeSection(9, "\x8C\xEF\xE1\xAE"),
  };
  for (const Section& s : cases) {
    const Bytes image = sectionToBytes(s);
    ASSERT_EQ(kSectionRecordSize, image.size());
    EXPECT_EQ(s.number, image[0]);
    // Byte 127 stays zero even when a 126-byte name fills bytes 1 to 126.
    EXPECT_EQ(0, image[127]);
    Section back;
    EXPECT_TRUE(sectionFromBytes(image, &back));
    EXPECT_EQ(s, back);
  }
}

// Without a name the number is dropped too, and an image with number 0 does not parse by itself. A
// table load still accepts such a record because it numbers records by place.
TEST(SectionRecord, UnnamedSectionIsWrittenWithNumberZero) {
  const Bytes image = sectionToBytes(makeSection(5, ""));
  EXPECT_EQ(Bytes(128, 0), image);
  Section back;
  EXPECT_FALSE(sectionFromBytes(image, &back));
}

TEST(SectionRecord, ParsingNeedsExactSizeAndANumberInRange) {
  Section untouched = makeSection(4, "keep");
  EXPECT_FALSE(sectionFromBytes(Bytes(127, 0), &untouched));
  EXPECT_FALSE(sectionFromBytes(Bytes(129, 0), &untouched));
  // A refusal for the wrong size must leave the caller's section as it was.
  EXPECT_EQ(makeSection(4, "keep"), untouched);
  Bytes image = sectionToBytes(makeSection(1, "A"));
  // The rest of the image is a good record, so the number just past the table is what gets it
  // refused.
  image[0] = 21;
  Section out;
  EXPECT_FALSE(sectionFromBytes(image, &out));
}

TEST(SectionRecord, NameIsBytesOneTo126) {
  // Byte 127 is a 'Q' as well, so a parser that read to the end of the record would return 127
  // characters.
  Bytes image(128, 'Q');
  image[0] = 3;
  Section out;
  ASSERT_TRUE(sectionFromBytes(image, &out));
  EXPECT_EQ(std::string(126, 'Q'), out.name);
}

TEST(SectionRecord, SetNameKeepsTheFirst126Bytes) {
  Section s;
  s.setName(std::string(130, 'n'));
  EXPECT_EQ(std::string(126, 'n'), s.name);
  // The shorter name has to replace the old one whole, with none of the 126 earlier bytes left
  // behind.
  s.setName("short");
  EXPECT_EQ("short", s.name);
}

TEST_F(SectionTableTest, LongNameIsStoredAsItsFirst126Bytes) {
  // writeSection receives all 130 bytes here. The cut has to agree in three places: the loaded
  // table, the record in the file and the table after a reload.
  ASSERT_TRUE(table.writeSection(makeSection(7, std::string(130, 'L'))));
  EXPECT_EQ(makeSection(7, std::string(126, 'L')), section(7));
  Section fromFile;
  ASSERT_TRUE(sectionFromBytes(fileRecord(7), &fromFile));
  EXPECT_EQ(makeSection(7, std::string(126, 'L')), fromFile);
  ASSERT_TRUE(table.loadSections());
  EXPECT_EQ(makeSection(7, std::string(126, 'L')), section(7));
}

TEST_F(SectionTableTest, WriteOutsideTheTableFails) {
  const Bytes before = memory.contents(kSectionsPath);
  EXPECT_FALSE(table.writeSection(makeSection(0, "A")));
  EXPECT_FALSE(table.writeSection(makeSection(21, "A")));
  // The whole file is compared, so a stray write before, inside or past the 20 records would be
  // noticed.
  EXPECT_EQ(before, memory.contents(kSectionsPath));
}

TEST_F(SectionTableTest, FailedWriteKeepsTheSection) {
  ASSERT_TRUE(table.writeSection(makeSection(2, "Old")));
  // The limit is half a 128-byte record, so the write cannot complete. The table may take over the
  // new name only once the file write has succeeded.
  board.limitWrites(kSectionsPath, 64);
  EXPECT_FALSE(table.writeSection(makeSection(2, "New")));
  EXPECT_EQ(makeSection(2, "Old"), section(2));
}

TEST_F(SectionTableTest, MissingFileIsNotRecreatedByAWrite) {
  // The file is made by loading. A write that made it anew would leave a table without its other
  // 19 records.
  memory.removeFile(kSectionsPath);
  EXPECT_FALSE(table.writeSection(makeSection(2, "New")));
  EXPECT_FALSE(memory.fileExists(kSectionsPath));
}


TEST(SectionTlv, NamedSectionHoldsNumberThenName) {
  const Tlv item = sectionToTlv(makeSection(3, "Milk"));
  // Tags and lengths are two bytes each, low byte first: 0x24 0x2C is 0x2C24, or 11300. The outer
  // length 13 counts the inner items with their headers, 4 + 1 for the number and 4 + 4 for the
  // name.
  EXPECT_EQ((Bytes{0x24, 0x2C, 13, 0,                       // 11300, 13 bytes
                   0x25, 0x2C, 1, 0, 3,                     // 11301: 3
                   0x26, 0x2C, 4, 0, 'M', 'i', 'l', 'k'}),  // 11302: "Milk"
            item.encode());
}

TEST(SectionTlv, UnnamedSectionHoldsOnlyItsNumber) {
  // The name item is left out altogether instead of being written with length 0, so the outer
  // length is 5.
  EXPECT_EQ((Bytes{0x24, 0x2C, 5, 0, 0x25, 0x2C, 1, 0, 20}),
            sectionToTlv(makeSection(20, "")).encode());
}

TEST(SectionTlv, NumberOutsideTheTableGivesAnEmptyItem) {
  for (int number : {0, 21}) {
    const Tlv item = sectionToTlv(makeSection(number, "X"));
    // Tag 0 is how a refusal shows, and such an item encodes to no bytes.
    EXPECT_EQ(0, item.tag());
    EXPECT_TRUE(item.encode().empty());
  }
}

TEST(SectionTlv, RoundTrips) {
  for (const Section& s : {makeSection(1, ""), makeSection(7, "\x8C\xEF\xE1\xAE"),
                           makeSection(20, std::string(126, 'n'))}) {
    // Starting from an old name shows that an item without a name clears it, as the first case
    // needs.
    Section back = makeSection(9, "old");
    EXPECT_TRUE(sectionFromTlv(sectionToTlv(s), &back));
    EXPECT_EQ(s, back);
  }
}

TEST(SectionTlv, OtherTagIsRefused) {
  Section out = makeSection(9, "old");
  // The inner number item is good, so the outer tag alone causes the refusal.
  EXPECT_FALSE(sectionFromTlv(Tlv::stlv(11301, {Tlv::byte(kSectionNumberTag, 3)}), &out));
  EXPECT_EQ(makeSection(9, "old"), out);
}

TEST(SectionTlv, ReadingNeedsItemsAndANumberInRange) {
  // The name is optional and unknown items are skipped, but the number must be exactly one byte: 4
  // sent as two bytes is refused although its value is in range.
  struct Case {
    const char* what;
    TlvList items;
    bool ok;
  } cases[] = {
      {"number only", {Tlv::byte(kSectionNumberTag, 4)}, true},
      {"other items ignored", {Tlv::uint32(11000, 1), Tlv::byte(kSectionNumberTag, 4)}, true},
      {"no number", {Tlv::text(kSectionNameTag, "Name")}, false},
      {"number 21", {Tlv::byte(kSectionNumberTag, 21)}, false},
      {"number of two bytes", {Tlv::uint16(kSectionNumberTag, 4)}, false},
      {"no items", {}, false},
  };
  for (const Case& c : cases) {
    Section out;
    EXPECT_EQ(c.ok, sectionFromTlv(Tlv::stlv(kSectionTag, c.items), &out)) << c.what;
  }
}

TEST(SectionTlv, LongNameKeepsItsFirst126Bytes) {
  // A name that is too long is cut here and does not make the item fail.
  const Tlv item = Tlv::stlv(kSectionTag, {Tlv::byte(kSectionNumberTag, 2),
                                           Tlv::text(kSectionNameTag, std::string(200, 'k'))});
  Section out;
  ASSERT_TRUE(sectionFromTlv(item, &out));
  EXPECT_EQ(std::string(126, 'k'), out.name);
}

}  // namespace
