// frcore: the register's core on the board's own devices.
//
//   frcore [-c | -d | -s]
//
// Only the first argument is looked at; any other argument runs normally.
#include <iostream>

#include "board/real_board.h"
#include "core/entry.h"
#include "storage/identity_eeprom.h"

int main(int argc, char** argv) {
  const EntryMode mode = entryModeOf(argc > 1 ? argv[1] : nullptr);
  board::RealBoard board;
  Device device(board);
  switch (mode) {
    case EntryMode::kClearIdentity:
      clearIdentityMemory(board, std::cout);
      return 0;
    case EntryMode::kDumpIdentity:
      dumpIdentityMemory(board, std::cout);
      return 0;
    case EntryMode::kHostSessionOnly:
      runHostSessionOnly(device);
      return 0;
    case EntryMode::kNormal:
      break;
  }
  runRegister(device, EntryHooks());
  return 0;
}
