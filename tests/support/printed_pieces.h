// The printer port's traffic in tests, cut into what each printDocument
// sent: the set-up in front, the piece, the status request behind.
#pragma once

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "link/printer_port.h"

inline const Bytes& printerSetUp() {
  static const Bytes setUp = concat({printerbytes::kSetUp1, printerbytes::kSetUp2, printerbytes::kCodePage});
  return setUp;
}

// The pieces of every printDocument in `written`, in order, without the
// set-up and the status requests around them.
inline std::vector<Bytes> sentPieces(const Bytes& written) {
  std::vector<Bytes> pieces;
  const Bytes& setUp = printerSetUp();
  auto at = std::search(written.begin(), written.end(), setUp.begin(), setUp.end());
  while (at != written.end()) {
    const auto start = at + static_cast<long>(setUp.size());
    at = std::search(start, written.end(), setUp.begin(), setUp.end());
    auto end = at;
    while (end - start >= 2 && Bytes(end - 2, end) == printerbytes::kStatusRequest) end -= 2;
    pieces.emplace_back(start, end);
  }
  return pieces;
}

// What the port writes for `queries` status requests and then one
// printDocument of each piece: the exact bytes, for a whole comparison.
inline Bytes portTraffic(int queries, const std::vector<Bytes>& pieces) {
  Bytes out;
  for (int i = 0; i < queries; ++i) appendBytes(&out, printerbytes::kStatusRequest);
  for (const Bytes& piece : pieces) {
    appendBytes(&out, printerSetUp());
    appendBytes(&out, piece);
    appendBytes(&out, printerbytes::kStatusRequest);
  }
  return out;
}
