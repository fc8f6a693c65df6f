// ArchiveStorage: the document archive file, the register's fiscal memory.
//
// Every document the register completes is stored here for good: its
// record is appended to the data region and its descriptor written into the
// descriptor table, and the control slots, the counter records and the
// registration history are brought up to date. The file's layout is in
// archive/archive_format.h.
//
// Ownership and lifetime: the core worker owns one ArchiveStorage for the
// life of the process (made at start-up by loadArchiveAtStartup in
// archive/archive_startup.h). It keeps the archive file open from open()
// until close() or its destruction, which stops it cleanly (close);
// storeDocument reopens a closed file. The Device must outlive it.
//
// Threads: main thread only; it has no lock of its own. The status records
// and identity holders it writes take their own locks.
//
// Failures and power cuts: a store is whole or nothing (archive/redo_record.h).
// It answers 0 only once the document would survive a power cut: its record
// and the redo record of all its in-place writes have been synced to the
// card, in the one sync a store makes (when no earlier failure is left to
// tidy). Any other answer means the archive holds nothing of the document,
// after a restart too, so it may be sent again and is stored once. Every
// read and write checks its byte count; a failed sync is a failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "documents/base_work_document.h"
#include "documents/doc_descriptor.h"
#include "counters/counters.h"
#include "archive/redo_record.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

struct Device;

// The two ShiftCounters records of the archive.
enum class CounterRecord {
  kShift,              // the current shift
  kSinceRegistration,  // since the last fiscalization
};

// The counter blocks the host reads as they stand (commands 54 to 57).
enum class ArchiveBlock {
  kShiftCounters,         // 406 bytes
  kRegistrationCounters,  // 406 bytes
  kGrossTotals,           // 238 bytes
  kSectionTotals,         // 640 bytes, the four blocks as one
};

// The bytes at the start of a stored record that its descriptor's data
// check word covers: the whole record for every kind but the receipt, whose
// check word ends with its operation type item (11054; the tax, section and
// position items after it are outside; the receipt's record check word,
// documents/doc_descriptor.h, covers them). 0 for a receipt record without
// it.
size_t checkedRecordLength(const Bytes& record, uint8_t kind);

// Reads n bytes of file at offset into *out (resized to n); true when all
// n were read.
bool readWhole(board::File& file, uint64_t offset, size_t n, Bytes* out);

