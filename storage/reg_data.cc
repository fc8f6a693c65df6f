/*
 * Holds the registration record as raw byte fields and converts it to and from its 968-byte image,
 * to tagged items and to a check word. Getters, check word and items share one reading of the text
 * fields, in which a full field carries an extra zero byte. The tax table entries stay as raw
 * images and become RegEntry values only while they are examined or encoded. The check word is not
 * updated by the setters, so applyCheck has to come after changes to the registration number or
 * INN.
 */
#include "storage/reg_data.h"

#include <algorithm>
#include <cstring>

#include "encoding/coding.h"
#include "encoding/crc.h"
#include "storage/fixed_text.h"
#include "storage/tax_rate.h"

namespace {

constexpr size_t kRegNumberOffset = 0;
constexpr size_t kUserInnOffset = 16;
constexpr size_t kUserNameOffset = 28;
constexpr size_t kPlaceOffset = 284;
constexpr size_t kAddressOffset = 540;
constexpr size_t kEntriesOffset = 796;
constexpr size_t kRegDateTimeOffset = 956;
constexpr size_t kArchiveNumberOffset = 960;
constexpr size_t kRegCheckOffset = 964;

// The 14 number bits can hold up to 16383, so 10000 to 16383 has to be ruled out explicitly.
constexpr uint16_t kMaxEntryNumber = 9999;
// A time word of an erased memory, whose texts and check word all read as
// present: only the time tells such a record from a registration.
constexpr uint32_t kErasedWord = 0xFFFFFFFF;

// A userInn of 12 digits reads as 13 characters, the last a zero byte, while one of 10 digits
// reads as just those 10.
template <size_t N>
std::string regText(const std::array<uint8_t, N>& field) {
  std::string text = fieldText(field.data(), N);
  // A full field has no terminator of its own; it reads with one.
  if (field[N - 1] != 0) text.push_back('\0');
  return text;
}

template <size_t N>
bool setRegText(std::array<uint8_t, N>* field, const std::string& text) {
  // Accepts what regText returns for a full field, so a getter's result can be handed back to the
  // setter. For a 12-byte field, 13 characters pass only when the last is a zero byte.
  const bool readForm = text.size() == N + 1 && text[N] == '\0';
  if (text.size() > N && !readForm) return false;
  putFieldText(field->data(), N, text);
  return true;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The first ten bytes are digits, each later one a digit or zero, and no
// digit after a zero: the text ends at the first zero byte, so digits after
// it would silently drop out of the number that is registered.
template <size_t N>
bool isDigitField(const std::array<uint8_t, N>& field) {
  bool ended = false;
  for (size_t i = 0; i < N; ++i) {
    // A zero among the first ten bytes falls through to the digit test and fails. Ten digits and
    // two zeros pass in a 12-byte field; ten digits, a zero and a "5" fail because ended is
    // already set.
    if (field[i] == 0 && i >= 10) {
      ended = true;
    } else if (ended || !isDigit(field[i])) {
      return false;
    }
  }
  return true;
}

template <size_t N>
void copyIn(const Bytes& image, size_t offset, std::array<uint8_t, N>* field) {
  std::copy_n(image.begin() + offset, N, field->begin());
}

template <size_t N>
void copyOut(const std::array<uint8_t, N>& field, size_t offset, Bytes* image) {
  std::copy(field.begin(), field.end(), image->begin() + offset);
}

}  // namespace

RegEntry::RegEntry(uint16_t word, const std::string& name)
    : word_(word), name_(name.substr(0, kNameSize)) {}

bool RegEntry::isInUse() const {
  // Kind 3 in the top two bits gives words from 0xC000 up, so this comparison admits kinds 0 to 2.
  // For example, 0x4005 is kind 1, number 5.
  return word_ < kUnusedWord && number() <= kMaxEntryNumber && !name_.empty();
}

Bytes RegEntry::image() const {
  // The name takes bytes 2 to 30, so byte 31 keeps this zero.
  Bytes image(kSize, 0);
  encodeFixed16(image.data(), word_);
  putFieldText(&image[2], kNameSize, name_);
  return image;
}

RegEntry RegEntry::fromImage(const uint8_t* image) {
  // Byte 31 is not read; a value there is lost when the entry is written again through image().
  return RegEntry(decodeFixed16(image), fieldText(image + 2, kNameSize));
}

Tlv RegEntry::toTlv(size_t index) const { return TaxRate::fromEntry(*this).toStorage(index); }

RegData::RegData() : regDateTime_(0), archiveNumber_(0), regCheck_(0) {
  regNumber_.fill(0);
  userInn_.fill(0);
  userName_.fill(0);
  place_.fill(0);
  address_.fill(0);
  // Zero-filled entries would not do: word 0 is kind 0, number 0, which hasEntry counts as an
  // entry.
  const Bytes unused = RegEntry().image();
  for (auto& entry : entries_) std::copy(unused.begin(), unused.end(), entry.begin());
}

std::string RegData::regNumber() const { return regText(regNumber_); }
std::string RegData::userInn() const { return regText(userInn_); }
std::string RegData::userName() const { return regText(userName_); }
std::string RegData::place() const { return regText(place_); }
std::string RegData::address() const { return regText(address_); }

bool RegData::setRegNumber(const std::string& text) { return setRegText(&regNumber_, text); }
bool RegData::setUserInn(const std::string& text) { return setRegText(&userInn_, text); }
bool RegData::setUserName(const std::string& text) { return setRegText(&userName_, text); }
bool RegData::setPlace(const std::string& text) { return setRegText(&place_, text); }
bool RegData::setAddress(const std::string& text) { return setRegText(&address_, text); }

bool RegData::entry(size_t index, RegEntry* out) const {
  if (index >= kRegEntryCount) return false;
  *out = RegEntry::fromImage(entries_[index].data());
  return true;
}

bool RegData::setEntry(size_t index, const RegEntry& entry) {
  if (index >= kRegEntryCount) return false;
  const Bytes image = entry.image();
  std::copy(image.begin(), image.end(), entries_[index].begin());
  return true;
}

bool RegData::hasEntry() const {
  // The name is not looked at, unlike in isInUse: an entry with a usable word but no name counts
  // here, yet allTags leaves it out.
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& image) {
    const RegEntry entry = RegEntry::fromImage(image.data());
    return entry.word() < RegEntry::kUnusedWord && entry.number() <= kMaxEntryNumber;
  });
}

