// A forwarding board whose files fail chosen reads, for the tests of what a
// command does when a record of the card cannot be read: every read of the
// path that touches a byte in [from, to) returns -1. Writes and every other
// call pass to the target unchanged. One thread, like the main thread's use
// of files; the target must outlive the board and the board its files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/board.h"

class FailingReads : public board::ForwardingBoard {
 public:
  explicit FailingReads(board::Board& target) : ForwardingBoard(target) {}

  // Also for the files already open.
  void failReads(const std::string& path, uint64_t from, uint64_t to) { fault_ = Fault{path, from, to}; }
  void clearFaults() { fault_ = Fault(); }

  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    std::unique_ptr<board::File> file = target().openFile(path, mode);
    if (!file) return nullptr;
    return std::make_unique<FailingFile>(std::move(file), path, &fault_);
  }

 private:
  struct Fault {
    std::string path;
    uint64_t from = 0;
    uint64_t to = 0;
  };

  class FailingFile : public board::ForwardingFile {
   public:
    FailingFile(std::unique_ptr<board::File> file, std::string path, const Fault* fault)
        : ForwardingFile(std::move(file)), path_(std::move(path)), fault_(fault) {}
    long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
      const Fault& f = *fault_;
      if (f.path == path_ && offset < f.to && offset + n > f.from) return -1;
      return file().readAt(offset, buf, n);
    }

   private:
    std::string path_;
    const Fault* fault_;
  };

  Fault fault_;
};
