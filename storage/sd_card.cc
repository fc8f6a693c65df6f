#include "storage/sd_card.h"

#include <limits>

bool cardPresent(board::Board& board) { return board.sdCardPresent(); }

bool mountPointPresent(board::Board& board) { return board.sdMountPointPresent(); }

bool isMounted(board::Board& board) { return board.sdMounted(); }

bool mountCard(board::Board& board) {
  if (!cardPresent(board)) {
    board.diagnostic("NO SD CARD");
    return false;
  }
  if (!mountPointPresent(board)) {
    if (!board.createSdMountPoint() || !mountPointPresent(board)) {
      board.diagnostic("NO MOUNT POINT");
      return false;
    }
  }
  if (isMounted(board)) return true;
  // The command's exit status says nothing the mount state does not.
  board.runSdMountCommand();
  const bool mounted = isMounted(board);
  if (!mounted) board.diagnostic("SD CARD MOUNT ERROR");
  return mounted;
}

std::string archivePath(board::Board& board) {
  if (!isMounted(board)) return "";
  return board.sdMountPoint() + kArchiveFileName;
}

uint64_t usableFreeBytes(board::Board& board) {
  if (!isMounted(board)) return 0;
  uint64_t available = 0;
  // An unknown free space must not stop the register: it counts as plenty.
  if (!board.sdAvailableBytes(&available)) available = std::numeric_limits<uint64_t>::max();
  return available / 10 * 8;
}
