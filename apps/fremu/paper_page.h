// The paper as a page: the printed documents as HTML, for looking at what
// the printer made in a browser. The page shows an 80 mm paper roll of 576
// dots, one CSS pixel a dot: font A (12 dots a character, 48 on a line) and
// font B (9 dots, 64 on a line) in a monospace font, bold, double width and
// double height, each line justified left, centred or right as the printer
// was told. Each document is a white block on a grey page; a cut ends the
// block and shows as a dashed line under it.
//
// The page is built to be appended to: head() once, then the HTML that
// take() gives, which is complete for every line already ended. Browsers
// show a page whose last block is still open, so a reader sees each line as
// soon as it is printed.
//
// Not thread-safe; one instance follows one printer's event stream.
#pragma once

#include <string>
#include <vector>

#include "fremu/escpos_stream.h"

class PaperPage {
 public:
  static constexpr int kPaperDots = 576;

  // The start of the page: the doctype, the character set and the style.
  static std::string head();

  // Follows one event of the printer and appends the HTML it completes.
  void take(const PrinterEvent& event, std::string* html);

 private:
  struct Run {
    std::string classes;  // the span's classes, empty for plain font A
    std::string text;     // code page 866
  };

  std::string currentClasses() const;
  void endLine(std::string* html);
  void resetModes();

  // The modes as the printer has them.
  uint8_t printMode_ = 0;
  bool emphasis_ = false;
  uint8_t characterSize_ = 0;
  uint8_t justification_ = 0;

  std::vector<Run> line_;  // the line not ended yet
  bool inDocument_ = false;  // a block is open on the page
};
