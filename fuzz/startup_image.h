// The input of the start-up fuzz target: the files a register finds at
// start-up, any of them missing, short, long or damaged.
//
//   entries, each:
//     1 byte        which file (modulo 5): 0 the identity memory, 1 CASHIERS,
//                   2 SECTIONS, 3 DISCOUNTS, 4 PRINTER_SETTINGS (the last
//                   four in the non-volatile directory)
//     2 + n bytes   a 16-bit little-endian length n and the file's bytes
// A file given twice takes the later bytes; a file not given is absent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "board/board.h"
#include "fuzz/fuzz_input.h"

namespace fuzzing {

struct StartupImage {
  static constexpr size_t kFiles = 5;
  enum File { kIdentityMemory, kCashiers, kSections, kDiscounts, kPrinterSettings };

  std::array<std::optional<Bytes>, kFiles> files;

  // The file's path on the board.
  static std::string pathOf(board::Board& board, size_t file) {
    static const char* const kNames[] = {"", "CASHIERS", "SECTIONS", "DISCOUNTS", "PRINTER_SETTINGS"};
    return file == kIdentityMemory ? board.identityMemoryPath() : board.nvPath(kNames[file]);
  }

  static StartupImage read(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    StartupImage image;
    while (!input.empty()) {
      const size_t file = input.byte() % kFiles;
      image.files[file] = input.counted();
    }
    return image;
  }

  Bytes write() const {
    Bytes out;
    for (size_t file = 0; file < kFiles; ++file) {
      if (!files[file]) continue;
      out.push_back(static_cast<uint8_t>(file));
      putCounted(&out, *files[file]);
    }
    return out;
  }
};

}  // namespace fuzzing
