/*
 * Serves one host request at a time: a frame is read and checked, answered here or through the
 * queue, and the answer is written before the board is told of it. A frame that fails its checks
 * takes the same way out, with the link code as the status. Each answer is kept as it is sent,
 * because an ENQ is met inside the next frame read and is served there from the kept answer.
 */
#include "link/host_link.h"

#include <cstdio>

#include "base/result_codes.h"
#include "encoding/coding.h"
#include "encoding/hex.h"
#include "link/host_frame.h"
#include "link/link_commands.h"

namespace {

constexpr int kErrorAnswerPauseMs = 20;
constexpr int kAnswerPauseMs = 10;

std::string hexDump(const Bytes& bytes) { return bytes.empty() ? "EMPTY BUF" : toHex(bytes); }

}  // namespace

HostLink::HostLink(Device& device, const std::string& portPath, MainLoop mainLoop)
    : HostLink(device, std::make_unique<SerialHostLine>(portPath), mainLoop) {}

HostLink::HostLink(Device& device, std::unique_ptr<HostLine> line, MainLoop mainLoop)
    : device_(device), line_(std::move(line)), mainLoop_(mainLoop), lastAnswer_(result::kNotFound) {}  // "no answer sent yet"

void HostLink::setPacing(Pacing pacing) {
  pacing_ = pacing;
  queue_.setPacing(pacing, &device_.board);
}

void HostLink::pause(int milliseconds) {
  if (pacing_ == Pacing::kTimed) device_.board.pause(milliseconds);
}

void HostLink::run() {
  lastAnswer_ = CoreApiResult(result::kNotFound);
  lastAnswerCommand_ = HostFrameObserver::kNoCommand;
  stopRequested_ = false;
  if (line_) line_->open();
  for (;;) {
    // Tested only between frames, so a request already read still gets its answer before the line
    // is closed.
    if (stopRequested_) {
      if (line_) line_->close();
      return;
    }
    if (!line_) return;
    CoreTransaction transaction;
    CoreApiResult result;
    const int code = readFrame(transaction);
    if (code != 0) {
      // A line that gives no byte at all fails again at once: it is tried
      // every 20 ms in both pacings, so that it never spins the host thread.
      if (code == result::kLinkNoFrameStart) {
        device_.board.pause(kErrorAnswerPauseMs);
      } else {
        pause(kErrorAnswerPauseMs);
      }
      // The failed frame's id is not used: the answer carries id 0 and counts as the answer to no
      // command.
      sendAnswer(CoreApiResult(code));
      device_.board.hostRequestAnswered();
      continue;
    }
    if (observer_) observer_->requestRead(transaction);
    if (!handleCommand(transaction, result)) result = CoreApiResult(result::kLinkNoResult);
    pause(kAnswerPauseMs);
    sendAnswer(result, static_cast<int>(transaction.command));
    device_.board.hostRequestAnswered();
  }
}

// The buffer is emptied first, so a failed read does not leave an earlier byte for the diagnostic
// to show.
int HostLink::readOnce(Bytes& buffer, size_t n) {
  buffer.clear();
  return line_->read(buffer, n);
}

void HostLink::readError(int number, const Bytes& buffer, const std::string& extra) {
  device_.board.diagnostic("read " + std::to_string(number) + " " + hexDump(buffer) + extra);
}

int HostLink::readFrame(CoreTransaction& transaction) {
  // Cleared before any check, so a transaction used again does not keep its old id when the read
  // fails.
  transaction.id = 0;
  if (!line_) return result::kLinkNoResult;

  Bytes buffer;
  int got = readOnce(buffer, 1);
  while (got == 1 && buffer[0] != hostframe::kStart) {
    char skipped[64];
    std::snprintf(skipped, sizeof skipped, "<< %x %lld", buffer[0], static_cast<long long>(device_.board.now()));
    device_.board.diagnostic(skipped);
    if (buffer[0] == hostframe::kEnq) resendAnswer();
    got = readOnce(buffer, 1);
  }
  if (got != 1) {
    readError(104, buffer);
    return result::kLinkNoFrameStart;
  }

  Bytes lengthBytes;
  // Both bytes must come from a single read; a lone length byte is a length fault and is not
  // waited on.
  if (readOnce(lengthBytes, 2) != 2 || lengthBytes.size() != 2) {
    readError(110, lengthBytes);
    return result::kLinkLength;
  }
  const uint16_t length = decodeFixed16(lengthBytes.data());
  // The payload is left on the line. The next call skips its bytes one by one, resends on a 05
  // among them and takes a 04 as a new frame start.
  if (length > hostframe::kMaxRequestPayload) {
    readError(117, lengthBytes, " " + std::to_string(length));
    return result::kLinkLength;
  }

  Bytes rest;
  // The two extra bytes are the check word: LEN 5 asks for 7 bytes, and the check word then starts
  // at rest[5].
  const size_t want = static_cast<size_t>(length) + 2;
  if (readOnce(rest, want) != static_cast<int>(want) || rest.size() != want) {
    device_.board.diagnostic("read 124  " + std::to_string(length) + " " + hexDump(rest));
    return result::kLinkLength;
  }
  if (hostframe::frameCrc(length, rest.data(), length) != decodeFixed16(rest.data() + length)) {
    return result::kLinkCrc;
  }
  // A frame without payload has no command byte; it is refused like the
  // other length faults rather than read past its end.
  if (length == 0) {
    readError(117, rest, " 0");
    return result::kLinkLength;
  }

  transaction.command = rest[0];
  // LEN 5 is a command and an id without data; LEN 3 keeps the id 0 set above, so assignId chooses
  // one.
  if (length >= 5) {
    transaction.id = decodeFixed32(rest.data() + 1);
    transaction.data.assign(rest.begin() + 5, rest.begin() + length);
  } else {
    transaction.data.clear();
  }
  transaction.assignId(device_.board.now());
  return 0;
}

bool HostLink::handleCommand(const CoreTransaction& transaction, CoreApiResult& result) {
  IProcessingQueue* queue = mainLoop_ == MainLoop::kRunning ? &queue_ : nullptr;
  if (answerLinkCommand(device_, queue, transaction, result)) return true;
  if (queue == nullptr) {
    // Returning true with the request's id set keeps run() from putting in its own status 8
    // answer, which has id 0.
    result = CoreApiResult(result::kLinkNoResult);
    result.id = transaction.id;
    return true;
  }
  return queue_.exec(transaction, result);
}

void HostLink::sendAnswer(const CoreApiResult& result, int command) {
  // Kept ahead of the line test and the write, so what an ENQ gets does not depend on how the
  // write went.
  lastAnswer_ = result;
  lastAnswerCommand_ = command;
  if (!line_) return;
  line_->write(hostframe::encodeAnswer(result));
  if (observer_) observer_->answerWritten(result, command, false);
}

void HostLink::resendAnswer() {
  if (!line_) return;
  // Written directly and not through sendAnswer, so the kept answer and its command stay as they
  // are for a further ENQ.
  line_->write(hostframe::encodeAnswer(lastAnswer_));
  if (observer_) observer_->answerWritten(lastAnswer_, lastAnswerCommand_, true);
}
