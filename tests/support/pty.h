// A pseudo-terminal pair for tests: the master end stays with the test, the
// slave path is what the code under test opens as its serial line.
#pragma once

#include <string>

#include "encoding/bytes.h"

class PtyPair {
 public:
  PtyPair();  // raw mode on the slave side, master non-blocking off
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
