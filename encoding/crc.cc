/*
 * Computes both check words by table lookup. Eight tables for each word are filled at start-up;
 * each function then takes eight bytes a step and feeds the last zero to seven bytes singly
 * through table 0. Nothing is kept between calls, so the caller carries a running check in `crc`.
 */
#include "encoding/crc.h"

#include <array>

namespace {

// Eight tables each: table k gives the check word of a byte followed by k
// zero bytes, so that eight bytes are taken in one step (slicing by eight).
// The words are those of the byte-at-a-time method.
using Crc16Tables = std::array<std::array<uint16_t, 256>, 8>;
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

Crc16Tables makeCrc16Tables() {
  Crc16Tables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t value = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x8000) ? static_cast<uint16_t>((value << 1) ^ 0x1021) : static_cast<uint16_t>(value << 1);
    }
    tables[0][i] = value;
  }
  // Each table adds one zero byte to the table before it, so k must rise from a finished table 0.
  // For i = 1, 0x1021 becomes 0x2100 ^ 0x1231 = 0x3331.
  for (size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t previous = tables[k - 1][i];
      tables[k][i] = static_cast<uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
    }
  }
  return tables;
}

Crc32Tables makeCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    tables[0][i] = value;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

const Crc16Tables kCrc16 = makeCrc16Tables();
const Crc32Tables kCrc32 = makeCrc32Tables();

}  // namespace

uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  for (; n >= 8; n -= 8, data += 8) {
    // Only the first two bytes meet the old 16-bit word, high byte first; data[0] has seven bytes
    // after it, hence table 7.
    crc = static_cast<uint16_t>(kCrc16[7][(data[0] ^ (crc >> 8)) & 0xFF] ^ kCrc16[6][(data[1] ^ crc) & 0xFF] ^
                                kCrc16[5][data[2]] ^ kCrc16[4][data[3]] ^ kCrc16[3][data[4]] ^
                                kCrc16[2][data[5]] ^ kCrc16[1][data[6]] ^ kCrc16[0][data[7]]);
  }
  for (; n > 0; --n, ++data) {
    crc = static_cast<uint16_t>(kCrc16[0][(*data ^ (crc >> 8)) & 0xFF] ^ (crc << 8));
  }
  return crc;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc) {
  // Undoes the inversion of an earlier result so that it can be continued; the default 0 becomes
  // 0xFFFFFFFF.
  crc = ~crc;
  for (; n >= 8; n -= 8, data += 8) {
    // Assembled by shifts, so the host's byte order and alignment do not matter; the cast keeps a
    // high data[3] out of an int's sign bit.
    const uint32_t low = crc ^ (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
    crc = kCrc32[7][low & 0xFF] ^ kCrc32[6][(low >> 8) & 0xFF] ^ kCrc32[5][(low >> 16) & 0xFF] ^
          kCrc32[4][low >> 24] ^ kCrc32[3][data[4]] ^ kCrc32[2][data[5]] ^ kCrc32[1][data[6]] ^ kCrc32[0][data[7]];
  }
  for (; n > 0; --n, ++data) crc = kCrc32[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
