#include "board/emulated_board.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace board {

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  if (path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    partial += "/";
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

EmulatedBoard::EmulatedBoard(EmulatedBoardOptions options) : options_(std::move(options)) {
  setDiagnosticOutput(options_.diagnostics);
  makeDirectories(options_.directory);
  makeDirectories(pathOf("nv"));
  if (options_.sdCardPresent) makeDirectories(pathOf("sd"));
  std::ifstream clockFile(pathOf("clock"));
  long long offset = 0;
  if (clockFile >> offset) clockOffset_ = offset;
}

time_t EmulatedBoard::now() {
  if (clockCountsRequests_) return static_cast<time_t>(clockOffset_.load());
  return ::time(nullptr) + static_cast<time_t>(clockOffset_.load());
}

void EmulatedBoard::countClockInRequests(time_t start) {
  clockCountsRequests_ = true;
  clockOffset_ = static_cast<long long>(start);
}

void EmulatedBoard::hostRequestAnswered() {
  if (clockCountsRequests_) ++clockOffset_;
}

void EmulatedBoard::randomBytes(uint8_t* out, size_t n) {
  if (fixedRandomBytes_.empty()) {
    PosixBoard::randomBytes(out, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = fixedRandomBytes_[i % fixedRandomBytes_.size()];
}

bool EmulatedBoard::setClock(time_t t) {
  if (clockCountsRequests_) {
    // A file written from the computer's clock would differ from run to run.
    clockOffset_ = static_cast<long long>(t);
    return true;
  }
  long long offset = static_cast<long long>(t) - static_cast<long long>(::time(nullptr));
  clockOffset_ = offset;
  std::ofstream clockFile(pathOf("clock"), std::ios::trunc);
  clockFile << offset << "\n";
  return static_cast<bool>(clockFile.flush());
}

bool EmulatedBoard::sdMountPointPresent() { return options_.sdCardPresent && fileExists(sdMountPoint()); }

bool EmulatedBoard::createSdMountPoint() { return options_.sdCardPresent && makeDirectories(pathOf("sd")); }

bool EmulatedBoard::sdMounted() { return sdMountPointPresent(); }

bool EmulatedBoard::sdAvailableBytes(uint64_t* bytes) {
  return sdMounted() && availableBytesAt(sdMountPoint(), bytes);
}

bool EmulatedBoard::ensureIdentityMemory() {
  if (fileExists(identityMemoryPath())) return true;
  auto file = openFile(identityMemoryPath(), OpenMode::kCreate);
  if (!file) return false;
  std::vector<uint8_t> blank(kIdentityMemorySize, 0xFF);
  return file->writeAt(0, blank.data(), blank.size()) == static_cast<long>(blank.size()) && file->sync();
}

}  // namespace board
