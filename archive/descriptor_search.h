// Searches over the archive's descriptor table by halving, for the reports
// that cover a period or a range of shifts: on an archive of n documents
// each reads about log2(n) descriptors, never the stored records.
//
// Both rely on the order the archive keeps: documents are numbered in the
// order they were stored, so along the table their times and their shift
// numbers never fall (a shift number grows by one with each shift opening;
// the documents that follow a shift's close until the next opening, a
// re-registration or the archive's close, keep the closed shift's number).
//
// Results: 0 with the document number in *found; 5 when a descriptor could
// not be read; 17 when hi < lo (no document to search).
//
// Main thread only, like the archive.
#pragma once

#include <cstdint>

#include "archive/archive_storage.h"

// The document of lo..hi that lies at time t. With start: the first
// document whose time is t, or when none is, the last document before t.
// Without start: the last document whose time is t, or when none is, the
// first document after t. So the range between a start and an end search
// holds every document of both seconds. Where no document of
// lo..hi fits, lo or hi, whichever end is nearer to t. The search only
// narrows a range; whoever sums the range judges the times of what it sums.
int findByTime(ArchiveStorage& archive, uint32_t lo, uint32_t hi, uint32_t t, bool start, uint32_t* found);

// The shift closing document of `shift` among the documents lo..hi,
// whatever documents of that shift number follow it (a re-registration or
// the archive's close after the shift's close). When the shift has no
// closing document there (it is open, or lies outside lo..hi), the last
// document of lo..hi whose shift number is at most `shift`, or lo when
// there is none: the place where the shift's documents end.
int findShiftClose(ArchiveStorage& archive, uint32_t lo, uint32_t hi, uint16_t shift, uint32_t* found);
