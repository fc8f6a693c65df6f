#include "printing/print_layout.h"

#include <algorithm>

namespace {

constexpr char kTab = '\t';
constexpr char kSpace = ' ';
constexpr char kLineFeed = '\n';

// Narrow-layout wrapping, as a loop rather than recursion so that a long
// host text cannot run the stack deep. Only the left part of a TAB split is
// wrapped by a nested call, and it holds no TAB, so nesting stops there.
void appendWrapped(std::string_view text, const PrintAttributes& attributes,
                   std::string* out) {
  const size_t width = attributes.lineWidth();
  while (text.size() > width) {
    const size_t tab = text.find(kTab);
    if (tab != std::string_view::npos) {
      appendWrapped(text.substr(0, tab), attributes, out);
      text.remove_prefix(tab + 1);
    } else {
      const size_t space = text.rfind(kSpace, width - 1);
      if (space == std::string_view::npos) {
        out->append(text.substr(0, width));
        text.remove_prefix(width);
      } else {
        out->append(alignLine(text.substr(0, space), attributes));
        text.remove_prefix(space + 1);
      }
    }
    out->push_back(kLineFeed);
  }
  out->append(alignLine(text, attributes));
}

}  // namespace

std::string alignLine(std::string_view text, const PrintAttributes& attributes) {
  const size_t width = attributes.lineWidth();
  const size_t length = text.size();
  if (length >= width) return std::string(text);

  const size_t tab = text.find(kTab);
  if (tab != std::string_view::npos) {
    // The TAB itself is one of the n characters, hence the extra space.
    std::string line(text.substr(0, tab));
    line.append(width - length + 1, kSpace);
    std::string right(text.substr(tab + 1));
    std::replace(right.begin(), right.end(), kTab, kSpace);
    line += right;
    return line;
  }

  if (attributes.wideLayout()) return std::string(text);
  size_t padding = 0;
  if (attributes.alignCenter()) {
    padding = (width - length) / 2;
  } else if (attributes.alignRight()) {
    padding = width - length;
  }
  std::string line(padding, kSpace);
  line.append(text);
  return line;
}

std::string wrapLine(std::string_view text, const PrintAttributes& attributes) {
  if (attributes.wideLayout()) return alignLine(text, attributes);
  std::string out;
  appendWrapped(text, attributes, &out);
  return out;
}

std::string printableText(std::string_view hostText) {
  std::string out(hostText);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return out;
}

std::string printableLines(std::string_view hostText) {
  std::string out(hostText);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 && c != kLineFeed && c != kTab) c = '?';
  }
  return out;
}
