/*
 * Drives Progress with made-up time points, so no test waits, and compares the text it wrote with
 * the exact lines expected; the line and seconds formats are tested on their own.
 */
#include "apps/progress/progress.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using std::chrono::milliseconds;

// What a Progress wrote to its stream.
class Written {
 public:
  Written() : out_(open_memstream(&text_, &size_)) {}
  ~Written() {
    std::fclose(out_);
    std::free(text_);
  }
  std::FILE* out() { return out_; }
  std::string text() {
    // The flush makes the stream bring text_ and size_ up to date; before it they may lag behind
    // what was written.
    std::fflush(out_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_;
};

TEST(Progress, LinesOnATerminalAtOnceAndThenEveryTwoSeconds) {
  Written w;
  const Progress::Clock::time_point t0{};
  Progress p("frhost bench", 3000, "round trips", w.out(), true, t0);
  p.update(0, t0);
  p.update(10, t0 + milliseconds(1999));
  // 2000 ms is just due, and 1200 in 2 s leaves 1800 at 600 a second: 3 s.
  p.update(1200, t0 + milliseconds(2000));
  p.update(1300, t0 + milliseconds(3000));
  // 2999 of 3000 is 99.97%, shown as 99: the percentage is cut, not rounded.
  p.update(2999, t0 + milliseconds(4100));
  p.finish("3000 round trips in 5.0 s");
  EXPECT_EQ(w.text(),
            "frhost bench: 0 of 3000 round trips (0%), 0 s\n"
            "frhost bench: 1200 of 3000 round trips (40%), 2 s, about 3 s left\n"
            "frhost bench: 2999 of 3000 round trips (99%), 4 s, about 0 s left\n"
            "frhost bench: 3000 round trips in 5.0 s\n");
}

TEST(Progress, ElsewhereOnlyTheSummary) {
  Written w;
  const Progress::Clock::time_point t0{};
  Progress p("frarchive generate", 10, "documents", w.out(), false, t0);
  // Steps of 3 s would each be due on a terminal.
  for (uint64_t i = 0; i <= 10; ++i) p.update(i, t0 + std::chrono::seconds(3 * i));
  p.finish("10 documents in 30.0 s");
  EXPECT_EQ(w.text(), "frarchive generate: 10 documents in 30.0 s\n");
}

TEST(Progress, LineForms) {
  EXPECT_EQ(progressLine("w", 0, 0, "units", 0), "w: 0 of 0 units (100%), 0 s");
  EXPECT_EQ(progressLine("w", 5, 5, "units", 9.6), "w: 5 of 5 units (100%), 10 s");
  EXPECT_EQ(progressLine("w", 1, 4, "units", 10), "w: 1 of 4 units (25%), 10 s, about 30 s left");
  EXPECT_EQ(secondsText(71.24), "71.2 s");
  EXPECT_EQ(secondsText(0), "0.0 s");
}

}  // namespace
