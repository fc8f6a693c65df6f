/*
 * Writes, checks and syncs a temporary file, then renames it into place or removes it.
 */
#include "board/whole_file.h"

namespace board {

std::string temporaryNameOf(const std::string& path) { return path + ".TMP"; }

bool createWholeFile(Board& board, const std::string& path, const FilePieces& pieces, uint64_t expectedSize) {
  const std::string temporary = temporaryNameOf(path);
  bool written = false;
  {
    // The inner block closes the file before it is renamed or removed.
    std::unique_ptr<File> file = board.openFile(temporary, OpenMode::kCreate);
    if (!file) return false;
    written = true;
    for (const auto& piece : pieces) {
      const Bytes& bytes = piece.second;
      // A short write counts as failure, just like -1.
      if (file->writeAt(piece.first, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
        written = false;
        break;
      }
    }
    uint64_t size = 0;
    // A sync follows only when the length is right; zeros at the end need a piece that reaches
    // expectedSize.
    written = written && file->size(&size) && size == expectedSize && file->sync();
  }
  if (written && board.renameFile(temporary, path)) return true;
  board.removeFile(temporary);
  return false;
}

}  // namespace board
