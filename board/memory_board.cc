/*
 * Keeps a whole board in memory: files, clock, SD card state and diagnostics. Each write through
 * an open file changes the bytes at once and also adds an undo record to that file's unsynced
 * list; sync empties the list, and a power cut rolls the list back and replays the changes chosen
 * to survive. Locks are taken in one order, the board's mutex and then a file's, while open files
 * take just their own file's. Creating, renaming and removing a path leave no record, so a power
 * cut does not undo them.
 */
#include "board/memory_board.h"

#include <algorithm>
#include <cstring>

namespace board {

namespace {

constexpr uint64_t kSectorSize = 512;
constexpr size_t kGrowthRoom = 1 << 20;

// Bytes between the old end and offset become zeros. An empty write returns first, so it does not
// lengthen the file even when offset lies past the end.
void applyWrite(std::vector<uint8_t>* bytes, uint64_t offset, const uint8_t* data, size_t n) {
  if (n == 0) return;
  if (bytes->size() < offset + n) bytes->resize(offset + n);
  std::memcpy(bytes->data() + offset, data, n);
}

// The bytes in [offset, offset + n) that the file holds.
std::vector<uint8_t> bytesAt(const std::vector<uint8_t>& bytes, uint64_t offset, size_t n) {
  // Past the end there is nothing to keep, and the subtraction below would wrap around. With 8
  // bytes held, 4 asked for at offset 6 give 2.
  if (offset >= bytes.size()) return {};
  const auto from = bytes.begin() + static_cast<long>(offset);
  return std::vector<uint8_t>(from, from + static_cast<long>(std::min<uint64_t>(n, bytes.size() - offset)));
}

}  // namespace

// An open file shares its Contents with the board, so it keeps working after the path is renamed
// or removed, and files opened on one path see each other's writes. It also points at the board's
// change counter, so the board must outlive the files it writes through.
class MemoryBoard::MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<Contents> contents, bool writable, std::atomic<uint64_t>* sequence)
      : contents_(std::move(contents)), writable_(writable), sequence_(sequence) {}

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
    // Recorded before the bytes change, since it needs the old bytes and the old size. Writing 3
    // bytes at offset 7 of an 8-byte file saves the 1 byte overwritten and the size 8, enough to
    // put both back.
    contents_->unsynced.push_back(
        {++*sequence_, false, offset, std::vector<uint8_t>(buf, buf + n), bytesAt(bytes, offset, n), bytes.size()});
    applyWrite(&bytes, offset, buf, n);
    return static_cast<long>(n);
  }

  bool flush() override { return true; }

  bool sync() override {
    std::lock_guard<std::mutex> lock(contents_->mutex);
    // The list belongs to the file, not to this handle, so changes made through other handles are
    // settled too.
    contents_->unsynced.clear();
    ++contents_->syncs;
    return true;
  }

  bool size(uint64_t* out) override {
    std::lock_guard<std::mutex> lock(contents_->mutex);
    *out = contents_->bytes.size();
    return true;
  }

 private:
  std::shared_ptr<Contents> contents_;
  bool writable_;
  std::atomic<uint64_t>* sequence_;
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
  // Counted before the failure check, so refused attempts show in clockSets(); setNow() is neither
  // counted nor refused.
  ++clockSets_;
  if (clockSetsFail_) return false;
  now_ = t;
  return true;
}

void MemoryBoard::failClockSets() {
  std::lock_guard<std::mutex> lock(mutex_);
  clockSetsFail_ = true;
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
  // A negative free size makes the query fail even with the card mounted.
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
  // The state carries over between calls, so two requests for 4 bytes give the same bytes as one
  // request for 8.
  for (size_t i = 0; i < n; ++i) {
    randomState_ = randomState_ * 1103515245u + 12345u;  // repeatable, not secret
    out[i] = static_cast<uint8_t>(randomState_ >> 16);
  }
}

std::unique_ptr<File> MemoryBoard::openFile(const std::string& path, OpenMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (mode == OpenMode::kCreate) {
    if (it == files_.end()) {
      it = files_.emplace(path, std::make_shared<Contents>()).first;
    } else {
      // Truncating an existing file is a change like a write: lost with
      // the power until synced.
      Contents& file = *it->second;
      std::lock_guard<std::mutex> contentsLock(file.mutex);
      // The old bytes move into the record, which is all that undoing a truncation needs. Handles
      // already open on the file see it emptied as well.
      file.unsynced.push_back({++changeSequence_, true, 0, {}, std::move(file.bytes), 0});
      file.bytes.clear();
    }
  } else if (it == files_.end()) {
    return nullptr;
  }
  return std::make_unique<MemoryFile>(it->second, mode != OpenMode::kRead, &changeSequence_);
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
  // Room to grow, so that appending to a large file set here does not
  // copy it all again.
  slot->bytes.reserve(bytes.size() + kGrowthRoom);
  slot->bytes.assign(bytes.begin(), bytes.end());
  slot->unsynced.clear();
}

// Changes are undone newest first, because each record fits the file as it stood just before that
// change. From {1, 2}, writing 9 at 1 and then {7, 8} at 1 gives {1, 7, 8}; undoing goes back to
// {1, 9}, then {1, 2}. The caller holds the file's mutex.
void MemoryBoard::undoUnsynced(const Contents& file, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t>& left = *bytes;
  for (auto change = file.unsynced.rbegin(); change != file.unsynced.rend(); ++change) {
    if (change->truncate) {
      left = change->before;
      continue;
    }
    if (!change->before.empty()) {
      std::memcpy(left.data() + change->offset, change->before.data(), change->before.size());
    }
    left.resize(change->sizeBefore);
  }
}

