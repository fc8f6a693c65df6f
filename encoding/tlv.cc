/*
 * Turns typed values into the bytes of a tagged item and reads them back. Each maker starts from
 * an empty value and calls the matching setter, so an encoding is written in one place. encodeTo
 * is the single writer behind encode and setStlv, and takeAt the parser behind takeFront and
 * toStlv; decode parses by itself because it keeps the tag on a length mismatch. Readers that take
 * ok clear it first and set it only after their checks pass.
 */
#include "encoding/tlv.h"

#include "encoding/coding.h"

namespace {

void setOk(bool* ok, bool value) {
  if (ok != nullptr) *ok = value;
}

// The little-endian bytes of v without its high-order zero bytes, at least
// one byte.
void putMinimal64(Bytes* out, uint64_t v) {
  // The test comes after the push, so 0 still gives one byte. Only high-order zeros go: 65536
  // becomes 00 00 01.
  do {
    out->push_back(static_cast<uint8_t>(v));
    v >>= 8;
  } while (v != 0);
}

// The first `width` bytes of value, zero-extended where it is shorter: VLN and
// FVLN values drop their high-order zero bytes.
Bytes paddedTo(const Bytes& value, size_t width) {
  // The shorter length is chosen first because an iterator must not pass the end; longer values
  // are cut to width.
  Bytes padded(value.begin(), value.begin() + (value.size() < width ? value.size() : width));
  padded.resize(width, 0);
  return padded;
}

}  // namespace

Tlv Tlv::byte(uint16_t tag, uint8_t v) {
  Tlv item(tag, Bytes());
  item.setByte(v);
  return item;
}

Tlv Tlv::uint16(uint16_t tag, uint16_t v) {
  Tlv item(tag, Bytes());
  item.setUint16(v);
  return item;
}

Tlv Tlv::uint32(uint16_t tag, uint32_t v) {
  Tlv item(tag, Bytes());
  item.setUint32(v);
  return item;
}

Tlv Tlv::vln(uint16_t tag, uint64_t v) {
  Tlv item(tag, Bytes());
  item.setVln(v);
  return item;
}

Tlv Tlv::fvln(uint16_t tag, const Decimal& d) {
  Tlv item(tag, Bytes());
  item.setFvln(d);
  return item;
}

Tlv Tlv::stlv(uint16_t tag, const TlvList& items) {
  Tlv item(tag, Bytes());
  item.setStlv(items);
  return item;
}

void Tlv::setByte(uint8_t v) { value_.assign(1, v); }

void Tlv::setUint16(uint16_t v) {
  value_.clear();
  putFixed16(&value_, v);
}

void Tlv::setUint32(uint32_t v) {
  value_.clear();
  putFixed32(&value_, v);
}

void Tlv::setVln(uint64_t v) {
  value_.clear();
  putMinimal64(&value_, v);
}

void Tlv::setFvln(const Decimal& d) {
  value_.clear();
  // An unset number and one of scale 1 both write 0 here, so an unset 5 reads back as a set 5 of
  // scale 1.
  value_.push_back(static_cast<uint8_t>(d.precision() & 0xFF));
  // A negative mantissa has its top bit set, so no byte is stripped and the sign survives the
  // zero-extension in toFvln.
  putMinimal64(&value_, static_cast<uint64_t>(d.mantissa()));
}

void Tlv::setStlv(const TlvList& items) {
  value_.clear();
  size_t size = 0;
  // Counts just the items that encodeTo will write, so the appends below need no reallocation.
  for (const Tlv& item : items) size += item.isValid() ? kHeaderSize + item.value_.size() : 0;
  value_.reserve(size);
  for (const Tlv& item : items) item.encodeTo(&value_);
}

uint8_t Tlv::toByte(bool* ok) const {
  setOk(ok, false);
  if (value_.size() != 1) return 0;
  setOk(ok, true);
  return value_[0];
}

uint16_t Tlv::toUint16(bool* ok) const {
  setOk(ok, false);
  if (value_.size() != 2) return 0;
  setOk(ok, true);
  return decodeFixed16(value_.data());
}

