// The byte source under the host link: the host's serial line, or in tests
// whatever feeds the frame reader bytes.
#pragma once

#include <memory>
#include <string>

#include "base/bytes.h"
#include "serial/serialport.h"

class HostLine {
 public:
  virtual ~HostLine() = default;
  virtual bool open() = 0;
  virtual void close() = 0;
  // One read of up to n bytes with the serial port's results: -1 error, 0
  // nothing, else the count (out replaced by the bytes).
  virtual int read(Bytes& out, size_t n) = 0;
  // One write of all bytes; the count written or -1.
  virtual int write(const Bytes& bytes) = 0;
};

// The host's USB serial line: 115200 bit/s, 8N1, echo off, reads wait until
// at least one byte has arrived.
class SerialHostLine : public HostLine {
 public:
  explicit SerialHostLine(const std::string& path);
  bool open() override { return port_.open(); }
  void close() override { port_.close(); }
  int read(Bytes& out, size_t n) override { return port_.read(out, n); }
  int write(const Bytes& bytes) override { return port_.write(bytes); }

 private:
  rs::SerialPort port_;
};
