/*
 * Sets up a raw pseudo-terminal pair and moves bytes over its master end. The constructor opens
 * both ends; the methods pass the master to free functions that work on any descriptor, where
 * reads end on count or silence.
 */
#include "board/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace board {

PtyPair::PtyPair() {
  // O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
  slavePath_ = name;
  slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveHold_ < 0) throw std::runtime_error("cannot open pty slave");
  struct termios tio;
  tcgetattr(slaveHold_, &tio);
  // Without raw mode the terminal would echo, translate line ends and hold input back until a
  // newline.
  cfmakeraw(&tio);
  tcsetattr(slaveHold_, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
  if (slaveHold_ >= 0) ::close(slaveHold_);
  closeMaster();
}

// The -1 makes a second call, such as the destructor's, harmless.
void PtyPair::closeMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPair::write(const Bytes& bytes) { writeAllTo(master_, bytes); }

Bytes PtyPair::read(size_t count, int timeoutMs) { return readWithTimeout(master_, count, timeoutMs); }

// The count can never be reached, so silence, a hang-up or an error ends the read.
Bytes PtyPair::readAll(int quietMs) { return readWithTimeout(master_, static_cast<size_t>(-1), quietMs); }

Bytes readWithTimeout(int fd, size_t count, int timeoutMs) {
  Bytes out;
  while (out.size() < count) {
    struct pollfd p = {fd, POLLIN, 0};
    // The timeout starts anew on each round: it limits silence, not the total time.
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    uint8_t buf[4096];
    size_t want = count - out.size();
    if (want > sizeof buf) want = sizeof buf;
    ssize_t got = ::read(fd, buf, want);
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

bool writeAllTo(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // False may follow a partial write.
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace board
