#include "printing/print_form.h"

#include <utility>

#include "printing/escpos.h"
#include "printing/print_layout.h"

PrintForm::PrintForm(Kind kind) : kind_(kind) {}

PrintForm::PrintForm(std::string text, const PrintAttributes& attributes)
    : kind_(Kind::Text), attributes_(attributes) {
  lines_.push_back(std::move(text));
}

bool PrintForm::addText(const std::string& text) {
  if (kind_ != Kind::Text) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    lines_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The rest after the last LF is always added, so "a\n" gives "a" and an empty line.
  lines_.push_back(text.substr(start));
  return true;
}

Bytes PrintForm::render(bool cut) const {
  Bytes out;
  if (kind_ != Kind::Text) return out;
  // Room for the commands and the lines as given: a receipt renders tens of
  // forms, and growing each from nothing cost it a few allocations a form.
  size_t room = 32;
  for (const std::string& line : lines_) room += line.size() + 1;
  out.reserve(room);
  escpos::appendAttributePrefix(attributes_, &out);
  for (const std::string& line : lines_) {
    const std::string laidOut = wrapLine(line, attributes_);
    out.insert(out.end(), laidOut.begin(), laidOut.end());
    out.push_back(escpos::kLineFeed);
  }
  if (cut) escpos::appendEndOfDocument(&out);
  return out;
}

PrintForm styledForm(unsigned font, uint32_t style, std::initializer_list<std::string> texts) {
  // The default paper width is taken here, so it must be set before the form is made.
  PrintAttributes attributes;
  attributes.setFont(font);
  attributes.setStyle(style);
  PrintForm form;
  form.setAttributes(attributes);
  for (const std::string& text : texts) form.addText(text);
  return form;
}
