// The host side of the host line: what a point-of-sale program (frhost, the
// end-to-end tests) uses to talk to the register. Opens the line raw (8N1),
// writes request frames and reads answer frames with a time limit.
//
// A lost answer is asked for again with ENQ, which makes the register send
// its last answer once more; a request is never sent twice, so a document is
// never stored twice because its answer went astray.
//
// A hang-up of the far end or a read error ends every wait at once: the line
// is then closed for this client (lineClosed()) until it is reopened (after
// the register restarted, the path names its new line).
//
// The line is this client's alone while it is open (rs::SerialPort's
// exclusive open): a second program that opens it through this library is
// refused (lineInUse()) and cannot disturb the first one's exchange.
//
// One thread at a time; the trace hook runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/bytes.h"
#include "link/host_frame.h"
#include "serial/serialport.h"

// The most command data one request frame carries: the payload limit less
// the command code and the id.
constexpr size_t kMaxRequestData = hostframe::kMaxRequestPayload - 5;

// How one exchange ended.
enum class Outcome {
  kAnswered,     // *answer holds the register's answer
  kNoAnswer,     // nothing whole and well-formed came within the time limits
  kLineClosed,   // the far end hung up, or reading or writing the line failed
  kDataTooLong,  // more than kMaxRequestData bytes of data: nothing was sent
};

// "answered", "no answer", "line closed", "data too long".
const char* outcomeText(Outcome outcome);

class HostClient {
 public:
  // Sees each frame written (sent = true: requests and ENQ) and each frame
  // read (sent = false), whole, as the bytes on the line.
  using Trace = std::function<void(bool sent, const Bytes& frame)>;

  explicit HostClient(const std::string& portPath);

  // Opens the line and drops whatever an earlier host program left unread.
  // False when it cannot be opened, or another program holds it.
  bool open();
  // True when the last open() failed because another program holds the line.
  bool lineInUse() const { return port_.lineInUse(); }
  void close();
  // Closes the line and opens the same path again, as open() does.
  bool reopen();
  void setTrace(Trace trace) { trace_ = std::move(trace); }

  // One request with a fresh id (returned in *id when given). Waits up to
  // timeoutMs for its answer; when none came whole, asks for it with ENQ up
  // to enqAttempts times, waiting timeoutMs after each.
  Outcome exchange(uint8_t command, const Bytes& data, hostframe::Answer* answer, int timeoutMs = 10000,
                   int enqAttempts = 2, uint32_t* id = nullptr);
  // The same with an id the caller chose (not 0), so that it can keep the
  // id somewhere safe before the request goes out and ask for its answer
  // with recover() later, even from another process on the same line.
  Outcome exchangeWithId(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
                         int timeoutMs = 10000, int enqAttempts = 2);
  // Asks with ENQ for the answer to the request with this id, sent earlier
  // on this line, and waits up to timeoutMs for it.
  Outcome recover(uint32_t id, hostframe::Answer* answer, int timeoutMs = 10000);

  // Sends one request and waits for its answer frame: one with the request's
  // id, or id 0 (a link failure); answers to earlier requests are skipped.
  // False when none arrived whole and well-formed within the time limit, or
  // the data does not fit a frame (then nothing is sent). No ENQ.
  bool request(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
               int timeoutMs = 10000);

  // Writes bytes as they are (ENQ, malformed frames).
  bool sendRaw(const Bytes& bytes);
  // Reads the next answer frame: bytes before a frame start are skipped.
  // The whole frame's bytes, or empty after the time limit or a hang-up.
  Bytes readFrame(int timeoutMs = 10000);
  // Everything that arrives until the line has been quiet for quietMs.
  Bytes drain(int quietMs = 200);

  // True once a hang-up or a read or write error was seen.
  bool lineClosed() const { return lineClosed_; }
  // lineClosed(), or the line not open, or a hang-up of the far end seen
  // now without waiting (then lineClosed() holds from now on).
  bool hungUp();

 private:
  Bytes readExactly(size_t n, int timeoutMs);
  // Reads frames until one answers `id` (or carries id 0).
  Outcome awaitAnswer(uint32_t id, hostframe::Answer* answer, int timeoutMs);
  bool send(const Bytes& frame);

  rs::SerialPort port_;
  Trace trace_;
  bool lineClosed_ = false;
};

// A transaction id for a request: random and never 0.
uint32_t freshRequestId();
