// Making a new file whole or not at all: a cut or a failure while a new file
// is written must not leave a stub that a later start takes for a good file.
// The file is written under a temporary name beside it (its name followed by
// ".TMP", a name the card's file system takes), synced, and only then given
// its name in one rename. A file of that name is replaced; until the rename
// the old one stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "board/board.h"

namespace board {

// The bytes of a new file: pieces at their offsets, zeros between them.
using FilePieces = std::vector<std::pair<uint64_t, Bytes>>;

// The temporary name of a file being made.
std::string temporaryNameOf(const std::string& path);

// Writes the pieces into a new file of that name, which must then be
// `expectedSize` bytes long. True when every piece was written whole, the
// file synced and renamed; otherwise the temporary file is removed and the
// file of that name, if any, is untouched.
bool createWholeFile(Board& board, const std::string& path, const FilePieces& pieces, uint64_t expectedSize);

}  // namespace board
