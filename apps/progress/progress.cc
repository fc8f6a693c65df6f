#include "apps/progress/progress.h"

#include <unistd.h>

#include <cinttypes>

Progress::Progress(std::string what, uint64_t total, std::string unit)
    : Progress(std::move(what), total, std::move(unit), stderr, isatty(STDERR_FILENO) == 1) {}

Progress::Progress(std::string what, uint64_t total, std::string unit, std::FILE* out, bool terminal,
                   Clock::time_point start)
    : what_(std::move(what)), unit_(std::move(unit)), total_(total), out_(out), terminal_(terminal), start_(start) {}

void Progress::update(uint64_t done, Clock::time_point now) {
  if (!terminal_ || (written_ && now - last_ < kInterval)) return;
  written_ = true;
  last_ = now;
  std::fprintf(out_, "%s\n", progressLine(what_, done, total_, unit_, secondsSinceStart(now)).c_str());
  std::fflush(out_);
}

void Progress::finish(const std::string& summary) {
  std::fflush(stdout);
  std::fprintf(out_, "%s: %s\n", what_.c_str(), summary.c_str());
  std::fflush(out_);
}

double Progress::secondsSinceStart(Clock::time_point now) const {
  return std::chrono::duration<double>(now - start_).count();
}

std::string progressLine(const std::string& what, uint64_t done, uint64_t total, const std::string& unit,
                         double seconds) {
  char line[256];
  const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
  std::snprintf(line, sizeof line, "%s: %" PRIu64 " of %" PRIu64 " %s (%u%%), %.0f s", what.c_str(), done, total,
                unit.c_str(), percent, seconds);
  std::string text = line;
  if (done > 0 && done < total) {
    const double left = seconds * static_cast<double>(total - done) / static_cast<double>(done);
    std::snprintf(line, sizeof line, ", about %.0f s left", left);
    text += line;
  }
  return text;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}
