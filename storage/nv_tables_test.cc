/*
 * Runs the start-up load of the cashier, section and discount tables against an in-memory board,
 * directly or through a wrapper that injects faults. The cases cover a fresh directory, one table
 * that cannot be opened, and a power cut at successive points of the creation, followed by a
 * normal restart.
 */
#include "storage/nv_tables.h"

#include <gtest/gtest.h>

#include "board/faulty_board.h"
#include "board/memory_board.h"

namespace {

TEST(NvTables, FreshDirectoryGetsAllThreeTables) {
  board::MemoryBoard memory;
  NvTables tables(memory, 555);
  ASSERT_TRUE(tables.load());
  EXPECT_EQ(5260u, memory.contents("/nv/CASHIERS").size());
  EXPECT_EQ(2560u, memory.contents("/nv/SECTIONS").size());
  EXPECT_EQ(2820u, memory.contents("/nv/DISCOUNTS").size());
  Cashier service;
  // Cashier 20 accepting 555 shows that the constructor's password reached the new table.
  EXPECT_TRUE(tables.cashiers().verifyCashier(20, 555, &service));
  Section section;
  EXPECT_TRUE(tables.sections().getSection(20, &section));
  Discount discount;
  EXPECT_TRUE(tables.discounts().getDiscount(20, &discount));
}

TEST(NvTables, OneFailingTableDoesNotStopTheOthers) {
  board::MemoryBoard memory;
  board::FaultyBoard board(memory);
  board.failOpening("/nv/CASHIERS");
  NvTables tables(board, 555);
  EXPECT_FALSE(tables.load());
  EXPECT_FALSE(memory.fileExists("/nv/CASHIERS"));
  // The cashiers load first, so these files exist only if load goes on after a failure.
  EXPECT_EQ(2560u, memory.contents("/nv/SECTIONS").size());
  EXPECT_EQ(2820u, memory.contents("/nv/DISCOUNTS").size());
}

TEST(NvTables, APowerCutWhileTheyAreMadeLeavesEachTableWholeOrAbsent) {
  const char* const kTables[] = {"/nv/CASHIERS", "/nv/SECTIONS", "/nv/DISCOUNTS"};
  const size_t kSizes[] = {5260, 2560, 2820};
  board::MemoryBoard reference;
  board::FaultyBoard counting(reference);
  // An undisturbed run supplies both the number of writes to cut at and the contents to compare
  // with.
  ASSERT_TRUE(NvTables(counting, 555).load());
  const int writes = counting.writes();
  ASSERT_GT(writes, 3);

  for (auto how : {board::MemoryBoard::PowerLoss::kUnsyncedLost, board::MemoryBoard::PowerLoss::kLastWriteTorn}) {
    for (int cut = 0; cut < writes; ++cut) {
      SCOPED_TRACE(cut);
      board::MemoryBoard memory;
      {
        board::FaultyBoard board(memory);
        board.cutPowerAfter(cut);
        // The result is not tested, as the power may fail during the load; what counts is the
        // state left in memory.
        NvTables(board, 555).load();
      }
      memory.losePower(how);
      for (int t = 0; t < 3; ++t) {
        // A missing file is acceptable here, but one that exists must match the reference byte for
        // byte.
        if (memory.fileExists(kTables[t])) {
          EXPECT_EQ(reference.contents(kTables[t]), memory.contents(kTables[t]));
        }
      }
      // The next start makes whatever is missing.
      NvTables tables(memory, 555);
      ASSERT_TRUE(tables.load());
      for (int t = 0; t < 3; ++t) EXPECT_EQ(kSizes[t], memory.contents(kTables[t]).size());
      Cashier service;
      EXPECT_TRUE(tables.cashiers().verifyCashier(20, 555, &service));
    }
  }
}

}  // namespace
