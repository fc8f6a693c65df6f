// frcore: the register's core on the board's own devices.
//
//   frcore [--timed] [-c | -d | -s]
//
// --timed: the host thread and the main loop wait for each other in the
// register's old 20 ms steps (link/pacing.h) instead of waking each other at
// once. Of the other arguments only the first is looked at; any other
// argument runs normally.
#include <iostream>

#include "board/real_board.h"
#include "core/entry.h"
#include "storage/identity_eeprom.h"

int main(int argc, char** argv) {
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
