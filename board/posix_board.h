// Board calls shared by the boards that run on a POSIX file system: files,
// the random source and diagnostics on a file descriptor of the program's
// choosing.
#pragma once

#include <atomic>
#include <mutex>

#include "board/board.h"

namespace board {

// Where a POSIX board writes its diagnostic lines: a file descriptor that
// the program keeps open for as long as the board lives, or nowhere.
// Standard error unless the program says otherwise, so that the lines never
// land in a program's data on standard output; the register's programs
// (frcore, fremu) give standard output, their console.
constexpr int kDiagnosticsToStandardOutput = 1;
constexpr int kDiagnosticsToStandardError = 2;
constexpr int kNoDiagnostics = -1;

class PosixBoard : public Board {
 public:
  // Where diagnostic() writes from now on (a file descriptor, or
  // kNoDiagnostics). Any thread.
  void setDiagnosticOutput(int descriptor) { diagnosticOutput_ = descriptor; }
  int diagnosticOutput() const { return diagnosticOutput_; }

  time_t now() override;
  void randomBytes(uint8_t* out, size_t n) override;
  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override;
  bool fileExists(const std::string& path) override;
  // The rename and the removal are synced with their directory.
  bool renameFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
  // The line and its line end in one write to the diagnostic output.
  void diagnostic(const std::string& line) override;

 private:
  std::mutex outputMutex_;  // keeps lines of the two threads whole
  std::atomic<int> diagnosticOutput_{kDiagnosticsToStandardError};
};

// Runs a program with arguments, without a shell, and waits for it.
// Returns its exit status, or -1 when it could not be run.
int runProgram(const std::string& program, const std::string& arg1 = "",
               const std::string& arg2 = "");

// Whether a file system other than its parent's is mounted on the directory.
bool isMountPoint(const std::string& dir);

// Bytes available to an unprivileged user on the file system holding path.
bool availableBytesAt(const std::string& path, uint64_t* bytes);

}  // namespace board
