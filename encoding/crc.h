// The two check words of the system, both table-driven (eight bytes a step):
//   crc16  CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no
//          final XOR): host frames and archive descriptors;
//   crc32  the zlib CRC-32 (ISO-HDLC): transaction ids, the fiscal sign and
//          the check words of the identity records.
// Both are pure functions over read-only tables built once; any thread may
// call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc = 0xFFFF);
inline uint16_t crc16(const Bytes& data) { return crc16(data.data(), data.size()); }

// crc32 of data; pass a previous result as `crc` to continue a running check.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
inline uint32_t crc32(const Bytes& data) { return crc32(data.data(), data.size()); }
