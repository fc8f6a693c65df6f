// The layout of the document archive file ("V0XD24TX" on the SD card), the
// one home of every offset in it. Other tools read this file: each place and
// check word below is part of the format. All numbers little-endian.
//
//   offset     width        content
//   0          4            magic 03 89 23 F4 (0xF4238903)
//   4          4            archive number, never 0 in a good file
//   8          64 x 250000  descriptor table: the DocDescriptor of document n
//                           (documents/doc_descriptor.h) at 8 + 64 (n - 1)
//   16000008   64           descriptor of the last shift opening
//   16000072   64           descriptor of the last shift closing
//   16000136   64           descriptor of the last fiscalization
//   16000200   64           descriptor of the last stored document
//   16000264   48           ModelData image the archive is written under
//   16000312   968          RegData image of the registration in force
//   16001280   406          ShiftCounters of the current shift
//   16001686   406          ShiftCounters since the last fiscalization
//   16002092   238          GrossTotals
//   16002330   1            registration count (fiscalizations stored)
//   16002331   4 x 50       registration table: entry i is the document
//                           number of the (i + 1)-th fiscalization
//   16002531   4 x 160      SectionTotals of the current shift, one block per
//                           operation type 0 to 3
//   16003171   ..16777215   not used (zero at rest); within it, the 4096
//                           bytes at 16007168 (a 4096-byte boundary) are the
//                           redo area: two slots of 2048 bytes, each holding
//                           the redo record of one of the last two stores
//                           (archive/redo_record.h), zero again after a
//                           clean stop and after every start
//   16777216   4            the magic again
//   16777220   any          document data: the stored records appended in
//                           document order, never rewritten
//
// The four control slots are addressed like table slots 250001 to 250004;
// a descriptor is read or written only at an offset from 8 to 16000263 with
// (offset - 8) a multiple of 64. A new file is the two magics and the
// archive number, all other header bytes zero. A stored record is one kind
// byte followed by encoded TLV items; its descriptor's length covers the
// whole record and its offset points at the kind byte. The counter records'
// own layouts are in counters/counters_format.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "documents/doc_descriptor.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"
#include "counters/counters.h"

namespace archive_format {

constexpr uint32_t kMagic = 0xF4238903;
constexpr uint64_t kMagicOffset = 0;
constexpr uint64_t kArchiveNumberOffset = 4;
constexpr uint64_t kDescriptorTableOffset = 8;
constexpr uint32_t kMaxDocuments = 250000;

constexpr uint64_t descriptorOffset(uint64_t slot) { return kDescriptorTableOffset + DocDescriptor::kSize * (slot - 1); }

constexpr uint64_t kLastShiftOpenSlot = descriptorOffset(kMaxDocuments + 1);
constexpr uint64_t kLastShiftCloseSlot = descriptorOffset(kMaxDocuments + 2);
constexpr uint64_t kLastFiscalizationSlot = descriptorOffset(kMaxDocuments + 3);
constexpr uint64_t kLastDocumentSlot = descriptorOffset(kMaxDocuments + 4);
constexpr uint64_t kDescriptorAreaEnd = kLastDocumentSlot + DocDescriptor::kSize;  // first byte after

constexpr uint64_t kModelDataOffset = 16000264;
constexpr uint64_t kRegDataOffset = 16000312;
constexpr uint64_t kShiftCountersOffset = 16001280;
constexpr uint64_t kRegistrationCountersOffset = 16001686;
constexpr uint64_t kGrossTotalsOffset = 16002092;
constexpr uint64_t kRegistrationCountOffset = 16002330;
constexpr uint64_t kRegistrationTableOffset = 16002331;
constexpr uint32_t kRegistrationTableEntries = 50;
constexpr uint64_t kSectionTotalsOffset = 16002531;
constexpr uint64_t kUnusedOffset = 16003171;
// The redo records of the last stores, in the unused area: two slots, used
// in turn by the documents' numbers (an even number's store takes slot 0).
constexpr uint64_t kRedoAreaOffset = 16007168;
constexpr size_t kRedoAreaSize = 4096;
constexpr size_t kRedoSlots = 2;
constexpr size_t kRedoSlotSize = kRedoAreaSize / kRedoSlots;
constexpr uint64_t redoSlotOffset(size_t slot) { return kRedoAreaOffset + kRedoSlotSize * slot; }
// The slot of the store of document n.
constexpr uint64_t redoSlotOf(uint32_t n) { return redoSlotOffset(n % kRedoSlots); }
constexpr uint64_t kSecondMagicOffset = 16777216;
constexpr uint64_t kDataOffset = 16777220;
// The size of a new file.
constexpr uint64_t kNewFileSize = kDataOffset;

// Limits of a stored record: 4096 bytes for every kind but the receipt,
// whose record with its additional items may have 32768.
constexpr size_t kMaxStoredRecord = 4096;
constexpr size_t kMaxReceiptRecord = 32768;

// Whether a descriptor may be read or written at this offset.
constexpr bool isDescriptorOffset(uint64_t offset) {
  return offset >= kDescriptorTableOffset && offset < kDescriptorAreaEnd &&
         (offset - kDescriptorTableOffset) % DocDescriptor::kSize == 0;
}

// The descriptor offset of document n (1 to 250000); 0 for any other n.
constexpr uint64_t documentSlot(uint32_t n) {
  return n >= 1 && n <= kMaxDocuments ? descriptorOffset(n) : 0;
}

static_assert(kLastShiftOpenSlot == 16000008, "control slots follow the table");
static_assert(kLastShiftCloseSlot == 16000072 && kLastFiscalizationSlot == 16000136, "control slots");
static_assert(kLastDocumentSlot == 16000200 && kDescriptorAreaEnd == kModelDataOffset, "control slots");
static_assert(documentSlot(1) == 8 && documentSlot(250000) == 15999944 && documentSlot(250001) == 0, "table");
static_assert(kRegDataOffset == kModelDataOffset + kModelDataSize, "the identity copies are adjacent");
static_assert(kShiftCountersOffset == kRegDataOffset + kRegDataSize, "the counters follow the identity");
static_assert(kRegistrationCountersOffset == kShiftCountersOffset + ShiftCounters::kSize, "counters");
static_assert(kGrossTotalsOffset == kRegistrationCountersOffset + ShiftCounters::kSize, "counters");
static_assert(kRegistrationCountOffset == kGrossTotalsOffset + GrossTotals::kSize, "registrations");
static_assert(kSectionTotalsOffset == kRegistrationTableOffset + 4 * kRegistrationTableEntries, "sections");
static_assert(kUnusedOffset == kSectionTotalsOffset + SectionTotals::kSize, "the unused area");
static_assert(kRedoAreaOffset > kUnusedOffset && kRedoAreaOffset % 4096 == 0 &&
                  kRedoAreaOffset + kRedoAreaSize <= kSecondMagicOffset,
              "the redo area lies within the unused area, on a page of its own");
static_assert(kRedoSlotSize % 512 == 0 && redoSlotOf(2) == kRedoAreaOffset && redoSlotOf(3) == kRedoAreaOffset + 2048,
              "each slot is whole sectors of its own");
static_assert(kSecondMagicOffset == 16777216 && kDataOffset == 0x1000004, "the data region");

}  // namespace archive_format
