// What frhost bench works out: the median, 99th percentile and maximum of a
// series of round trips, and the resident memory of the emulator from the
// system's account of its process. Plain values; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct RoundTripFigures {
  uint64_t count = 0;
  uint64_t medianUs = 0;  // the nearest-rank 50th percentile
  uint64_t p99Us = 0;     // the nearest-rank 99th percentile
  uint64_t maxUs = 0;
};

// The figures of the round trips in microseconds (any order); all 0 for none.
RoundTripFigures figuresOf(std::vector<uint64_t> microseconds);

struct ResidentMemory {
  uint64_t peakKb = 0;  // the most the process has held (VmHWM)
  uint64_t nowKb = 0;   // what it holds now (VmRSS)
};

// From the text of /proc/PID/status; false when either line is missing.
bool parseResidentMemory(const std::string& status, ResidentMemory* out);
// The process's own; false when it cannot be read.
bool readResidentMemory(pid_t pid, ResidentMemory* out);

// The fremu process serving the line `port` (DIR/host): the process named
// fremu with DIR among its arguments. 0 when there is none, or more than
// one.
pid_t findEmulator(const std::string& port);
