// DocDescriptor: the 64-byte record that the archive keeps for every stored
// document (in its descriptor table and in the control slots of the latest
// documents of each sort). This file is the one home of its byte layout;
// all multi-byte fields little-endian:
//
//   0   1  document kind               16  2  length of the stored record
//   1   4  document number             18  8  file offset of the stored
//   5   4  date and time (Unix)                form (low 32 bits at 18,
//   9   2  shift number                        high 32 bits at 22)
//  11   4  fiscal sign                 26  2  CRC-16 of the stored form
//  15   1  cashier number              28  4  regDocNumber: number of the
//                                              fiscalization in force
//                                      32  4  record check word, or zero
//                                      36  2  zero
//                                      38  2  CRC-16 of bytes 0 to 37
//                                      40 24  zero
//
// Both CRC-16 check words are CRC-16/CCITT-FALSE, stored low byte first. The
// header check word covers bytes 0 to 37, so whoever changes one of them
// (the archive replaces a receipt's length with the length of its whole
// record, and adds its record check word) recomputes it with
// updateHeaderCrc. The data check word at 26 covers the stored form, which
// for a receipt is only the head of its record; the record check word
// covers a receipt's whole record, as the CRC-32 of all its bytes. It is
// zero for the other kinds and in receipts stored before it was kept.
//
// A plain value; any thread may use its own copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

class DocDescriptor {
 public:
  static constexpr size_t kSize = 64;

  static constexpr size_t kKindOffset = 0;
  static constexpr size_t kDocNumberOffset = 1;
  static constexpr size_t kDateTimeOffset = 5;
  static constexpr size_t kShiftNumberOffset = 9;
  static constexpr size_t kFiscalSignOffset = 11;
  static constexpr size_t kCashierNumberOffset = 15;
  static constexpr size_t kLengthOffset = 16;
  static constexpr size_t kFileOffsetOffset = 18;
  static constexpr size_t kDataCrcOffset = 26;
  static constexpr size_t kRegDocNumberOffset = 28;
  static constexpr size_t kRecordCheckOffset = 32;
  static constexpr size_t kHeaderCrcOffset = 38;
  // Bytes covered by the header check word.
  static constexpr size_t kHeaderCrcCoverage = 38;

  // All 64 bytes zero.
  DocDescriptor() { bytes_.fill(0); }

  // The 64 bytes at `image`.
  static DocDescriptor fromImage(const uint8_t* image);
  // Exactly 64 bytes into *out; false (unchanged) for any other size.
  static bool fromBytes(const Bytes& image, DocDescriptor* out);

  const uint8_t* data() const { return bytes_.data(); }
  Bytes image() const { return Bytes(bytes_.begin(), bytes_.end()); }

  uint8_t docKind() const { return bytes_[kKindOffset]; }
  uint32_t docNumber() const;
  uint32_t dateTime() const;
  uint16_t shiftNumber() const;
  uint32_t fiscalSign() const;
  uint8_t cashierNumber() const { return bytes_[kCashierNumberOffset]; }
  uint16_t length() const;
  uint64_t fileOffset() const;
  uint16_t dataCrc() const;
  uint32_t regDocNumber() const;
  uint32_t recordCheck() const;
  uint16_t headerCrc() const;

  void setDocKind(uint8_t kind) { bytes_[kKindOffset] = kind; }
  void setDocNumber(uint32_t n);
  void setDateTime(uint32_t t);
  void setShiftNumber(uint16_t n);
  void setFiscalSign(uint32_t sign);
  void setCashierNumber(uint8_t n) { bytes_[kCashierNumberOffset] = n; }
  void setLength(uint16_t n);
  void setFileOffset(uint64_t offset);
  void setDataCrc(uint16_t crc);
  void setRegDocNumber(uint32_t n);
  void setRecordCheck(uint32_t crc);

  // CRC-16 of bytes 0 to 37 as they stand now.
  uint16_t computeHeaderCrc() const;
  // Stores computeHeaderCrc() at 38.
  void updateHeaderCrc();

  // The state of a slot never written: number, length, shift number and
  // file offset all zero (the archive's "no document yet").
  bool isUnused() const;

  bool operator==(const DocDescriptor& other) const { return bytes_ == other.bytes_; }
  bool operator!=(const DocDescriptor& other) const { return bytes_ != other.bytes_; }

 private:
  std::array<uint8_t, kSize> bytes_;
};
