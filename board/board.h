// The board layer: the one object through which the core reaches the platform.
//
// Every access to a device path, the clock, the SD card, the random source, a
// shell command or a file of the archive, the tables, the identity memory or
// the settings goes through a Board. Three implementations exist:
//   - RealBoard      the register's own platform paths and commands;
//   - EmulatedBoard  a board kept in one directory (the fremu contract);
//   - MemoryBoard    files and clock in memory, for unit tests.
// ForwardingBoard passes every call to another board, so a test can override a
// single call and keep the rest; FaultyBoard (board/faulty_board.h) is the
// forwarding board whose files fail on demand (failed or short writes,
// failed flushes and syncs, a full card, a power cut).
//
// Durability: a write is seen by every later read at once; it survives the
// end of the process once flush() returned true, and a power cut only once
// sync() returned true. A rename or removal of a file survives a power cut
// once it returned true. The memory board keeps what a power cut would
// leave (MemoryBoard::losePower).
//
// Threads: a Board is shared by the host thread and the main thread. The host
// thread only calls now(), hostRequestAnswered(), diagnostic(), pause() and
// await(); every implementation makes those safe to call concurrently with
// anything else. All other calls come from the main thread.
//
// Waiting: every pause and every wait of the two threads for each other
// goes through pause() and await(), so that a board can see (and a test
// count) when the register waits and whether it waits for a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "board/wakeup.h"

namespace board {

// How a file is opened; the names follow the C library modes they stand for.
enum class OpenMode {
  kRead,    // "r":  existing file, reading only
  kUpdate,  // "r+": existing file, reading and writing
  kCreate,  // "w+": created or truncated, reading and writing
};

// A file opened through the board. Closed when destroyed. Used by one thread
// at a time. Offsets are absolute; there is no file position.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at offset into buf. Returns the count read (short at
  // the end of the file), or -1 on an error.
  virtual long readAt(uint64_t offset, uint8_t* buf, size_t n) = 0;

  // Writes n bytes at offset, extending the file when needed. Returns the
  // count written (short when the medium is full), or -1 on an error.
  virtual long writeAt(uint64_t offset, const uint8_t* buf, size_t n) = 0;

  // Hands everything written so far to the system, as the C library's
  // fflush: it then survives the end of the process, not a power cut.
  // False on an error.
  virtual bool flush() = 0;

  // Makes everything written so far reach the medium, as fsync: it then
  // survives a power cut. False on an error, which says nothing of what
  // reached the medium: a caller must not take a failed sync for success.
  // A file of a kind that is written through at once (a device or sysfs
  // file) has nothing to sync and returns true.
  virtual bool sync() = 0;

  // The current size of the file in bytes. False on an error.
  virtual bool size(uint64_t* bytes) = 0;
};

// Passes every call to the wrapped file, which it owns. Derive from it and
// override the calls a board wants to change.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  long readAt(uint64_t offset, uint8_t* buf, size_t n) override { return file_->readAt(offset, buf, n); }
  long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override { return file_->writeAt(offset, buf, n); }
  bool flush() override { return file_->flush(); }
  bool sync() override { return file_->sync(); }
  bool size(uint64_t* bytes) override { return file_->size(bytes); }

 protected:
  File& file() { return *file_; }

 private:
  std::unique_ptr<File> file_;
};

// The size in bytes of the identity memory at Board::identityMemoryPath().
constexpr size_t kIdentityMemorySize = 4096;

class Board {
 public:
  virtual ~Board() = default;

  // --- device paths ---
  virtual std::string hostLinePath() const = 0;        // serial line to the host
  virtual std::string printerLinePath() const = 0;     // serial line to the printer
  virtual std::string identityMemoryPath() const = 0;  // the 4096-byte identity memory
  // Path of a file in the non-volatile directory ("/nv"), e.g. "CASHIERS".
  virtual std::string nvPath(const std::string& name) const = 0;

