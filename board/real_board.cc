/*
 * Reaches the card slot and the clock through system commands and the shared POSIX helpers.
 */
#include "board/real_board.h"

#include "board/local_time.h"

#include <sys/stat.h>

#include <cstdlib>

namespace board {

std::string clockCommandArgument(time_t t) { return formatLocalTime(t, "%Y-%m-%d %H:%M:%S"); }

bool RealBoard::setClock(time_t t) {
  // hwclock copies the system time into the hardware clock, so it runs only once date has set that
  // time.
  if (runProgram("date", "-s", clockCommandArgument(t)) != 0) return false;
  return runProgram("hwclock", "-w") == 0;
}

bool RealBoard::sdCardPresent() { return fileExists(kSdPartition); }

bool RealBoard::sdMountPointPresent() { return fileExists(kSdMountPoint); }

bool RealBoard::createSdMountPoint() { return ::mkdir(kSdMountPoint, 0755) == 0; }

bool RealBoard::sdMounted() { return isMountPoint(kSdMountPoint); }

void RealBoard::runSdMountCommand() {
  std::string command = std::string("mount -t vfat ") + kSdPartition + " " + kSdMountPoint + " -o sync";
  // The command's result is dropped; whether the mount worked shows only in sdMounted().
  int ignored = std::system(command.c_str());
  (void)ignored;
}

bool RealBoard::sdAvailableBytes(uint64_t* bytes) { return availableBytesAt(kSdMountPoint, bytes); }

}  // namespace board
