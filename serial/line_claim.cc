#include "serial/line_claim.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace rs {
namespace {

// The device majors of pseudo-terminal slaves: the Unix 98 ones (136 to
// 143) and the legacy BSD ones (3).
bool isPseudoTerminalSlave(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int deviceMajor = major(st.st_rdev);
  return (deviceMajor >= 136 && deviceMajor <= 143) || deviceMajor == 3;
}

}  // namespace

LineClaim claimLine(int fd, bool* exclusiveMode) {
  *exclusiveMode = false;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) return LineClaim::kInUse;
  // Files, pipes and sockets stand in for lines in tests; only a terminal
  // has the exclusive mode.
  if (::isatty(fd) && !isPseudoTerminalSlave(fd)) *exclusiveMode = ::ioctl(fd, TIOCEXCL) == 0;
  return LineClaim::kClaimed;
}

void releaseLine(int fd, bool exclusiveMode) {
  // The mode stays on the terminal after our close while anyone else still
  // has the device open; the next program must be able to open it.
  if (exclusiveMode) ::ioctl(fd, TIOCNXCL);
}

bool openRefusedAsInUse(int openErrno) { return openErrno == EBUSY; }

}  // namespace rs
