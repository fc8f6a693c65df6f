#include "board/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/sleep.h"

namespace board {

namespace {
constexpr int kFallbackStepMs = 20;
}

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void Wakeup::raise() {
  // The flag is the state and the counter only the bell: a reader woken by
  // the counter finds the flag already set. While the flag is up its bell
  // has rung (or is about to), so a second raise leaves it be.
  if (raised_.exchange(true)) return;
  if (fd_ < 0) return;
  const uint64_t one = 1;
  const int savedErrno = errno;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  errno = savedErrno;
}

void Wakeup::wait() {
  if (fd_ < 0) {
    while (!raised_.exchange(false)) sleepMs(kFallbackStepMs);
    return;
  }
  // One read takes every raise made so far; one made after the flag was
  // cleared leaves the counter set for the next wait.
  for (;;) {
    uint64_t count = 0;
    const ssize_t got = ::read(fd_, &count, sizeof count);
    if (got < 0 && errno != EINTR) {
      // Not expected of an event counter; looking at the flag every step
      // still ends the wait.
      while (!raised_.exchange(false)) sleepMs(kFallbackStepMs);
      return;
    }
    if (raised_.exchange(false)) return;
  }
}

}  // namespace board
