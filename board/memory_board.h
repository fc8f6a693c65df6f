// A board whose files, clock and SD card live in memory, for unit tests.
// Every call is safe from any thread.
#pragma once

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
  // Direct access to a file's bytes, for fixtures and checks.
  std::vector<uint8_t> contents(const std::string& path);
  void setContents(const std::string& path, const std::vector<uint8_t>& bytes);
  void removeFile(const std::string& path);

  void diagnostic(const std::string& line) override;
  std::vector<std::string> diagnostics();
  void clearDiagnostics();

 private:
  struct Contents {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
  };
  class MemoryFile;

  std::string hostLine_;
  std::string printerLine_;
  std::mutex mutex_;
  time_t now_;
  int clockSets_ = 0;
  bool sdPresent_ = true, sdMountPoint_ = true, sdMounted_ = true;
  long long sdFree_ = 1LL << 30;
  int sdMountCommands_ = 0;
  uint32_t randomState_ = 12345;
  std::map<std::string, std::shared_ptr<Contents>> files_;
  std::vector<std::string> diagnostics_;
};

}  // namespace board
