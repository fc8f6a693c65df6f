// The receipt printer at the far end of the emulated board's printer line.
// It keeps its paper in the board's directory DIR:
//   printer-status  optional, written by whoever plays the paper sensor and
//                   read at every status request (statusAnswerFor)
//   paper.bin       every byte received, appended in order, status requests
//                   included
//   paper.txt       the printed text in UTF-8 (decoded from code page 866),
//                   one printed line per line ended by "\n", exactly as the
//                   bytes laid it out (padding spaces kept); printer commands
//                   leave no trace, except that a cut appends the line
//                   "--- cut ---" (ending an unfinished line first)
//   paper.html      the same paper as a page for a browser (PaperPage):
//                   each document a block at the paper's width, with its
//                   fonts, sizes, justification and cuts
// The paper files are appended with plain writes, each before feed()
// returns, so a reader sees everything sent before the last status answer
// (paper.html every line ended so far).
//
// Not thread-safe; the peripheral process drives it from its one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "fremu/escpos_stream.h"
#include "fremu/paper_page.h"

// The printer's answer to a status request for the text of printer-status
// (empty when the file is missing), with surrounding white space ignored:
// empty or "ok" 0x00, "near-end" 0x03, "out" 0x0C, "0xNN" (one or two hex
// digits) that byte, "offline" no answer at all. Any other text is taken as
// "ok": a mistyped file then leaves the printer working rather than making
// it vanish.
std::optional<uint8_t> statusAnswerFor(const std::string& statusText);

class VirtualPrinter {
 public:
  static constexpr const char* kCutLine = "--- cut ---";

  // `directory` is DIR; nothing is written until bytes arrive.
  explicit VirtualPrinter(std::string directory);

  // Takes the next bytes from the line (a command may be split between
  // calls) and returns the bytes to send back: one answer per status
  // request, in order.
  Bytes feed(const uint8_t* data, size_t size);
  Bytes feed(const Bytes& bytes) { return feed(bytes.data(), bytes.size()); }

 private:
  std::string path(const char* name) const { return directory_ + "/" + name; }
  void endLine(std::string* text);

  std::string directory_;
  EscPosStream stream_;
  std::string line_;  // code page 866 bytes of the line not ended yet
  PaperPage page_;
};