uint32_t Tlv::toUint32(bool* ok) const {
  setOk(ok, false);
  if (value_.size() != 4) return 0;
  setOk(ok, true);
  return decodeFixed32(value_.data());
}

uint32_t Tlv::toUnixTime(bool* ok) const {
  setOk(ok, false);
  // An 8-byte time is little-endian, so its low 32 bits are its first four
  // bytes.
  if (value_.size() != 4 && value_.size() != 8) return 0;
  setOk(ok, true);
  return decodeFixed32(value_.data());
}

uint64_t Tlv::toVln() const { return decodeFixed64(paddedTo(value_, 8).data()); }

Decimal Tlv::toFvln(bool* ok) const {
  setOk(ok, false);
  // One point byte and eight mantissa bytes. An empty value becomes all zeros and reads as 0 with
  // ok true.
  const Bytes padded = paddedTo(value_, 9);
  const int point = padded[0];
  // Must precede setPrecision, which would leave the number unset, and setMantissa would then give
  // it a bare mantissa.
  if (point > Decimal::kMaxPrecision) return Decimal(0, 0);
  Decimal result;
  result.setPrecision(point);
  result.setMantissa(static_cast<int64_t>(decodeFixed64(padded.data() + 1)));
  setOk(ok, true);
  return result;
}

TlvList Tlv::toStlv(bool* ok) const {
  setOk(ok, false);
  TlvList items;
  if (!isValid()) return items;
  size_t offset = 0;
  while (offset < value_.size()) {
    Tlv item;
    size_t used = 0;
    // A torn item ends the walk with ok still false. Each success uses at least the four header
    // bytes, so the loop ends.
    if (!item.takeAt(value_.data() + offset, value_.size() - offset, &used)) return items;
    offset += used;
    if (item.isValid()) items.push_back(std::move(item));
  }
  setOk(ok, !items.empty());
  return items;
}

Bytes Tlv::encode() const {
  Bytes out;
  if (isValid()) out.reserve(kHeaderSize + value_.size());
  encodeTo(&out);
  return out;
}

void Tlv::encodeTo(Bytes* out) const {
  if (!isValid()) return;
  // The header in one insert: every stored document encodes hundreds of
  // items, and a byte at a time showed in its store's cost.
  uint8_t header[kHeaderSize];
  encodeFixed16(header, tag_);
  // The cast loses nothing, as isValid has limited the size to 65534.
  encodeFixed16(header + 2, static_cast<uint16_t>(value_.size()));
  out->insert(out->end(), header, header + kHeaderSize);
  out->insert(out->end(), value_.begin(), value_.end());
}

bool Tlv::decode(const Bytes& input) {
  tag_ = 0;
  value_.clear();
  if (input.size() < kHeaderSize) return false;
  // The tag stays even when the length does not match, so a caller can
  // tell which item arrived torn.
  tag_ = decodeFixed16(input.data());
  const size_t length = decodeFixed16(input.data() + 2);
  // Trailing bytes are refused as well as missing ones. Success speaks of the framing only: tag 0
  // passes, so callers check isValid.
  if (kHeaderSize + length != input.size()) return false;
  value_.assign(input.begin() + kHeaderSize, input.end());
  return true;
}

bool Tlv::takeFront(Bytes* input) {
  size_t used = 0;
  if (!takeAt(input->data(), input->size(), &used)) return false;
  input->erase(input->begin(), input->begin() + used);
  return true;
}

bool Tlv::takeAt(const uint8_t* data, size_t n, size_t* used) {
  tag_ = 0;
  value_.clear();
  if (n < kHeaderSize) return false;
  const size_t length = decodeFixed16(data + 2);
  // Subtracting is sound because n is at least kHeaderSize here. The tag is stored only after this
  // check, so a failure leaves it 0.
  if (n - kHeaderSize < length) return false;
  tag_ = decodeFixed16(data);
  value_.assign(data + kHeaderSize, data + kHeaderSize + length);
  *used = kHeaderSize + length;
  return true;
}

const Tlv* findTag(const TlvList& items, uint16_t tag) {
  for (const Tlv& item : items) {
    if (item.tag() == tag) return &item;
  }
  return nullptr;
}
