#include "client/host_client.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

HostClient::HostClient(const std::string& portPath)
    : port_(portPath, rs::BAUD_115200, rs::DATA_8, rs::PARITY_NONE, rs::STOP_1) {
  port_.setTimeout(0);
}

bool HostClient::open() {
  if (!port_.open()) return false;
  // Answers left on the line by an earlier host program are not ours.
  tcflush(port_.descriptor(), TCIFLUSH);
  return true;
}

void HostClient::close() { port_.close(); }

bool HostClient::sendRaw(const Bytes& bytes) {
  return port_.write(bytes) == static_cast<int>(bytes.size());
}

Bytes HostClient::readExactly(size_t n, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes out;
  while (out.size() < n) {
    struct pollfd p = {port_.descriptor(), POLLIN, 0};
    int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    Bytes chunk;
    if (port_.read(chunk, n - out.size()) <= 0) {
      if (remainingMs(deadline) == 0) break;
      continue;
    }
    out.insert(out.end(), chunk.begin(), chunk.end());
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
  return frame;
}

bool HostClient::request(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
                         int timeoutMs) {
  if (!sendRaw(hostframe::encodeRequest(command, id, data))) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A late answer to an earlier request carries that request's id; link
  // failures carry 0, and a request without id takes whatever id comes.
  for (;;) {
    const int left = remainingMs(deadline);
    if (left == 0) return false;
    if (!hostframe::decodeAnswer(readFrame(left), answer)) return false;
    if (id == 0 || answer->id == id || answer->id == 0) return true;
  }
}

Bytes HostClient::drain(int quietMs) {
  Bytes out;
  for (;;) {
    Bytes chunk = readExactly(4096, quietMs);
    if (chunk.empty()) return out;
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
}

uint32_t freshRequestId() {
  static std::random_device device;
  uint32_t id;
  do {
    id = device();
  } while (id == 0);
  return id;
}
