/*
 * Moves the two records and the device identifier between the identity memory and the holders, and
 * erases or prints that memory as a whole. Record and identifier access goes through readAt and
 * writeAt, which open the memory anew for a call and count a partial transfer as failure; clearAll
 * and dump keep one file open across their loops. loadIdentity ties the reads together and may
 * itself cause a write, when loadDeviceId finds the identifier erased.
 */
#include "storage/identity_eeprom.h"

#include <algorithm>

namespace {

constexpr size_t kClearBlockSize = 512;
constexpr size_t kDumpLineBytes = 64;
constexpr size_t kDumpGroupBytes = 8;

}  // namespace

IdentityEeprom::IdentityEeprom(board::Board& board) : board_(board) {}

bool IdentityEeprom::readAt(uint64_t offset, Bytes* bytes) {
  auto file = board_.openFile(board_.identityMemoryPath(), board::OpenMode::kUpdate);
  if (!file) return false;
  // The cast keeps the comparison signed: a negative result or a short count, such as 452 of 968,
  // is a failure.
  return file->readAt(offset, bytes->data(), bytes->size()) == static_cast<long>(bytes->size());
}

bool IdentityEeprom::writeAt(uint64_t offset, const Bytes& bytes) {
  auto file = board_.openFile(board_.identityMemoryPath(), board::OpenMode::kUpdate);
  if (!file) return false;
  if (file->writeAt(offset, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    return false;
  }
  // An image that never reached the memory is not written.
  return file->sync();
}

bool IdentityEeprom::readModelData(ModelData* record) {
  Bytes image(kModelDataSize);
  if (!readAt(identity_layout::kModelDataOffset, &image)) return false;
  // An erased name reads as no name.
  auto name = image.begin() + ModelData::kModelNameOffset;
  // Only the copy just read is changed, not the memory: a name stored as AB and then 0xFF bytes
  // becomes AB and zero bytes.
  std::replace(name, name + ModelData::kModelNameSize, uint8_t{0xFF}, uint8_t{0});
  return record->setImage(image);
}

bool IdentityEeprom::writeModelData(const ModelData& record) {
  return writeAt(identity_layout::kModelDataOffset, record.image());
}

bool IdentityEeprom::readRegData(RegData* record) {
  Bytes image(kRegDataSize);
  if (!readAt(identity_layout::kRegDataOffset, &image)) return false;
  return record->setImage(image);
}

bool IdentityEeprom::writeRegData(const RegData& record) {
  return writeAt(identity_layout::kRegDataOffset, record.image());
}

bool IdentityEeprom::loadDeviceId(Bytes* id) {
  Bytes stored(kDeviceIdSize);
  if (!readAt(identity_layout::kDeviceIdOffset, &stored)) return false;
  // One byte other than 0xFF is enough to count as a stored identifier, which is then returned
  // without a write.
  if (std::all_of(stored.begin(), stored.end(), [](uint8_t b) { return b == 0xFF; })) {
    board_.randomBytes(stored.data(), stored.size());
    // Written only when just drawn: every fiscal sign depends on the key,
    // and a power cut during a needless rewrite at some start could tear it.
    if (!writeAt(identity_layout::kDeviceIdOffset, stored)) return false;
    // What counts is what the memory holds now.
    if (!readAt(identity_layout::kDeviceIdOffset, &stored)) return false;
  }
  *id = stored;
  return true;
}

bool IdentityEeprom::loadIdentity(Identity* identity) {
  Bytes id;
  // The results are joined at the end rather than returned early, so a failed identifier does not
  // stop the records from loading.
  const bool idLoaded = loadDeviceId(&id);
  if (idLoaded) identity->setDeviceId(id);

  ModelData model;
  const bool modelRead = readModelData(&model);
  if (modelRead) identity->setModelData(model);

  RegData registration;
  const bool regRead = readRegData(&registration);
  if (regRead) identity->setRegData(registration);

  return idLoaded && modelRead && regRead;
}

bool IdentityEeprom::clearAll() {
  auto file = board_.openFile(board_.identityMemoryPath(), board::OpenMode::kUpdate);
  if (!file) return false;
  const Bytes block(kClearBlockSize, 0xFF);
  // Eight passes, at offsets 0 to 3584; the memory size must stay a multiple of the block size, or
  // the last write would run past the end.
  for (uint64_t offset = 0; offset < board::kIdentityMemorySize; offset += kClearBlockSize) {
    if (file->writeAt(offset, block.data(), block.size()) != static_cast<long>(block.size())) {
      return false;
    }
    if (!file->sync()) return false;
  }
  return true;
}

bool IdentityEeprom::dump(std::ostream& out) {
  static const char kHex[] = "0123456789ABCDEF";
  auto file = board_.openFile(board_.identityMemoryPath(), board::OpenMode::kUpdate);
  bool complete = file != nullptr;
  for (uint64_t offset = 0; offset < board::kIdentityMemorySize; offset += kDumpLineBytes) {
    Bytes line(kDumpLineBytes, 0xFF);
    if (file) {
      const long got = file->readAt(offset, line.data(), line.size());
      if (got != static_cast<long>(line.size())) complete = false;
      // A short or failed read leaves the unread bytes at 0xFF.
      if (got < 0) std::fill(line.begin(), line.end(), uint8_t{0xFF});
    }
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      // Separators fall before bytes 8, 16 and so on to 56, seven in a line: 128 digits and 14
      // spaces make 142 characters.
      if (i > 0 && i % kDumpGroupBytes == 0) text += "  ";
      text += kHex[line[i] >> 4];
      text += kHex[line[i] & 0x0F];
    }
    out << text << '\n';
  }
  out.flush();
  return complete;
}

bool clearIdentityMemory(board::Board& board, std::ostream& out) {
  IdentityEeprom memory(board);
  const bool cleared = memory.clearAll();
  // The dump runs even after a failed clear, so out shows what the memory holds then.
  const bool dumped = memory.dump(out);
  return cleared && dumped;
}

bool dumpIdentityMemory(board::Board& board, std::ostream& out) {
  return IdentityEeprom(board).dump(out);
}
