#include "fremu/peripherals.h"

#include <gtest/gtest.h>

#include "link/host_frame.h"

namespace {

TEST(WholeFrames, ABurstEndsOnlyWithTheLastFrameWhole) {
  const Bytes frame = hostframe::encodeRequest(54, 7, {1, 2, 3});
  const Bytes empty = hostframe::encodeRequest(51, 0, {});
  auto join = [](std::initializer_list<Bytes> parts) { return concat(parts); };
  struct Case {
    Bytes bytes;
    size_t from;
    bool whole;
  };
  const std::vector<Case> cases = {
      {{}, 0, true},
      {frame, 0, true},
      {join({frame, empty}), 0, true},
      {join({{0x05, 0xAA}, frame}), 0, true},  // ENQ and a stray byte first
      {{0x05}, 0, true},
      {Bytes(frame.begin(), frame.end() - 1), 0, false},  // the check word cut short
      {{0x04, 0x05}, 0, false},                           // the length cut short
      {join({frame, {0x04}}), 0, false},                  // a second frame begun
      {join({{0x04}, frame}), 1, true},                   // only the burst's own bytes count
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(wholeFrames(cases[i].bytes, cases[i].from), cases[i].whole) << i;
  }
}

}  // namespace
