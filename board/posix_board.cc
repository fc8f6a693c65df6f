/*
 * Carries the board's file, clock, random and diagnostic calls straight to system calls.
 * openFile() hands out an object that owns its descriptor until it is destroyed; reads and writes
 * name their offset, so they share no file position. One sync helper serves both a file's sync()
 * and the directory sync after a rename or removal. The free functions at the end run programs and
 * query mounts without any board state.
 */
#include "board/posix_board.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

extern char** environ;

namespace board {
namespace {

// EINVAL and EROFS are fsync's answers for a descriptor that does not support syncing, so they
// count as done; other errors, such as EIO, give false.
bool syncDescriptor(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno == EINVAL || errno == EROFS;
}

// "/nv/T" gives "/nv", "/T" gives "/" and a bare "T" gives ".".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or removal reaches the medium with its directory.
bool syncDirectoryOf(const std::string& path) {
  const int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncDescriptor(fd);
  ::close(fd);
  return synced;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  // Short reads are continued, so a count below n means that the end of the file was reached. An
  // error gives -1 even after some bytes arrived.
  long readAt(uint64_t offset, uint8_t* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
  }

  long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0 && errno == EINTR) continue;
      // Bytes already written have changed the file, so a late error reports their count; -1 means
      // that nothing was written.
      if (w < 0) return done > 0 ? static_cast<long>(done) : -1;
      if (w == 0) break;
      done += static_cast<size_t>(w);
    }
    return static_cast<long>(done);
  }

  // Writes go straight to the system (pwrite): nothing waits in the process.
  bool flush() override { return true; }

  // A device or sysfs file (the identity memory) cannot be synced: its
  // writes went through to the device already.
  bool sync() override { return syncDescriptor(fd_); }

  bool size(uint64_t* bytes) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }

 private:
  int fd_;
};

}  // namespace

time_t PosixBoard::now() { return ::time(nullptr); }

void PosixBoard::randomBytes(uint8_t* out, size_t n) {
  std::random_device device;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(device() & 0xFF);
}

std::unique_ptr<File> PosixBoard::openFile(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kUpdate: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    // Owner-only: the board's files are the register's own, and some hold
    // secrets (the identity memory's device key, the cashiers' passwords).
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // A sysfs or device file (the identity memory) is a file for us; a directory is not.
  struct stat st;
  // A directory opens without error under O_RDONLY, so the open alone would not keep it out.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

bool PosixBoard::fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool PosixBoard::renameFile(const std::string& from, const std::string& to) {
  // False does not prove that the old name is still there: the rename may have succeeded and the
  // directory sync failed.
  return ::rename(from.c_str(), to.c_str()) == 0 && syncDirectoryOf(to);
}

bool PosixBoard::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 && syncDirectoryOf(path);
}

void PosixBoard::diagnostic(const std::string& line) {
  // Taken once, so that a change by another thread cannot split a line between two descriptors.
  const int descriptor = diagnosticOutput_;
  if (descriptor < 0) return;
  const std::string whole = line + "\n";
  std::lock_guard<std::mutex> lock(outputMutex_);
  // The program's own buffered output on the same descriptor goes first.
  if (descriptor == STDOUT_FILENO) std::fflush(stdout);
  size_t done = 0;
  while (done < whole.size()) {
    const ssize_t w = ::write(descriptor, whole.data() + done, whole.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

int runProgram(const std::string& program, const std::string& arg1, const std::string& arg2) {
  // An empty argument is left out rather than passed as an empty string.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  if (!arg1.empty()) argv.push_back(const_cast<char*>(arg1.c_str()));
  if (!arg2.empty()) argv.push_back(const_cast<char*>(arg2.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; giving up then would lose the status and leave the child
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool isMountPoint(const std::string& dir) {
  struct stat self, parent;
  if (::stat(dir.c_str(), &self) != 0) return false;
  // "/mnt/sd/" is compared with "/mnt/sd/.."; "/" is its own parent and gives false.
  std::string up = dir;
  if (up.empty() || up.back() != '/') up += '/';
  up += "..";
  if (::stat(up.c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev;
}

bool availableBytesAt(const std::string& path, uint64_t* bytes) {
  struct statvfs fs;
  // Both factors are widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000,
  // beyond 32 bits.
  if (::statvfs(path.c_str(), &fs) != 0) return false;
  *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return true;
}

}  // namespace board
