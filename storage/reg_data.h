// The registration record of the identity memory, written when the device
// is fiscalized.
//
// Image (968 bytes; at offset 48 of the memory):
//   0    16  regNumber      registration number, ASCII digits, zero-filled
//   16   12  userInn        taxpayer number of the user, ASCII digits
//   28   256 userName       name of the user, code page 866
//   284  256 place          place of settlement
//   540  256 address        address of settlement
//   796  160 entries        five RegEntry images of 32 bytes (the tax table)
//   956  4   regDateTime    Unix time of the registration (LE)
//   960  4   archiveNumber  number taken from the archive (LE)
//   964  4   regCheck       CRC-32 of regNumber, userInn, the factory number
//                           and the device identifier (LE)
// Text fields are zero-filled. A text field whose last byte is not zero
// reads as all its bytes followed by one zero byte; that form enters the
// check word, the answers and the printed lines.
//
// A plain value; the holders of the current record are in storage/identity.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "encoding/tlv.h"

constexpr size_t kRegDataSize = 968;
constexpr size_t kRegEntryCount = 5;

// Storage tags of the registration values.
constexpr uint16_t kRegNumberTag = 11037;
constexpr uint16_t kUserInnTag = 11018;
constexpr uint16_t kUserNameTag = 11048;
constexpr uint16_t kPlaceTag = 11187;
constexpr uint16_t kAddressTag = 11009;
constexpr uint16_t kRegDateTimeTag = 11012;
constexpr uint16_t kArchiveNumberTag = 11041;
// Entry i is the item 13105 + i of its TaxRate (storage/tax_rate.h): 13102
// the kind, 13103 the number (the word without bits 14-15), 13104 the name.
constexpr uint16_t kFirstEntryTag = 13105;

// The result of answerTag for a tag the registration does not hold.
constexpr int kUnknownRegTag = 14;

// One entry of the tax table of the registration.
//
// Image (32 bytes): bytes 0-1 a word (LE) whose bits 14-15 are the kind (0 to
// 2; 3 marks an entry not in use) and bits 0-13 the number (0 to 9999 when in
// use); bytes 2-31 the name, code page 866, zero-filled, of which at most 29
// bytes are used: the last byte always reads as zero.
class RegEntry {
 public:
  static constexpr size_t kSize = 32;
  static constexpr size_t kNameSize = 29;
  static constexpr uint16_t kUnusedWord = 0xC000;

  // An entry not in use: word 0xC000, no name.
  RegEntry() : word_(kUnusedWord) {}
  // A name above 29 bytes keeps its first 29.
  RegEntry(uint16_t word, const std::string& name);

  uint16_t word() const { return word_; }
  uint8_t kind() const { return static_cast<uint8_t>(word_ >> 14); }
  uint16_t number() const { return word_ & 0x3FFF; }
  const std::string& name() const { return name_; }

  // Word below 0xC000, number at most 9999 and a name.
  bool isInUse() const;

  Bytes image() const;
  // Reads a 32-byte image.
  static RegEntry fromImage(const uint8_t* image);

  // The item of the entry at `index` of the tax table (tag 13105 + index),
  // as its TaxRate writes it, without total.
  Tlv toTlv(size_t index) const;

 private:
  uint16_t word_;
  std::string name_;
};

class RegData {
 public:
  static constexpr size_t kRegNumberSize = 16;
  static constexpr size_t kUserInnSize = 12;
  static constexpr size_t kTextSize = 256;  // userName, place, address

  // The default record: all zero, every entry not in use (not valid).
  RegData();

  std::string regNumber() const;
  std::string userInn() const;
  std::string userName() const;
  std::string place() const;
  std::string address() const;
  uint32_t regDateTime() const { return regDateTime_; }
  uint32_t archiveNumber() const { return archiveNumber_; }
  uint32_t regCheck() const { return regCheck_; }

  // Text setters: the field is zero-filled and the text copied. A text
  // longer than the field fails and changes nothing, except the form a full
  // field reads as (its bytes and one zero byte), which sets the full field.
  bool setRegNumber(const std::string& text);
  bool setUserInn(const std::string& text);
  bool setUserName(const std::string& text);
  bool setPlace(const std::string& text);
  bool setAddress(const std::string& text);
  void setRegDateTime(uint32_t t) { regDateTime_ = t; }
  void setArchiveNumber(uint32_t n) { archiveNumber_ = n; }

  // Entry `index` (0 to 4) into *out; false for a larger index.
  bool entry(size_t index, RegEntry* out) const;
  // Replaces entry `index`; an index above 4 does nothing and gives false.
  bool setEntry(size_t index, const RegEntry& entry);
  // At least one entry word below 0xC000 whose number is at most 9999.
  bool hasEntry() const;

  // regNumber is 10 to 16 digits followed by zero bytes only (the first ten
  // bytes digits, then digits up to the first zero byte, then zeros);
  // userInn the same over 12 bytes (10 to 12 digits).
  bool hasValidRegNumber() const;
  bool hasValidUserInn() const;

  // A registration number and a check word not 0; an INN, user name, place
  // and address; regDateTime neither 0 nor 0xFFFFFFFF (an erased memory),
  // read unsigned, so registrations after January 2038 are valid.
  bool isValid() const;

  // Sets regCheck from regNumber, userInn, the factory number text of the
  // model record and deviceId; returns isValid() of the result.
  bool applyCheck(const std::string& factoryNumber, const Bytes& deviceId);
  // isValid() and regCheck equal to what applyCheck would set.
  bool verifyCheck(const std::string& factoryNumber, const Bytes& deviceId) const;

  // Compares regNumber, regCheck, userInn, userName, place, address and
  // regDateTime; archiveNumber and the entries are not compared.
  bool operator==(const RegData& other) const;
  bool operator!=(const RegData& other) const { return !(*this == other); }

  // The encoded item of one value by its storage tag into *answer, and 0:
  // the five texts as read (raw bytes), regDateTime and archiveNumber (four
  // bytes each) and the entry STLVs 13105 to 13109, also of entries not in
  // use. Any other tag: an empty answer and kUnknownRegTag.
  int answerTag(uint16_t tag, Bytes* answer) const;

  // The registration part of a fiscalization document: the encoded items
  // 11037, 11018, 11048, 11187, 11009, 11041, then the STLV of every entry
  // in use, in index order.
  Bytes allTags() const;

  Bytes image() const;
  // Takes exactly 968 bytes; false (record unchanged) for any other size.
  bool setImage(const Bytes& image);

 private:
  // The item of a storage tag; tag 0 when the record holds no such value.
  Tlv itemOf(uint16_t tag) const;
  uint32_t computeCheck(const std::string& factoryNumber, const Bytes& deviceId) const;

  std::array<uint8_t, kRegNumberSize> regNumber_;
  std::array<uint8_t, kUserInnSize> userInn_;
  std::array<uint8_t, kTextSize> userName_;
  std::array<uint8_t, kTextSize> place_;
  std::array<uint8_t, kTextSize> address_;
  // Raw images, so that a record read from the memory is written back byte
  // for byte.
  std::array<std::array<uint8_t, RegEntry::kSize>, kRegEntryCount> entries_;
  uint32_t regDateTime_;
  uint32_t archiveNumber_;
  uint32_t regCheck_;
};
