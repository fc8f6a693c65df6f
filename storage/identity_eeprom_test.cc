/*
 * Exercises IdentityEeprom against a memory file held by an in-memory board, and Identity by
 * itself. The fixture chains the memory board, a fault-injecting board around it and the EEPROM on
 * top: a test sets bytes directly in the memory, runs an operation through the chain and compares
 * the bytes or the holders afterwards. Offsets and sizes are written as plain numbers instead of
 * the layout constants, so a changed layout makes these tests fail rather than follow along.
 */
#include "storage/identity_eeprom.h"

#include <gtest/gtest.h>

#include <sstream>

#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "tests/support/identity_records.h"

namespace {

// Must equal the path the board gives as identityMemoryPath(), since the EEPROM opens that one
// while the tests fill and inspect this one.
const char kMemoryPath[] = "/eeprom";

Bytes slice(const Bytes& bytes, size_t offset, size_t n) {
  return Bytes(bytes.begin() + offset, bytes.begin() + offset + n);
}

class IdentityEepromTest : public ::testing::Test {
 protected:
  // Each fixture test starts from a fully erased memory, so a loadIdentity without further
  // preparation draws a device identifier.
  void SetUp() override { memory.setContents(kMemoryPath, Bytes(4096, 0xFF)); }

  ModelData validModel(const Bytes& deviceId) { return validModelData("0123456789", deviceId); }

  RegData someRegistration() {
    RegData reg = validRegistration("0123456789", Bytes(16, 1), "1234567890123456");
    reg.setEntry(1, RegEntry(0x4000 | 1000, "VAT 10%"));
    return reg;
  }

  // Splits the dump into lines without their line ends. Because getline also accepts a last line
  // that lacks its end, that character is checked separately.
  std::vector<std::string> dumpLines(bool* complete = nullptr) {
    std::ostringstream out;
    const bool ok = eeprom.dump(out);
    if (complete) *complete = ok;
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ('\n', out.str().back());
    return lines;
  }

