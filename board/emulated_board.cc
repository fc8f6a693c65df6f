#include "board/emulated_board.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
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
    // The board's directories hold its secrets: for the owner alone.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    partial += "/";
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool emulatedTime(long long computerTime, long long offset, time_t* out) {
  long long sum = 0;
  if (__builtin_add_overflow(computerTime, offset, &sum)) return false;
  // The register's clock is four bytes of seconds; setClock never leaves
  // the board beyond them.
  if (sum < 0 || sum > static_cast<long long>(UINT32_MAX)) return false;
  if (static_cast<long long>(static_cast<time_t>(sum)) != sum) return false;
  *out = static_cast<time_t>(sum);
  return true;
}

EmulatedBoard::EmulatedBoard(EmulatedBoardOptions options) : options_(std::move(options)) {
  setDiagnosticOutput(options_.diagnostics);
  makeDirectories(options_.directory);
  makeDirectories(pathOf("nv"));
  if (options_.sdCardPresent) makeDirectories(pathOf("sd"));
  // An offset that cannot be read, or whose time the clock cannot show, is
  // no offset: the clock runs with the computer's.
  std::ifstream clockFile(pathOf("clock"));
  long long offset = 0;
  time_t ignored;
  if (clockFile >> offset && emulatedTime(static_cast<long long>(::time(nullptr)), offset, &ignored)) {
    clockOffset_ = offset;
  }
}

time_t EmulatedBoard::now() {
  if (clockCountsRequests_) return static_cast<time_t>(clockOffset_.load());
  const time_t computer = ::time(nullptr);
  time_t t;
  // The offset fitted when it was set; should the computer's clock carry
  // the sum beyond the register's, its own time is taken, as for an
  // offset that never fitted.
  return emulatedTime(static_cast<long long>(computer), clockOffset_.load(), &t) ? t : computer;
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
  // Each call starts again at the first fixed byte: with three bytes A B C, a request for five
  // gives A B C A B.
  for (size_t i = 0; i < n; ++i) out[i] = fixedRandomBytes_[i % fixedRandomBytes_.size()];
}

bool EmulatedBoard::setClock(time_t t) {
  if (clockCountsRequests_) {
    // A file written from the computer's clock would differ from run to run.
    clockOffset_ = static_cast<long long>(t);
    return true;
  }
  // With the computer's clock at 1000, setting 1600 stores 600, and now() gives 1610 ten seconds
  // later.
  long long offset = static_cast<long long>(t) - static_cast<long long>(::time(nullptr));
  clockOffset_ = offset;
  std::ofstream clockFile(pathOf("clock"), std::ios::trunc);
  clockFile << offset << "\n";
  // Flushing here brings a failed write into the result; the clock has moved in either case.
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
