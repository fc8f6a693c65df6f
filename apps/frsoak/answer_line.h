// The host line as the protocol soak sees it: every byte the register sends
// is accounted for. Answers are read strictly: a byte that does not begin
// a frame, a frame that does not decode or a frame cut short is reported as
// what it is, never skipped.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "link/host_frame.h"
#include "serial/serialport.h"

class AnswerLine {
 public:
  enum class Read {
    kFrame,      // *frame holds a whole answer frame that decodes
    kMalformed,  // bytes that are not a well-formed frame, in *frame
    kNothing,    // nothing within the time limit
    kClosed,     // the far end hung up, or the line failed
  };

  explicit AnswerLine(const std::string& path);
  bool open();
  bool write(const Bytes& bytes);
  // The next answer within timeoutMs. A frame whose bytes stop coming for
  // timeoutMs is malformed.
  Read readAnswer(int timeoutMs, Bytes* frame, hostframe::Answer* answer);
  // Whatever is on the line within quietMs of quiet.
  Bytes drain(int quietMs);

 private:
  // Up to n bytes within timeoutMs; fewer when they do not come.
  Bytes readUpTo(size_t n, int timeoutMs);

  rs::SerialPort port_;
  bool closed_ = false;
};
