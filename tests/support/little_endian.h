// Test helper: numbers as the little-endian bytes of the wire and file
// layouts, for building expected records and requests inline.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "encoding/coding.h"

inline Bytes le16(uint16_t v) {
  Bytes out;
  putFixed16(&out, v);
  return out;
}
inline Bytes le32(uint32_t v) {
  Bytes out;
  putFixed32(&out, v);
  return out;
}
inline Bytes le64(uint64_t v) {
  Bytes out;
  putFixed64(&out, v);
  return out;
}
