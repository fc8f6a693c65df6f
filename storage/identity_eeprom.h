// The identity memory: a 4096-byte EEPROM seen as a file, laid out as
// storage/identity_layout.h describes.
//
// Each operation opens the memory ("r+") for its own duration. The memory is
// used from one thread at a time: the main thread, or the process before its
// threads start (the clear and dump options). The board must outlive it.
#pragma once

#include <ostream>

#include "board/board.h"
#include "base/bytes.h"
#include "storage/identity.h"
#include "storage/identity_layout.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

class IdentityEeprom {
 public:
  explicit IdentityEeprom(board::Board& board);

  // Reads the 48-byte model record into *record (unchanged on failure); bytes
  // 0xFF of the model name read as 0. True when all 48 bytes were read.
  bool readModelData(ModelData* record);
  // Writes the 48-byte image and syncs it; true when all of it was written.
  bool writeModelData(const ModelData& record);

  // Reads the 968-byte registration record into *record (unchanged on
  // failure). True when all 968 bytes were read.
  bool readRegData(RegData* record);
  // Writes the 968-byte image and syncs it; true when all of it was written.
  bool writeRegData(const RegData& record);

  // Reads the identifier into *id. An erased one (all 0xFF) is replaced by a
  // new random one, written and read back; an identifier already there is
  // never written. False when a read or the write comes up short (then *id
  // is unchanged).
  bool loadDeviceId(Bytes* id);

  // The start-up load into the holders: the device identifier, then the
  // model record, then the registration record, each made current when it
  // was read. Nothing is validated. False when any of the three could not be
  // read (the device then reports an identity error); the holders keep what
  // could not be replaced.
  bool loadIdentity(Identity* identity);

  // Writes 0xFF over all 4096 bytes, in eight blocks of 512 synced one by
  // one. False when the memory cannot be opened or a block is not written.
  bool clearAll();

  // Writes the whole memory to out as 64 lines of 64 bytes, each byte two
  // upper-case hexadecimal digits, in eight groups of sixteen digits
  // separated by two spaces (142 characters and a line end). Bytes that
  // cannot be read show as FF. False when not all 4096 bytes were read.
  bool dump(std::ostream& out);

 private:
  bool readAt(uint64_t offset, Bytes* bytes);
  bool writeAt(uint64_t offset, const Bytes& bytes);

  board::Board& board_;
};

// Program option "-c": clears the memory, then dumps it to out. True when
// both succeeded.
bool clearIdentityMemory(board::Board& board, std::ostream& out);

// Program option "-d": dumps the memory to out. True when all of it was read.
bool dumpIdentityMemory(board::Board& board, std::ostream& out);
