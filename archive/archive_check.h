// An offline check of an archive file, read-only: what a tool (frarchive
// verify) and the crash tests judge an archive by.
//
// Checked: the magics and the archive number; the unused header area, zero
// but for the redo area; every document 1 to n (n the last document slot's
// number): its descriptor's check word and number, its kind, its place in
// the chain of records (each right after the one before, the first at the
// data region), its record's length, kind byte and check word (the record
// must read back as a document), its registration (the fiscalization in
// force), its time (never before the one before it), and, given the
// identity memory, its fiscal sign; no descriptor after n; the four control
// slots (the last document, fiscalization, shift opening and closing); the
// registration count and table; the identity copies against the last
// fiscalization (and the identity memory when given); the counter records
// and section sums against the fold of the stored documents
// (archive/counter_fold.h), and the counter copies that shift close,
// fiscalization and archive close reports carry against the fold at their
// place.
//
// The stores of the redo area that counted (whole redo records) are
// checked as the next start completes them, with a note for each that the
// file does not hold whole; a redo area holding a store that never counted
// gets a note too: the next start zeroes it.
//
// The board must outlive the call; nothing is written through it. Main
// thread, or any one thread with its own board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "base/bytes.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

struct ArchiveFinding {
  uint32_t document = 0;  // 0: the file as a whole
  std::string text;
};

struct ArchiveCheck {
  bool readable = false;  // the file could be opened and its header read
  uint32_t documents = 0;  // n
  std::vector<ArchiveFinding> findings;
  std::vector<std::string> notes;

  bool sound() const { return readable && findings.empty(); }
};

// The records of an identity memory, for the sign and identity checks.
struct IdentityRecords {
  Bytes deviceId;
  ModelData model;
  RegData registration;
};

// Reads the records of an identity memory file (its layout is
// storage/identity_layout.h) for reading only. False when the file cannot
// be read whole.
bool readIdentityMemory(board::Board& board, const std::string& path, IdentityRecords* out);

// identity: null when no identity memory is given (signs are not checked).
ArchiveCheck checkArchive(board::Board& board, const std::string& path, const IdentityRecords* identity);
