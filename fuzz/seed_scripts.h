// The valid inputs the seed corpus starts from, made with the register's
// own encoders: the host's scripts of a document of every kind, positions,
// and a small archive of a register's day.
//
// Used by the seed generator and by the archive target, which works on the
// identity that the day leaves in the identity memory.
#pragma once

#include <vector>

#include "board/memory_board.h"
#include "encoding/tlv.h"
#include "fuzz/document_script.h"

namespace fuzzing {

// The host's items of positions of every sort: plain, with a product code,
// extra attribute and measure unit, with a table discount of each kind, with
// an amount discount, with a fractional quantity, of each tax code.
std::vector<TlvList> positionSeeds();

// Scripts of a document of every kind as a host sends them, receipts of the
// four operation types among them.
std::vector<DocumentScript> documentSeeds();

// A register's day (tests/support/document_day.h) on the board: its
// identity memory and its archive, with documents of every kind.
void makeDayArchive(board::MemoryBoard& board);

}  // namespace fuzzing
