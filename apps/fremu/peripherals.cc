#include "fremu/peripherals.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fremu/virtual_printer.h"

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

// The printer takes whatever has arrived; its answers go back at once, as the
// core waits for them with a short timeout.
void servePrinter(int printerMaster, VirtualPrinter* printer) {
  uint8_t buf[4096];
  ssize_t got = ::read(printerMaster, buf, sizeof buf);
  if (got <= 0) return;
  Bytes answers = printer->feed(buf, static_cast<size_t>(got));
  if (!answers.empty()) board::writeAllTo(printerMaster, answers);
}

[[noreturn]] void relayForever(int hostMaster, int coreMaster, int printerMaster, VirtualPrinter* printer) {
  struct pollfd fds[3] = {{hostMaster, POLLIN, 0}, {coreMaster, POLLIN, 0}, {printerMaster, POLLIN, 0}};
  for (;;) {
    int ready = ::poll(fds, 3, 1000);
    if (getppid() == 1) _exit(0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) _exit(1);
    if (fds[0].revents & POLLIN) board::writeAllTo(coreMaster, readBurst(hostMaster));
    if (fds[1].revents & POLLIN) board::writeAllTo(hostMaster, readBurst(coreMaster));
    if (fds[2].revents & POLLIN) servePrinter(printerMaster, printer);
    if ((fds[0].revents | fds[1].revents | fds[2].revents) & (POLLERR | POLLNVAL)) _exit(1);
  }
}

}  // namespace

Peripherals::~Peripherals() { stop(); }

bool Peripherals::start(const std::string& directory) {
  try {
    hostSide_ = std::make_unique<board::PtyPair>();
    coreSide_ = std::make_unique<board::PtyPair>();
    printerSide_ = std::make_unique<board::PtyPair>();
  } catch (const std::runtime_error&) {
    return false;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    // The emulator ends us itself, so a Ctrl-C on the terminal must not reach
    // us (its own process group); the stop handler we inherited is the
    // emulator's and not ours, so every signal takes its default action.
    setpgid(0, 0);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    VirtualPrinter printer(directory);
    relayForever(hostSide_->master(), coreSide_->master(), printerSide_->master(), &printer);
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
