// Board calls shared by the boards that run on a POSIX file system: files,
// the random source and diagnostics on standard output.
#pragma once

#include <mutex>

#include "board/board.h"

namespace board {

class PosixBoard : public Board {
 public:
  time_t now() override;
  void randomBytes(uint8_t* out, size_t n) override;
  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override;
  bool fileExists(const std::string& path) override;
  // The rename and the removal are synced with their directory.
  bool renameFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
  void diagnostic(const std::string& line) override;

 private:
  std::mutex outputMutex_;  // keeps lines of the two threads whole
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
