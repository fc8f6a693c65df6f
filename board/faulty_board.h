// A forwarding board that makes the files it opens fail, for the tests of how
// the core meets a failing medium: an SD card, an identity memory or a table
// file that refuses to open, fails or takes only part of a write, fails its
// flushes or syncs, runs full or loses its writes in a power cut. Every other
// call passes to the target board unchanged.
//
// Faults apply to files opened before and after they are set, and stay until
// clearFaults(). A fault set for a path also hits the file while it is made
// under its temporary name (board/whole_file.h).
//   failOpening    the path cannot be opened (openFile returns null);
//   limitWrites    a write takes at most maxBytes of its bytes (a short
//                  write): every write to the path, or only those that start
//                  at an offset in [from, to);
//   failFlushes    every flush and every sync of the path fails;
//   failNth        the n-th write, flush or sync from now on, through any
//                  file of this board, fails: once, or that one and every
//                  later one. A failed write writes nothing and returns -1;
//                  a failed sync does not reach the target (its bytes stay
//                  unsynced there);
//   fillCard       the SD card (the files under the target's mount point)
//                  has only `spare` bytes left: a write that makes files
//                  grow takes what still fits (short, or -1 with nothing),
//                  and the free space the card reports is what is left;
//   cutPowerAfter  the next n writes, through any file of this board, take;
//                  then the power is off: every later write, flush, sync,
//                  creation, rename and removal is lost, reporting success,
//                  as a process that does not know it has died. A memory
//                  target's losePower() then gives what a restart finds.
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

  enum class Operation { kWrite, kFlush, kSync };
  enum class Repeat { kOnce, kFromThenOn };

  void failOpening(const std::string& path) { unopenable_.insert(path); }
  void limitWrites(const std::string& path, size_t maxBytes, uint64_t from = 0, uint64_t to = UINT64_MAX);
  void failFlushes(const std::string& path) { failingFlushes_.insert(path); }
  // n counts from 1: failNth(kSync, 1) fails the next sync.
  void failNth(Operation operation, int n, Repeat repeat = Repeat::kOnce);
  void fillCard(uint64_t spare);
  void cutPowerAfter(int writes) { writesBeforeCut_ = writes; }
  void clearFaults();

  // Whether a power cut has happened (cutPowerAfter's writes are used up).
  bool powerCut() const { return writesBeforeCut_ == 0; }

  // Operations made through the files of this board so far, failed and
  // lost ones included.
  int writes() const { return counts_[0]; }
  int flushes() const { return counts_[1]; }
  int syncs() const { return counts_[2]; }

  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override;
  bool renameFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
  bool sdAvailableBytes(uint64_t* bytes) override;

 private:
  class FaultyFile;
  class LostFile;
  struct WriteLimit {
    std::string path;
    uint64_t from;
    uint64_t to;
    size_t maxBytes;
  };
  struct NthFailure {
    Operation operation;
    int at;  // the count of the operation at which it fails
    Repeat repeat;
  };

  long write(const std::string& path, File& file, uint64_t offset, const uint8_t* buf, size_t n);
  bool flushOrSync(Operation operation, const std::string& path, File& file);
  // Counts one operation and tells whether an NthFailure hits it.
  bool countAndCheck(Operation operation);
  bool onCard(const std::string& path);
  // The path whose faults hit the file: its own, or for a file being made,
  // the one it is made for.
  static std::string faultPathOf(const std::string& path);

  std::set<std::string> unopenable_;
  std::vector<WriteLimit> writeLimits_;
  std::set<std::string> failingFlushes_;
  std::vector<NthFailure> nthFailures_;
  bool cardFilled_ = false;
  uint64_t cardSpare_ = 0;
  int writesBeforeCut_ = -1;  // -1: no power cut coming
  int counts_[3] = {0, 0, 0};
};

}  // namespace board
