#include "fremu/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/sleep.h"

namespace {

// The process id recorded in the lock file; 0 when none is there (yet).
pid_t recordedHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || (*end != '\n' && *end != '\0') || errno == ERANGE || pid <= 0) return 0;
  // A number beyond any process id must not name another process.
  if (pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

DirectoryLock::~DirectoryLock() {
  giveUp(fd_);
  if (fd_ >= 0) ::close(fd_);
}

void DirectoryLock::giveUp(int descriptor) {
  if (descriptor >= 0) (void)!::ftruncate(descriptor, 0);
}

DirectoryLock::Outcome DirectoryLock::take(const std::string& directory) {
  const std::string path = directory + "/" + fileName();
  // No O_TRUNC: the file may be the owner's, with its id in it.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return Outcome::kFailed;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    // The owner writes its id right after taking the lock; give it a moment.
    for (int attempt = 0; attempt < 100 && holder_ == 0; ++attempt) {
      holder_ = recordedHolder(fd);
      if (holder_ == 0) sleepMs(10);
    }
    ::close(fd);
    return Outcome::kHeld;
  }
  if (locked != 0) {
    error_ = path + ": " + std::strerror(errno);
    ::close(fd);
    return Outcome::kFailed;
  }
  const std::string id = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
    error_ = path + ": " + std::strerror(errno);
    ::close(fd);
    return Outcome::kFailed;
  }
  fd_ = fd;
  return Outcome::kTaken;
}
