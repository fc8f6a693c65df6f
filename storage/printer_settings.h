// The printer's one persistent setting, the paper width that new print
// layouts take by default, kept in the one-byte file "PRINTER_SETTINGS" of
// the non-volatile directory: offset 0, the paper width value; nothing else.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "base/bytes.h"

constexpr uint8_t kDefaultPaperWidthValue = 60;
constexpr int kPaperWidthKey = 1;

struct PrinterSettings {
  uint8_t paperWidth = kDefaultPaperWidthValue;

  // One byte, the paper width, for key 1; empty for any other key.
  Bytes getSetting(int key) const;
  // Key 1 with at least one byte: the paper width becomes the first byte.
  // False (nothing changed) otherwise.
  bool setSetting(int key, const Bytes& value);

  bool operator==(const PrinterSettings& other) const { return paperWidth == other.paperWidth; }
};

// 60, replaced by the file's byte when the file exists and can be read.
PrinterSettings loadPrinterSettings(board::Board& board);

// Writes the byte at offset 0, updating the file when it exists and creating
// it otherwise. False when the byte did not reach the medium.
bool savePrinterSettings(board::Board& board, const PrinterSettings& settings);
