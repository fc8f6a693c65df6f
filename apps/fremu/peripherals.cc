#include "fremu/peripherals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "fremu/virtual_printer.h"

namespace {

// A request arrives as one burst; forwarding the burst in one write keeps it
// whole for the core's single-read frame reader.
constexpr int kBurstQuietMs = 2;
constexpr size_t kMaxBurst = 8192;
// Past this much unsent toward one end, the relay stops reading the other
// end, so that a side that does not read holds back only its own peer.
constexpr size_t kMaxPending = 1 << 16;

// When a burst may end before the line has been quiet for kBurstQuietMs:
// never, once its bytes are whole frames, or at once.
enum class BurstEnd { kQuiet, kWholeFrames, kAtOnce };

// Appends what arrives on the non-blocking fd until it is quiet for
// kBurstQuietMs, the burst is full, or it may end as `end` says. False
// when the end failed.
bool readBurst(int fd, Bytes* pending, BurstEnd end = BurstEnd::kQuiet) {
  uint8_t buf[4096];
  const size_t from = pending->size();
  size_t burst = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (burst == 0 || burst >= kMaxBurst || end == BurstEnd::kAtOnce) return true;
      if (end == BurstEnd::kWholeFrames && wholeFrames(*pending, from)) return true;
      struct pollfd more = {fd, POLLIN, 0};
      if (::poll(&more, 1, kBurstQuietMs) <= 0) return true;
      continue;
    }
    if (got <= 0) return got == 0;
    pending->insert(pending->end(), buf, buf + got);
    burst += static_cast<size_t>(got);
  }
}