void MemoryBoard::setContentsAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<Contents>();
  std::lock_guard<std::mutex> contentsLock(slot->mutex);
  // Needed for empty bytes, where applyWrite would leave a shorter file as it is.
  if (slot->bytes.size() < offset) slot->bytes.resize(offset);
  applyWrite(&slot->bytes, offset, bytes.data(), bytes.size());
  slot->unsynced.clear();
}

void MemoryBoard::resizeContents(const std::string& path, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<Contents>();
  std::lock_guard<std::mutex> contentsLock(slot->mutex);
  slot->bytes.resize(size);
  slot->unsynced.clear();
}

std::vector<uint8_t> MemoryBoard::durableContents(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  std::lock_guard<std::mutex> contentsLock(it->second->mutex);
  std::vector<uint8_t> left = it->second->bytes;
  undoUnsynced(*it->second, &left);
  return left;
}

int MemoryBoard::syncs(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return 0;
  std::lock_guard<std::mutex> contentsLock(it->second->mutex);
  return it->second->syncs;
}

int MemoryBoard::unsyncedChanges(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return 0;
  std::lock_guard<std::mutex> contentsLock(it->second->mutex);
  return static_cast<int>(it->second->unsynced.size());
}

bool MemoryBoard::renameFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(from);
  if (it == files_.end()) return false;
  // Held here because erase drops the map's own reference. Unsynced changes and open handles move
  // along with the contents; a file already at the new path is replaced, and lives on only through
  // handles still open on it.
  std::shared_ptr<Contents> moved = it->second;
  files_.erase(it);
  files_[to] = std::move(moved);
  return true;
}

bool MemoryBoard::removeFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.erase(path) > 0;
}

int MemoryBoard::allUnsyncedChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (auto& entry : files_) {
    std::lock_guard<std::mutex> contentsLock(entry.second->mutex);
    count += entry.second->unsynced.size();
  }
  return static_cast<int>(count);
}

void MemoryBoard::losePower(PowerLoss how, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1u;
  cutPower(
      [how, &state](size_t) {
        if (how == PowerLoss::kUnsyncedLost) return false;
        if (how == PowerLoss::kLastWriteTorn) return true;
        // One draw for each change, in the order cutPower asks: file by file, not oldest change
        // first.
        state = state * 1103515245u + 12345u;
        return ((state >> 16) & 1) != 0;
      },
      how == PowerLoss::kLastWriteTorn || how == PowerLoss::kSomeKeptLastTorn);
}

void MemoryBoard::losePowerKeeping(uint64_t kept, bool tearLast) {
  // Bit 0 stands for the oldest unsynced change on the board: kept = 5 keeps the first and the
  // third. Ranks from 64 up are lost, as shifting a 64-bit value that far is undefined.
  cutPower([kept](size_t rank) { return rank < 64 && ((kept >> rank) & 1) != 0; }, tearLast);
}

void MemoryBoard::cutPower(const std::function<bool(size_t rank)>& reached, bool tearLast) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The file locks are held until the end, so no write through an open file can slip in between
  // the ranking and the replay.
  std::vector<std::unique_lock<std::mutex>> locks;
  std::vector<uint64_t> order;
  uint64_t lastWrite = 0;
  for (auto& entry : files_) {
    locks.emplace_back(entry.second->mutex);
    for (const Change& change : entry.second->unsynced) {
      order.push_back(change.sequence);
      if (!change.truncate) lastWrite = std::max(lastWrite, change.sequence);
    }
  }
  std::sort(order.begin(), order.end());
  for (auto& entry : files_) {
    Contents& file = *entry.second;
    std::vector<uint8_t> left = std::move(file.bytes);
    // Back to the durable bytes first; the surviving changes are then applied in their original
    // order. Where an earlier write was lost, a later one past the end leaves zeros in the gap.
    undoUnsynced(file, &left);
    for (const Change& change : file.unsynced) {
      const size_t rank = static_cast<size_t>(std::lower_bound(order.begin(), order.end(), change.sequence) - order.begin());
      if (!reached(rank)) continue;
      if (change.truncate) {
        left.clear();
        continue;
      }
      size_t kept = change.bytes.size();
      if (tearLast && change.sequence == lastWrite) {
        const uint64_t end = change.offset + change.bytes.size();
        // A torn write keeps everything before its last sector and half of its bytes in that
        // sector. For 600 bytes at offset 500, the end is 1100 and the last sector starts at 1024,
        // so 524 + 38 = 562 bytes stay. A write within one sector starts at its own offset
        // instead: 4 bytes keep 2, and a single byte keeps none.
        const uint64_t lastSector = std::max(change.offset, (end - 1) / kSectorSize * kSectorSize);
        kept = static_cast<size_t>(lastSector - change.offset + (end - lastSector) / 2);
      }
      applyWrite(&left, change.offset, change.bytes.data(), kept);
    }
    file.bytes = std::move(left);
    // What survived now counts as durable, so a second power cut takes nothing more from it.
    file.unsynced.clear();
  }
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
