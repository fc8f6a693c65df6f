#include "storage/fixed_text.h"

#include <algorithm>
#include <cstring>

std::string fieldText(const uint8_t* field, size_t width) {
  // A field whose last byte is not zero holds its text whole, zero bytes
  // inside included.
  if (width > 0 && field[width - 1] != 0) return std::string(field, field + width);
  const uint8_t* end = std::find(field, field + width, 0);
  return std::string(field, end);
}

void putFieldText(uint8_t* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}