bool RegData::hasValidRegNumber() const { return isDigitField(regNumber_); }
bool RegData::hasValidUserInn() const { return isDigitField(userInn_); }

bool RegData::isValid() const {
  // Tests presence only; whether the number and the INN have the right digits is answered by
  // hasValidRegNumber and hasValidUserInn.
  return !regNumber().empty() && regCheck_ != 0 && !userInn().empty() && !userName().empty() &&
         !place().empty() && !address().empty() && regDateTime_ != 0 && regDateTime_ != kErasedWord;
}

uint32_t RegData::computeCheck(const std::string& factoryNumber, const Bytes& deviceId) const {
  // The texts enter as read, so a 16-digit registration number contributes 17 bytes. Dropping the
  // extra zero byte would change the check word of every record with a full field.
  Bytes text = bytesOf(regNumber() + userInn() + factoryNumber);
  text.insert(text.end(), deviceId.begin(), deviceId.end());
  return crc32(text);
}

bool RegData::applyCheck(const std::string& factoryNumber, const Bytes& deviceId) {
  // The new word is kept even when the record is not valid and false is returned.
  regCheck_ = computeCheck(factoryNumber, deviceId);
  return isValid();
}

bool RegData::verifyCheck(const std::string& factoryNumber, const Bytes& deviceId) const {
  // A matching CRC is not enough: a record lacking, say, its address fails here.
  return isValid() && computeCheck(factoryNumber, deviceId) == regCheck_;
}

bool RegData::operator==(const RegData& other) const {
  return regNumber() == other.regNumber() && regCheck_ == other.regCheck_ &&
         userInn() == other.userInn() && userName() == other.userName() &&
         place() == other.place() && address() == other.address() &&
         regDateTime_ == other.regDateTime_;
}

