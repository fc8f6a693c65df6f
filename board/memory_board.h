// A board whose files, clock and SD card live in memory, for unit tests.
// Every call is safe from any thread.
//
// Power cuts: besides what every read sees, each file keeps what has reached
// the medium, its bytes as of its last sync (or as a fixture set them), and
// the writes made since, in order. losePower() brings every file to what a
// power cut would leave of it; the files are then whole again, as after a
// restart. Creating, renaming and removing a file reach the medium at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "board/board.h"

namespace board {

class MemoryBoard : public Board {
 public:
  MemoryBoard();

  std::string hostLinePath() const override { return hostLine_; }
  std::string printerLinePath() const override { return printerLine_; }
  std::string identityMemoryPath() const override { return "/eeprom"; }
  std::string nvPath(const std::string& name) const override { return "/nv/" + name; }
  void setLinePaths(const std::string& host, const std::string& printer);

  time_t now() override;
  bool setClock(time_t t) override;
  // The time the next now() reports; the memory clock does not run by itself.
  void setNow(time_t t);
  // How often setClock was called.
  int clockSets();
  // Makes every later setClock fail and leave the clock as it is.
  void failClockSets();

  bool sdCardPresent() override;
  std::string sdMountPoint() const override { return "/sd/"; }
  bool sdMountPointPresent() override;
  bool createSdMountPoint() override;
  bool sdMounted() override;
  void runSdMountCommand() override;
  bool sdAvailableBytes(uint64_t* bytes) override;
  // The card and its state: present, mount point made, mounted, free bytes;
  // a free-space query fails when freeBytes is negative.
  void setSdCard(bool present, bool mountPointMade, bool mounted, long long freeBytes);
  int sdMountCommandsRun();

  void randomBytes(uint8_t* out, size_t n) override;

  std::unique_ptr<File> openFile(const std::string& path, OpenMode mode) override;
  bool fileExists(const std::string& path) override;
  bool renameFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
  // Direct access to a file's bytes, for fixtures and checks. Bytes set here
  // have reached the medium.
  std::vector<uint8_t> contents(const std::string& path);
  void setContents(const std::string& path, const std::vector<uint8_t>& bytes);
  // The same for part of a file, without copying the rest of it: the bytes
  // from offset on are replaced (the file grows with zeros when it is
  // shorter; a missing file is made), and the whole file has reached the
  // medium. resizeContents cuts the file to `size` bytes or extends it with
  // zeros, likewise.
  void setContentsAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);
  void resizeContents(const std::string& path, uint64_t size);
  // The bytes a power cut that loses every unsynced write would leave.
  std::vector<uint8_t> durableContents(const std::string& path);
  // Syncs of the file so far, and its writes (and truncations) made since
  // its last sync; 0 for a file that does not exist.
  int syncs(const std::string& path);
  int unsyncedChanges(const std::string& path);
  // The writes (and truncations) not yet synced, over all files.
  int allUnsyncedChanges();

  // What a power cut leaves of the writes not yet synced.
  enum class PowerLoss {
    kUnsyncedLost,       // none of them
    kLastWriteTorn,      // all of them, but of the very last write (over all
                         // files) only what lies before its last 512-byte
                         // sector, and the first half of its bytes in that
                         // sector: a torn sector
    kSomeUnsyncedKept,   // each of them or not, as a generator seeded with
                         // `seed` decides: the medium's own order of writing
    kSomeKeptLastTorn,   // as kSomeUnsyncedKept, and the very last write,
                         // when it is kept, torn as in kLastWriteTorn
  };
  // Cuts the power: every file becomes what is left of it, and that has
  // reached the medium. Files opened before stay usable.
  void losePower(PowerLoss how, uint32_t seed = 0);
  // The same, keeping exactly the unsynced changes that `kept` chooses: the
  // i-th of them in the order they were made, over all files, when bit i is
  // set (any past the 64th are lost); with tearLast the very last write,
  // when it is kept, is torn as in kLastWriteTorn. For going through every
  // subset of what a cut may lose.
  void losePowerKeeping(uint64_t kept, bool tearLast);

  void diagnostic(const std::string& line) override;
  std::vector<std::string> diagnostics();
  void clearDiagnostics();

 private:
  // A write (or, when truncate is set, a truncation to nothing) not yet
  // synced, with what it replaced; `sequence` orders the changes of all
  // files.
  struct Change {
    uint64_t sequence;
    bool truncate;
    uint64_t offset;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> before;  // the bytes it overwrote (all of them for a truncation)
    size_t sizeBefore;
  };
  struct Contents {
    std::mutex mutex;
    std::vector<uint8_t> bytes;    // what reads see
    std::vector<Change> unsynced;  // undone in reverse, they give what reached the medium
    int syncs = 0;
  };
  // Turns the file's bytes into what reached the medium; under its lock.
  static void undoUnsynced(const Contents& file, std::vector<uint8_t>* bytes);
  // The power cut: the unsynced changes of every file for which `reached`
  // (given each change's rank in the order made over all files, in file
  // order and each file's order) says so reach the medium, the very last
  // write torn with tearLast; the rest are lost.
  void cutPower(const std::function<bool(size_t rank)>& reached, bool tearLast);
  class MemoryFile;

  std::string hostLine_;
  std::string printerLine_;
  std::mutex mutex_;
  time_t now_;
  int clockSets_ = 0;
  bool clockSetsFail_ = false;
  bool sdPresent_ = true, sdMountPoint_ = true, sdMounted_ = true;
  long long sdFree_ = 1LL << 30;
  int sdMountCommands_ = 0;
  uint32_t randomState_ = 12345;
  std::map<std::string, std::shared_ptr<Contents>> files_;
  std::atomic<uint64_t> changeSequence_{0};
  std::vector<std::string> diagnostics_;
};

}  // namespace board
