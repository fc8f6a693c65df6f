// The progress of long work for a person watching it (frhost bench,
// frarchive generate, frsoak): lines on standard error, only when it is a
// terminal, the first at once and then at most one every two seconds, and
// one summary line at the end whatever standard error is. Standard output
// is never written: it may carry the work's data.
//
//   frhost bench: 1200 of 3000 round trips (40%), 12 s, about 18 s left
//   frhost bench: 3000 round trips in 30.1 s
//
// One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kInterval{2};

  // `what` begins every line; `total` units named `unit` are to be done.
  // Lines go to standard error, as on a terminal when it is one.
  Progress(std::string what, uint64_t total, std::string unit);
  // The same on `out` (not owned), as on a terminal when `terminal`.
  Progress(std::string what, uint64_t total, std::string unit, std::FILE* out, bool terminal,
           Clock::time_point start = Clock::now());

  // `done` units are done at `now`: a progress line when none was written
  // yet or the last is kInterval old.
  void update(uint64_t done, Clock::time_point now = Clock::now());
  // The summary line, always: `what`, ": " and the text. Standard output
  // is flushed first, so that where both go to one file the summary ends it.
  void finish(const std::string& summary);

  double secondsSinceStart(Clock::time_point now = Clock::now()) const;

 private:
  std::string what_, unit_;
  uint64_t total_;
  std::FILE* out_;
  bool terminal_;
  Clock::time_point start_;
  bool written_ = false;
  Clock::time_point last_;
};

// "frhost bench: 1200 of 3000 round trips (40%), 12 s, about 18 s left";
// no estimate before the first unit is done.
std::string progressLine(const std::string& what, uint64_t done, uint64_t total, const std::string& unit,
                         double seconds);
// "71.2 s".
std::string secondsText(double seconds);
