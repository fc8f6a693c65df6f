// The redo area of an archive file as a start or a check finds it: the
// stores its two slots hold that counted, and those of them whose in-place
// writes the file does not hold whole (archive/redo_record.h).
//
// Reads only, through the caller's file; the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/redo_record.h"
#include "board/board.h"

struct RedoArea {
  // The whole records whose stored record is in place, of the document
  // that the last document slot names or a later one, older first (an
  // earlier store's in-place writes are on the card whole).
  std::vector<RedoRecord> counted;
  // Zeros throughout, as at rest.
  bool zero = true;
  // A slot holds neither zeros nor a store that counted: a store that never
  // counted (or was refused), whose in-place writes were never made.
  bool uncounted = false;

  // The after-images of every counted store, older first, as one record:
  // laid over the file, it gives the file as a start completes it.
  RedoRecord completion() const;
};

// Reads the area and the stored records it names. False when the file
// cannot be read there.
bool readRedoArea(board::File& file, RedoArea* out);

// The numbers of the counted stores that the file does not yet hold whole:
// a place of their after-images that no later counted store writes reads
// otherwise. False when the file cannot be read there.
bool incompleteStores(board::File& file, const RedoArea& area, std::vector<uint32_t>* out);
