#include "fremu/escpos_stream.h"

namespace {

constexpr uint8_t kHt = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kDel = 0x7F;

bool isIntroducer(uint8_t byte) { return byte == kEsc || byte == kGs || byte == kFs || byte == kDle; }

// Parameter bytes after the code of a command whose length is fixed; unknown
// codes have none.
size_t fixedParameters(uint8_t introducer, uint8_t code) {
  switch (introducer) {
    case kEsc:
      switch (code) {
        case 't': case '3': case '!': case 'E': case '-': case 'a': case 'M': case 'd': case 'J':
        case 'e': case 'K': case 'B': case 'G': case ' ': case '%': case '=': case '?': case 'R':
        case 'T': case 'U': case 'V': case 'r': case 'u': case '{':
          return 1;
        case '$': case '\\': case 'c':
          return 2;
        case 'p':
          return 3;
        case 'W':
          return 8;
        default:
          return 0;
      }
    case kGs:
      switch (code) {
        case '!': case 'B': case 'd': case 'H': case 'f': case 'h': case 'w': case 'a': case 'r':
        case 'I': case 'b': case 'E': case '/': case 'T':
          return 1;
        case 'P': case 'L': case 'W': case '$': case '\\':
          return 2;
        case '^':
          return 3;
        default:
          return 0;
      }
    case kFs:
      switch (code) {
        case '!': case '-': case 'C': case 'W':
          return 1;
        case 'S': case 'p':
          return 2;
        default:
          return 0;
      }
    default:  // DLE
      switch (code) {
        case 0x04: case 0x05:
          return 1;
        case 0x14:
          return 3;
        default:
          return 0;
      }
  }
}

// How a command extends: its header (introducer, code, parameters) and the
// data that follows it, either a count of bytes or everything up to a NUL.
struct Extent {
  size_t header = 0;
  uint64_t data = 0;
  bool untilNul = false;
};

uint64_t littleEndian16(uint8_t low, uint8_t high) { return low + 256u * high; }

// Works out the extent of the command read so far; false while the header
// is not complete. The bytes that decide a variable length are themselves
// part of the header, so each call sees one more of them.
bool measure(const Bytes& c, Extent* extent) {
  if (c.size() < 2) return false;
  const uint8_t introducer = c[0], code = c[1];
  Extent e;
  e.header = 2 + fixedParameters(introducer, code);
  if (introducer == kEsc && code == '*') {  // ESC * m nL nH, columns of 1 or 3 bytes
    e.header = 5;
    if (c.size() < e.header) return false;
    e.data = littleEndian16(c[3], c[4]) * ((c[2] == 32 || c[2] == 33) ? 3 : 1);
  } else if (introducer == kEsc && code == 'D') {  // ESC D tab stops ... NUL
    e.untilNul = true;
  } else if (introducer == kGs && code == 'V') {  // GS V m, and n with the feeding cuts
    if (c.size() < 3) return false;
    const uint8_t m = c[2];
    e.header = (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) ? 4 : 3;
  } else if (introducer == kGs && code == 'k') {  // GS k m d... NUL, or GS k m n d1..dn
    if (c.size() < 3) return false;
    if (c[2] <= 6) {
      e.header = 3;
      e.untilNul = true;
    } else if (c[2] >= 65) {
      e.header = 4;
      if (c.size() < e.header) return false;
      e.data = c[3];
    } else {
      e.header = 3;
    }
  } else if (introducer == kGs && code == 'v') {  // GS v 0 m xL xH yL yH, x bytes by y rows
    if (c.size() < 3) return false;
    e.header = c[2] == '0' ? 8 : 3;
    if (c.size() < e.header) return false;
    if (e.header == 8) e.data = littleEndian16(c[4], c[5]) * littleEndian16(c[6], c[7]);
  } else if (introducer == kGs && code == '(') {  // GS ( fn pL pH, then pL + 256 pH bytes
    e.header = 5;
    if (c.size() < e.header) return false;
    e.data = littleEndian16(c[3], c[4]);
  } else if (introducer == kGs && code == '*') {  // GS * x y, x by y columns of 8 bytes
    e.header = 4;
    if (c.size() < e.header) return false;
    e.data = uint64_t{c[2]} * c[3] * 8;
  }
  if (c.size() < e.header) return false;
  *extent = e;
  return true;
}

}  // namespace

void EscPosStream::feed(const uint8_t* data, size_t size, std::vector<PrinterEvent>* events) {
  for (size_t i = 0; i < size; ++i) takeByte(data[i], events);
}

void EscPosStream::takeByte(uint8_t byte, std::vector<PrinterEvent>* events) {
  if (dataToSkip_ > 0) {
    --dataToSkip_;
    return;
  }
  if (skipToNul_) {
    skipToNul_ = byte != 0;
    return;
  }
  if (!command_.empty()) {
    command_.push_back(byte);
    Extent extent;
    if (!measure(command_, &extent)) return;
    finishCommand(events);
    dataToSkip_ = extent.data;
    skipToNul_ = extent.untilNul;
    command_.clear();
    return;
  }
  if (isIntroducer(byte)) {
    command_.push_back(byte);
  } else if (byte == kLf) {
    events->push_back({PrinterEvent::kLineFeed});
  } else if (byte == kHt || (byte >= 0x20 && byte != kDel)) {
    events->push_back({PrinterEvent::kText, byte});
  }
  // CR and the remaining control bytes print nothing.
}

void EscPosStream::finishCommand(std::vector<PrinterEvent>* events) {
  const uint8_t introducer = command_[0], code = command_[1];
  if (introducer == kEsc) {
    switch (code) {
      case '@':
        events->push_back({PrinterEvent::kInitialise});
        break;
      case 'v':
        events->push_back({PrinterEvent::kStatusRequest});
        break;
      case 'd':
        if (command_[2] == 0) events->push_back({PrinterEvent::kPrintLine});
        for (unsigned n = 0; n < command_[2]; ++n) events->push_back({PrinterEvent::kLineFeed});
        break;
      case 'J': case 'e': case 'K':
        events->push_back({PrinterEvent::kPrintLine});
        break;
      case 'i': case 'm':
        events->push_back({PrinterEvent::kCut});
        break;
      case '!':
        events->push_back({PrinterEvent::kPrintMode, command_[2]});
        break;
      case 'E':
        events->push_back({PrinterEvent::kEmphasis, command_[2]});
        break;
      case 'a':
        events->push_back({PrinterEvent::kJustify, command_[2]});
        break;
      default:
        break;
    }
  } else if (introducer == kGs && code == 'V') {
    events->push_back({PrinterEvent::kCut});
  } else if (introducer == kGs && code == '!') {
    events->push_back({PrinterEvent::kCharacterSize, command_[2]});
  }
}
