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
  EXPECT_EQ(2560u, memory.contents("/nv/SECTIONS").size());
  EXPECT_EQ(2820u, memory.contents("/nv/DISCOUNTS").size());
}

}  // namespace
