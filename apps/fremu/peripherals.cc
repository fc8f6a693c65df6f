#include "fremu/peripherals.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// A request arrives as one burst; forwarding the burst in one write keeps it
// whole for the core's single-read frame reader.
constexpr int kBurstQuietMs = 2;
constexpr size_t kMaxBurst = 8192;

Bytes readBurst(int fd) {
  Bytes burst;
  uint8_t buf[4096];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    burst.insert(burst.end(), buf, buf + got);
    if (burst.size() >= kMaxBurst) break;
    struct pollfd more = {fd, POLLIN, 0};
    if (::poll(&more, 1, kBurstQuietMs) <= 0) break;
  }
  return burst;
}

[[noreturn]] void relayForever(int hostMaster, int coreMaster) {
  struct pollfd fds[2] = {{hostMaster, POLLIN, 0}, {coreMaster, POLLIN, 0}};
  for (;;) {
    int ready = ::poll(fds, 2, 1000);
    if (getppid() == 1) _exit(0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) _exit(1);
    if (fds[0].revents & POLLIN) board::writeAllTo(coreMaster, readBurst(hostMaster));
    if (fds[1].revents & POLLIN) board::writeAllTo(hostMaster, readBurst(coreMaster));
    if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) _exit(1);
  }
}

}  // namespace

Peripherals::~Peripherals() { stop(); }

bool Peripherals::start() {
  try {
    hostSide_ = std::make_unique<board::PtyPair>();
    coreSide_ = std::make_unique<board::PtyPair>();
  } catch (const std::runtime_error&) {
    return false;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    signal(SIGINT, SIG_IGN);  // the emulator ends us itself
    relayForever(hostSide_->master(), coreSide_->master());
  }
  child_ = pid;
  return true;
}

void Peripherals::stop() {
  pid_t pid = child_;
  if (pid <= 0) return;
  child_ = -1;
  kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