  // The order of these members matters: board refers to memory and eeprom refers to board, so each
  // must be constructed after, and destroyed before, the one it uses.
  board::MemoryBoard memory;
  board::FaultyBoard board{memory};
  IdentityEeprom eeprom{board};
  Identity identity;
};

TEST_F(IdentityEepromTest, BlankMemoryGetsADeviceIdThatTheNextLoadKeeps) {
  EXPECT_TRUE(eeprom.loadIdentity(&identity));
  const Bytes first = identity.getDeviceId();
  ASSERT_EQ(16u, first.size());
  EXPECT_NE(Bytes(16, 0xFF), first);
  EXPECT_EQ(first, slice(memory.contents(kMemoryPath), 4080, 16));

  // A new holder and a new IdentityEeprom share nothing with the first load but the memory, so an
  // equal identifier must have come from there.
  Identity again;
  EXPECT_TRUE(IdentityEeprom(board).loadIdentity(&again));
  EXPECT_EQ(first, again.getDeviceId());
  EXPECT_EQ(4096u, memory.contents(kMemoryPath).size());
}

TEST_F(IdentityEepromTest, StoredDeviceIdIsKept) {
  Bytes contents = memory.contents(kMemoryPath);
  for (int i = 0; i < 16; ++i) contents[4080 + i] = static_cast<uint8_t>(i);
  contents[4080 + 15] = 0xFF;  // not all 0xFF: not erased
  memory.setContents(kMemoryPath, contents);
  Bytes id;
  ASSERT_TRUE(eeprom.loadDeviceId(&id));
  EXPECT_EQ(slice(contents, 4080, 16), id);
  EXPECT_EQ(contents, memory.contents(kMemoryPath));
}

TEST_F(IdentityEepromTest, AStartWithAKeyWritesNothingAndADrawnKeyIsSynced) {
  ASSERT_TRUE(eeprom.loadIdentity(&identity));
  // The identifier is the single write of a load from blank memory; the erased records are read
  // and left alone.
  EXPECT_EQ(1, board.writes());
  EXPECT_EQ(0, memory.unsyncedChanges(kMemoryPath));
  const Bytes before = memory.contents(kMemoryPath);

  // The key of every fiscal sign is never rewritten, so no start can tear it.
  Identity again;
  ASSERT_TRUE(IdentityEeprom(board).loadIdentity(&again));
  // The count is still the one from the first load, so the second load only read.
  EXPECT_EQ(1, board.writes());
  EXPECT_EQ(before, memory.contents(kMemoryPath));
}

TEST_F(IdentityEepromTest, BlankMemoryReadsAsRecordsThatAreNotValid) {
  ASSERT_TRUE(eeprom.loadIdentity(&identity));
  const auto model = identity.getModelData();
  EXPECT_EQ(0xFFFF, model->modelCode());
  // The factory number keeps its erased bytes while the name comes out empty, because
  // readModelData replaces 0xFF within the name alone.
  EXPECT_EQ(std::string(10, '\xFF'), model->factoryNumber());
  EXPECT_EQ("", model->modelName());
  EXPECT_EQ(0xFFFFFFFFu, model->modelCheck());
  EXPECT_FALSE(model->isValid());
  EXPECT_FALSE(identity.getRegData()->isValid());
}

TEST_F(IdentityEepromTest, RecordsRoundTripAtTheirOffsets) {
  const ModelData model = validModel(Bytes(16, 1));
  const RegData reg = someRegistration();
  ASSERT_TRUE(eeprom.writeModelData(model));
  ASSERT_TRUE(eeprom.writeRegData(reg));
  const Bytes contents = memory.contents(kMemoryPath);
  EXPECT_EQ(model.image(), slice(contents, 0, 48));
  EXPECT_EQ(reg.image(), slice(contents, 48, 968));
  // The records end at 48 + 968 = 1016. The 3080 bytes after them stay erased, the identifier's 16
  // included, since writing records never draws one.
  EXPECT_EQ(Bytes(4096 - 1016, 0xFF), slice(contents, 1016, 4096 - 1016));

  ModelData modelBack;
  RegData regBack;
  ASSERT_TRUE(eeprom.readModelData(&modelBack));
  ASSERT_TRUE(eeprom.readRegData(&regBack));
  EXPECT_EQ(model.image(), modelBack.image());
  EXPECT_EQ(reg.image(), regBack.image());
}

TEST_F(IdentityEepromTest, LoadMakesTheStoredRecordsCurrent) {
  ASSERT_TRUE(eeprom.writeModelData(validModel(Bytes(16, 1))));
  ASSERT_TRUE(eeprom.writeRegData(someRegistration()));
  ASSERT_TRUE(eeprom.loadIdentity(&identity));
  EXPECT_EQ(validModel(Bytes(16, 1)), *identity.getModelData());
  EXPECT_EQ(someRegistration().image(), identity.getRegData()->image());
}

TEST_F(IdentityEepromTest, ErasedBytesOfTheModelNameReadAsZero) {
  Bytes contents = memory.contents(kMemoryPath);
  // The name starts at byte 12 of the record, so A and B are its first two bytes and the erased
  // bytes 14 to 43 must read as zero.
  contents[12] = 'A';
  contents[13] = 'B';
  memory.setContents(kMemoryPath, contents);
  ModelData model;
  ASSERT_TRUE(eeprom.readModelData(&model));
  EXPECT_EQ("AB", model.modelName());
  EXPECT_EQ(Bytes(30, 0), slice(model.image(), 14, 30));
}

TEST_F(IdentityEepromTest, MissingMemoryFailsTheLoadAndKeepsTheHolders) {
  memory.removeFile(kMemoryPath);
  EXPECT_FALSE(eeprom.loadIdentity(&identity));
  EXPECT_TRUE(identity.getDeviceId().empty());
  EXPECT_EQ(ModelData(), *identity.getModelData());
  EXPECT_EQ(RegData().image(), identity.getRegData()->image());
}

TEST_F(IdentityEepromTest, ShortMemoryReadsWhatIsThereAndFails) {
  ASSERT_TRUE(eeprom.writeModelData(validModel(Bytes(16, 1))));
  Bytes contents = memory.contents(kMemoryPath);
  // The registration would need bytes 48 to 1015 and finds 452 of its 968; the identifier at 4080
  // lies wholly past the end. The model still loads although the identifier, tried first, has
  // failed.
  contents.resize(500);  // holds the model record, not the registration or the id
  memory.setContents(kMemoryPath, contents);
  EXPECT_FALSE(eeprom.loadIdentity(&identity));
  EXPECT_TRUE(identity.getDeviceId().empty());
  EXPECT_EQ(validModel(Bytes(16, 1)), *identity.getModelData());
  EXPECT_EQ(RegData().image(), identity.getRegData()->image());
}

TEST_F(IdentityEepromTest, UnwritableDeviceIdFailsTheLoad) {
  struct Fault {
    const char* name;
    void (*apply)(board::FaultyBoard&);
  } faults[] = {
      {"short write", [](board::FaultyBoard& b) { b.limitWrites(kMemoryPath, 8); }},
      {"flush", [](board::FaultyBoard& b) { b.failFlushes(kMemoryPath); }},
  };
  for (const Fault& fault : faults) {
    // Each fault needs its own erased memory: bytes left by an earlier attempt would count as a
    // stored identifier, and the write under test would not be tried.
    board::MemoryBoard fresh;
    fresh.setContents(kMemoryPath, Bytes(4096, 0xFF));
    board::FaultyBoard faulty(fresh);
    fault.apply(faulty);
    Identity holders;
    EXPECT_FALSE(IdentityEeprom(faulty).loadIdentity(&holders)) << fault.name;
    EXPECT_TRUE(holders.getDeviceId().empty()) << fault.name;
  }
}

TEST_F(IdentityEepromTest, WritesReportShortWritesAndFailedFlushes) {
  // One byte less than the 48-byte model image, the smallest shortfall that must be reported.
  board.limitWrites(kMemoryPath, 47);
  EXPECT_FALSE(eeprom.writeModelData(ModelData()));
  EXPECT_FALSE(eeprom.writeRegData(RegData()));

  board::MemoryBoard other;
  other.setContents(kMemoryPath, Bytes(4096, 0xFF));
  board::FaultyBoard flushFails(other);
  flushFails.failFlushes(kMemoryPath);
  EXPECT_FALSE(IdentityEeprom(flushFails).writeModelData(ModelData()));

  memory.removeFile(kMemoryPath);
  EXPECT_FALSE(eeprom.writeModelData(ModelData()));
  // The failed write must not have created the memory file either.
  EXPECT_FALSE(memory.fileExists(kMemoryPath));
}

TEST_F(IdentityEepromTest, ClearSetsEveryByteToFF) {
  memory.setContents(kMemoryPath, Bytes(4096, 0x12));
  EXPECT_TRUE(eeprom.clearAll());
  EXPECT_EQ(Bytes(4096, 0xFF), memory.contents(kMemoryPath));
}

TEST_F(IdentityEepromTest, ClearOfAnUnwritableMemoryFails) {
  // Less than one 512-byte block, so the first write of the clear already comes up short.
  board.limitWrites(kMemoryPath, 100);
  EXPECT_FALSE(eeprom.clearAll());
  // From here the open itself fails, before a block is tried.
  board.failOpening(kMemoryPath);
  EXPECT_FALSE(eeprom.clearAll());
}

TEST_F(IdentityEepromTest, DumpOfAnErasedMemory) {
  bool complete = false;
  const auto lines = dumpLines(&complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(64u, lines.size());
  std::string erased = "FFFFFFFFFFFFFFFF";
  for (int group = 1; group < 8; ++group) erased += "  FFFFFFFFFFFFFFFF";
  ASSERT_EQ(142u, erased.size());
  for (const std::string& line : lines) EXPECT_EQ(erased, line);
}

TEST_F(IdentityEepromTest, DumpShowsBytesInOrderAsUpperCaseHex) {
  Bytes contents(4096);
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i);
  memory.setContents(kMemoryPath, contents);
  const auto lines = dumpLines();
  ASSERT_EQ(64u, lines.size());
  EXPECT_EQ(
      "0001020304050607  08090A0B0C0D0E0F  1011121314151617  18191A1B1C1D1E1F  "
      "2021222324252627  28292A2B2C2D2E2F  3031323334353637  38393A3B3C3D3E3F",
      lines[0]);
  EXPECT_EQ(
      "C0C1C2C3C4C5C6C7  C8C9CACBCCCDCECF  D0D1D2D3D4D5D6D7  D8D9DADBDCDDDEDF  "
      "E0E1E2E3E4E5E6E7  E8E9EAEBECEDEEEF  F0F1F2F3F4F5F6F7  F8F9FAFBFCFDFEFF",
      lines[63]);
}

TEST_F(IdentityEepromTest, DumpShowsUnreadableBytesAsFF) {
  memory.setContents(kMemoryPath, Bytes(100, 0x00));
  bool complete = true;
  const auto lines = dumpLines(&complete);
  EXPECT_FALSE(complete);
  ASSERT_EQ(64u, lines.size());
  EXPECT_EQ(
      "0000000000000000  0000000000000000  0000000000000000  0000000000000000  "
      "0000000000000000  0000000000000000  0000000000000000  0000000000000000",
      lines[0]);
  EXPECT_EQ(
      "0000000000000000  0000000000000000  0000000000000000  0000000000000000  "
      "00000000FFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF  FFFFFFFFFFFFFFFF",
      lines[1]);
  EXPECT_EQ(lines[63], lines[2]);
}

TEST_F(IdentityEepromTest, DumpOfAMissingMemoryIsAllFFAndFails) {
  memory.removeFile(kMemoryPath);
  bool complete = true;
  const auto lines = dumpLines(&complete);
  EXPECT_FALSE(complete);
  // The line count does not depend on the file being there; a missing memory changes only the
  // bytes shown and the result.
  ASSERT_EQ(64u, lines.size());
  EXPECT_EQ(std::string::npos, lines[10].find_first_not_of("F "));
}

TEST_F(IdentityEepromTest, ClearOptionClearsThenDumps) {
  memory.setContents(kMemoryPath, Bytes(4096, 0x5A));
  std::ostringstream cleared;
  EXPECT_TRUE(clearIdentityMemory(board, cleared));
  EXPECT_EQ(Bytes(4096, 0xFF), memory.contents(kMemoryPath));
  std::ostringstream dumped;
  EXPECT_TRUE(dumpIdentityMemory(board, dumped));
  // Equal texts show that the clear option dumped the memory after clearing it, not the 0x5A bytes
  // from before.
  EXPECT_EQ(dumped.str(), cleared.str());
  // A line is 142 characters and its line end, 143 in all, so the dump has 9152.
  EXPECT_EQ(64u * 143, dumped.str().size());
}

TEST(Identity, HoldersStartAsDefaultsWithoutADeviceId) {
  Identity identity;
  EXPECT_EQ(ModelData(), *identity.getModelData());
  EXPECT_EQ(RegData().image(), identity.getRegData()->image());
  EXPECT_TRUE(identity.getDeviceId().empty());
}

TEST(Identity, ReaderKeepsTheRecordItTook) {
  Identity identity;
  const auto before = identity.getModelData();
  ModelData replacement;
  replacement.setFactoryNumber("42");
  identity.setModelData(replacement);
  // The pointer taken earlier still leads to the default record, since the setter replaced the
  // holder's pointer and left the old record alone.
  EXPECT_EQ(ModelData(), *before);
  EXPECT_EQ("42", identity.getModelData()->factoryNumber());

  const auto regBefore = identity.getRegData();
  RegData reg;
  reg.setPlace("Elsewhere");
  identity.setRegData(reg);
  EXPECT_EQ("", regBefore->place());
  EXPECT_EQ("Elsewhere", identity.getRegData()->place());

  identity.setDeviceId(Bytes(16, 7));
  EXPECT_EQ(Bytes(16, 7), identity.getDeviceId());
}

}  // namespace
