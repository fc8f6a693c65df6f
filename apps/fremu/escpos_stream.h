// The ESC/POS byte stream as the printer reads it: command by command, each
// with all its parameter and data bytes, so that no parameter byte is ever
// taken for a command or for text. What matters for the paper comes out as
// events: the text, feeds and cuts, and the modes that change how the text
// looks (font, bold, size, justification); other modes (spacing, reverse,
// ...) are consumed silently.
//
// Commands and what they give:
//   LF                   kLineFeed
//   CR                   nothing (the line ends at LF)
//   HT, 0x20-0x7E, 0x80-0xFF   kText with the byte
//   other control bytes  nothing
//   ESC @                kInitialise (the printer drops its unprinted line)
//   ESC v                kStatusRequest
//   ESC d n              n kLineFeed; for n = 0 one kPrintLine
//   ESC J n, ESC e n, ESC K n   kPrintLine (a feed in dots or backwards)
//   ESC i, ESC m, GS V m [n]    kCut
//   ESC ! n              kPrintMode with n (0x01 font B, 0x08 bold, 0x10
//                        double height, 0x20 double width)
//   ESC E n              kEmphasis with n (bit 0: bold)
//   ESC a n              kJustify with n (0 or '0' left, 1 or '1' centre,
//                        2 or '2' right)
//   GS ! n               kCharacterSize with n (width - 1 in the high four
//                        bits, height - 1 in the low four)
// Consumed with their parameters: ESC t n, ESC 3 n, ESC 2,
// ESC - n, ESC M n, ESC B n, ESC G n, ESC SP n, ESC $ nL nH,
// ESC % n, ESC < , ESC = n, ESC ? n, ESC R n, ESC S, ESC L, ESC T n,
// ESC U n, ESC V n, ESC W (8 bytes), ESC \ nL nH, ESC c x n, ESC p m t1 t2,
// ESC r n, ESC u n, ESC { n, ESC * m nL nH (image data), ESC D ... NUL;
// GS B n, GS d n, GS P x y, GS L nL nH, GS W nL nH, GS H n, GS f n,
// GS h n, GS w n, GS a n, GS r n, GS I n, GS b n, GS E n, GS / m, GS T n,
// GS $ nL nH, GS \ nL nH, GS :, GS ^ r t m, GS k (bar codes, both forms),
// GS v 0 (raster image), GS ( fn pL pH (data), GS * x y (image data);
// FS & , FS . , FS ! n, FS - n, FS C n, FS W n, FS S n1 n2, FS p n m;
// DLE EOT n, DLE ENQ n, DLE DC4 fn m t.
// An introducer followed by a byte not listed is taken as a two-byte command
// without parameters.
//
// The stream keeps its place between calls: a command may arrive in pieces.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

struct PrinterEvent {
  enum Kind {
    kText, kLineFeed, kPrintLine, kCut, kStatusRequest, kInitialise,
    kPrintMode, kEmphasis, kJustify, kCharacterSize,
  };
  Kind kind;
  uint8_t byte = 0;  // the printed byte of kText, the parameter of a mode

  bool operator==(const PrinterEvent& other) const { return kind == other.kind && byte == other.byte; }
};

class EscPosStream {
 public:
  // Reads the next bytes and appends their events in order.
  void feed(const uint8_t* data, size_t size, std::vector<PrinterEvent>* events);

 private:
  void takeByte(uint8_t byte, std::vector<PrinterEvent>* events);
  void finishCommand(std::vector<PrinterEvent>* events);

  Bytes command_;          // the command read so far, introducer first
  uint64_t dataToSkip_ = 0;  // data bytes of the last command not read yet
  bool skipToNul_ = false;   // the last command's data ends with a NUL
};
