/*
 * Converts sections between their record image, their TLV form and memory, and keeps the table of
 * twenty in step with its file. loadSections fills the array that getSection copies from;
 * writeSection goes to the file first and updates the array only when that succeeded. The mutex is
 * held across file access, so a reader never sees a section that is half updated.
 */
#include "storage/section_table.h"

#include <vector>

#include "storage/fixed_text.h"

namespace {

constexpr size_t kNumberOffset = 0;
constexpr size_t kNameOffset = 1;

Section emptySection(int number) {
  Section section;
  section.number = static_cast<uint8_t>(number);
  return section;
}

}  // namespace

void Section::setName(const std::string& text) { name = text.substr(0, kSectionNameSize); }

bool Section::isValid() const { return isTableNumber(number); }

bool Section::operator==(const Section& other) const {
  return number == other.number && name == other.name;
}

Bytes sectionToBytes(const Section& section) {
  Bytes image(kSectionRecordSize, 0);
  image[kNumberOffset] = section.name.empty() ? 0 : section.number;
  putFieldText(&image[kNameOffset], kSectionNameSize, section.name);
  return image;
}

bool sectionFromBytes(const Bytes& image, Section* section) {
  if (image.size() != kSectionRecordSize) return false;
  section->number = image[kNumberOffset];
  section->name = fieldText(&image[kNameOffset], kSectionNameSize);
  return section->isValid();
}

Tlv sectionToTlv(const Section& section) {
  if (!section.isValid()) return Tlv();
  TlvList items = {Tlv::byte(kSectionNumberTag, section.number)};
  if (!section.name.empty()) items.push_back(Tlv::text(kSectionNameTag, section.name));
  return Tlv::stlv(kSectionTag, items);
}

bool sectionFromTlv(const Tlv& item, Section* section) {
  if (item.tag() != kSectionTag) return false;
  const TlvList items = item.toStlv();
  *section = Section();
  for (const Tlv& inner : items) {
    // When a tag occurs more than once, the last item wins.
    if (inner.tag() == kSectionNumberTag) section->number = inner.toByte();
    if (inner.tag() == kSectionNameTag) section->setName(inner.toText());
  }
  return !items.empty() && section->isValid();
}

SectionTable::SectionTable(board::Board& board)
    : file_(board, board.nvPath("SECTIONS"), kSectionRecordSize) {}

bool SectionTable::loadSections() {
  MutexLock lock(mutex_);
  // Set before the file is touched, so getSection works even when loading fails; sections that
  // were not read then have empty names.
  loaded_ = true;
  for (int number = 1; number <= kTableRecordCount; ++number) {
    sections_[number - 1] = emptySection(number);
  }
  if (!file_.exists()) {
    // A new file holds zero records carrying their numbers.
    std::vector<Bytes> records;
    for (const Section& section : sections_) {
      records.push_back(sectionToBytes(section));
      // sectionToBytes writes 0 as the number of an unnamed section, so the number has to be put
      // back for a new file.
      records.back()[kNumberOffset] = section.number;
    }
    return file_.create(records);
  }
  std::vector<Bytes> records;
  const bool whole = file_.readAll(&records);
  // A short file gives fewer records, and the sections after them keep the empty names set above.
  for (size_t i = 0; i < records.size(); ++i) {
    // The place of a record is its number; its number byte is 0 for an
    // unnamed section.
    sections_[i].name = fieldText(&records[i][kNameOffset], kSectionNameSize);
  }
  return whole;
}

bool SectionTable::getSection(int number, Section* out) {
  MutexLock lock(mutex_);
  if (!isTableNumber(number) || !loaded_) return false;
  *out = sections_[number - 1];
  out->number = static_cast<uint8_t>(number);
  return true;
}

bool SectionTable::writeSection(const Section& section) {
  MutexLock lock(mutex_);
  const Bytes image = sectionToBytes(section);
  if (!file_.writeRecord(section.number, image)) return false;
  Section stored = emptySection(section.number);
  // The name is taken from the image, not from the argument, so memory holds what a later load
  // would read from the file.
  stored.name = fieldText(&image[kNameOffset], kSectionNameSize);
  // Before the first load there is no array to keep current; the next load
  // reads the record from the file.
  if (loaded_) sections_[section.number - 1] = stored;
  return true;
}
