#include "board/memory_board.h"

#include <algorithm>
#include <cstring>

namespace board {

class MemoryBoard::MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<Contents> contents, bool writable)
      : contents_(std::move(contents)), writable_(writable) {}

  long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
    std::lock_guard<std::mutex> lock(contents_->mutex);
    const auto& bytes = contents_->bytes;
    if (n == 0 || offset >= bytes.size()) return 0;
    size_t count = std::min<uint64_t>(n, bytes.size() - offset);
    std::memcpy(buf, bytes.data() + offset, count);
    return static_cast<long>(count);
  }

  long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
    if (!writable_) return -1;
    if (n == 0) return 0;
    std::lock_guard<std::mutex> lock(contents_->mutex);
    auto& bytes = contents_->bytes;
    if (bytes.size() < offset + n) bytes.resize(offset + n);
    std::memcpy(bytes.data() + offset, buf, n);
    return static_cast<long>(n);
  }

  bool flush() override { return true; }

  bool size(uint64_t* out) override {
    std::lock_guard<std::mutex> lock(contents_->mutex);
    *out = contents_->bytes.size();
    return true;
  }

 private:
  std::shared_ptr<Contents> contents_;
  bool writable_;
};

// 2026-01-01 00:00:00 UTC: later than every build stamp the core knows.
MemoryBoard::MemoryBoard() : hostLine_("/dev/null"), printerLine_("/dev/null"), now_(1767225600) {}

void MemoryBoard::setLinePaths(const std::string& host, const std::string& printer) {
  hostLine_ = host;
  printerLine_ = printer;
}

time_t MemoryBoard::now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

bool MemoryBoard::setClock(time_t t) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = t;
  ++clockSets_;
  return true;
}

void MemoryBoard::setNow(time_t t) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = t;
}

int MemoryBoard::clockSets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockSets_;
}

bool MemoryBoard::sdCardPresent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdPresent_;
}

bool MemoryBoard::sdMountPointPresent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdMountPoint_;
}

bool MemoryBoard::createSdMountPoint() {
  std::lock_guard<std::mutex> lock(mutex_);
  sdMountPoint_ = true;
  return true;
}

bool MemoryBoard::sdMounted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdMounted_;
}

void MemoryBoard::runSdMountCommand() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++sdMountCommands_;
  if (sdPresent_ && sdMountPoint_) sdMounted_ = true;
}

bool MemoryBoard::sdAvailableBytes(uint64_t* bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sdMounted_ || sdFree_ < 0) return false;
  *bytes = static_cast<uint64_t>(sdFree_);
  return true;
}

void MemoryBoard::setSdCard(bool present, bool mountPointMade, bool mounted, long long freeBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  sdPresent_ = present;
  sdMountPoint_ = mountPointMade;
  sdMounted_ = mounted;
  sdFree_ = freeBytes;
}

int MemoryBoard::sdMountCommandsRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdMountCommands_;
}

void MemoryBoard::randomBytes(uint8_t* out, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < n; ++i) {
    randomState_ = randomState_ * 1103515245u + 12345u;  // repeatable, not secret
    out[i] = static_cast<uint8_t>(randomState_ >> 16);
  }
}

std::unique_ptr<File> MemoryBoard::openFile(const std::string& path, OpenMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (mode == OpenMode::kCreate) {
    if (it == files_.end()) it = files_.emplace(path, std::make_shared<Contents>()).first;
    std::lock_guard<std::mutex> contentsLock(it->second->mutex);
    it->second->bytes.clear();
  } else if (it == files_.end()) {
    return nullptr;
  }
  return std::make_unique<MemoryFile>(it->second, mode != OpenMode::kRead);
}

bool MemoryBoard::fileExists(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(path) > 0;
}

std::vector<uint8_t> MemoryBoard::contents(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  std::lock_guard<std::mutex> contentsLock(it->second->mutex);
  return it->second->bytes;
}

void MemoryBoard::setContents(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<Contents>();
  std::lock_guard<std::mutex> contentsLock(slot->mutex);
  slot->bytes = bytes;
}

void MemoryBoard::removeFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
}

void MemoryBoard::diagnostic(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  diagnostics_.push_back(line);
}

std::vector<std::string> MemoryBoard::diagnostics() {
  std::lock_guard<std::mutex> lock(mutex_);
  return diagnostics_;
}

void MemoryBoard::clearDiagnostics() {
  std::lock_guard<std::mutex> lock(mutex_);
  diagnostics_.clear();
}

}  // namespace board
