// frcore: the register's core on the board's own devices.
//
//   frcore [-c | -d | -s | --help]
//
// Only the first argument is looked at; any other argument runs normally.
#include <cstring>
#include <iostream>

#include "board/real_board.h"
#include "core/entry.h"
#include "storage/identity_eeprom.h"

int main(int argc, char** argv) {
  // Before the board is touched: asking for the usage must not start a register.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: frcore [-c | -d | -s]\n"
                 "  -c clears the identity memory and dumps it, -d dumps it, -s runs only a host session;\n"
                 "  anything else runs the register on the board's devices\n"
                 "Manual: docs/fremu.md (frcore) and docs/board.md in the sources.\n";
    return 0;
  }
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
