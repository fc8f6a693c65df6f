#include "board/faulty_board.h"

#include <algorithm>
#include <utility>

namespace board {

class FaultyBoard::FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> file, std::string path, FaultyBoard* board)
      : file_(std::move(file)), path_(std::move(path)), board_(board) {}

  long readAt(uint64_t offset, uint8_t* buf, size_t n) override { return file_->readAt(offset, buf, n); }
  long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
    return board_->write(path_, *file_, offset, buf, n);
  }
  bool flush() override { return board_->flush(path_, *file_); }
  bool size(uint64_t* bytes) override { return file_->size(bytes); }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  FaultyBoard* board_;
};

void FaultyBoard::limitWrites(const std::string& path, size_t maxBytes, uint64_t from, uint64_t to) {
  writeLimits_.push_back({path, from, to, maxBytes});
}

void FaultyBoard::clearFaults() {
  unopenable_.clear();
  writeLimits_.clear();
  failingFlushes_.clear();
  writesBeforeCut_ = -1;
}

std::unique_ptr<File> FaultyBoard::openFile(const std::string& path, OpenMode mode) {
  if (unopenable_.count(path)) return nullptr;
  auto file = target().openFile(path, mode);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), path, this);
}

long FaultyBoard::write(const std::string& path, File& file, uint64_t offset, const uint8_t* buf, size_t n) {
  ++writes_;
  // A write lost with the power looked done to the one who made it.
  if (writesBeforeCut_ == 0) return static_cast<long>(n);
  if (writesBeforeCut_ > 0) --writesBeforeCut_;
  size_t taken = n;
  for (const WriteLimit& limit : writeLimits_) {
    if (limit.path == path && offset >= limit.from && offset < limit.to) taken = std::min(taken, limit.maxBytes);
  }
  return file.writeAt(offset, buf, taken);
}

bool FaultyBoard::flush(const std::string& path, File& file) {
  return failingFlushes_.count(path) == 0 && file.flush();
}

}  // namespace board
