// The counter records of an archive recomputed from its stored documents:
// what each document's store changed in them, applied in document order to
// the records of a new archive. A check of an archive compares the result
// with the records the file holds; the receipts fold themselves
// (addToCounters, addToArchiveTotals, addToSectionTotals).
//
// Plain values; any thread with its own copies.
#pragma once

#include "counters/counters.h"
#include "documents/base_work_document.h"

struct ArchiveCounters {
  ShiftCounters shift;              // the current shift
  ShiftCounters sinceRegistration;  // since the last fiscalization
  GrossTotals gross;
  SectionTotals sections;

  // The records of a new archive: zeros, with the type bytes of the
  // operation slots set as every read of them sets them.
  ArchiveCounters();
  bool operator==(const ArchiveCounters& other) const;
};

// What storing `document` changes: a shift opening starts the shift's
// record, counts a shift since the registration, gives the gross totals its
// number and zeroes the section sums; a fiscalization starts the
// since-registration record; cash and receipts are counted in both shift
// records and the gross totals (receipts in the section sums too); the
// closing reports change nothing.
void foldDocument(const BaseWorkDocument& document, ArchiveCounters* counters);
