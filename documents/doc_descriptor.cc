#include "documents/doc_descriptor.h"

#include <algorithm>

#include "encoding/coding.h"
#include "encoding/crc.h"

// Reads exactly kSize bytes with no length check; the caller must have that many.
DocDescriptor DocDescriptor::fromImage(const uint8_t* image) {
  DocDescriptor descriptor;
  std::copy(image, image + kSize, descriptor.bytes_.begin());
  return descriptor;
}

bool DocDescriptor::fromBytes(const Bytes& image, DocDescriptor* out) {
  // A wrong size leaves *out as it was.
  if (image.size() != kSize) return false;
  *out = fromImage(image.data());
  return true;
}

uint32_t DocDescriptor::docNumber() const { return decodeFixed32(&bytes_[kDocNumberOffset]); }
uint32_t DocDescriptor::dateTime() const { return decodeFixed32(&bytes_[kDateTimeOffset]); }
uint16_t DocDescriptor::shiftNumber() const { return decodeFixed16(&bytes_[kShiftNumberOffset]); }
uint32_t DocDescriptor::fiscalSign() const { return decodeFixed32(&bytes_[kFiscalSignOffset]); }
uint16_t DocDescriptor::length() const { return decodeFixed16(&bytes_[kLengthOffset]); }
uint16_t DocDescriptor::dataCrc() const { return decodeFixed16(&bytes_[kDataCrcOffset]); }
uint32_t DocDescriptor::regDocNumber() const { return decodeFixed32(&bytes_[kRegDocNumberOffset]); }
uint32_t DocDescriptor::recordCheck() const { return decodeFixed32(&bytes_[kRecordCheckOffset]); }
uint16_t DocDescriptor::headerCrc() const { return decodeFixed16(&bytes_[kHeaderCrcOffset]); }

uint64_t DocDescriptor::fileOffset() const {
  const uint64_t low = decodeFixed32(&bytes_[kFileOffsetOffset]);
  // The 64-bit offset is held as two 32-bit words, low word first: 2 followed by 1 reads as
  // 0x100000002.
  const uint64_t high = decodeFixed32(&bytes_[kFileOffsetOffset + 4]);
  return low | (high << 32);
}

void DocDescriptor::setDocNumber(uint32_t n) { encodeFixed32(&bytes_[kDocNumberOffset], n); }
void DocDescriptor::setDateTime(uint32_t t) { encodeFixed32(&bytes_[kDateTimeOffset], t); }
void DocDescriptor::setShiftNumber(uint16_t n) { encodeFixed16(&bytes_[kShiftNumberOffset], n); }
void DocDescriptor::setFiscalSign(uint32_t sign) { encodeFixed32(&bytes_[kFiscalSignOffset], sign); }
void DocDescriptor::setLength(uint16_t n) { encodeFixed16(&bytes_[kLengthOffset], n); }
void DocDescriptor::setDataCrc(uint16_t crc) { encodeFixed16(&bytes_[kDataCrcOffset], crc); }
void DocDescriptor::setRegDocNumber(uint32_t n) { encodeFixed32(&bytes_[kRegDocNumberOffset], n); }
void DocDescriptor::setRecordCheck(uint32_t crc) { encodeFixed32(&bytes_[kRecordCheckOffset], crc); }

void DocDescriptor::setFileOffset(uint64_t offset) {
  encodeFixed32(&bytes_[kFileOffsetOffset], static_cast<uint32_t>(offset));
  encodeFixed32(&bytes_[kFileOffsetOffset + 4], static_cast<uint32_t>(offset >> 32));
}

// Only computes the value over the first kHeaderCrcCoverage bytes. Comparing it with headerCrc()
// tells whether the image is intact.
uint16_t DocDescriptor::computeHeaderCrc() const { return crc16(bytes_.data(), kHeaderCrcCoverage); }

void DocDescriptor::updateHeaderCrc() { encodeFixed16(&bytes_[kHeaderCrcOffset], computeHeaderCrc()); }

// Looks at four fields only: a slot with a time or a sign but zeros in these still counts as
// unused. A file offset of 0 alone does not make it so.
bool DocDescriptor::isUnused() const {
  return docNumber() == 0 && length() == 0 && shiftNumber() == 0 && fileOffset() == 0;
}
