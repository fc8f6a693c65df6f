// The byte string every layer passes around.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Puts more at the end of *out.
inline void appendBytes(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts) {
  size_t size = 0;
  for (const Bytes& part : parts) size += part.size();
  Bytes out;
  out.reserve(size);
  for (const Bytes& part : parts) appendBytes(&out, part);
  return out;
}
