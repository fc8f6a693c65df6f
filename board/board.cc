#include "board/board.h"

#include "base/sleep.h"

namespace board {

void Board::pause(int milliseconds) { sleepMs(milliseconds); }

void Board::await(Wakeup& wakeup) { wakeup.wait(); }

}  // namespace board
