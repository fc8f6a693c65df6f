#include "client/host_client.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() would take a negative limit as no limit at all.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAnswered:
      return "answered";
    case Outcome::kNoAnswer:
      return "no answer";
    case Outcome::kLineClosed:
      return "line closed";
    case Outcome::kDataTooLong:
      return "data too long";
  }
  return "unknown";
}

HostClient::HostClient(const std::string& portPath)
    : port_(portPath, rs::BAUD_115200, rs::DATA_8, rs::PARITY_NONE, rs::STOP_1) {
  port_.setTimeout(0);
  port_.setExclusive(true);
}

bool HostClient::open() {
  if (!port_.open()) return false;
  lineClosed_ = false;
  // Answers left on the line by an earlier host program are not ours.
  tcflush(port_.descriptor(), TCIFLUSH);
  return true;
}

void HostClient::close() { port_.close(); }

bool HostClient::reopen() {
  port_.close();
  lineClosed_ = true;
  return open();
}

bool HostClient::hungUp() {
  if (lineClosed_) return true;
  if (port_.descriptor() < 0) return true;
  struct pollfd p = {port_.descriptor(), POLLIN, 0};
  if (::poll(&p, 1, 0) < 0 && errno != EINTR) lineClosed_ = true;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lineClosed_ = true;
  return lineClosed_;
}

bool HostClient::sendRaw(const Bytes& bytes) {
  // A short write leaves part of a frame on the line, so it counts as a failed line and the rest
  // is not sent.
  const bool whole = port_.write(bytes) == static_cast<int>(bytes.size());
  if (!whole) lineClosed_ = true;
  return whole;
}

bool HostClient::send(const Bytes& frame) {
  if (trace_) trace_(true, frame);
  return sendRaw(frame);
}

Bytes HostClient::readExactly(size_t n, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes out;
  // Pieces add up against one deadline, so a slow sender cannot stretch the wait. At the limit the
  // bytes so far are returned, and callers tell a timeout by the length.
  while (out.size() < n && !lineClosed_) {
    struct pollfd p = {port_.descriptor(), POLLIN, 0};
    int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      lineClosed_ = true;
      break;
    }
    if (ready == 0) break;
    Bytes chunk;
    const int got = port_.read(chunk, n - out.size());
    if (got > 0) {
      out.insert(out.end(), chunk.begin(), chunk.end());
      continue;
    }
    // The line was reported ready and gave nothing: a hung-up far end, an
    // end of file or a failed line stays that way, so waiting on would
    // only spin.
    lineClosed_ = true;
  }
  return out;
}

Bytes HostClient::readFrame(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes start;
  do {
    start = readExactly(1, remainingMs(deadline));
    if (start.empty()) return {};
  } while (start[0] != hostframe::kStart);
  Bytes length = readExactly(2, remainingMs(deadline));
  if (length.size() != 2) return {};
  Bytes frame = start;
  frame.insert(frame.end(), length.begin(), length.end());
  const size_t rest = hostframe::answerFrameSize(frame) - 3;
  Bytes tail = readExactly(rest, remainingMs(deadline));
  if (tail.size() != rest) return {};
  frame.insert(frame.end(), tail.begin(), tail.end());
  if (trace_) trace_(false, frame);
  return frame;
}

Outcome HostClient::awaitAnswer(uint32_t id, hostframe::Answer* answer, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A late answer to an earlier request carries that request's id; link
  // failures carry 0, and a request without id takes whatever id comes.
  for (;;) {
    const int left = remainingMs(deadline);
    if (left == 0) return Outcome::kNoAnswer;
    const Bytes frame = readFrame(left);
    // readFrame() returns empty for a time limit and for a dead line alike, so the flag has to be
    // looked at first.
    if (lineClosed_) return Outcome::kLineClosed;
    if (frame.empty()) return Outcome::kNoAnswer;
    // A torn or damaged frame is passed over; ENQ can ask for it again.
    if (!hostframe::decodeAnswer(frame, answer)) continue;
    // *answer has been written even when the frame is then passed over, so its contents count only
    // after kAnswered.
    if (id == 0 || answer->id == id || answer->id == 0) return Outcome::kAnswered;
  }
}

bool HostClient::request(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
                         int timeoutMs) {
  if (data.size() > kMaxRequestData) return false;
  if (!send(hostframe::encodeRequest(command, id, data))) return false;
  return awaitAnswer(id, answer, timeoutMs) == Outcome::kAnswered;
}

Outcome HostClient::exchange(uint8_t command, const Bytes& data, hostframe::Answer* answer, int timeoutMs,
                             int enqAttempts, uint32_t* idOut) {
  if (data.size() > kMaxRequestData) return Outcome::kDataTooLong;
  const uint32_t id = freshRequestId();
  // Given out before the request is sent, so that the caller can still use recover() after an
  // exchange that got no answer.
  if (idOut) *idOut = id;
  return exchangeWithId(command, id, data, answer, timeoutMs, enqAttempts);
}

Outcome HostClient::exchangeWithId(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
                                   int timeoutMs, int enqAttempts) {
  if (data.size() > kMaxRequestData) return Outcome::kDataTooLong;
  if (!send(hostframe::encodeRequest(command, id, data))) return Outcome::kLineClosed;
  Outcome outcome = awaitAnswer(id, answer, timeoutMs);
  // Only silence leads to ENQ; a closed line ends the loop. With the default limits the waits add
  // up to about 3 * 10 s = 30 s at most.
  for (int attempt = 0; attempt < enqAttempts && outcome == Outcome::kNoAnswer; ++attempt) {
    outcome = recover(id, answer, timeoutMs);
  }
  return outcome;
}

Outcome HostClient::recover(uint32_t id, hostframe::Answer* answer, int timeoutMs) {
  // What is left of a torn answer would be read as the start of the next.
  tcflush(port_.descriptor(), TCIFLUSH);
  if (!send({hostframe::kEnq})) return Outcome::kLineClosed;
  return awaitAnswer(id, answer, timeoutMs);
}

Bytes HostClient::drain(int quietMs) {
  Bytes out;
  for (;;) {
    // A window runs to its end unless 4096 bytes fill it: a byte 150 ms into a 200 ms window is
    // returned at 200 ms and a new window starts. A line that never falls quiet keeps this loop
    // going.
    Bytes chunk = readExactly(4096, quietMs);
    if (chunk.empty()) return out;
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
}

uint32_t freshRequestId() {
  static std::random_device device;
  uint32_t id;
  // 0 is drawn again because awaitAnswer() with id 0 would accept an answer to any request.
  do {
    id = device();
  } while (id == 0);
  return id;
}
