// fremu: the register's core on an emulated board kept in one directory.
//
//   fremu [--service-password N | --service-password-file FILE] [--no-sd] [--timed] [--fast]
//         [--clock "YYYY-MM-DD HH:MM:SS"] [--device-id HEX] [--trace FILE] DIR [-c | -d | -s]
//
// --clock and --device-id make a golden run: the clock starts at the time
// given and moves one second with each host request answered, and a new
// identity memory takes the device id given, so that the same requests
// leave the same files.
// The service password may also come from FREMU_SERVICE_PASSWORD. --timed:
// the host thread and the main loop wait for each other in the register's
// old 20 ms steps (link/pacing.h) instead of waking each other at once, and
// the printer line is relayed after 2 ms of quiet; the answers are the
// same. --fast, the default, is still accepted. --trace: every host request
// and answer as one line of FILE, appended as it happens
// (fremu/frame_trace.h).
//
// One fremu at a time owns DIR (fremu/directory_lock.h): a second one exits
// with status 2 and names the owner's process id, touching nothing. The
// files that hold secrets (the identity memory with the device key, the
// tables with the cashiers' passwords, the frame trace) are the user's
// alone (fremu/owner_only.h).
//
// SIGTERM or SIGINT ends it with status 0.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "board/emulated_board.h"
#include "board/wakeup.h"
#include "client/password_options.h"
#include "client/value_text.h"
#include "encoding/hex.h"
#include "core/entry.h"
#include "fremu/directory_lock.h"
#include "fremu/frame_trace.h"
#include "fremu/owner_only.h"
#include "fremu/peripherals.h"
#include "link/processing_queue.h"
#include "storage/identity_eeprom.h"

namespace {

std::atomic<bool> stopRequested{false};

// What a stop wakes once the core runs: the main thread's wait of a
// host-only session, and the main loop once its queue exists.
board::Wakeup stopWakeup;
std::atomic<bool> mainLoopWaits{false};

// Safe in a signal handler.
void wakeForStop() {
  stopWakeup.raise();
  if (mainLoopWaits) CoreQueue::wakeMainLoop();
}

// Until the main loop runs (start-up may wait long on a silent printer) a
// stop signal ends the process at once; what it needs is set aside here.
std::atomic<bool> loopRunning{false};
char hostLinkPath[4096];
std::atomic<pid_t> peripheralProcess{-1};
// The descriptor of DIR's lock once it is ours, for the ends that skip
// the destructors.
std::atomic<int> directoryLock{-1};

// Set when the peripheral process ended while fremu still needed it.
std::atomic<bool> peripheralsEnded{false};

constexpr char kPeripheralsEndedMessage[] = "fremu: the peripheral process ended; the host and printer lines are gone\n";

void onChildEnded(int) {
  const int savedErrno = errno;
  const pid_t peripherals = peripheralProcess;
  int status;
  if (peripherals > 0 && ::waitpid(peripherals, &status, WNOHANG) == peripherals) {
    peripheralProcess = -1;
    peripheralsEnded = true;
    stopRequested = true;
    if (loopRunning) wakeForStop();
    if (!loopRunning) {
      ::unlink(hostLinkPath);
      DirectoryLock::giveUp(directoryLock);
      (void)!::write(2, kPeripheralsEndedMessage, sizeof kPeripheralsEndedMessage - 1);
      _exit(1);
    }
  }
  errno = savedErrno;
}

void onStopSignal(int) {
  stopRequested = true;
  if (loopRunning) {
    const int savedErrno = errno;
    wakeForStop();
    errno = savedErrno;
    return;
  }
  ::unlink(hostLinkPath);
  DirectoryLock::giveUp(directoryLock);
  const pid_t peripherals = peripheralProcess;
  if (peripherals > 0) ::kill(peripherals, SIGKILL);
  _exit(0);
}

struct Options {
  std::string directory;
  std::string mode;  // "-c", "-d", "-s" or empty
  bool sdCard = true;
  bool timed = false;
  bool servicePasswordGiven = false;
  unsigned long servicePassword = 0;
  bool clockGiven = false;
  uint32_t clockStart = 0;
  Bytes deviceId;  // empty: drawn at random
  std::string tracePath;  // empty: no frame log
};

void usage() {
  std::fprintf(stderr,
               "usage: fremu [--service-password N | --service-password-file FILE] [--no-sd] [--timed] [--fast]\n"
               "             [--clock \"YYYY-MM-DD HH:MM:SS\"] [--device-id HEX] [--trace FILE] DIR [-c | -d | -s]\n"
               "  --device-id takes 32 hexadecimal digits (16 bytes)\n"
               "  --trace appends a line to FILE for every host request and answer\n"
               "  --timed waits in the register's old 20 ms steps; --fast (the default) wakes at once\n"
               "  the service password may also come from FREMU_SERVICE_PASSWORD\n"
               "Manual: docs/fremu.md in the sources.\n");
}

// The messages never show the text given, as it is a password.
bool parseServicePassword(const std::string& text, const char* source, unsigned long* password) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0' || value == 0 ||
      value > 0xFFFFFFFFul) {
    std::fprintf(stderr, "fremu: the service password %s must be a number from 1 to 4294967295\n", source);
    return false;
  }
  *password = value;
  return true;
}

