// The host side of the host line: what a point-of-sale program (frhost, the
// end-to-end tests) uses to talk to the register. Opens the line raw (8N1),
// writes request frames and reads answer frames with a time limit.
// One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "base/bytes.h"
#include "encoding/hex.h"
#include "link/host_frame.h"
#include "serial/serialport.h"

class HostClient {
 public:
  explicit HostClient(const std::string& portPath);

  // Opens the line and drops whatever an earlier host program left unread.
  bool open();
  void close();

  // Sends one request and waits for its answer frame: one with the request's
  // id, or id 0 (a link failure); answers to earlier requests are skipped.
  // False when none arrived whole and well-formed within the time limit.
  bool request(uint8_t command, uint32_t id, const Bytes& data, hostframe::Answer* answer,
               int timeoutMs = 10000);

  // Writes bytes as they are (ENQ, malformed frames).
  bool sendRaw(const Bytes& bytes);
  // Reads the next answer frame: bytes before a frame start are skipped.
  // The whole frame's bytes, or empty after the time limit.
  Bytes readFrame(int timeoutMs = 10000);
  // Everything that arrives until the line has been quiet for quietMs.
  Bytes drain(int quietMs = 200);

 private:
  Bytes readExactly(size_t n, int timeoutMs);

  rs::SerialPort port_;
};

// A transaction id for a request: random and never 0.
uint32_t freshRequestId();
