// A register board kept in one directory, for running and testing the core on
// an ordinary computer (the fremu program). Layout of DIR:
//   eeprom          the 4096-byte identity memory
//   nv/             the non-volatile directory
//   sd/             the SD card's file system (absent card: --no-sd)
//   clock           the emulated clock's offset in seconds from the computer's clock
//                   (neither read nor written when the clock counts requests)
//   host            link to the host line's pseudo-terminal (made by fremu)
//   printer-status, paper.bin, paper.txt   the virtual printer
// The computer's own clock is never touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/posix_board.h"

namespace board {

struct EmulatedBoardOptions {
  std::string directory;     // DIR; made when missing
  bool sdCardPresent = true;
  std::string hostLine;      // the core's end of the host line
  std::string printerLine;   // the core's end of the printer line
  // Where the diagnostic lines go (board/posix_board.h).
  int diagnostics = kDiagnosticsToStandardError;
};

class EmulatedBoard : public PosixBoard {
 public:
  // Makes DIR, DIR/nv and (with a card) DIR/sd when missing, and reads the
  // clock offset from DIR/clock.
  explicit EmulatedBoard(EmulatedBoardOptions options);

  std::string directory() const { return options_.directory; }
  // Path of an entry of DIR.
  std::string pathOf(const std::string& name) const { return options_.directory + "/" + name; }

  std::string hostLinePath() const override { return options_.hostLine; }
  std::string printerLinePath() const override { return options_.printerLine; }
  std::string identityMemoryPath() const override { return pathOf("eeprom"); }
  std::string nvPath(const std::string& name) const override { return pathOf("nv/" + name); }

  time_t now() override;
  // Moves the emulated clock and records its offset in DIR/clock (only
  // moves it when the clock counts requests).
  bool setClock(time_t t) override;
  void hostRequestAnswered() override;
  void randomBytes(uint8_t* out, size_t n) override;

  bool sdCardPresent() override { return options_.sdCardPresent; }
  std::string sdMountPoint() const override { return pathOf("sd/"); }
  bool sdMountPointPresent() override;
  bool createSdMountPoint() override;
  // The card's directory stands for a mounted card whenever the card is present.
  bool sdMounted() override;
  void runSdMountCommand() override {}
  bool sdAvailableBytes(uint64_t* bytes) override;

  // For runs that must repeat byte for byte; both are called before the
  // board is shared with the host thread. From here on the clock starts at
  // `start` and advances by one second with each host request answered,
  // never with the computer's clock; setClock moves it, and DIR/clock is
  // neither read nor written.
  void countClockInRequests(time_t start);
  // From here on the random source yields these bytes over and over
  // instead of random ones, so a new identity memory gets them as its
  // device id. Empty bytes restore the random source.
  void useFixedRandomBytes(std::vector<uint8_t> bytes) { fixedRandomBytes_ = std::move(bytes); }

  // Makes the 4096-byte identity memory filled with 0xFF when it is missing.
  bool ensureIdentityMemory();

 private:
  EmulatedBoardOptions options_;
  bool clockCountsRequests_ = false;
  std::vector<uint8_t> fixedRandomBytes_;
  // From the computer's clock, or from 0 when the clock counts requests.
  std::atomic<long long> clockOffset_{0};
};

// The emulated clock's time: the computer's time plus the offset, when the
// sum is a time the register's four-byte clock can show (0 to 2^32 - 1
// seconds) and time_t can hold; false otherwise (nothing overflows).
bool emulatedTime(long long computerTime, long long offset, time_t* out);

// Makes a directory and its missing parents, owner-only (0700). True when it
// exists afterwards.
bool makeDirectories(const std::string& path);

}  // namespace board