// The file holds the number on its first line; the line's end and trailing
// blanks are not part of it.
bool readServicePasswordFile(const std::string& path, unsigned long* password) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) {
    std::fprintf(stderr, "fremu: cannot read the service password file %s\n", path.c_str());
    return false;
  }
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return parseServicePassword(line, "in the file", password);
}

bool parseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  bool passwordOption = false;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--no-sd") {
      options->sdCard = false;
    } else if (arg == "--timed") {
      options->timed = true;
    } else if (arg == "--fast") {
      // The default now; --timed wins over it in any order.
    } else if (arg == "--clock" && i + 1 < argc) {
      // The same text frhost takes for command 4, read as local time.
      if (!parseLocalTime(argv[++i], &options->clockStart)) {
        std::fprintf(stderr, "fremu: --clock takes a local time \"YYYY-MM-DD HH:MM:SS\"\n");
        return false;
      }
      options->clockGiven = true;
    } else if (arg == "--trace" && i + 1 < argc) {
      options->tracePath = argv[++i];
      if (options->tracePath.empty()) {
        std::fprintf(stderr, "fremu: --trace takes a file\n");
        return false;
      }
    } else if (arg == "--device-id" && i + 1 < argc) {
      const std::string text = argv[++i];
      Bytes id;
      if (text.size() != 2 * kDeviceIdSize || !parseHex(text, &id) || id.size() != kDeviceIdSize) {
        std::fprintf(stderr, "fremu: --device-id takes %zu hexadecimal digits\n", 2 * kDeviceIdSize);
        return false;
      }
      options->deviceId = id;
    } else if ((arg == "--service-password" || arg == "--service-password-file") && i + 1 < argc) {
      if (passwordOption) {
        std::fprintf(stderr, "fremu: give the service password once\n");
        return false;
      }
      passwordOption = true;
      const std::string value = argv[++i];
      const bool read = arg == "--service-password" ? parseServicePassword(value, "given", &options->servicePassword)
                                                     : readServicePasswordFile(value, &options->servicePassword);
      if (!read) return false;
      options->servicePasswordGiven = true;
    } else if (arg == "--help" || arg == "-h") {
      return false;
    } else if (!arg.empty() && arg[0] == '-') {
      // A mode letter belongs after DIR; before it, it would be taken for DIR.
      // A mistyped password option keeps its value to itself.
      const std::string shown = looksLikePasswordOption(arg) ? optionNameOf(arg) : arg;
      std::fprintf(stderr, "fremu: unknown option %s before DIR\n", shown.c_str());
      return false;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "fremu: DIR is missing\n");
    return false;
  }
  options->directory = argv[i++];
  if (i < argc) options->mode = argv[i];
  if (!passwordOption) {
    const char* fromEnvironment = std::getenv("FREMU_SERVICE_PASSWORD");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
      if (!parseServicePassword(fromEnvironment, "in FREMU_SERVICE_PASSWORD", &options->servicePassword)) return false;
      options->servicePasswordGiven = true;
    }
  }
  return true;
}

// The service password leaves the process's environment and command line,
// which other programs of the same user can read (/proc/PID/environ and
// cmdline show the memory where they lie, so it is overwritten there), and
// the environment of the programs fremu starts.
void forgetServicePassword(int argc, char** argv) {
  if (char* value = std::getenv("FREMU_SERVICE_PASSWORD")) std::memset(value, '*', std::strlen(value));
  ::unsetenv("FREMU_SERVICE_PASSWORD");
  hidePasswordArguments(argc, argv);
}

// Takes DIR for this process, made (owner-only) when missing. False, with
// the message given, when it is another's or cannot be taken; *status is
// then the exit status.
bool takeDirectory(const std::string& directory, DirectoryLock* lock, int* status) {
  *status = 1;
  if (!board::makeDirectories(directory)) {
    std::fprintf(stderr, "fremu: cannot make %s\n", directory.c_str());
    return false;
  }
  switch (lock->take(directory)) {
    case DirectoryLock::Outcome::kTaken:
      return true;
    case DirectoryLock::Outcome::kHeld:
      *status = 2;
      if (lock->holder() > 0) {
        std::fprintf(stderr, "fremu: %s is in use by fremu process %ld\n", directory.c_str(),
                     static_cast<long>(lock->holder()));
      } else {
        std::fprintf(stderr, "fremu: %s is in use by another fremu\n", directory.c_str());
      }
      return false;
    case DirectoryLock::Outcome::kFailed:
      break;
  }
  std::fprintf(stderr, "fremu: cannot lock %s: %s\n", directory.c_str(), lock->error().c_str());
  return false;
}

void installStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void watchPeripherals() {
  struct sigaction action = {};
  action.sa_handler = onChildEnded;
  // Not restarted: the only child is the peripheral process, whose end
  // ends fremu, and a wait the signal interrupts must return so that the
  // wake-up is seen (the thread sanitizer runs a handler only once the
  // call it interrupted has returned).
  action.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

// Points DIR/host at the host's end of the line, replacing any old link in one step.
void publishHostLine(const std::string& linkPath, const std::string& target) {
  const std::string temporary = linkPath + ".new";
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), linkPath.c_str()) != 0) {
    std::fprintf(stderr, "fremu: cannot make %s\n", linkPath.c_str());
    return;
  }
  std::printf("fremu: host line %s -> %s\n", linkPath.c_str(), target.c_str());
  std::fflush(stdout);
}

[[noreturn]] void finish(Peripherals& peripherals, const std::string& linkPath) {
  ::unlink(linkPath.c_str());
  DirectoryLock::giveUp(directoryLock);
  // From here on the peripheral process ends because we end it.
  peripheralProcess = -1;
  peripherals.stop();
  std::fflush(stdout);
  if (peripheralsEnded) {
    std::fputs(kPeripheralsEndedMessage, stderr);
    _exit(1);
  }
  // The host thread may still sit in a read; leave without running the
  // destructors of objects it uses.
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const bool parsed = parseOptions(argc, argv, &options);
  forgetServicePassword(argc, argv);
  if (!parsed) {
    usage();
    return 2;
  }
  installStopHandlers();
  // Lives to the process's end, as the lock must.
  static DirectoryLock lock;
  int status = 0;
  if (!takeDirectory(options.directory, &lock, &status)) return status;
  directoryLock = lock.descriptor();
  std::vector<std::string> tightened;
  makeOwnerOnly(secretFilesOf(options.directory, options.tracePath), &tightened);
  if (!tightened.empty()) {
    std::string names;
    for (const std::string& name : tightened) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "fremu: %s could be read by other users; now only by their owner\n", names.c_str());
  }

  board::EmulatedBoardOptions boardOptions;
  boardOptions.directory = options.directory;
  boardOptions.sdCardPresent = options.sdCard;
  // The register's diagnostics are lines of its console.
  boardOptions.diagnostics = board::kDiagnosticsToStandardOutput;

  if (options.mode == "-c" || options.mode == "-d") {
    board::EmulatedBoard board(boardOptions);
    board.useFixedRandomBytes(std::vector<uint8_t>(options.deviceId.begin(), options.deviceId.end()));
    board.ensureIdentityMemory();
    if (options.mode == "-c") {
      clearIdentityMemory(board, std::cout);
    } else {
      dumpIdentityMemory(board, std::cout);
    }
    std::cout.flush();
    return 0;
  }

  // Lives to the process's end: the host thread may still call it while
  // finish() ends the process.
  static FrameTrace trace;
  HostFrameObserver* frames = nullptr;
  if (!options.tracePath.empty()) {
    std::string error;
    if (!trace.open(options.tracePath, &error)) {
      std::fprintf(stderr, "fremu: cannot open the trace file %s: %s\n", options.tracePath.c_str(), error.c_str());
      return 1;
    }
    frames = &trace;
  }

  const std::string linkPath = options.directory + "/host";
  std::snprintf(hostLinkPath, sizeof hostLinkPath, "%s", linkPath.c_str());
  Peripherals peripherals;
  ::unlink(linkPath.c_str());
  if (!peripherals.start(options.directory, !options.timed, lock.descriptor())) {
    std::fprintf(stderr, "fremu: cannot make the emulated serial lines\n");
    return 1;
  }
  peripheralProcess = peripherals.processId();
  watchPeripherals();
  // It may have ended before the watch began.
  onChildEnded(0);
  boardOptions.hostLine = peripherals.coreHostLine();
  boardOptions.printerLine = peripherals.corePrinterLine();
  board::EmulatedBoard board(boardOptions);
  if (options.clockGiven) board.countClockInRequests(static_cast<time_t>(options.clockStart));
  board.useFixedRandomBytes(std::vector<uint8_t>(options.deviceId.begin(), options.deviceId.end()));
  if (!board.ensureIdentityMemory()) {
    std::fprintf(stderr, "fremu: cannot make %s\n", board.identityMemoryPath().c_str());
  }
  Device device(board, options.servicePasswordGiven ? static_cast<uint32_t>(options.servicePassword)
                                                   : kDefaultServicePassword);

  const Pacing pacing = options.timed ? Pacing::kTimed : Pacing::kEvents;
  if (options.mode == "-s") {
    loopRunning = true;
    if (stopRequested) finish(peripherals, linkPath);
    publishHostLine(linkPath, peripherals.hostLine());
    std::thread([&device, pacing, frames] { runHostSessionOnly(device, pacing, frames); }).detach();
    while (!stopRequested) stopWakeup.wait();
    finish(peripherals, linkPath);
  }

  EntryHooks hooks;
  hooks.beforeHostThread = [&] {
    // The core worker, and with it the queue's channel, exists by now.
    mainLoopWaits = true;
    loopRunning = true;
    if (stopRequested) finish(peripherals, linkPath);
    publishHostLine(linkPath, peripherals.hostLine());
  };
  hooks.stop = &stopRequested;
  hooks.pacing = pacing;
  hooks.frames = frames;
  runRegister(device, hooks);
  finish(peripherals, linkPath);
}
