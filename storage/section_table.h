// The section (department) table ("SECTIONS" in the non-volatile directory)
// and its record.
//
// Record image (128 bytes; record n at offset 128 * (n - 1), 2560 bytes in
// all): byte 0 the number 1 to 20, written as 0 for a section without a name
// and ignored by the loader, which numbers records by their place; bytes
// 1-126 the name, code page 866, zero-filled; byte 127 a terminator, always 0.
//
// TLV form (in receipts): an STLV 11300 of 11301, the number (one byte), and,
// when the name is not empty, 11302, the name text, in that order.
//
// Threads: a SectionTable serializes every operation, file access included,
// on its own mutex. The board must outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "base/mutex.h"
#include "base/bytes.h"
#include "encoding/tlv.h"
#include "storage/table_file.h"

constexpr size_t kSectionRecordSize = 128;
constexpr size_t kSectionNameSize = 126;

struct Section {
  uint8_t number = 0;
  std::string name;  // may be empty

  // Keeps at most the first 126 bytes of the text.
  void setName(const std::string& text);
  // Number 1 to 20.
  bool isValid() const;
  bool operator==(const Section& other) const;
};

// The 128-byte image (number byte 0 when the name is empty).
Bytes sectionToBytes(const Section& section);

// Parses exactly 128 bytes into *section (left alone for any other size):
// the number from byte 0, the name from bytes 1 to 126. True when the size is
// right and the number is 1 to 20.
bool sectionFromBytes(const Bytes& image, Section* section);

constexpr uint16_t kSectionTag = 11300;
constexpr uint16_t kSectionNumberTag = 11301;
constexpr uint16_t kSectionNameTag = 11302;

// The TLV form; an empty item (tag 0) for a number outside 1 to 20.
Tlv sectionToTlv(const Section& section);

// Reads the TLV form into *section, which starts over as an unnumbered,
// unnamed section; items of other tags inside it are ignored and the name
// keeps its first 126 bytes. False (*section unchanged) for an item that is
// not tagged 11300; otherwise true when the item held at least one item and
// the number is 1 to 20.
bool sectionFromTlv(const Tlv& item, Section* section);

class SectionTable {
 public:
  explicit SectionTable(board::Board& board);

  SectionTable(const SectionTable&) = delete;
  SectionTable& operator=(const SectionTable&) = delete;

  // Start-up: resets the twenty sections to their numbers with empty names,
  // then creates the file with twenty such records when it does not exist or
  // reads the names of all records it holds. False when a new file could not
  // be made whole, or the file could not be read or holds fewer than twenty
  // records; the sections read up to then are kept.
  bool loadSections() EXCLUDES(mutex_);

  // A copy of section `number`. False for a number outside 1 to 20 or before
  // the first loadSections.
  bool getSection(int number, Section* out) EXCLUDES(mutex_);

  // Writes the record at the place of its number and flushes; on success the
  // section held in memory becomes the record as stored.
  bool writeSection(const Section& section) EXCLUDES(mutex_);

 private:
  TableFile file_;
  Mutex mutex_;
  bool loaded_ GUARDED_BY(mutex_) = false;
  std::array<Section, kTableRecordCount> sections_ GUARDED_BY(mutex_);
};
