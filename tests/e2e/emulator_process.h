// Runs the real fremu executable on a temporary directory, with its standard
// output captured in a file, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "client/host_client.h"
#include "tests/support/temp_dir.h"

class EmulatorProcess {
 public:
  // `directory` is the emulated board's DIR; extra arguments go before it.
  explicit EmulatorProcess(std::string directory, std::vector<std::string> options = {},
                           std::string mode = "");
  ~EmulatorProcess();

  // Starts fremu and waits until DIR/host exists. False when it did not
  // appear within the time limit.
  bool start(int timeoutMs = 60000);
  // Starts fremu without waiting for anything.
  bool launch();
  // Sends SIGTERM and returns the exit status (-1 when it did not exit).
  int terminate(int timeoutMs = 10000);
  bool running();
  // Waits for fremu to end by itself; its exit status (-1 when it did not).
  int waitForExit(int timeoutMs = 10000);
  // fremu's process id, or -1 when it is not running.
  pid_t processId() const { return pid_; }

  std::string hostPath() const { return directory_ + "/host"; }
  // What fremu wrote to standard output so far.
  std::string output() const;
  // Waits until the output contains the text.
  bool waitForOutput(const std::string& text, int timeoutMs = 20000) const;

 private:
  std::string directory_;
  std::vector<std::string> options_;
  std::string mode_;
  TempDir scratch_;  // holds the captured output
  std::string outputPath_;
  pid_t pid_ = -1;
};

// A started fremu with a host client on its line: the fixture of most
// end-to-end tests.
class RunningRegister {
 public:
  explicit RunningRegister(std::string directory, std::vector<std::string> options = {});

  // Starts fremu and opens the host line. False (with fremu's output in
  // `failure`) when either did not work.
  bool start(std::string* failure = nullptr);
  // One request with a fresh id; the answer's status, and its data in *data.
  // -1 when no answer came.
  int ask(uint8_t command, const Bytes& data = {}, Bytes* answerData = nullptr);
  // Closes the host client's line, which is its alone while open, so that
  // another program (frhost, frserve) can have it; ask() and client() take
  // it again.
  void releaseLine();

  EmulatorProcess& process() { return process_; }
  HostClient& client();
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  EmulatorProcess process_;
  std::unique_ptr<HostClient> client_;
  bool lineHeld_ = false;
};

// The cashier credentials that begin an authenticated request, then a body.
Bytes credentials(uint8_t cashier, uint32_t password, const Bytes& body = {});

// Runs an executable to its end; its standard output and exit status.
struct ProgramRun {
  int status = -1;
  std::string output;
};
// withStandardError: standard error goes into the output too. A program
// still running after timeoutMs is killed (status -1).
ProgramRun runProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                               bool withStandardError = false, int timeoutMs = 60000);

// Runs an executable to its end with standard output and standard error
// apart: standard error goes to the file `errorPath` when one is given (a
// pseudo-terminal's slave, say), else into `errors`.
struct SeparateRun {
  int status = -1;
  std::string output;
  std::string errors;
};
SeparateRun runProgramSeparately(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& errorPath = "", int timeoutMs = 60000);
