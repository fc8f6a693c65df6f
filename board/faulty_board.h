// A forwarding board that makes the files it opens fail, for the tests of how
// the core meets a failing medium: an SD card, an identity memory or a table
// file that refuses to open, takes only part of a write, fails its flushes or
// loses its writes in a power cut. Every other call passes to the target
// board unchanged.
//
// Faults are set per path, apply to files opened before and after they are
// set, and stay until clearFaults():
//   failOpening    the path cannot be opened (openFile returns null);
//   limitWrites    a write takes at most maxBytes of its bytes (a short
//                  write): every write to the path, or only those that start
//                  at an offset in [from, to);
//   failFlushes    every flush of the path fails;
//   cutPowerAfter  the next n writes, through any file of this board, take;
//                  every later one is lost: it reports all its bytes written
//                  and changes nothing, as with a power cut.
//
// Threads: faults are set and files used from one thread at a time (the main
// thread's rule for files, board.h). The target must outlive the board and
// the board every file it opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"

namespace board {

class FaultyBoard : public ForwardingBoard {
 public:
  explicit FaultyBoard(Board& target) : ForwardingBoard(target) {}

  void failOpening(const std::string& path) { unopenable_.insert(path); }
  void limitWrites(const std::string& path, size_t maxBytes, uint64_t from = 0, uint64_t to = UINT64_MAX);
  void failFlushes(const std::string& path) { failingFlushes_.insert(path); }
  void cutPowerAfter(int writes) { writesBeforeCut_ = writes; }
  void clearFaults();

  // Writes made through the files of this board so far, lost ones included.
  int writes() const { return writes_; }

  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override;

 private:
  class FaultyFile;
  struct WriteLimit {
    std::string path;
    uint64_t from;
    uint64_t to;
    size_t maxBytes;
  };

  long write(const std::string& path, File& file, uint64_t offset, const uint8_t* buf, size_t n);
  bool flush(const std::string& path, File& file);

  std::set<std::string> unopenable_;
  std::vector<WriteLimit> writeLimits_;
  std::set<std::string> failingFlushes_;
  int writesBeforeCut_ = -1;  // -1: no power cut coming
  int writes_ = 0;
};

}  // namespace board
