/*
 * Reads answer frames off a serial port within time limits kept by poll(). readAnswer() takes the
 * start byte, two more bytes and then the rest through readUpTo(), so bytes after the frame stay
 * on the line. A short write or a hang-up sets closed_ for good, and reads then return at once.
 */
#include "apps/frsoak/answer_line.h"

#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, since a negative timeout would make poll() wait without limit.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

AnswerLine::AnswerLine(const std::string& path)
    : port_(path, rs::BAUD_115200, rs::DATA_8, rs::PARITY_NONE, rs::STOP_1) {
  port_.setTimeout(0);
}

bool AnswerLine::open() {
  if (!port_.open()) return false;
  // Drops input received before the opening, which would otherwise be read as an answer.
  tcflush(port_.descriptor(), TCIFLUSH);
  return true;
}

bool AnswerLine::write(const Bytes& bytes) {
  if (port_.write(bytes) != static_cast<int>(bytes.size())) closed_ = true;
  return !closed_;
}

Bytes AnswerLine::readUpTo(size_t n, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes out;
  while (out.size() < n && !closed_) {
    struct pollfd p = {port_.descriptor(), POLLIN, 0};
    // Even with no time left this polls once, so drain(0) still collects bytes that are ready.
    const int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;
    Bytes chunk;
    if (ready < 0 || port_.read(chunk, n - out.size()) <= 0) {
      closed_ = true;  // ready and nothing to read: a hang-up
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

AnswerLine::Read AnswerLine::readAnswer(int timeoutMs, Bytes* frame, hostframe::Answer* answer) {
  *frame = readUpTo(1, timeoutMs);
  if (closed_) return Read::kClosed;
  if (frame->empty()) return Read::kNothing;
  if ((*frame)[0] != hostframe::kStart) return Read::kMalformed;
  // Once a frame has begun, its bytes follow at once.
  appendBytes(frame, readUpTo(2, timeoutMs));
  if (frame->size() < 3) return closed_ ? Read::kClosed : Read::kMalformed;
  // The size is worked out from the first three bytes: a frame of 10 leaves 7 to read.
  const size_t rest = hostframe::answerFrameSize(*frame) - 3;
  appendBytes(frame, readUpTo(rest, timeoutMs));
  if (frame->size() != rest + 3) return closed_ ? Read::kClosed : Read::kMalformed;
  return hostframe::decodeAnswer(*frame, answer) ? Read::kFrame : Read::kMalformed;
}

// Each read that brings bytes is followed by another, so this ends after a wait of quietMs without
// any, or on a closed line.
Bytes AnswerLine::drain(int quietMs) {
  Bytes out;
  for (;;) {
    const Bytes more = readUpTo(4096, quietMs);
    if (more.empty()) return out;
    appendBytes(&out, more);
  }
}
