// The four counter records of the archive that the host reads with commands
// 54 to 57, each given distinct known contents, so that a test that stores
// them and reads them back whole sees a record answered for another, or two
// operation blocks swapped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "archive/archive_format.h"
#include "base/bytes.h"

struct CounterBlock {
  uint8_t command;
  uint64_t offset;  // in the archive file
  Bytes stored;     // what the test writes there
  Bytes answer;     // what the command answers for it
};

// Bytes that never repeat within 256 of them and differ from record to
// record; the type byte of each operation block answers as 0, 1, 2 and 3.
inline std::vector<CounterBlock> knownCounterBlocks() {
  auto block = [](uint8_t command, uint64_t offset, size_t size, std::initializer_list<size_t> typeBytes) {
    CounterBlock b{command, offset, Bytes(size), {}};
    for (size_t i = 0; i < size; ++i) b.stored[i] = static_cast<uint8_t>(command * 37 + i);
    b.answer = b.stored;
    uint8_t type = 0;
    for (size_t at : typeBytes) b.answer[at] = type++;
    return b;
  };
  namespace af = archive_format;
  return {block(54, af::kShiftCountersOffset, 406, {34, 127, 220, 313}),
          block(55, af::kRegistrationCountersOffset, 406, {34, 127, 220, 313}),
          block(56, af::kGrossTotalsOffset, 238, {26, 79, 132, 185}),
          block(57, af::kSectionTotalsOffset, 640, {})};
}
