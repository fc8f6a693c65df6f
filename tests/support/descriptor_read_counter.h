// A forwarding board that counts the reads of archive descriptors made
// through the files it opens: every read of one whole 64-byte descriptor at
// a descriptor place of the archive layout (the table and the control
// slots). The tests of the searches use it to show how many descriptors a
// search reads. One thread, like the main thread's use of files.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_format.h"
#include "board/board.h"

class DescriptorReadCounter : public board::ForwardingBoard {
 public:
  explicit DescriptorReadCounter(board::Board& target) : ForwardingBoard(target) {}

  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override {
    std::unique_ptr<board::File> file = target().openFile(path, mode);
    if (!file) return nullptr;
    return std::make_unique<CountingFile>(std::move(file), &reads_);
  }

  int descriptorReads() const { return reads_; }
  void resetCount() { reads_ = 0; }

 private:
  class CountingFile : public board::File {
   public:
    CountingFile(std::unique_ptr<board::File> file, int* reads) : file_(std::move(file)), reads_(reads) {}
    long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
      if (n == DocDescriptor::kSize && archive_format::isDescriptorOffset(offset)) ++*reads_;
      return file_->readAt(offset, buf, n);
    }
    long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override { return file_->writeAt(offset, buf, n); }
    bool flush() override { return file_->flush(); }
    bool sync() override { return file_->sync(); }
    bool size(uint64_t* bytes) override { return file_->size(bytes); }

   private:
    std::unique_ptr<board::File> file_;
    int* reads_;
  };

  int reads_ = 0;
};