// Writes what the non-blocking fd takes now; the rest stays pending.
bool writeSome(int fd, Bytes* pending) {
  while (!pending->empty()) {
    const ssize_t put = ::write(fd, pending->data(), pending->size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (put <= 0) return false;
    pending->erase(pending->begin(), pending->begin() + put);
  }
  return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Everything waiting on the fd, discarded.
void discardInput(int fd) {
  uint8_t buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

// A host program opening the line must not receive answers the previous one
// left unread, as a real line drops them when its program closes it. The
// open is seen with inotify on the host's pseudo-terminal. An open while a
// program holds the line (the client library's exclusive open) is another
// program's, which is refused the line: the holder's answers stay. A
// program that claims the line drops its own input once it holds it.
class HostOpenWatch {
 public:
  explicit HostOpenWatch(const std::string& hostPath) {
    // Our own descriptor of the host end, to flush its input queue; opened
    // before the watch so that this open is not taken for a host program's.
    hostEnd_ = ::open(hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && ::inotify_add_watch(watch_, hostPath.c_str(), IN_OPEN) < 0) {
      ::close(watch_);
      watch_ = -1;
    }
  }

  int fd() const { return watch_; }

  // True when a host program opened the line since the last call.
  bool opened() {
    bool any = false;
    alignas(struct inotify_event) char events[4096];
    while (watch_ >= 0 && ::read(watch_, events, sizeof events) > 0) any = true;
    return any;
  }

  // Drops the answers waiting in the host end's input queue.
  void flushHostEnd() {
    if (hostEnd_ >= 0) ::tcflush(hostEnd_, TCIFLUSH);
  }

  // Whether a program holds the advisory lock of the host end now, as the
  // kernel's lock table (/proc/locks) shows it. Reading the table takes
  // nothing from the holder; testing with a lock of our own would refuse a
  // program that claims the line at that moment.
  bool lineClaimed() const {
    struct stat st;
    if (hostEnd_ < 0 || ::fstat(hostEnd_, &st) != 0) return false;
    FILE* table = std::fopen("/proc/locks", "re");
    if (!table) return false;
    bool claimed = false;
    char line[256];
    while (!claimed && std::fgets(line, sizeof line, table)) {
      char kind[16] = {};
      unsigned int deviceMajor = 0, deviceMinor = 0;
      unsigned long inode = 0;
      // "1: FLOCK  ADVISORY  WRITE 4242 00:1e:19 0 EOF"; waiters ("->") hold nothing.
      if (std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%lu", kind, &deviceMajor, &deviceMinor, &inode) == 4) {
        claimed = std::string(kind) == "FLOCK" && deviceMajor == major(st.st_dev) &&
                  deviceMinor == minor(st.st_dev) && inode == st.st_ino;
      }
    }
    std::fclose(table);
    return claimed;
  }

 private:
  int hostEnd_ = -1;
  int watch_ = -1;
};

// Carries the host line both ways and serves the printer, never blocking on
// one end: each direction keeps what its end did not take yet. A burst of
// the host line goes on as soon as it is whole frames (a frame cut short
// waits for the quiet gap); the printer's bytes go on after the gap, or
// with `fast` (fremu without --timed) as they come.
[[noreturn]] void relayForever(int hostMaster, int coreMaster, int printerMaster, const std::string& hostPath,
                               VirtualPrinter* printer, bool fast) {
  const BurstEnd frames = BurstEnd::kWholeFrames;
  const BurstEnd printing = fast ? BurstEnd::kAtOnce : BurstEnd::kQuiet;
  for (int fd : {hostMaster, coreMaster, printerMaster}) setNonBlocking(fd);
  HostOpenWatch watch(hostPath);
  Bytes toCore, toHost, toCorePrinter;
  for (;;) {
    struct pollfd fds[4] = {
        {hostMaster, static_cast<short>((toCore.size() < kMaxPending ? POLLIN : 0) | (toHost.empty() ? 0 : POLLOUT)), 0},
        {coreMaster, static_cast<short>((toHost.size() < kMaxPending ? POLLIN : 0) | (toCore.empty() ? 0 : POLLOUT)), 0},
        // The printer is always read: its answers are few, and a core that
        // writes a long print must never wait on them.
        {printerMaster, static_cast<short>(POLLIN | (toCorePrinter.empty() ? 0 : POLLOUT)), 0},
        {watch.fd(), POLLIN, 0}};
    // No time limit: an idle board makes no wake-up. The emulator's end
    // ends this process (its death signal), so nothing needs looking at.
    const int ready = ::poll(fds, watch.fd() >= 0 ? 4 : 3, -1);
    if (getppid() == 1) _exit(0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) _exit(1);
    // Before any new request is carried, so that only answers to the old
    // program are dropped.
    if (watch.fd() >= 0 && (fds[3].revents & POLLIN) && watch.opened() && !watch.lineClaimed()) {
      toHost.clear();
      discardInput(coreMaster);
      watch.flushHostEnd();
    }
    bool ok = true;
    if (fds[0].revents & POLLIN) ok = readBurst(hostMaster, &toCore, frames) && ok;
    if (fds[1].revents & POLLIN) ok = readBurst(coreMaster, &toHost, frames) && ok;
    if (fds[2].revents & POLLIN) {
      Bytes printed;
      ok = readBurst(printerMaster, &printed, printing) && ok;
      const Bytes answers = printer->feed(printed.data(), printed.size());
      toCorePrinter.insert(toCorePrinter.end(), answers.begin(), answers.end());
    }
    ok = writeSome(coreMaster, &toCore) && ok;
    ok = writeSome(hostMaster, &toHost) && ok;
    ok = writeSome(printerMaster, &toCorePrinter) && ok;
    if (!ok || ((fds[0].revents | fds[1].revents | fds[2].revents) & (POLLERR | POLLNVAL))) _exit(1);
  }
}

}  // namespace

bool wholeFrames(const Bytes& bytes, size_t from) {
  constexpr uint8_t kStart = 0x04;
  constexpr size_t kHeader = 3, kCheckWord = 2;
  size_t at = from;
  while (at < bytes.size()) {
    if (bytes[at] != kStart) {
      ++at;
      continue;
    }
    if (at + kHeader > bytes.size()) return false;
    const size_t length = bytes[at + 1] | static_cast<size_t>(bytes[at + 2]) << 8;
    at += kHeader + length + kCheckWord;
  }
  return at == bytes.size();
}

Peripherals::~Peripherals() { stop(); }

bool Peripherals::start(const std::string& directory, bool fast, int closeInChild) {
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
    // Closing our copy keeps the lock with the parent; unlocking would end it.
    if (closeInChild >= 0) ::close(closeInChild);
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
    relayForever(hostSide_->master(), coreSide_->master(), printerSide_->master(), hostSide_->slavePath(), &printer,
                 fast);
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
