/*
 * Checks the paper width setting in memory and in its file: the default, keyed access, saving and
 * loading, and failures. The in-memory board lets the cases read the stored byte directly and
 * simulate a power loss, while the faulty board makes chosen operations fail.
 */
#include "storage/printer_settings.h"

#include <gtest/gtest.h>

#include "board/faulty_board.h"
#include "board/memory_board.h"

namespace {

TEST(PrinterSettings, WithoutTheFileTheWidthIs60AndNothingIsCreated) {
  board::MemoryBoard board;
  EXPECT_EQ(60, loadPrinterSettings(board).paperWidth);
  EXPECT_FALSE(board.fileExists(board.nvPath("PRINTER_SETTINGS")));
}

TEST(PrinterSettings, SavedWidthIsLoadedBack) {
  board::MemoryBoard board;
  PrinterSettings settings;
  settings.paperWidth = 80;
  ASSERT_TRUE(savePrinterSettings(board, settings));
  EXPECT_EQ(Bytes{80}, board.contents(board.nvPath("PRINTER_SETTINGS")));
  EXPECT_EQ(settings, loadPrinterSettings(board));
  settings.paperWidth = 44;
  // The file exists by now, so this save takes the update path and must replace the byte, not
  // append one.
  ASSERT_TRUE(savePrinterSettings(board, settings));
  EXPECT_EQ(Bytes{44}, board.contents(board.nvPath("PRINTER_SETTINGS")));
}

TEST(PrinterSettings, AnEmptyFileReadsAsTheDefault) {
  board::MemoryBoard board;
  // The file opens but yields no byte, unlike the case where it is missing.
  board.setContents(board.nvPath("PRINTER_SETTINGS"), {});
  EXPECT_EQ(60, loadPrinterSettings(board).paperWidth);
}

TEST(PrinterSettings, KeyedAccess) {
  PrinterSettings settings;
  EXPECT_EQ(Bytes{60}, settings.getSetting(1));
  EXPECT_TRUE(settings.getSetting(2).empty());
  EXPECT_FALSE(settings.setSetting(2, {5}));
  EXPECT_FALSE(settings.setSetting(1, {}));
  EXPECT_EQ(60, settings.paperWidth);
  // Only the first byte is used; the 70 is ignored.
  EXPECT_TRUE(settings.setSetting(1, {50, 70}));
  EXPECT_EQ(50, settings.paperWidth);
}

TEST(PrinterSettings, AFailedSaveIsReported) {
  board::MemoryBoard memory;
  board::FaultyBoard board(memory);
  board.failFlushes(memory.nvPath("PRINTER_SETTINGS"));
  EXPECT_FALSE(savePrinterSettings(board, PrinterSettings()));
}

TEST(PrinterSettings, ANewFileIsMadeWholeAndAnUpdateIsSynced) {
  board::MemoryBoard memory;
  PrinterSettings settings;
  settings.paperWidth = 80;
  {
    board::FaultyBoard board(memory);
    // No write gets through, so the file must not appear under its name, not even empty.
    board.cutPowerAfter(0);
    savePrinterSettings(board, settings);
  }
  memory.losePower(board::MemoryBoard::PowerLoss::kLastWriteTorn);
  EXPECT_FALSE(memory.fileExists(memory.nvPath("PRINTER_SETTINGS")));

  ASSERT_TRUE(savePrinterSettings(memory, settings));
  settings.paperWidth = 50;
  ASSERT_TRUE(savePrinterSettings(memory, settings));
  // Drops what was never synced; reading 50 and not 80 shows that the update was synced.
  memory.losePower(board::MemoryBoard::PowerLoss::kUnsyncedLost);
  EXPECT_EQ(Bytes{50}, memory.contents(memory.nvPath("PRINTER_SETTINGS")));
}

}  // namespace
