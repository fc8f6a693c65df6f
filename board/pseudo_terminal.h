// A pseudo-terminal: the emulated board's serial lines, and the tests' stand-in
// for a serial device. The master end belongs to whoever plays the far side;
// the slave path is what the core opens as its serial line. The object keeps
// a descriptor of the slave open for its whole life, so the line survives the
// core or a host program closing and reopening it, and its raw settings stay.
// One thread at a time.
#pragma once

#include <string>

#include "base/bytes.h"

namespace board {

class PtyPair {
 public:
  // Opens a new pair with the slave side raw; throws std::runtime_error when
  // the system has no pseudo-terminal left (start-up of a test or emulator).
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  void write(const Bytes& bytes);
  // Reads until `count` bytes arrived or `timeoutMs` passed without any byte.
  Bytes read(size_t count, int timeoutMs = 2000);
  // Everything that arrives until the line is quiet for quietMs.
  Bytes readAll(int quietMs = 300);
  void closeMaster();

 private:
  int master_ = -1;
  int slaveHold_ = -1;  // keeps the slave side alive while the code under test reopens it
  std::string slavePath_;
};

// Reads from fd until `count` bytes arrived or the line was quiet for timeoutMs.
Bytes readWithTimeout(int fd, size_t count, int timeoutMs);
bool writeAllTo(int fd, const Bytes& bytes);

}  // namespace board