Tlv RegData::itemOf(uint16_t tag) const {
  switch (tag) {
    case kRegNumberTag: return Tlv::text(tag, regNumber());
    case kUserInnTag: return Tlv::text(tag, userInn());
    case kUserNameTag: return Tlv::text(tag, userName());
    case kPlaceTag: return Tlv::text(tag, place());
    case kAddressTag: return Tlv::text(tag, address());
    case kRegDateTimeTag: return Tlv::uint32(tag, regDateTime_);
    case kArchiveNumberTag: return Tlv::uint32(tag, archiveNumber_);
  }
  if (tag >= kFirstEntryTag && tag < kFirstEntryTag + kRegEntryCount) {
    // The tag gives the position in the table: 13107 is entry 2.
    const size_t index = tag - kFirstEntryTag;
    return RegEntry::fromImage(entries_[index].data()).toTlv(index);
  }
  return Tlv();
}

int RegData::answerTag(uint16_t tag, Bytes* answer) const {
  const Tlv item = itemOf(tag);
  // Tag 0 marks the empty item itemOf returns for a tag it does not know. An entry not in use
  // still has an item, so it is answered and not refused.
  if (item.tag() == 0) {
    answer->clear();
    return kUnknownRegTag;
  }
  *answer = item.encode();
  return 0;
}

Bytes RegData::allTags() const {
  Bytes out;
  // The order here is the order in the output. regDateTime is left out, although answerTag does
  // give it.
  for (uint16_t tag :
       {kRegNumberTag, kUserInnTag, kUserNameTag, kPlaceTag, kAddressTag, kArchiveNumberTag}) {
    const Bytes item = itemOf(tag).encode();
    out.insert(out.end(), item.begin(), item.end());
  }
  for (size_t i = 0; i < kRegEntryCount; ++i) {
    const RegEntry entry = RegEntry::fromImage(entries_[i].data());
    // Skipping does not renumber: if only entry 3 is in use, its item still has tag 13108.
    if (!entry.isInUse()) continue;
    const Bytes item = entry.toTlv(i).encode();
    out.insert(out.end(), item.begin(), item.end());
  }
  return out;
}

Bytes RegData::image() const {
  Bytes image(kRegDataSize, 0);
  copyOut(regNumber_, kRegNumberOffset, &image);
  copyOut(userInn_, kUserInnOffset, &image);
  copyOut(userName_, kUserNameOffset, &image);
  copyOut(place_, kPlaceOffset, &image);
  copyOut(address_, kAddressOffset, &image);
  for (size_t i = 0; i < kRegEntryCount; ++i) {
    // Entry 4 starts at 796 + 4 * 32 = 924 and ends at 956, where regDateTime begins.
    copyOut(entries_[i], kEntriesOffset + i * RegEntry::kSize, &image);
  }
  encodeFixed32(&image[kRegDateTimeOffset], regDateTime_);
  encodeFixed32(&image[kArchiveNumberOffset], archiveNumber_);
  encodeFixed32(&image[kRegCheckOffset], regCheck_);
  return image;
}

bool RegData::setImage(const Bytes& image) {
  // The size is tested before the first copy, because copyIn does no bounds check and a refused
  // image must leave the record as it was.
  if (image.size() != kRegDataSize) return false;
  copyIn(image, kRegNumberOffset, &regNumber_);
  copyIn(image, kUserInnOffset, &userInn_);
  copyIn(image, kUserNameOffset, &userName_);
  copyIn(image, kPlaceOffset, &place_);
  copyIn(image, kAddressOffset, &address_);
  for (size_t i = 0; i < kRegEntryCount; ++i) {
    // Copied without going through RegEntry, which would drop byte 31 and whatever follows the end
    // of the name.
    copyIn(image, kEntriesOffset + i * RegEntry::kSize, &entries_[i]);
  }
  regDateTime_ = decodeFixed32(&image[kRegDateTimeOffset]);
  archiveNumber_ = decodeFixed32(&image[kArchiveNumberOffset]);
  regCheck_ = decodeFixed32(&image[kRegCheckOffset]);
  return true;
}
