// The archive generator: a register's life of N documents written into a new
// archive file quickly, for benchmarks and for trying tools on a full
// archive (frarchive generate).
//
// The documents are made by the document classes, as the documents worker
// makes them (open, the host's items, complete), and stored one by one by
// ArchiveStorage::storeDocument, so the file is what a register would have
// written: descriptors, records, control slots, registration history and
// counters all agree, and the archive check (archive/archive_check.h) with
// the identity memory written beside it finds it sound. Document 1 is the
// fiscalization; then come shifts, each a shift opening, a deposit, the
// shift's receipts (1 to 10 positions in sections 1 to 20, sales and now
// and then a purchase or a return, paid in cash with change or
// electronically), a withdrawal of the drawer's cash and the shift's close.
// The last shift is cut short where the N documents end (it still closes
// when at least its opening, deposit, withdrawal and close fit, unless it
// is to be left open).
//
// Speed: nothing is printed, and the stores' syncs only hand the bytes to
// the system; the archive file is synced once at the end. The identity
// memory gets a new key, a model record (factory number 0000000001) and
// the registration the fiscalization makes.
//
// Only the two files named are touched on the board; the tables the
// documents need (sections, cashier) live in memory. Neither file may exist
// beforehand: a register's archive is never overwritten. Main thread, or
// any one thread with a board of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "board/board.h"

struct ArchivePlan {
  uint32_t documents = 0;         // N, 1 to 250000
  uint32_t receiptsPerShift = 100;  // at least 1
  // The last shift keeps its receipts open: no withdrawal and no close.
  bool lastShiftOpen = false;
  // Time of document 1; the documents of a shift lie 20 seconds apart and
  // each shift opens on the day after the one before, at 08:00 local time
  // of the first. 0: the first day is chosen so that the last document lies
  // at least a day before the board's clock.
  time_t firstTime = 0;
  // Called on the generator's thread after each document is stored, with
  // the count stored so far; may be empty.
  std::function<void(uint32_t stored)> onStored;
};

struct GeneratedArchive {
  bool written = false;
  std::string error;       // why not, when not written
  uint32_t documents = 0;  // stored
  uint32_t shifts = 0;     // opened
  uint32_t receipts = 0;
  time_t lastTime = 0;     // of the last document
};

GeneratedArchive generateArchive(board::Board& board, const std::string& archivePath,
                                 const std::string& identityMemoryPath, const ArchivePlan& plan);