  // --- clock ---
  // Current calendar time in seconds.
  virtual time_t now() = 0;
  // Sets the system and hardware clocks. False when it could not be started.
  virtual bool setClock(time_t t) = 0;
  // Called by the host thread once the answer to a host request has been
  // written (not for an answer sent again on ENQ). A board whose clock
  // counts requests rather than seconds advances it here; the others ignore it.
  virtual void hostRequestAnswered() {}

  // --- SD card ---
  virtual bool sdCardPresent() = 0;             // the card's partition exists
  virtual std::string sdMountPoint() const = 0;  // with a trailing '/'
  virtual bool sdMountPointPresent() = 0;
  virtual bool createSdMountPoint() = 0;
  virtual bool sdMounted() = 0;                 // a file system is mounted there
  virtual void runSdMountCommand() = 0;         // outcome is seen through sdMounted()
  // Bytes available to an unprivileged user on the mounted card.
  virtual bool sdAvailableBytes(uint64_t* bytes) = 0;

  // --- random source (the per-device identifier) ---
  virtual void randomBytes(uint8_t* out, size_t n) = 0;

  // --- files ---
  // Null when the file cannot be opened in that mode.
  virtual std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) = 0;
  virtual bool fileExists(const std::string& path) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of
  // that name: a reader finds the old file or the new one, never a part of
  // either. Both names are in one directory. False when it did not happen.
  virtual bool renameFile(const std::string& from, const std::string& to) = 0;
  // Removes a file. False when there was none or it could not be removed.
  virtual bool removeFile(const std::string& path) = 0;

  // --- diagnostics ---
  // Writes one diagnostic line (without its line end), at once, where the
  // board's program says (board/posix_board.h).
  virtual void diagnostic(const std::string& line) = 0;

  // --- waiting (either thread) ---
  // Sleeps the calling thread `milliseconds` (none for <= 0), on through
  // signals: the timed pacing's steps and pauses.
  virtual void pause(int milliseconds);
  // Blocks the calling thread until `wakeup` is raised, without a time
  // limit (board/wakeup.h).
  virtual void await(Wakeup& wakeup);
};

// Passes every call to the wrapped board, which must outlive it. Derive from
// it and override the calls a test wants to change.
class ForwardingBoard : public Board {
 public:
  explicit ForwardingBoard(Board& target) : target_(target) {}

  std::string hostLinePath() const override { return target_.hostLinePath(); }
  std::string printerLinePath() const override { return target_.printerLinePath(); }
  std::string identityMemoryPath() const override { return target_.identityMemoryPath(); }
  std::string nvPath(const std::string& name) const override { return target_.nvPath(name); }
  time_t now() override { return target_.now(); }
  bool setClock(time_t t) override { return target_.setClock(t); }
  void hostRequestAnswered() override { target_.hostRequestAnswered(); }
  bool sdCardPresent() override { return target_.sdCardPresent(); }
  std::string sdMountPoint() const override { return target_.sdMountPoint(); }
  bool sdMountPointPresent() override { return target_.sdMountPointPresent(); }
  bool createSdMountPoint() override { return target_.createSdMountPoint(); }
  bool sdMounted() override { return target_.sdMounted(); }
  void runSdMountCommand() override { target_.runSdMountCommand(); }
  bool sdAvailableBytes(uint64_t* bytes) override { return target_.sdAvailableBytes(bytes); }
  void randomBytes(uint8_t* out, size_t n) override { target_.randomBytes(out, n); }
  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override {
    return target_.openFile(path, mode);
  }
  bool fileExists(const std::string& path) override { return target_.fileExists(path); }
  bool renameFile(const std::string& from, const std::string& to) override {
    return target_.renameFile(from, to);
  }
  bool removeFile(const std::string& path) override { return target_.removeFile(path); }
  void diagnostic(const std::string& line) override { target_.diagnostic(line); }
  void pause(int milliseconds) override { target_.pause(milliseconds); }
  void await(Wakeup& wakeup) override { target_.await(wakeup); }

 protected:
  Board& target() { return target_; }

 private:
  Board& target_;
};

}  // namespace board
