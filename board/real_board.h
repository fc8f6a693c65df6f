// The register's own platform: its device paths, its SD card slot and its
// clock-setting commands.
#pragma once

#include "board/posix_board.h"

namespace board {

class RealBoard : public PosixBoard {
 public:
  // The register's diagnostics are lines of its console, standard output.
  RealBoard() { setDiagnosticOutput(kDiagnosticsToStandardOutput); }

  static constexpr const char* kHostLine = "/dev/ttyGS0";
  static constexpr const char* kPrinterLine = "/dev/ttyS0";
  static constexpr const char* kIdentityMemory = "/sys/bus/i2c/devices/0-0050/eeprom";
  static constexpr const char* kNvDirectory = "/nv/";
  static constexpr const char* kSdPartition = "/dev/mmcblk0p1";
  static constexpr const char* kSdMountPoint = "/mnt/sd/";

  std::string hostLinePath() const override { return kHostLine; }
  std::string printerLinePath() const override { return kPrinterLine; }
  std::string identityMemoryPath() const override { return kIdentityMemory; }
  std::string nvPath(const std::string& name) const override { return kNvDirectory + name; }

  // Runs "date -s 'YYYY-MM-DD HH:MM:SS'" and then "hwclock -w". The programs
  // are started directly, not through a shell, with an argument formatted from
  // the number alone.
  bool setClock(time_t t) override;

  bool sdCardPresent() override;
  std::string sdMountPoint() const override { return kSdMountPoint; }
  bool sdMountPointPresent() override;
  bool createSdMountPoint() override;
  bool sdMounted() override;
  // "mount -t vfat /dev/mmcblk0p1 /mnt/sd/ -o sync" through the shell; the
  // command line is fixed and carries nothing from outside.
  void runSdMountCommand() override;
  bool sdAvailableBytes(uint64_t* bytes) override;
};

// The text given to "date -s" for a calendar time, in local time.
std::string clockCommandArgument(time_t t);

}  // namespace board
