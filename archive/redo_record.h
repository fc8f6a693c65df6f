// The redo record: how a store of a document reaches the archive file whole
// or not at all, with one sync of the card.
//
// A store rewrites many places in the file's header (the document's table
// slot, the control slots, the counter records, the registration history).
// Before it writes any of them in place it writes the document's stored
// record into the data region and this record, which holds the after-image
// of every one of those writes, into its slot of the redo area
// (archive_format::redoSlotOf: the two slots in turn), and syncs. From that
// sync on the store counts. Its in-place writes follow unsynced: they reach
// the card with the next store's sync, which is why a slot is written again
// only by the store after next, once the writes its record covers are
// synced. A start writes the after-images of every whole record (its check
// word right, and the stored record it names in the data region with that
// check word) again, the older slot first, which gives the same bytes
// however many of them had been written before; anything else in a slot is
// a store that never counted. Then, as after a clean stop (the in-place
// writes synced first), the area is zeroed, as the rest of the unused
// header is.
//
// A record takes at most one slot (archive_format::kRedoSlotSize); a file
// written when the area held a single record at its start reads as one
// whose first slot holds it.
//
// Layout (all numbers little-endian):
//   0   4  magic 52 45 44 4F ("REDO")
//   4   4  sequence: the number of the document the store gives
//   8   4  length of the whole record in bytes, its check word included
//          (at most kRedoSlotSize)
//  12   2  count of after-images
//  14   8  file offset of the document's stored record (in the data region)
//  22   4  length of the stored record
//  26   4  CRC-32 of the stored record
//  30      the after-images, one after another: file offset (8), length
//          (2), then that many bytes; each lies in the descriptor table or
//          the control area (8 to 16003170)
//  end-4 4 CRC-32 of every byte before it
//
// Plain values and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

struct RedoRecord {
  struct AfterImage {
    uint64_t offset;
    Bytes bytes;
  };

  uint32_t sequence = 0;
  uint64_t recordOffset = 0;
  uint32_t recordLength = 0;
  uint32_t recordCrc = 0;
  std::vector<AfterImage> images;

  // The encoded record; empty when it would not fit a slot, an
  // image lies outside the places a store rewrites, or the stored record is
  // larger than a record may be (archive_format::kMaxReceiptRecord).
  Bytes encode() const;

  // Decodes a whole record from the start of `area` (the redo area's bytes).
  // False for anything else: zeros, a torn or partly written record, a
  // wrong check word, an image outside the places a store rewrites, a
  // stored record outside the data region or larger than a record may be.
  static bool decode(const Bytes& area, RedoRecord* out);

  // Lays the after-images over bytes read from the file at `offset`, as the
  // file will hold them once the record is written again.
  void overlay(uint64_t offset, Bytes* bytes) const;
};
