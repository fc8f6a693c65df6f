// The input of the document fuzz target: what the host gives one document
// in progress, from its begin command to its finish.
//
//   byte 0        the kind: 1 + (byte modulo 7)
//   2 + n bytes   the open data: a 16-bit little-endian length n and the
//                 bytes after the cashier credentials of the begin command
//   then steps, each:
//     1 byte      even: one item (the data of command 7); odd: the close data
//     2 + n bytes a 16-bit little-endian length n and the bytes
// A field cut short by the end of the input is taken as far as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "fuzz/fuzz_input.h"

namespace fuzzing {

struct DocumentScript {
  struct Step {
    bool completes = false;
    Bytes bytes;
  };

  uint8_t kind = 1;
  Bytes openData;
  std::vector<Step> steps;

  static DocumentScript read(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    DocumentScript script;
    script.kind = static_cast<uint8_t>(1 + input.byte() % 7);
    script.openData = input.counted();
    while (!input.empty()) {
      Step step;
      step.completes = (input.byte() & 1) != 0;
      step.bytes = input.counted();
      script.steps.push_back(step);
    }
    return script;
  }

  Bytes write() const {
    Bytes out{static_cast<uint8_t>(kind - 1)};
    putCounted(&out, openData);
    for (const Step& step : steps) {
      out.push_back(step.completes ? 1 : 0);
      putCounted(&out, step.bytes);
    }
    return out;
  }
};

}  // namespace fuzzing
