/*
 * Stands in front of a target board and decides for each write, flush and sync whether it reaches
 * the target. openFile wraps the target's file so that these calls come back to the board with the
 * path whose faults apply, while reads and size queries go straight through. Faults and counters
 * live in the board, so a file already open meets faults set later. Once the power is cut, changes
 * are dropped and reported as done.
 */
#include "board/faulty_board.h"

#include <algorithm>
#include <utility>

#include "board/whole_file.h"

namespace board {

// The path is fixed at opening, already without the temporary suffix, so a file keeps the faults
// of its final name before and after it is renamed.
class FaultyBoard::FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> file, std::string path, FaultyBoard* board)
      : file_(std::move(file)), path_(std::move(path)), board_(board) {}

  long readAt(uint64_t offset, uint8_t* buf, size_t n) override { return file_->readAt(offset, buf, n); }
  long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
    return board_->write(path_, *file_, offset, buf, n);
  }
  bool flush() override { return board_->flushOrSync(Operation::kFlush, path_, *file_); }
  bool sync() override { return board_->flushOrSync(Operation::kSync, path_, *file_); }
  bool size(uint64_t* bytes) override { return file_->size(bytes); }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  FaultyBoard* board_;
};

void FaultyBoard::limitWrites(const std::string& path, size_t maxBytes, uint64_t from, uint64_t to) {
  writeLimits_.push_back({path, from, to, maxBytes});
}

void FaultyBoard::failNth(Operation operation, int n, Repeat repeat) {
  // The count at which to fail is absolute: after five syncs, n = 2 stores 7, and countAndCheck
  // compares that with the count it has just raised.
  nthFailures_.push_back({operation, counts_[static_cast<int>(operation)] + n, repeat});
}

void FaultyBoard::fillCard(uint64_t spare) {
  cardFilled_ = true;
  cardSpare_ = spare;
}

// The operation counts are kept, as failNth builds on them. Files handed out as LostFile stay lost
// even though the power is back.
void FaultyBoard::clearFaults() {
  unopenable_.clear();
  writeLimits_.clear();
  failingFlushes_.clear();
  nthFailures_.clear();
  cardFilled_ = false;
  writesBeforeCut_ = -1;
}

// What a dead process still believes it opened: every write and sync seems
// to take, nothing is there to read.
class FaultyBoard::LostFile : public File {
 public:
  long readAt(uint64_t, uint8_t*, size_t) override { return 0; }
  long writeAt(uint64_t, const uint8_t*, size_t n) override { return static_cast<long>(n); }
  bool flush() override { return true; }
  bool sync() override { return true; }
  bool size(uint64_t* bytes) override {
    *bytes = 0;
    return true;
  }
};

std::string FaultyBoard::faultPathOf(const std::string& path) {
  // Asking temporaryNameOf for the suffix keeps this in step with the naming used when files are
  // made.
  const std::string suffix = temporaryNameOf("");
  const bool temporary =
      path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  return temporary ? path.substr(0, path.size() - suffix.size()) : path;
}

std::unique_ptr<File> FaultyBoard::openFile(const std::string& path, OpenMode mode) {
  // This comes before the power check, so a path set to fail opening gives null even after the
  // cut.
  if (unopenable_.count(faultPathOf(path))) return nullptr;
  // A file made or truncated after the cut never was.
  if (powerCut() && mode == OpenMode::kCreate) return std::make_unique<LostFile>();
  // Opening without creating still reaches the target after the cut: reads show what it holds, and
  // write() drops the changes.
  auto file = target().openFile(path, mode);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), faultPathOf(path), this);
}

bool FaultyBoard::renameFile(const std::string& from, const std::string& to) {
  if (powerCut()) return true;
  return target().renameFile(from, to);
}

bool FaultyBoard::removeFile(const std::string& path) {
  if (powerCut()) return true;
  return target().removeFile(path);
}

bool FaultyBoard::sdAvailableBytes(uint64_t* bytes) {
  if (!target().sdAvailableBytes(bytes)) return false;
  if (cardFilled_) *bytes = std::min(*bytes, cardSpare_);
  return true;
}

bool FaultyBoard::countAndCheck(Operation operation) {
  // Raised before the faults are looked at, so failed and lost operations count too.
  const int count = ++counts_[static_cast<int>(operation)];
  for (const NthFailure& failure : nthFailures_) {
    if (failure.operation != operation) continue;
    if (count == failure.at || (failure.repeat == Repeat::kFromThenOn && count > failure.at)) return true;
  }
  return false;
}

bool FaultyBoard::onCard(const std::string& path) {
  const std::string mountPoint = target().sdMountPoint();
  // A path shorter than the mount point compares unequal, so it needs no check of its own.
  return path.compare(0, mountPoint.size(), mountPoint) == 0;
}

long FaultyBoard::write(const std::string& path, File& file, uint64_t offset, const uint8_t* buf, size_t n) {
  const bool failing = countAndCheck(Operation::kWrite);
  // A write lost with the power looked done to the one who made it.
  if (writesBeforeCut_ == 0) return static_cast<long>(n);
  // A write that fails here, or finds the card full below, does not use up one of the writes left
  // before the power cut.
  if (failing) return -1;
  size_t taken = n;
  for (const WriteLimit& limit : writeLimits_) {
    // Only the start of the write is tested against the range, and the smallest of several
    // matching limits wins.
    if (limit.path == path && offset >= limit.from && offset < limit.to) taken = std::min(taken, limit.maxBytes);
  }
  uint64_t size = 0;
  if (cardFilled_ && onCard(path) && file.size(&size)) {
    // Only the bytes past the end of the file take room on the card.
    const uint64_t room = size + cardSpare_;
    // With a file of 100 bytes and 20 to spare, 50 bytes at offset 90 would end at 140, past the
    // room of 120, so 30 are taken. Overwriting inside the file works even with nothing to spare.
    if (offset + taken > room) taken = offset < room ? static_cast<size_t>(room - offset) : 0;
    if (taken == 0 && n > 0) return -1;
  }
  if (writesBeforeCut_ > 0) --writesBeforeCut_;
  const long written = file.writeAt(offset, buf, taken);
  if (cardFilled_ && onCard(path) && written > 0) {
    const uint64_t end = offset + static_cast<uint64_t>(written);
    // Only growth is charged, and at most what is left, so the unsigned count cannot wrap below 0.
    if (end > size) cardSpare_ -= std::min(cardSpare_, end - size);
  }
  return written;
}

bool FaultyBoard::flushOrSync(Operation operation, const std::string& path, File& file) {
  const bool failing = countAndCheck(operation);
  // The cut wins over a set failure, as in write(): a lost operation reports success.
  if (powerCut()) return true;
  if (failing || failingFlushes_.count(path)) return false;
  return operation == Operation::kSync ? file.sync() : file.flush();
}

}  // namespace board
