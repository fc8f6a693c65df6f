// Test helper: a board whose files can be made to fail, path by path.
//
// Wraps a MemoryBoard (or any board) and passes every call on, except that a
// path can be made unopenable, can take at most a number of bytes per write
// (short writes), or can fail its flushes. Used from one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "board/board.h"

class FaultyBoard : public board::ForwardingBoard {
 public:
  explicit FaultyBoard(board::Board& target) : ForwardingBoard(target) {}

  void failOpening(const std::string& path) { unopenable_.insert(path); }
  void limitWrites(const std::string& path, size_t maxBytes) { writeLimits_[path] = maxBytes; }
  void failFlushes(const std::string& path) { failingFlushes_.insert(path); }

  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    if (unopenable_.count(path)) return nullptr;
    auto file = target().openFile(path, mode);
    if (!file) return nullptr;
    auto limit = writeLimits_.find(path);
    const size_t maxBytes = limit == writeLimits_.end() ? SIZE_MAX : limit->second;
    return std::make_unique<FaultyFile>(std::move(file), maxBytes, failingFlushes_.count(path) > 0);
  }

 private:
  class FaultyFile : public board::File {
   public:
    FaultyFile(std::unique_ptr<board::File> file, size_t maxBytes, bool failFlush)
        : file_(std::move(file)), maxBytes_(maxBytes), failFlush_(failFlush) {}
    long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
      return file_->readAt(offset, buf, n);
    }
    long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
      return file_->writeAt(offset, buf, std::min(n, maxBytes_));
    }
    bool flush() override { return !failFlush_ && file_->flush(); }
    bool size(uint64_t* bytes) override { return file_->size(bytes); }

   private:
    std::unique_ptr<board::File> file_;
    size_t maxBytes_;
    bool failFlush_;
  };

  std::set<std::string> unopenable_;
  std::map<std::string, size_t> writeLimits_;
  std::set<std::string> failingFlushes_;
};
