// Tlv: one tag-length-value item of the fiscal data, and TlvList, an ordered
// sequence of items.
//
// Encoded item, the form of the host line, of STLV values and of stored
// documents:
//   offset 0, 2 bytes  tag, little-endian
//   offset 2, 2 bytes  length L of the value, little-endian
//   offset 4, L bytes  the value
// Items follow each other with nothing between them and no terminator.
//
// Value encodings (every writer replaces the whole value):
//   byte      1 byte
//   uint16    2 bytes little-endian
//   uint32    4 bytes little-endian; also Unix time in seconds, which reads
//             back from 4 bytes or from the low half of 8 bytes
//   VLN       unsigned 64-bit little-endian without its high-order zero
//             bytes, at least one byte (0 is 00, 300 is 2C 01)
//   FVLN      one byte of digits after the point, then the mantissa as a VLN
//             of its two's complement bytes (12.34 is 02 D2 04, 1.500 is
//             03 DC 05; a negative mantissa keeps all 8 bytes)
//   bytes     unchanged; text is its bytes without a terminator
//   STLV      the encoded items one after another
//
// Tag 0 marks an empty item. An item is valid when its tag is not 0 and its
// value is at most kMaxValueSize (65534) bytes; only valid items are encoded
// and splitting an STLV yields only valid items.
//
// Making items: Tlv(tag, bytes) for raw bytes, and named makers for the
// typed encodings (Tlv::byte, Tlv::uint16, Tlv::uint32, Tlv::vln, Tlv::fvln,
// Tlv::stlv, Tlv::text). The integer encodings have no constructors of their
// own because an integer literal would pick among them by accident.
//
// Readers return 0 (or an empty result) when the value has the wrong form;
// those taking `ok` set it to false at entry and true on success, and accept
// nullptr. Nothing here throws or prints.
//
// Tlv is a value type without shared state: one thread uses an item at a
// time, and items are copied when handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "encoding/decimal.h"

class Tlv;
using TlvList = std::vector<Tlv>;

class Tlv {
 public:
  static constexpr size_t kHeaderSize = 4;
  static constexpr size_t kMaxValueSize = 0xFFFE;

  // Tag 0, empty value.
  Tlv() = default;
  Tlv(uint16_t tag, Bytes value) : tag_(tag), value_(std::move(value)) {}

  static Tlv bytes(uint16_t tag, Bytes value) { return Tlv(tag, std::move(value)); }
  static Tlv text(uint16_t tag, const std::string& text) { return Tlv(tag, bytesOf(text)); }
  static Tlv byte(uint16_t tag, uint8_t v);
  static Tlv uint16(uint16_t tag, uint16_t v);
  static Tlv uint32(uint16_t tag, uint32_t v);
  static Tlv vln(uint16_t tag, uint64_t v);
  static Tlv fvln(uint16_t tag, const Decimal& d);
  static Tlv stlv(uint16_t tag, const TlvList& items);

  uint16_t tag() const { return tag_; }
  void setTag(uint16_t tag) { tag_ = tag; }
  const Bytes& value() const { return value_; }
  size_t length() const { return value_.size(); }
  bool isValid() const { return tag_ != 0 && value_.size() <= kMaxValueSize; }

  void setBytes(Bytes value) { value_ = std::move(value); }
  void setText(const std::string& text) { value_ = bytesOf(text); }
  void setByte(uint8_t v);
  void setUint16(uint16_t v);
  void setUint32(uint32_t v);
  void setVln(uint64_t v);
  // The point byte is d.precision(); the mantissa is written as is, so an
  // unset d is written as an integer.
  void setFvln(const Decimal& d);
  // The encoded valid items of `items` in order; invalid items are left out.
  // The result can exceed kMaxValueSize, which makes this item invalid.
  void setStlv(const TlvList& items);

  // Exactly 1, 2 or 4 value bytes.
  uint8_t toByte(bool* ok = nullptr) const;
  uint16_t toUint16(bool* ok = nullptr) const;
  uint32_t toUint32(bool* ok = nullptr) const;
  // 4 value bytes, or 8 of which the low 32 bits count.
  uint32_t toUnixTime(bool* ok = nullptr) const;
  // The value bytes as text.
  std::string toText() const { return textOf(value_); }
  // The first 8 value bytes, zero-extended; an empty value reads as 0. Never
  // fails. Money callers reinterpret the result as signed.
  uint64_t toVln() const;
  // Point byte p and the signed mantissa of the next 8 bytes, zero-extended,
  // as a Decimal of scale 10^p. A point position above
  // Decimal::kMaxPrecision has no 32-bit scale: the result is then an unset
  // Decimal (scale 0, mantissa 0) and *ok is false, so a quantity of
  // unknown magnitude is never taken for an amount.
  Decimal toFvln(bool* ok = nullptr) const;
  // Splits the value into its items. ok is true only when the whole value
  // splits into items and at least one of them is valid; items with tag 0
  // are skipped. On a torn value the complete leading items are returned
  // with ok false. An invalid item yields an empty list.
  TlvList toStlv(bool* ok = nullptr) const;

  // The encoded item; empty for an invalid item.
  Bytes encode() const;
  // Appends the encoded item to *out (nothing for an invalid item): what
  // builds a record of many items without a buffer for each.
  void encodeTo(Bytes* out) const;
  // Parses one encoded item that fills all of `input`. On failure the item
  // has an empty value and, if the header could be read, its tag.
  bool decode(const Bytes& input);
  // Parses one encoded item from the front of *input and removes its bytes.
  // On failure the item is cleared (tag 0, empty value) and *input is left
  // unchanged.
  bool takeFront(Bytes* input);

 private:
  // takeFront on data[0, n) without touching the input: on success stores
  // the encoded size of the item in *used. Lets toStlv walk a value without
  // copying what remains after each item.
  bool takeAt(const uint8_t* data, size_t n, size_t* used);

  uint16_t tag_ = 0;
  Bytes value_;
};

// The first item of `items` with `tag`, or nullptr. The pointer lives as long
// as the list is not changed.
const Tlv* findTag(const TlvList& items, uint16_t tag);
