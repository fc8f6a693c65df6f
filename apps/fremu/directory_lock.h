// One fremu per board directory: an advisory lock (flock) on DIR/fremu.lock,
// which holds the owner's process id while it runs and is emptied when it
// ends. The kernel drops the lock when the owner dies however it dies, so a
// killed fremu never keeps the next one out, and the file itself is never
// removed (a removal would let two owners lock two different files of one
// name).
//
// The lock belongs to the open file description: a child forked while it is
// held shares it and must close its copy (closeInChild) so that the lock goes
// with the owner and not with the last of its children.
// One thread; taken before anything else in DIR is touched.
#pragma once

#include <sys/types.h>

#include <string>

class DirectoryLock {
 public:
  enum class Outcome {
    kTaken,   // DIR is ours until the process ends
    kHeld,    // another process owns DIR: holder() names it (0: unknown)
    kFailed,  // the lock file cannot be made or locked: error()
  };

  DirectoryLock() = default;
  // Gives DIR up (giveUp) when it was taken.
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock of `directory`, which must exist, and records our process
  // id in it. When another process holds it nothing in the directory is
  // changed.
  Outcome take(const std::string& directory);

  pid_t holder() const { return holder_; }
  const std::string& error() const { return error_; }
  // The lock's descriptor, for a forked child to close; -1 when not taken.
  int descriptor() const { return fd_; }

  // Empties the lock file of the lock taken on `descriptor`, so that it
  // names no owner once this one ends (and two runs that did the same leave
  // the same files). The lock itself goes with the process. Safe in a
  // signal handler; nothing for -1.
  static void giveUp(int descriptor);

  static std::string fileName() { return "fremu.lock"; }

 private:
  int fd_ = -1;
  pid_t holder_ = 0;
  std::string error_;
};
