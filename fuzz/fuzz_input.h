// What every fuzz target shares: a reader of the fuzzer's bytes front to
// back, and the check that turns a broken promise into a finding.
//
// FuzzInput never reads past its end: a field asked for after the end reads
// as zeros (or as the bytes that are left), so every input means something.
//
// FUZZ_CHECK(condition, what) aborts with the condition, the place and `what`
// when the condition is false; libFuzzer then keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/bytes.h"
#include "encoding/coding.h"

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  size_t remaining() const { return size_ - position_; }

  uint8_t byte() { return empty() ? 0 : data_[position_++]; }
  uint16_t u16() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }
  uint32_t u32() {
    const uint16_t low = u16();
    return low | (static_cast<uint32_t>(u16()) << 16);
  }
  // The next n bytes, fewer at the end.
  Bytes take(size_t n) {
    const size_t count = n < remaining() ? n : remaining();
    Bytes out(data_ + position_, data_ + position_ + count);
    position_ += count;
    return out;
  }
  // A 16-bit length, then that many bytes (fewer at the end).
  Bytes counted() { return take(u16()); }
  Bytes rest() { return take(remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The writer of the same fields, for the seed generator.
inline void putCounted(Bytes* out, const Bytes& bytes) {
  putFixed16(out, static_cast<uint16_t>(bytes.size()));
  appendBytes(out, bytes);
}

[[noreturn]] inline void fuzzFinding(const char* condition, const char* file, int line, const char* what) {
  std::fprintf(stderr, "FUZZ FINDING %s:%d: %s (%s)\n", file, line, what, condition);
  std::abort();
}

#define FUZZ_CHECK(condition, what)                                      \
  do {                                                                   \
    if (!(condition)) fuzzFinding(#condition, __FILE__, __LINE__, what); \
  } while (0)
