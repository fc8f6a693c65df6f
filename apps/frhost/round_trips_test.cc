/*
 * Checks the round-trip figures and the reading of resident memory. Fixed inputs with worked-out
 * results come first, then the live /proc entry of the test's own process, where just relations
 * between the values can be asserted.
 */
#include "apps/frhost/round_trips.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(RoundTripFigures, NearestRanksOfTheSortedTrips) {
  struct Case {
    std::vector<uint64_t> trips;
    uint64_t median, p99, max;
  };
  std::vector<uint64_t> hundred;
  for (uint64_t i = 100; i >= 1; --i) hundred.push_back(i * 10);
  // Nearest rank takes an existing trip, never an average: of four trips the median is the 2nd,
  // 20, not 25. The hundred descending trips separate p99, the 99th value 990, from the maximum
  // 1000.
  const std::vector<Case> cases = {
      {{7}, 7, 7, 7},
      {{30, 10, 20}, 20, 30, 30},
      {{40, 10, 30, 20}, 20, 40, 40},
      {hundred, 500, 990, 1000},
  };
  for (const Case& c : cases) {
    const RoundTripFigures f = figuresOf(c.trips);
    EXPECT_EQ(f.count, c.trips.size());
    EXPECT_EQ(f.medianUs, c.median) << c.trips.size();
    EXPECT_EQ(f.p99Us, c.p99) << c.trips.size();
    EXPECT_EQ(f.maxUs, c.max) << c.trips.size();
  }
  const RoundTripFigures none = figuresOf({});
  EXPECT_EQ(none.count, 0u);
  EXPECT_EQ(none.maxUs, 0u);
}

TEST(ResidentMemory, PeakAndCurrentFromTheProcessStatus) {
  ResidentMemory memory;
  EXPECT_TRUE(parseResidentMemory("Name:\tfremu\nVmPeak:\t  99999 kB\nVmHWM:\t    4321 kB\nVmRSS:\t    4000 kB\n",
                                  &memory));
  EXPECT_EQ(memory.peakKb, 4321u);
  EXPECT_EQ(memory.nowKb, 4000u);
  // Without VmHWM the parse fails, though VmRSS is there.
  EXPECT_FALSE(parseResidentMemory("Name:\tfremu\nVmRSS:\t 10 kB\n", &memory));

  ResidentMemory own;
  ASSERT_TRUE(readResidentMemory(::getpid(), &own));
  EXPECT_GT(own.peakKb, 0u);
  EXPECT_GE(own.peakKb, own.nowKb);
  EXPECT_FALSE(readResidentMemory(0, &own));
}

}  // namespace