class ArchiveStorage {
 public:
  // path: the archive file on the card (archivePath of storage/sd_card.h),
  // empty without a card, which leaves an archive that can do nothing.
  ArchiveStorage(Device& device, std::string path);
  ~ArchiveStorage();
  ArchiveStorage(const ArchiveStorage&) = delete;
  ArchiveStorage& operator=(const ArchiveStorage&) = delete;

  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }

  // Start-up, before open. A missing file is created: the diagnostic
  // "CREATE NEW STORAGE FILE ", the magics and a new archive number; true
  // when every write took and the file is then 16777220 bytes. An existing
  // file must have both magics and an archive number; an archive written
  // under other valid model data sets the status flag foreignArchive and
  // gives false; under another valid registration it clears archiveReady
  // and gives false; otherwise the flag registered tells whether the
  // archive's registration is the identity memory's, and the result is
  // true. The file is closed again in every case. The archive remembers
  // the answer: only an archive that passed takes documents (storeDocument).
  // Before the model check, the stores of the redo area that counted are
  // completed from their redo records, older first (diagnostic "REPLAY
  // STORE OF DOCUMENT " and the number for each whose in-place writes the
  // file did not hold whole), and the area is zeroed, the records of
  // stores that never counted with it; nothing of it is written into an
  // archive of other model data. Before the registration check, an
  // identity memory that missed the archive's last fiscalization (its write
  // did not reach the memory, or only in part) gets the archive's
  // registration again and it
  // becomes current (diagnostic "RESTORE REGISTRATION FROM STORAGE FILE").
  // Missed means: the memory's registration does not check out, or one of
  // the archive's own fiscalizations holds it (whatever the clock said,
  // two registrations in one second too), or, for a registration the
  // archive never held, it is older by time (the first fiscalization of a
  // new card). A registration the archive never held that is not older is
  // another card's, which the check refuses.
  bool verifyOrCreate();

  // True when already open; false when there is no such file; otherwise
  // opens it for reading and writing.
  bool open();
  // A clean stop: the in-place writes of the last store are synced, then
  // the redo area is zeroed and synced, and the file closed. True when the
  // area is zero on the card (also when no store was made); false when a
  // write or sync failed, which leaves the area for the next start.
  bool close();
  // Opens the file for reading only, for a tool that checks an archive: the
  // reads work as after open(), every store fails with 5.
  bool openForReading();

  // Start-up, after open: the shift state into the status records (shift
  // number, shift opening number and time, last document of the shift,
  // closing time, open or closed, receipts and cash of the shift, archive
  // closed). Fields whose records cannot be read are left alone.
  void loadStatus();

  struct LastDocument {
    uint32_t number = 0;
    uint32_t dateTime = 0;
  };
  // Number and time of the last stored document; zeros when unreadable.
  LastDocument readLastDocument();
  // Fiscalizations stored; 0 without an open file.
  uint8_t readRegistrationCount();
  // The archive number of the header; 0 without an open file.
  uint32_t readArchiveNumber();

  // The table descriptor of document n (1 to 250000).
  bool readDescriptor(uint32_t n, DocDescriptor* out);
  // The table descriptors of documents first to first + count - 1 (each 1
  // to 250000) in one read, into *out (replaced); false when any cannot be
  // read. For whoever goes through a run of documents.
  bool readDescriptors(uint32_t first, uint32_t count, std::vector<DocDescriptor>* out);
  // The last stored document's and the last fiscalization's descriptors.
  bool lastDescriptor(DocDescriptor* out);
  bool lastFiscalizationDescriptor(DocDescriptor* out);

  // The counter records; reads and writes set the type bytes of the
  // operation slots to 0, 1, 2, 3. The writes are made in place at once,
  // outside any store (for tools and tests).
  bool readCounters(CounterRecord which, ShiftCounters* out);
  bool writeCounters(CounterRecord which, const ShiftCounters& record);
  // Writes a zero record (with its type bytes) whose first field is `first`.
  bool resetCounters(CounterRecord which, uint16_t first);
  bool readGrossTotals(GrossTotals* out);
  bool writeGrossTotals(const GrossTotals& record);
  // The first `count` blocks (1 to 4) into *out; false for another count.
  bool readSectionTotals(SectionTotals* out, int count);
  // A block's bytes as the file holds them (type bytes set for the counter
  // records), for the host.
  bool readBlock(ArchiveBlock block, Bytes* out);

  // Stores a completed document: checks it, numbers it after the last
  // stored document, hands the counter records its kind carries, seals it
  // with the device identifier and the file offset, writes the record and
  // its descriptor, applies the kind's updates (control slots, registration
  // history, counters, and for a fiscalization the new registration, which
  // also goes to the identity memory and becomes current) and records it as
  // the last document; all of it or nothing (above). Result codes: 0 stored
  // and synced; 3 no document, or not
  // storable; 4 not sealed; 5 the archive could not be read or written, no
  // table slot is left (document 250001) or the registration history is
  // full, the last document slot, its table slot, the slot after it and
  // the file's end do not agree (a damaged file), or the card did not take
  // the store whole; 7 the record is over
  // its limit. An archive whose last
  // verifyOrCreate failed, or that never ran it, answers 5 and writes
  // nothing: it may be another device's or another registration's.
  int storeDocument(BaseWorkDocument* document);

  // Rebuilds stored document n into *out, with the identity of its own
  // registration (the current one, or that of its earlier fiscalization).
  // 0; 17 when n is above the last stored document; 5 when a descriptor or
  // the record cannot be read or the document cannot be made.
  int readDocument(uint32_t n, std::shared_ptr<BaseWorkDocument>* out);

  // The card's usable free space in units of 32768 bytes, at most 250000.
  uint32_t readFreeSpace();

 private:
  bool readAt(uint64_t offset, uint8_t* buffer, size_t n);
  bool readBytes(uint64_t offset, size_t n, Bytes* out);
  bool writeAt(uint64_t offset, const Bytes& bytes);
  bool sync();
  bool readDescriptorAt(uint64_t offset, DocDescriptor* out);
  uint32_t newArchiveNumber();
  // verifyOrCreate without remembering the answer.
  bool verifyOrCreateFile();

  // Parts of storeDocument (archive_store.cc). The kind's updates are
  // gathered as after-images in *redo, read through the ones before them;
  // false when a record they change cannot be read.
  // Whether the document numbered `number` may go at `offset` after the
  // last slot's document: the last slot checks out and is its table slot,
  // the new document's slot is empty and `offset` lies within the file.
  bool placementChecksOut(const DocDescriptor& last, uint32_t number, uint64_t offset);
  int attachCounters(BaseWorkDocument* document, uint32_t number);
  int storedRecord(BaseWorkDocument* document, const Bytes& form, DocDescriptor* descriptor, Bytes* record);
  bool readThrough(const RedoRecord& redo, uint64_t offset, size_t n, Bytes* out);
  bool readCountersThrough(const RedoRecord& redo, CounterRecord which, ShiftCounters* out);
  bool readGrossTotalsThrough(const RedoRecord& redo, GrossTotals* out);
  bool gatherKindUpdates(BaseWorkDocument* document, const DocDescriptor& descriptor, RedoRecord* redo);
  bool gatherFiscalization(BaseWorkDocument* document, const DocDescriptor& descriptor, RedoRecord* redo);
  bool gatherShiftOpening(BaseWorkDocument* document, const DocDescriptor& descriptor, RedoRecord* redo);
  bool gatherCash(bool deposit, uint64_t amount, RedoRecord* redo);
  bool gatherReceipt(BaseWorkDocument* document, RedoRecord* redo);

  // The commit of a store and its recovery (archive_redo.cc).
  // Writes the record and the redo record into the store's slot and syncs;
  // then the in-place writes, unsynced. 0 once the store counts, 5 (with
  // the slot zeroed again) when it does not.
  int commitStore(const RedoRecord& redo, const Bytes& record);
  // The in-place writes of a record, unsynced.
  bool writeAfterImages(const RedoRecord& redo);
  // Zeroes a slot of the redo area and syncs it.
  bool clearRedoSlot(uint64_t slot);
  // Before a store: completes a store whose in-place writes failed, zeroes
  // a slot left holding a refused store. False when it cannot.
  bool settleEarlierStore();
  // At start-up, with the file open for reading: the counted stores of the
  // redo area are completed, then the area is zeroed (see verifyOrCreate).
  // False when the file could not be read or written, or when the stores'
  // model data is another device's (foreignArchive is set).
  bool recoverInterruptedStore(board::File& file);
  // At start-up, with the file open for reading (archive_registration.cc):
  // the archive's registration into an identity memory that holds an
  // earlier one (see verifyOrCreate).
  void restoreRegistration(board::File& file, const ModelData& archiveModel, const RegData& archiveRegistration);
  // Whether one of the fiscalizations in the archive's registration table
  // holds `registration` (its texts, number, check word, time, archive
  // number and valid tax rates); false too when none can be read.
  bool heldByAFiscalization(board::File& file, const RegData& registration);
  // Fills a document from its descriptor and stored record, read from the
  // open file or given (archive_read.cc).
  int fillDocument(const DocDescriptor& descriptor, BaseWorkDocument* document);
  int fillFromRecord(const DocDescriptor& descriptor, const Bytes& record, BaseWorkDocument* document);

  Device& device_;
  board::Board& board_;
  const std::string path_;
  std::unique_ptr<board::File> file_;
  // The last verifyOrCreate passed.
  bool verified_ = false;
  // A store that counted but whose in-place writes did not all take: they
  // are written again before the next store.
  std::unique_ptr<RedoRecord> unfinished_;
  // The slot that may still hold the record of a store that did not count
  // (0: none).
  uint64_t refusedSlot_ = 0;
  // A store wrote into the redo area since the start: a clean stop zeroes it.
  bool redoAreaInUse_ = false;
};
