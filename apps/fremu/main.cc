// fremu: the register's core on an emulated board kept in one directory.
//
//   fremu [--service-password N | --service-password-file FILE] [--no-sd] [--fast]
//         [--clock "YYYY-MM-DD HH:MM:SS"] [--device-id HEX] [--trace FILE] DIR [-c | -d | -s]
//
// --clock and --device-id make a golden run: the clock starts at the time
// given and moves one second with each host request answered, and a new
// identity memory takes the device id given, so that the same requests
// leave the same files.
// The service password may also come from FREMU_SERVICE_PASSWORD. --fast:
// the host thread and the main loop wake each other at once instead of
// waiting out the register's 20 ms steps (link/pacing.h), for test suites;
// the answers are the same. --trace: every host request and answer as one
// line of FILE, appended as it happens (fremu/frame_trace.h).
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
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "board/emulated_board.h"
#include "client/value_text.h"
#include "encoding/hex.h"
#include "core/entry.h"
#include "base/sleep.h"
#include "fremu/frame_trace.h"
#include "fremu/peripherals.h"
#include "storage/identity_eeprom.h"

namespace {

std::atomic<bool> stopRequested{false};

// Until the main loop runs (start-up may wait long on a silent printer) a
// stop signal ends the process at once; what it needs is set aside here.
std::atomic<bool> loopRunning{false};
char hostLinkPath[4096];
std::atomic<pid_t> peripheralProcess{-1};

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
    if (!loopRunning) {
      ::unlink(hostLinkPath);
      (void)!::write(2, kPeripheralsEndedMessage, sizeof kPeripheralsEndedMessage - 1);
      _exit(1);
    }
  }
  errno = savedErrno;
}

void onStopSignal(int) {
  stopRequested = true;
  if (loopRunning) return;
  ::unlink(hostLinkPath);
  const pid_t peripherals = peripheralProcess;
  if (peripherals > 0) ::kill(peripherals, SIGKILL);
  _exit(0);
}

struct Options {
  std::string directory;
  std::string mode;  // "-c", "-d", "-s" or empty
  bool sdCard = true;
  bool fast = false;
  bool servicePasswordGiven = false;
  unsigned long servicePassword = 0;
  bool clockGiven = false;
  uint32_t clockStart = 0;
  Bytes deviceId;  // empty: drawn at random
  std::string tracePath;  // empty: no frame log
};

void usage() {
  std::fprintf(stderr,
               "usage: fremu [--service-password N | --service-password-file FILE] [--no-sd] [--fast]\n"
               "             [--clock \"YYYY-MM-DD HH:MM:SS\"] [--device-id HEX] [--trace FILE] DIR [-c | -d | -s]\n"
               "  --device-id takes 32 hexadecimal digits (16 bytes)\n"
               "  --trace appends a line to FILE for every host request and answer\n"
               "  the service password may also come from FREMU_SERVICE_PASSWORD\n");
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
    } else if (arg == "--fast") {
      options->fast = true;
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
      std::fprintf(stderr, "fremu: unknown option %s before DIR\n", arg.c_str());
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
  action.sa_flags = SA_NOCLDSTOP | SA_RESTART;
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
  if (!parseOptions(argc, argv, &options)) {
    usage();
    return 2;
  }
  installStopHandlers();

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
  // The virtual printer keeps its paper in DIR, so DIR comes first.
  if (!board::makeDirectories(options.directory)) {
    std::fprintf(stderr, "fremu: cannot make %s\n", options.directory.c_str());
    return 1;
  }
  if (!peripherals.start(options.directory, options.fast)) {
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

  const Pacing pacing = options.fast ? Pacing::kEvents : Pacing::kTimed;
  if (options.mode == "-s") {
    loopRunning = true;
    if (stopRequested) finish(peripherals, linkPath);
    publishHostLine(linkPath, peripherals.hostLine());
    std::thread([&device, pacing, frames] { runHostSessionOnly(device, pacing, frames); }).detach();
    while (!stopRequested) sleepMs(20);
    finish(peripherals, linkPath);
  }

  EntryHooks hooks;
  hooks.beforeHostThread = [&] {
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
