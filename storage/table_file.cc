/*
 * Turns record numbers into byte offsets in one board file and moves whole records to and from it.
 * A new file goes through createWholeFile, while reads and in-place writes need a file that is
 * already there. A short transfer counts as failure, though readAll still hands back the complete
 * records it got. The methods are const because the object holds just the board, path and record
 * size; what changes is the file.
 */
#include "storage/table_file.h"

#include <utility>

#include "board/whole_file.h"

TableFile::TableFile(board::Board& board, std::string path, size_t recordSize)
    : board_(board), path_(std::move(path)), recordSize_(recordSize) {}

bool TableFile::exists() const { return board_.fileExists(path_); }

bool TableFile::create(const std::vector<Bytes>& records) const {
  board::FilePieces pieces;
  uint64_t offset = 0;
  for (const Bytes& record : records) {
    // Each record starts where the one before it ended, so after the loop `offset` is the total
    // length: 20 records of 128 bytes give 2560.
    pieces.emplace_back(offset, record);
    offset += record.size();
  }
  return board::createWholeFile(board_, path_, pieces, offset);
}

bool TableFile::readRecord(int number, Bytes* record) const {
  if (!isTableNumber(number)) return false;
  auto file = board_.openFile(path_, board::OpenMode::kUpdate);
  if (!file) return false;
  // Reading into a local buffer keeps *record unchanged when the read comes up short.
  Bytes buffer(recordSize_);
  const uint64_t offset = recordSize_ * static_cast<uint64_t>(number - 1);
  if (file->readAt(offset, buffer.data(), buffer.size()) != static_cast<long>(buffer.size())) {
    return false;
  }
  *record = std::move(buffer);
  return true;
}

bool TableFile::writeRecord(int number, const Bytes& record) const {
  if (!isTableNumber(number) || record.size() != recordSize_) return false;
  auto file = board_.openFile(path_, board::OpenMode::kUpdate);
  if (!file) return false;
  const uint64_t offset = recordSize_ * static_cast<uint64_t>(number - 1);
  if (file->writeAt(offset, record.data(), record.size()) != static_cast<long>(record.size())) {
    return false;
  }
  // A record that never reached the medium is not written.
  return file->sync();
}

bool TableFile::readAll(std::vector<Bytes>* records) const {
  records->clear();
  auto file = board_.openFile(path_, board::OpenMode::kUpdate);
  if (!file) return false;
  Bytes whole(recordSize_ * kTableRecordCount);
  const long got = file->readAt(0, whole.data(), whole.size());
  if (got < 0) return false;
  // The division drops a torn last record: 434 bytes at 128 per record give 3.
  const size_t complete = static_cast<size_t>(got) / recordSize_;
  for (size_t i = 0; i < complete; ++i) {
    records->emplace_back(whole.begin() + i * recordSize_, whole.begin() + (i + 1) * recordSize_);
  }
  return complete == static_cast<size_t>(kTableRecordCount);
}
