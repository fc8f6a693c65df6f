// One fixed-record table file in the non-volatile directory.
//
// A table holds one record per number 1 to kTableRecordCount; record n of
// size s sits at offset s * (n - 1), so the file is s * 20 bytes long. Every
// operation opens the file, does its work and closes it again; nothing stays
// open. Not thread-safe by itself: each table serializes its own calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "board/board.h"
#include "base/bytes.h"

constexpr int kTableRecordCount = 20;

inline bool isTableNumber(int number) { return number >= 1 && number <= kTableRecordCount; }

class TableFile {
 public:
  // The board must outlive the table file.
  TableFile(board::Board& board, std::string path, size_t recordSize);

  bool exists() const;

  // Makes the file anew holding the given records one after the other,
  // whole or not at all (board/whole_file.h): a file cut short while it was
  // made never stands under the table's name. False when any step fails or
  // a write is short; a file already there is then left as it was.
  bool create(const std::vector<Bytes>& records) const;

  // Reads record `number` into *record ("r+"). False for a number outside 1
  // to 20, a file that cannot be opened or a short read.
  bool readRecord(int number, Bytes* record) const;

  // Writes one record-sized image at the place of `number` ("r+") and syncs
  // it to the medium. False for a number outside 1 to 20, a record of the
  // wrong size, a file that cannot be opened, a short write or a failed
  // sync.
  bool writeRecord(int number, const Bytes& record) const;

  // Reads the whole table in one opening. (*records)[n - 1] is record n for
  // every record the file holds whole; a shorter file yields fewer records
  // and false, as does a file that cannot be opened.
  bool readAll(std::vector<Bytes>* records) const;

 private:
  board::Board& board_;
  const std::string path_;
  const size_t recordSize_;
};
