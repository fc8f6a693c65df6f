// A text form: logical lines that share one set of print attributes, and
// their rendering into the printer bytes of one piece of a printout.
//
// Callers build a form, render it, concatenate the renderings of their forms
// in print order and hand the result to the printer port in one send. A
// title and a body with different attributes are two forms.
//
// Rendered bytes: the attribute prefix of the attributes (escpos.h), then
// every line laid out by wrapLine (print_layout.h) and ended by LF, then
// with cut the end-of-document sequence. A form of any kind but Text renders
// to nothing at all.
//
// A form owns its lines and is a plain value (copyable, movable); rendering
// does not change it. Forms are built and rendered on the main thread; the
// class takes no lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "printing/print_attributes.h"

class PrintForm {
 public:
  enum class Kind : int32_t { Text = 0 };

  // No lines, the default attributes. Every caller passes Text; any other
  // value makes a form that ignores text and renders nothing.
  explicit PrintForm(Kind kind = Kind::Text);
  // A Text form with exactly one line, the text as given: LF bytes inside it
  // are not split; they count as one character each when the line is laid
  // out and reach the printer as line feeds.
  PrintForm(std::string text, const PrintAttributes& attributes);

  // Text form: appends the pieces of text between LF bytes, the piece after
  // the last LF included even when empty (so "" adds one empty line), and
  // returns true. Any other kind: changes nothing and returns false.
  bool addText(const std::string& text);

  // Replaces the attributes; they apply to every line, earlier ones too.
  void setAttributes(const PrintAttributes& attributes) { attributes_ = attributes; }

  // The printer bytes of the form; with cut the feed-and-cut sequence ends
  // them.
  Bytes render(bool cut) const;

  Kind kind() const { return kind_; }
  // Held by every form as -1; no text form uses it.
  int32_t parameter() const { return parameter_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const PrintAttributes& attributes() const { return attributes_; }

 private:
  Kind kind_;
  int32_t parameter_ = -1;
  std::vector<std::string> lines_;
  PrintAttributes attributes_;
};

// A Text form whose attributes are the defaults of their time with the given
// font and style (PrintAttributes::setFont, setStyle), holding the texts
// added in order with addText, so each LF inside a text starts a new line.
PrintForm styledForm(unsigned font, uint32_t style, std::initializer_list<std::string> texts = {});
