/*
 * Turns a printer's events into HTML one line at a time. Mode events change stored state, text
 * bytes gather into runs of one look, and nothing reaches the output until an event ends the line.
 * A document block opens with its first ended line and stays open until a cut closes it, so the
 * output can be appended to a growing page.
 */
#include "fremu/paper_page.h"

#include "client/line_text.h"

namespace {

constexpr uint8_t kModeFontB = 0x01;
constexpr uint8_t kModeEmphasised = 0x08;
constexpr uint8_t kModeDoubleHeight = 0x10;
constexpr uint8_t kModeDoubleWidth = 0x20;

// The font sizes are 12 / 0.602 and 9 / 0.602 pixels a hair under, so that
// 48 and 64 characters of a monospace font (0.602 em wide in DejaVu Sans
// Mono and Liberation Mono) fill the 576 dots without spilling over.
const char kStyle[] =
    "body{margin:0;padding:8px 0;background:#d0d0d0}\n"
    ".doc{width:576px;margin:0 0 4px 0;padding:8px 0;background:#fff;color:#000}\n"
    ".line{white-space:pre;overflow:hidden;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;"
    "font-size:19.9px;line-height:1.2;tab-size:8}\n"
    ".c{text-align:center}.r{text-align:right}\n"
    ".b{font-weight:bold}.s{font-size:14.9px}\n"
    ".w.h{font-size:39.8px}.s.w.h{font-size:29.8px}\n"
    ".w{display:inline-block;font-size:39.8px;transform:scaleY(.5);transform-origin:0 100%}\n"
    ".h{display:inline-block;transform:scaleY(2);transform-origin:0 100%}\n"
    ".w.h{display:inline;transform:none}\n"
    ".cut{width:576px;margin:0 0 12px 0;border-top:2px dashed #606060}\n";

// Going byte by byte cannot damage a character: in UTF-8 the bytes of a multi-byte character are
// all 0x80 or above. Quotes stay as they are, so the result suits element text, not an attribute
// value.
void appendEscaped(const std::string& utf8, std::string* html) {
  for (char c : utf8) {
    switch (c) {
      case '&': *html += "&amp;"; break;
      case '<': *html += "&lt;"; break;
      case '>': *html += "&gt;"; break;
      default: html->push_back(c);
    }
  }
}

}  // namespace

std::string PaperPage::head() {
  return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>paper</title>\n<style>\n") + kStyle +
         "</style></head><body>\n";
}

// The order of the names is fixed, so equal modes give equal strings, which take() relies on to
// join runs. Print mode 0x38 is 0x08 + 0x10 + 0x20 and gives "b w h".
std::string PaperPage::currentClasses() const {
  std::string classes;
  auto add = [&classes](const char* name) {
    if (!classes.empty()) classes.push_back(' ');
    classes += name;
  };
  if (emphasis_ || (printMode_ & kModeEmphasised)) add("b");
  if (printMode_ & kModeFontB) add("s");
  // Any nonzero half counts as double: size 0x20 gives "w" just as 0x10 does.
  if ((printMode_ & kModeDoubleWidth) || (characterSize_ & 0xF0)) add("w");
  if ((printMode_ & kModeDoubleHeight) || (characterSize_ & 0x0F)) add("h");
  return classes;
}

void PaperPage::resetModes() {
  printMode_ = 0;
  emphasis_ = false;
  characterSize_ = 0;
  justification_ = 0;
}

void PaperPage::endLine(std::string* html) {
  if (!inDocument_) {
    *html += "<div class=\"doc\">\n";
    inDocument_ = true;
  }
  // The justification in force when the line is printed is the one it gets.
  const uint8_t j = justification_;
  *html += (j == 1 || j == '1') ? "<div class=\"line c\">" : (j == 2 || j == '2') ? "<div class=\"line r\">" : "<div class=\"line\">";
  if (line_.empty()) html->push_back(' ');  // an empty line keeps its height
  for (const Run& run : line_) {
    if (!run.classes.empty()) *html += "<span class=\"" + run.classes + "\">";
    appendEscaped(cp866ToUtf8(run.text), html);
    if (!run.classes.empty()) *html += "</span>";
  }
  *html += "</div>\n";
  line_.clear();
}

void PaperPage::take(const PrinterEvent& event, std::string* html) {
  switch (event.kind) {
    case PrinterEvent::kText: {
      std::string classes = currentClasses();
      // A mode change starts a new run only if the classes differ from the last run's.
      if (line_.empty() || line_.back().classes != classes) line_.push_back({std::move(classes), ""});
      line_.back().text.push_back(static_cast<char>(event.byte));
      break;
    }
    case PrinterEvent::kLineFeed:
      endLine(html);
      break;
    case PrinterEvent::kPrintLine:
      // Unlike a line feed, this adds no blank line when nothing is waiting.
      if (!line_.empty()) endLine(html);
      break;
    case PrinterEvent::kCut:
      if (!line_.empty()) endLine(html);
      // Without an open block there is no div to close, as with two cuts in a row.
      if (inDocument_) *html += "</div>\n";
      *html += "<div class=\"cut\"></div>\n";
      inDocument_ = false;
      break;
    case PrinterEvent::kInitialise:
      // The unfinished line is dropped unprinted, but an open block stays open.
      line_.clear();
      resetModes();
      break;
    case PrinterEvent::kPrintMode:
      // Emphasis and character size are kept apart, so mode 0 does not clear them.
      printMode_ = event.byte;
      break;
    case PrinterEvent::kEmphasis:
      // Only the lowest bit counts, so '1' (0x31) turns it on and '0' (0x30) off.
      emphasis_ = (event.byte & 1) != 0;
      break;
    case PrinterEvent::kJustify:
      justification_ = event.byte;
      break;
    case PrinterEvent::kCharacterSize:
      characterSize_ = event.byte;
      break;
    case PrinterEvent::kStatusRequest:
      break;
  }
}
