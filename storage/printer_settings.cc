/*
 * Loads, changes and saves the single paper width byte. The keyed accessors touch only the value
 * in memory, so a change lasts only once savePrinterSettings has been called.
 */
#include "storage/printer_settings.h"

#include "board/whole_file.h"

namespace {
const char kFileName[] = "PRINTER_SETTINGS";
}

Bytes PrinterSettings::getSetting(int key) const {
  if (key != kPaperWidthKey) return {};
  return {paperWidth};
}

bool PrinterSettings::setSetting(int key, const Bytes& value) {
  if (key != kPaperWidthKey || value.empty()) return false;
  paperWidth = value[0];
  return true;
}

PrinterSettings loadPrinterSettings(board::Board& board) {
  PrinterSettings settings;
  auto file = board.openFile(board.nvPath(kFileName), board::OpenMode::kRead);
  uint8_t width = 0;
  // A missing or empty file leaves the default width in place.
  if (file && file->readAt(0, &width, 1) == 1) settings.paperWidth = width;
  return settings;
}

bool savePrinterSettings(board::Board& board, const PrinterSettings& settings) {
  const std::string path = board.nvPath(kFileName);
  auto file = board.openFile(path, board::OpenMode::kUpdate);
  // Made whole like every new file of the non-volatile directory.
  if (!file) return board::createWholeFile(board, path, {{0, {settings.paperWidth}}}, 1);
  // Success needs the sync as well as the write, otherwise an update could be lost with the power.
  return file->writeAt(0, &settings.paperWidth, 1) == 1 && file->sync();
}
