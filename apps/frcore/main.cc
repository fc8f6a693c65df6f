// frcore: the register's core on the board's own devices.
//
//   frcore [-c | -d | -s]
//
// Only the first argument is looked at; any other argument runs normally.
#include <cstdio>
#include <string>

#include "board/real_board.h"
#include "core/entry.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  board::RealBoard board;
  Device device(board);
  if (mode == "-c" || mode == "-d") {
    std::fprintf(stderr, "frcore: %s is not available in this build\n", mode.c_str());
    return 1;
  }
  if (mode == "-s") {
    runHostSessionOnly(device);
    return 0;
  }
  runRegister(device, EntryHooks());
  return 0;
}
