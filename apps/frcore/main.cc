// frcore: the register's core on the board's own devices.
//
//   frcore [--timed] [-c | -d | -s | --help]
//
// --timed: the host thread and the main loop wait for each other in the
// register's old 20 ms steps (link/pacing.h) instead of waking each other at
// once. Of the other arguments only the first is looked at; any other
// argument runs normally.
#include <cstring>
#include <iostream>

#include "board/real_board.h"
#include "core/entry.h"
#include "storage/identity_eeprom.h"

int main(int argc, char** argv) {
  // Before the board is touched: asking for the usage must not start a register.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << "usage: frcore [--timed] [-c | -d | -s]\n"
                   "  -c clears the identity memory and dumps it, -d dumps it, -s runs only a host session;\n"
                   "  anything else runs the register on the board's devices\n"
                   "  --timed waits in the register's old 20 ms steps instead of waking at once\n"
                   "Manual: docs/fremu.md (frcore) and docs/board.md in the sources.\n";
      return 0;
    }
  }
  const EntryOptions options = entryOptionsOf(argc, argv);
  board::RealBoard board;
  Device device(board);
  switch (options.mode) {
    case EntryMode::kClearIdentity:
      clearIdentityMemory(board, std::cout);
      return 0;
    case EntryMode::kDumpIdentity:
      dumpIdentityMemory(board, std::cout);
      return 0;
    case EntryMode::kHostSessionOnly:
      runHostSessionOnly(device, options.pacing);
      return 0;
    case EntryMode::kNormal:
      break;
  }
  EntryHooks hooks;
  hooks.pacing = options.pacing;
  runRegister(device, hooks);
  return 0;
}
