// What the memory board keeps across a power cut, and the faults of the
// faulty board that the crash tests build on.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/bytes.h"

#include "board/faulty_board.h"
#include "board/memory_board.h"

namespace {

using board::FaultyBoard;
using board::MemoryBoard;
using board::OpenMode;

long writeAt(board::File& file, uint64_t offset, const Bytes& bytes) {
  return file.writeAt(offset, bytes.data(), bytes.size());
}

TEST(MemoryBoardPowerLoss, EachWayOfLosingTheUnsyncedWrites) {
  const Bytes synced(600, 1);
  struct Case {
    const char* name;
    MemoryBoard::PowerLoss how;
    Bytes expected;
  };
  // After the sync: 4 bytes at 0, then 100 bytes from 500 over the sector
  // boundary at 512 (12 bytes in the first sector, 88 in the second).
  Bytes allKept = synced;
  std::fill(allKept.begin(), allKept.begin() + 4, 2);
  allKept.resize(600);
  std::fill(allKept.begin() + 500, allKept.end(), 3);
  Bytes torn = allKept;
  // Half of the 88 bytes in the second sector arrive: 512 to 555 are new, 556 to 599 keep the
  // synced 1s.
  std::fill(torn.begin() + 512 + 44, torn.end(), 1);
  const Case cases[] = {
      {"lost", MemoryBoard::PowerLoss::kUnsyncedLost, synced},
      {"torn", MemoryBoard::PowerLoss::kLastWriteTorn, torn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A cut makes what it leaves durable, so each case needs a fresh board.
    MemoryBoard memory;
    auto file = memory.openFile("/f", OpenMode::kCreate);
    ASSERT_EQ(600, writeAt(*file, 0, synced));
    ASSERT_TRUE(file->sync());
    ASSERT_EQ(4, writeAt(*file, 0, Bytes(4, 2)));
    ASSERT_EQ(100, writeAt(*file, 500, Bytes(100, 3)));
    // Before the cut, reads see both writes while the durable view still shows the synced bytes.
    EXPECT_EQ(allKept, memory.contents("/f"));
    EXPECT_EQ(2, memory.unsyncedChanges("/f"));
    EXPECT_EQ(synced, memory.durableContents("/f"));

    memory.losePower(c.how);
    EXPECT_EQ(c.expected, memory.contents("/f"));
    EXPECT_EQ(0, memory.unsyncedChanges("/f"));
    // The cut empties the list of unsynced changes without counting as a sync.
    EXPECT_EQ(1, memory.syncs("/f"));
  }
}

// Every subset of the unsynced writes can be chosen, over all files in the
// order they were made, with or without the last write torn.
TEST(MemoryBoardPowerLoss, TheChosenWritesAreKeptAndOnlyAKeptLastWriteIsTorn) {
  const Bytes synced(600, 1);
  struct Case {
    const char* name;
    uint64_t kept;  // bit 0: 4 bytes at 0 of /a; bit 1: 2 bytes at 0 of /b; bit 2: 100 bytes at 500 of /a
    bool tearLast;
    Bytes a;
    Bytes b;
  };
  Bytes first = synced;
  std::fill(first.begin(), first.begin() + 4, 2);
  Bytes third = synced;
  std::fill(third.begin() + 500, third.end(), 3);
  Bytes thirdTorn = third;
  std::fill(thirdTorn.begin() + 512 + 44, thirdTorn.end(), 1);
  // The two writes to /a do not overlap, so the expected bytes can be pasted together in either
  // order.
  Bytes both = first;
  std::copy(third.begin() + 500, third.end(), both.begin() + 500);
  const Bytes bBefore(8, 1);
  Bytes bAfter = bBefore;
  bAfter[0] = bAfter[1] = 4;
  // Two cases ask for a tear while losing the last write. The tear belongs to the last write made,
  // bit 2, and not to the last one kept, so the kept write must come out whole.
  const Case cases[] = {
      {"none", 0, false, synced, bBefore},
      {"the first only", 0b001, true, first, bBefore},
      {"the other file's only", 0b010, true, synced, bAfter},
      {"the last only, whole", 0b100, false, third, bBefore},
      {"the last only, torn", 0b100, true, thirdTorn, bBefore},
      {"all, the last torn", 0b111, true, [&] {
         Bytes all = both;
         std::fill(all.begin() + 512 + 44, all.end(), 1);
         return all;
       }(), bAfter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBoard memory;
    // Fixture bytes are durable from the start, so bit 0 is the first write below. The files are
    // opened with kUpdate because a truncation by kCreate would take a bit of its own.
    memory.setContents("/a", synced);
    memory.setContents("/b", bBefore);
    auto a = memory.openFile("/a", OpenMode::kUpdate);
    auto b = memory.openFile("/b", OpenMode::kUpdate);
    // The writes alternate between the files, so a rank counted per file instead of over both
    // would pick the wrong ones.
    ASSERT_EQ(4, writeAt(*a, 0, Bytes(4, 2)));
    ASSERT_EQ(2, writeAt(*b, 0, Bytes(2, 4)));
    ASSERT_EQ(100, writeAt(*a, 500, Bytes(100, 3)));
    EXPECT_EQ(3, memory.allUnsyncedChanges());
    memory.losePowerKeeping(c.kept, c.tearLast);
    EXPECT_EQ(c.a, memory.contents("/a"));
    EXPECT_EQ(c.b, memory.contents("/b"));
    EXPECT_EQ(0, memory.allUnsyncedChanges());
  }

  // A seeded subset with the last write torn: whenever the last write is
  // kept, it is torn, and the others are whole or absent.
  bool tornSeen = false;
  // With two writes and a tear there are four possible results per seed; the checks accept exactly
  // these.
  for (uint32_t seed = 0; seed < 16; ++seed) {
    MemoryBoard memory;
    memory.setContents("/a", synced);
    auto a = memory.openFile("/a", OpenMode::kUpdate);
    writeAt(*a, 0, Bytes(4, 2));
    writeAt(*a, 500, Bytes(100, 3));
    memory.losePower(MemoryBoard::PowerLoss::kSomeKeptLastTorn, seed);
    const Bytes left = memory.contents("/a");
    EXPECT_TRUE(Bytes(left.begin(), left.begin() + 4) == Bytes(4, 1) || Bytes(left.begin(), left.begin() + 4) == Bytes(4, 2));
    const Bytes tail(left.begin() + 500, left.end());
    // A tail of 100 bytes of 3 would be a kept last write that was not torn, and fails here.
    EXPECT_TRUE(tail == Bytes(synced.begin() + 500, synced.end()) || tail == Bytes(thirdTorn.begin() + 500, thirdTorn.end()))
        << seed;
    // Without this, a generator that lost the last write under every seed would pass the checks
    // above.
    tornSeen = tornSeen || tail == Bytes(thirdTorn.begin() + 500, thirdTorn.end());
  }
  EXPECT_TRUE(tornSeen);
}

TEST(MemoryBoardPowerLoss, KeptWritesFollowTheSeedAndATruncationIsAChangeToo) {
  MemoryBoard memory;
  memory.setContents("/f", Bytes(8, 9));
  auto file = memory.openFile("/f", OpenMode::kCreate);  // truncates
  for (uint8_t i = 0; i < 8; ++i) ASSERT_EQ(1, writeAt(*file, i, {i}));
  // Losing everything must undo the truncation too: the eight 9s come back, not an empty file.
  memory.losePower(MemoryBoard::PowerLoss::kUnsyncedLost);
  EXPECT_EQ(Bytes(8, 9), memory.contents("/f"));

  // The same seed keeps the same writes; some seed keeps only some.
  auto lossWith = [](uint32_t seed) {
    MemoryBoard m;
    // No write below uses 0xEE, so each byte shows by itself whether its write was kept.
    m.setContents("/f", Bytes(8, 0xEE));
    auto f = m.openFile("/f", OpenMode::kUpdate);
    for (uint8_t i = 0; i < 8; ++i) writeAt(*f, i, {i});
    m.losePower(MemoryBoard::PowerLoss::kSomeUnsyncedKept, seed);
    return m.contents("/f");
  };
  // Two separate boards must agree, so the choice depends on the seed alone.
  EXPECT_EQ(lossWith(7), lossWith(7));
  bool mixed = false;
  for (uint32_t seed = 0; seed < 8 && !mixed; ++seed) {
    const Bytes left = lossWith(seed);
    const long kept = std::count_if(left.begin(), left.end(), [](uint8_t b) { return b != 0xEE; });
    // A count of 0 or 8 would look the same as losing or keeping everything.
    mixed = kept > 0 && kept < 8;
  }
  EXPECT_TRUE(mixed);
}

TEST(MemoryBoardPowerLoss, ARenameReplacesAtOnceAndForGood) {
  MemoryBoard memory;
  memory.setContents("/d/T", {1});
  auto file = memory.openFile("/d/T.TMP", OpenMode::kCreate);
  ASSERT_EQ(2, writeAt(*file, 0, {5, 6}));
  // The rename is durable at once but the bytes are not: without this sync the cut would take 5
  // and 6 away again.
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(memory.renameFile("/d/T.TMP", "/d/T"));
  EXPECT_FALSE(memory.fileExists("/d/T.TMP"));
  memory.losePower(MemoryBoard::PowerLoss::kUnsyncedLost);
  EXPECT_EQ((Bytes{5, 6}), memory.contents("/d/T"));
  // The failed rename must leave its target alone; the removal that follows succeeds only if /d/T
  // is still there.
  EXPECT_FALSE(memory.renameFile("/d/none", "/d/T"));
  EXPECT_TRUE(memory.removeFile("/d/T"));
  EXPECT_FALSE(memory.removeFile("/d/T"));
}

TEST(FaultyBoardFaults, TheNthOperationFailsOnceOrFromThenOn) {
  MemoryBoard memory;
  FaultyBoard faulty(memory);
  auto file = faulty.openFile("/f", OpenMode::kCreate);
  // Counting starts here: the second write fails and the third works again, while syncs fail from
  // the second one on.
  faulty.failNth(FaultyBoard::Operation::kWrite, 2);
  faulty.failNth(FaultyBoard::Operation::kSync, 2, FaultyBoard::Repeat::kFromThenOn);
  EXPECT_EQ(1, writeAt(*file, 0, {1}));
  EXPECT_EQ(-1, writeAt(*file, 1, {2}));
  EXPECT_EQ(1, writeAt(*file, 2, {3}));
  // The failed write left nothing behind; the 0 at offset 1 is the gap filled when the next write
  // landed at offset 2.
  EXPECT_EQ((Bytes{1, 0, 3}), memory.contents("/f"));
  EXPECT_TRUE(file->sync());
  EXPECT_EQ(1, writeAt(*file, 0, {4}));
  EXPECT_FALSE(file->sync());
  EXPECT_FALSE(file->sync());
  EXPECT_TRUE(file->flush());
  // The failed syncs never reached the medium.
  EXPECT_EQ((Bytes{1, 0, 3}), memory.durableContents("/f"));
  // The memory board saw the one sync that worked, whereas the faulty board's counters below
  // include the failed attempts: four writes and three syncs.
  EXPECT_EQ(1, memory.syncs("/f"));
  EXPECT_EQ(4, faulty.writes());
  EXPECT_EQ(3, faulty.syncs());
  EXPECT_EQ(1, faulty.flushes());

  // Ends even a fault set to last from then on, so the next sync succeeds.
  faulty.clearFaults();
  EXPECT_TRUE(file->sync());
}

TEST(FaultyBoardFaults, AFullCardTakesOnlyTheBytesThatFit) {
  MemoryBoard memory;
  // The memory board mounts its card at /sd/, so only the first of these files draws on the card's
  // room.
  memory.setContents("/sd/A", Bytes(10, 0));
  memory.setContents("/nv/B", Bytes(10, 0));
  FaultyBoard faulty(memory);
  faulty.fillCard(4);
  auto card = faulty.openFile("/sd/A", OpenMode::kUpdate);
  auto nv = faulty.openFile("/nv/B", OpenMode::kUpdate);
  EXPECT_EQ(6, writeAt(*card, 4, Bytes(6, 1)));  // within the file: no room taken
  // The write covers 9 to 12 of a 10-byte file, which becomes 13 bytes long.
  EXPECT_EQ(4, writeAt(*card, 9, Bytes(4, 2)));  // grows by 3 of the 4 spare bytes
  uint64_t free = 0;
  ASSERT_TRUE(faulty.sdAvailableBytes(&free));
  EXPECT_EQ(1u, free);
  // Offset 12 is overwritten for free and offset 13 takes the last spare byte, so 2 of the 5 bytes
  // fit.
  EXPECT_EQ(2, writeAt(*card, 12, Bytes(5, 3)));
  // When not a single byte fits, the result is -1 and not 0.
  EXPECT_EQ(-1, writeAt(*card, 14, Bytes(1, 4)));
  EXPECT_EQ(8, writeAt(*nv, 10, Bytes(8, 5)));  // not on the card
  // The 10 bytes at the start plus the 4 that were spare.
  EXPECT_EQ(14u, memory.contents("/sd/A").size());
}

TEST(FaultyBoardFaults, AfterTheCutNothingReachesTheTarget) {
  MemoryBoard memory;
  FaultyBoard faulty(memory);
  auto file = faulty.openFile("/f", OpenMode::kCreate);
  // One more operation gets through, and the cut follows it.
  faulty.cutPowerAfter(1);
  EXPECT_FALSE(faulty.powerCut());
  EXPECT_EQ(1, writeAt(*file, 0, {1}));
  EXPECT_TRUE(faulty.powerCut());
  // From here on calls still report success, as the checks on the memory board show: /f keeps its
  // name and has no sync.
  EXPECT_EQ(1, writeAt(*file, 1, {2}));
  EXPECT_TRUE(file->sync());
  EXPECT_TRUE(faulty.renameFile("/f", "/g"));
  EXPECT_TRUE(memory.fileExists("/f"));
  EXPECT_EQ(0, memory.syncs("/f"));
  memory.losePower(MemoryBoard::PowerLoss::kUnsyncedLost);
  // The one write that got through was never synced, so it is lost as well; creating the file was
  // durable at once.
  EXPECT_EQ(Bytes{}, memory.contents("/f"));
}

}  // namespace
