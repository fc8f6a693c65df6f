// The redo record: how a store of a document reaches the archive file whole
// or not at all.
//
// A store rewrites many places in the file's header (the document's table
// slot, the control slots, the counter records, the registration history).
// Before it writes any of them in place it writes the document's stored
// record into the data region and this record, which holds the after-image
// of every one of those writes, into the redo area of the header
// (archive_format::kRedoAreaOffset), and syncs. From that sync on the store
// counts: the in-place writes follow, are synced, and the redo area is
// zeroed. A start that finds a whole record there (its check word right,
// and the stored record it names in the data region with that check word)
// writes its after-images again, which gives the same bytes however many of
// them had been written before; anything else in the area is a store that
// never counted, and is zeroed. At rest the area is zero, as the rest of
// the unused header.
//
// Layout (all numbers little-endian):
//   0   4  magic 52 45 44 4F ("REDO")
//   4   4  sequence: the number of the document the store gives
//   8   4  length of the whole record in bytes, its check word included
//          (at most kRedoAreaSize)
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

  // The encoded record; empty when it would not fit the redo area, an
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
