#include "tests/e2e/emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "encoding/coding.h"
#include "tests/support/temp_dir.h"

// Passed on to the child, so variables a test sets with setenv reach the programs it runs.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawnWithOutput(const std::string& path, const std::vector<std::string>& args, const std::string& outputPath,
                      bool withStandardError = false, const std::string& errorPath = "") {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (withStandardError) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!errorPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_NOCTTY, 0644);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Gives the exit status, or 128 plus the signal number for a killed child, so SIGKILL (9) gives
// 137. On a timeout it returns -1 and the child is neither stopped nor reaped; that is left to the
// caller.
int waitFor(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A program's exit status; one that outlives timeoutMs is killed (-1).
int waitOrKill(pid_t pid, int timeoutMs) {
  const int status = waitFor(pid, timeoutMs);
  if (status < 0) {
    kill(pid, SIGKILL);
    waitFor(pid, 5000);
  }
  return status;
}

}  // namespace

EmulatorProcess::EmulatorProcess(std::string directory, std::vector<std::string> options, std::string mode)
    : directory_(std::move(directory)), options_(std::move(options)), mode_(std::move(mode)) {
  outputPath_ = scratch_.file("stdout");
}

EmulatorProcess::~EmulatorProcess() {
  // The check matters beyond tidiness: kill with -1 would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitFor(pid_, 5000);
  }
}

bool EmulatorProcess::launch() {
  std::vector<std::string> args = options_;
  args.push_back(directory_);
  // An empty mode is left out, since passing it would hand fremu an extra, empty argument.
  if (!mode_.empty()) args.push_back(mode_);
  pid_ = spawnWithOutput(FREMU_PATH, args, outputPath_);
  return pid_ > 0;
}

bool EmulatorProcess::start(int timeoutMs) {
  if (!launch()) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link counts without its target being followed.
  while (::lstat(hostPath().c_str(), &st) != 0) {
    // The running() check ends the wait early when fremu has exited, for instance over a bad
    // option, instead of using up the whole limit.
    if (Clock::now() > deadline || !running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int EmulatorProcess::terminate(int timeoutMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = waitFor(pid_, timeoutMs);
  // After a timeout the id is kept, so the destructor can still kill and reap the child.
  if (status >= 0) pid_ = -1;
  return status;
}

int EmulatorProcess::waitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  int status = waitFor(pid_, timeoutMs);
  if (status >= 0) pid_ = -1;
  return status;
}

bool EmulatorProcess::running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  // Finding the child ended also reaps it and drops its status, so a later waitForExit or
  // terminate returns -1.
  if (done == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

std::string EmulatorProcess::output() const { return readFileText(outputPath_); }

bool EmulatorProcess::waitForOutput(const std::string& text, int timeoutMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output().find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// directory_ is declared before process_, so the copy is made before the argument is moved from.
RunningRegister::RunningRegister(std::string directory, std::vector<std::string> options)
    : directory_(directory), process_(std::move(directory), std::move(options)) {}

bool RunningRegister::start(std::string* failure) {
  if (!process_.start()) {
    if (failure) *failure = "fremu did not start: " + process_.output();
    return false;
  }
  client_ = std::make_unique<HostClient>(process_.hostPath());
  if (!client_->open()) {
    if (failure) *failure = "cannot open " + process_.hostPath();
    return false;
  }
  lineHeld_ = true;
  return true;
}

void RunningRegister::releaseLine() {
  if (client_) client_->close();
  lineHeld_ = false;
}

HostClient& RunningRegister::client() {
  if (!lineHeld_) lineHeld_ = client_->open();
  return *client_;
}

int RunningRegister::ask(uint8_t command, const Bytes& data, Bytes* answerData) {
  hostframe::Answer answer;
  const uint32_t id = freshRequestId();
  if (!client().request(command, id, data, &answer, 30000) || answer.id != id) return -1;
  if (answerData) *answerData = answer.data;
  return answer.status;
}

Bytes credentials(uint8_t cashier, uint32_t password, const Bytes& body) {
  Bytes out{cashier};
  putFixed32(&out, password);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ProgramRun runProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                               bool withStandardError, int timeoutMs) {
  TempDir scratch;
  const std::string outputPath = scratch.file("output");
  ProgramRun run;
  pid_t pid = spawnWithOutput(path, args, outputPath, withStandardError);
  if (pid < 0) return run;
  run.status = waitOrKill(pid, timeoutMs);
  run.output = readFileText(outputPath);
  return run;
}

SeparateRun runProgramSeparately(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& errorPath, int timeoutMs) {
  TempDir scratch;
  const std::string outputPath = scratch.file("output");
  const std::string errors = errorPath.empty() ? scratch.file("errors") : errorPath;
  SeparateRun run;
  pid_t pid = spawnWithOutput(path, args, outputPath, false, errors);
  if (pid < 0) return run;
  run.status = waitOrKill(pid, timeoutMs);
  run.output = readFileText(outputPath);
  if (errorPath.empty()) run.errors = readFileText(errors);
  return run;
}
